// The texts of a DOT graph: names escaped for DOT's quoted strings and for
// the legend's HTML-like label, and each station's and route's label made
// once however many vertices and edges show it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/hex.h"
#include "dataset/labels.h"
#include "kest/text_out.h"

namespace kest::graph {

inline bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Shown as the \xHH that stands for an undecodable byte; in a DOT string
// the backslash itself needs escaping.
inline char* PutControl(char* p, unsigned char c, bool dot) {
    p = dot ? out::Put(p, "\\\\x") : out::Put(p, "\\x");
    return dataset::hex::Put(p, c);
}

// The longest form of a text of n bytes in DOT or HTML.
constexpr size_t MaxEscaped(size_t n) { return 6 * n; }

// Text for the inside of a DOT quoted string, showing it as it stands:
// quotes and backslashes escaped (so that no escape sequence of Graphviz is
// formed), '&' as "&amp;" (Graphviz reads entities in every label, so that
// a name "&amp;" would be drawn as "&"), control characters as \xHH.
inline char* PutDot(char* p, std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '&') {
            p = out::Put(p, "&amp;");
        } else if (c == '"' || c == '\\') {
            *p++ = '\\';
            *p++ = ch;
        } else if (IsControl(c)) {
            p = PutControl(p, c, true);
        } else {
            *p++ = ch;
        }
    }
    return p;
}

// Text inside an HTML-like label.
inline char* PutHtml(char* p, std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&': p = out::Put(p, "&amp;"); break;
            case '<': p = out::Put(p, "&lt;"); break;
            case '>': p = out::Put(p, "&gt;"); break;
            case '"': p = out::Put(p, "&quot;"); break;
            default:
                if (IsControl(c))
                    p = PutControl(p, c, false);
                else
                    *p++ = ch;
        }
    }
    return p;
}

// A vertex or edge name: a letter and a number, which DOT takes unquoted.
[[gnu::always_inline]] inline char* PutId(char* p, char kind, uint32_t n) {
    *p++ = kind;
    return out::PutUint(p, n);
}

// Copies n bytes from a text with kCopy readable bytes at `from` into room
// for as many: most labels are short and take one copy of fixed length.
constexpr size_t kCopy = 32;
[[gnu::always_inline]] inline char* Copy(char* p, const char* from, size_t n) {
    if (n <= kCopy)
        std::memcpy(p, from, kCopy);
    else
        std::memcpy(p, from, n);
    return p + n;
}

// The labels of the stations and routes as DOT text, each distinct name
// made DOT once however many vertices and edges show it, and the names of
// the routes as decoded for the legend.
class DotNames {
  public:
    explicit DotNames(const dataset::Data& d) : labels_(d) {
        store_.reserve(std::min<size_t>(d.name_text.size(), 1 << 20) + 4096);
        station_.reserve(d.stations.size());
        for (size_t s = 0; s < d.stations.size(); ++s)
            station_.push_back(Label(labels_.StationSlot(static_cast<int32_t>(s)), "station #", s));
        route_.reserve(d.routes.size());
        for (size_t r = 0; r < d.routes.size(); ++r) {
            const uint32_t slot = labels_.RouteSlot(static_cast<int32_t>(r));
            route_.push_back(Label(slot, "route #", r));
            route_slot_.push_back(slot);
        }
        store_.append(kCopy, '\0');  // for Copy
    }

    // The label of station s, or "station #s" where it has no name or is
    // not in the table; the same for route r. They hold kCopy bytes or
    // more; the views last until the next call.
    std::string_view Station(int32_t s) {
        if (s >= 0 && static_cast<size_t>(s) < station_.size()) return View(station_[static_cast<size_t>(s)]);
        return Spare("station #", s);
    }
    std::string_view Route(int32_t r) {
        if (r >= 0 && static_cast<size_t>(r) < route_.size()) return View(route_[static_cast<size_t>(r)]);
        return Spare("route #", r);
    }
    dataset::Labels& labels() { return labels_; }

    // Route r's name as decoded, for the legend (r is in the table).
    std::string_view RouteText(size_t r) {
        // A name that is there but empty stays empty.
        if (route_slot_[r] != 0) return labels_.Text(route_slot_[r]);
        return Spare("route #", static_cast<int64_t>(r));
    }

  private:
    struct Span {
        uint32_t at = kNone, size = 0;
    };
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    std::string_view View(Span s) const { return std::string_view(store_).substr(s.at, s.size); }

    std::string_view Spare(const char* what, int64_t n) {
        // Digits and a sign only: nothing for DOT to escape.
        spare_ = what + std::to_string(n);
        spare_.append(kCopy, '\0');
        return std::string_view(spare_).substr(0, spare_.size() - kCopy);
    }

    Span Label(uint32_t slot, const char* what, size_t n) {
        if (slot != 0 && slot < by_slot_.size() && by_slot_[slot].at != kNone) return by_slot_[slot];
        return NewLabel(slot, what, n);
    }

    // The label of a slot met for the first time, or of a name not fetched.
    [[gnu::noinline]] Span NewLabel(uint32_t slot, const char* what, size_t n) {
        if (slot == 0) {
            const std::string text = what + std::to_string(n);
            const Span s{static_cast<uint32_t>(store_.size()), static_cast<uint32_t>(text.size())};
            store_ += text;
            return s;
        }
        if (slot >= by_slot_.size()) by_slot_.resize(std::max<size_t>(2 * by_slot_.size(), labels_.Slots() + 1));
        Span& span = by_slot_[slot];
        const std::string_view text = labels_.Text(slot);
        span.at = static_cast<uint32_t>(store_.size());
        char buf[MaxEscaped(128)];
        if (MaxEscaped(text.size()) <= sizeof buf) {
            store_.append(buf, static_cast<size_t>(PutDot(buf, text) - buf));
        } else {
            store_.resize(span.at + MaxEscaped(text.size()));
            store_.resize(static_cast<size_t>(PutDot(store_.data() + span.at, text) - store_.data()));
        }
        span.size = static_cast<uint32_t>(store_.size() - span.at);
        return span;
    }

    dataset::Labels labels_;
    std::vector<Span> by_slot_;  // each distinct name's DOT text in store_
    std::vector<Span> station_, route_;
    std::vector<uint32_t> route_slot_;  // 0: the route has no name
    std::string store_;
    std::string spare_;
};

}  // namespace kest::graph
