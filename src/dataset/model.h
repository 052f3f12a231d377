// The tests' and tools' builder: a data set in readable form (UTF-8 names,
// indexes as numbers, one vector of members or entries for each route or
// link), as the tests, the fuzz seeds and the benchmark generators write
// their data sets by hand. kest's commands and the rest of the library use
// the editable model (flat.h), into which a DataSet turns (convert.h);
// everything the library offers for a DataSet is declared here, together.
// Each name may be given as its Shift_JIS bytes instead of its UTF-8 text,
// and every part beside the records is the model's (FileParts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/flat.h"

namespace dataset {

struct Station {
    std::string name;                 // UTF-8, encoded to Shift_JIS (CP932)
    std::optional<std::string> yomi;  // no value: no reading (yomi -1)
    int16_t work = 0;                 // stored in the file; the viewer ignores it
    // Raw name numbers written instead of the ones the builder assigns.
    std::optional<int16_t> name_no;
    std::optional<int16_t> yomi_no;
    // Shift_JIS bytes that stand for the name or the reading instead of the
    // encoding of name or yomi: any bytes, also those without a UTF-8 form
    // that comes back the same. A yomi_sjis gives the station a reading.
    std::optional<std::string> name_sjis;
    std::optional<std::string> yomi_sjis;
};

struct Route {
    std::string name;  // UTF-8
    int16_t xfer_cost = 0;
    uint8_t ring = 0;
    uint8_t kaisya_len = 0;
    uint16_t flags = 0;
    std::vector<Member> members;
    std::optional<int16_t> max_sta;   // default: members.size()
    std::optional<int16_t> num_sta;   // raw member count in the head; default members.size()
    std::optional<int16_t> name_no;
    std::optional<std::string> name_sjis;  // Shift_JIS bytes instead of the encoding of name
};

struct Link {
    int16_t s_id = 0;
    int16_t r_id = 0;
    std::vector<Entry> entries;
    std::optional<int16_t> count;  // raw entry count in the head; default entries.size()
};

struct DataSet : FileParts {
    std::vector<Station> stations;
    std::vector<Route> routes;
    std::vector<Link> links;
};

// A station has a reading when it has one in UTF-8 or as raw bytes.
inline bool HasReading(const Station& st) { return st.yomi_sjis || st.yomi; }

// The bytes of the file the data set describes (Build of its flat form), or
// why it cannot be built, as Build of a FlatSet says it, or a name without
// a CP932 form.
Result<Image> Build(const DataSet& ds);

// The description language (desc.h, desc_write.h) for a DataSet. The parse
// gives every name both as its bytes and as the description writes it; the
// writers write a DataSet statement for statement as its flat form.
Result<DataSet> TryParseDataSet(std::string_view text, const std::string& source);
std::string WriteDesc(const DataSet& ds, const std::vector<std::string>& heading = {});
std::string WriteDescLiteral(const DataSet& ds, const std::vector<std::string>& heading = {});
bool IsPlain(const DataSet& ds);

}  // namespace dataset
