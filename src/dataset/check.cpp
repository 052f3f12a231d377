// (being written)
#include "reader.h"
namespace dataset {
std::vector<Notice> Check(const ReadResult& r) { return r.notices; }
std::optional<ViewerStop> ViewerOutcome(const Data&, int) { return std::nullopt; }
bool HasErrors(const std::vector<Notice>& notices) {
    for (const Notice& n : notices)
        if (n.severity == Severity::kError) return true;
    return false;
}
}  // namespace dataset
