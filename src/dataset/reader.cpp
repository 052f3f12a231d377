// (being written)
#include "reader.h"
namespace dataset {
const char* SeverityName(Severity s) {
    switch (s) {
        case Severity::kError: return "error";
        case Severity::kWarning: return "warning";
        case Severity::kInfo: return "info";
    }
    return "?";
}
ReadResult Read(std::span<const uint8_t> bytes) {
    ReadResult r;
    r.data.file_size = static_cast<uint32_t>(bytes.size());
    return r;
}
Name GetName(const Data&, int32_t) { return {}; }
}  // namespace dataset
