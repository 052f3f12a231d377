// The tables that add to the network: transfers between stops, and the
// readings of stop names in kana (the ja-Hrkt translations that GTFS-JP
// asks for).
#include <string_view>

#include "kest/import_gtfs_table.h"

namespace kest::gtfs {
namespace {

// Language tags compare without regard to case (ja-Hrkt, ja-hrkt).
bool IsKana(std::string_view tag) {
    // Kept in lower case, since only the tag is folded before the comparison.
    static constexpr std::string_view kKana = "ja-hrkt";
    // Equal lengths keep kKana[i] in range below, and rule out a plain "ja".
    if (tag.size() != kKana.size()) return false;
    for (size_t i = 0; i < tag.size(); ++i) {
        // Folds the letters A to Z only, whatever the locale: 'H' - 'A' + 'a' gives 'h', while the
        // hyphen stays as it is.
        const char c = tag[i] >= 'A' && tag[i] <= 'Z' ? static_cast<char>(tag[i] - 'A' + 'a') : tag[i];
        if (c != kKana[i]) return false;
    }
    return true;
}

}  // namespace

// Each row is checked in full before it may be set aside, so an unknown stop or a malformed time
// fails even in a row that the network would not use.
bool ReadTransfers(const FeedFiles& files, const Index& stops, Feed* feed, Problem* p) {
    auto t = Load(files, "transfers.txt", false, p);
    if (!t) return p->message.empty();
    int type;
    if (!t->Require("transfer_type", &type, p)) return false;
    const int from = t->Optional("from_stop_id"), to = t->Optional("to_stop_id"),
              seconds = t->Optional("min_transfer_time");
    // Rows that tie a transfer to routes or trips say how one trip meets
    // another, which a network of stations has no place for.
    const int narrower[] = {t->Optional("from_route_id"), t->Optional("to_route_id"), t->Optional("from_trip_id"),
                            t->Optional("to_trip_id")};
    while (t->Next(p)) {
        // Seconds start at -1, which keeps a missing min_transfer_time apart from a given 0.
        Feed::Transfer x{0, 0, 0, -1, t->Here().line};
        if (!ParseSmall((*t)[type], 0, 5, &x.type))
            return t->Fail(p, "transfer_type " + Quoted((*t)[type]) + " is not 0 to 5");
        const std::string_view ends[2] = {(*t)[from], (*t)[to]};
        int32_t* const stop_of[2] = {&x.from, &x.to};
        for (int e = 0; e < 2; ++e) {
            // An empty end leaves its index at 0, which is also the position of a real stop. The
            // test for empty ends further down must therefore drop such a row before it is stored.
            if (ends[e].empty()) continue;
            const auto it = stops.find(std::string(ends[e]));
            if (it == stops.end()) return t->Fail(p, "stop_id " + Quoted(ends[e]) + " is no stop of stops.txt");
            *stop_of[e] = it->second;
        }
        if (!(*t)[seconds].empty()) {
            int s = 0;
            if (!ParseSmall((*t)[seconds], 0, 999999999, &s))
                return t->Fail(p, "min_transfer_time " + Quoted((*t)[seconds]) + " is not a whole number of seconds");
            x.seconds = s;
        }
        // Types 4 and 5 concern staying on board between linked trips, so they are set aside like
        // the rows that name a route or trip. Types 0 to 3 stay if both stops are given.
        bool narrow = x.type >= 4 || ends[0].empty() || ends[1].empty();
        for (int c : narrower) narrow |= !(*t)[c].empty();
        if (narrow) {
            ++feed->transfers_of_trips;
            continue;
        }
        feed->transfers.push_back(x);
    }
    return p->message.empty();
}

// Fills two maps, one from stop_id to reading and one from the written name to reading. Rows are
// assigned, not emplaced, so of two rows with the same key the later one holds.
bool ReadTranslations(const FeedFiles& files, Feed* feed, Problem* p) {
    auto t = Load(files, "translations.txt", false, p);
    if (!t) return p->message.empty();
    int translation;
    if (!t->Require("translation", &translation, p)) return false;
    // The header decides the form: trans_id without table_name means the older one, and a table
    // with both columns is read as the newer.
    if (t->Optional("table_name") < 0 && t->Optional("trans_id") >= 0) {
        // The older GTFS-JP form: the translated text itself is the key.
        int id, lang;
        if (!t->Require("lang", &lang, p)) return false;
        id = t->Optional("trans_id");
        while (t->Next(p))
            if (IsKana((*t)[lang])) feed->reading_by_name[std::string((*t)[id])] = {std::string((*t)[translation]), t->Here().line};
        return p->message.empty();
    }
    int table, field, language;
    if (!t->Require("table_name", &table, p) || !t->Require("field_name", &field, p) ||
        !t->Require("language", &language, p))
        return false;
    const int record = t->Optional("record_id"), value = t->Optional("field_value");
    while (t->Next(p)) {
        // Translations of other tables, fields or languages are passed over without an error.
        if ((*t)[table] != "stops" || (*t)[field] != "stop_name" || !IsKana((*t)[language])) continue;
        // A record_id names one stop and goes before field_value, which applies to a name wherever
        // it occurs. A row with neither is skipped.
        if (!(*t)[record].empty())
            feed->reading_by_stop[std::string((*t)[record])] = {std::string((*t)[translation]), t->Here().line};
        else if (!(*t)[value].empty())
            feed->reading_by_name[std::string((*t)[value])] = {std::string((*t)[translation]), t->Here().line};
    }
    return p->message.empty();
}

}  // namespace kest::gtfs
