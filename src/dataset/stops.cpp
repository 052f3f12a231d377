/*
 * Builds a stop's message from the kViewerStops row at the site's own number.
 */
#include "dataset/stops.h"

namespace dataset {

ViewerStop StopAt(StopSite site) {
    const StopEntry& e = kViewerStops[static_cast<std::size_t>(site)];
    ViewerStop s;
    s.site = site;
    if (e.module == nullptr) {
        s.fatal = true;
        s.text = e.expr;
        return s;
    }
    s.module = e.module;
    s.line = e.line;
    s.text = std::string("Assertion failed: ") + e.expr + ", file " + e.module + ", line " + std::to_string(e.line);
    return s;
}

}  // namespace dataset
