// Text description of a data set, read into a dataset::DataSet.
//
// UTF-8, one statement per line; words are separated by blanks or tabs.
// A line whose first non-blank character is # is a comment; blank lines are
// ignored. A word in double quotes ("a b", "") is taken literally: it may hold
// blanks and never counts as a keyword, a key=value, "-", (N) or #N.
// Numbers are decimal or 0x hex; 16-bit fields take -32768..65535 (stored
// modulo 2^16, so -1 is 0xFFFF).
//
//   station NAME [READING|-] [work=N] [name_no=N] [yomi_no=N]
//       Station 0, 1, ... in file order. No READING, or "-": no reading.
//   route NAME [xfer=N] [ring|ring=N] [flags=N] [company=PREFIX] [kaisya_len=N]
//              [seg=N] [max_sta=N] [num_sta=N] [name_no=N]
//       Route 0, 1, ... in file order. xfer: transfer cost (default 0).
//       ring=N: loop line closing at position N; bare ring: closing position =
//       last member's position + 1. company: kaisya_len = Shift_JIS length of
//       PREFIX, which must begin NAME. seg: this route's segment cost for auto.
//   sta MEMBER [(N)] MEMBER ...
//       Appends members to the last route. MEMBER is a station name or #index,
//       optionally :POS (default: previous position + 1, the first 0).
//       (N) between two members is the cost of that segment for auto; after
//       the last member of a loop line, the closing segment's cost.
//   auto [seg=N]
//       Derive the graph from the routes: one link per distinct (station,
//       route) of the members, route by route in member order; each link gets
//       entries to the neighbouring members' links (value: the segment cost,
//       else the route's seg, else auto's seg, default 1; a loop line joins
//       its last member to its first), then to the links of every other route
//       at the same station (value: that route's xfer). No duplicate targets.
//   link STA@ROUTE [count=N] [TARGET=VALUE ...]
//       An explicit link; explicit links follow the derived ones, in file order.
//   entry LINK TARGET=VALUE [TARGET=VALUE ...]
//       Appends entries to a link (derived or explicit).
//       LINK and TARGET: STA@ROUTE (names or #index, must name exactly one
//       link) or #N (a link index; as a TARGET, the raw a_idx, bit 15 too).
//
// Raw overrides, for malformed files (see DataSet):
//   header KEY=N ...         magic=HHHHHHHH (4 bytes in hex), ofs_station,
//                            ofs_flags, ofs_name_index, ofs_name_text,
//                            num_member, num_adj, num_s, num_r, num_name,
//                            size_name, num_node
//   name_order STA ...       station order tables (station names or #index)
//   yomi_order STA ...
//   name_index N ...         raw name index entries (lines append)
//   name_text HH ...         raw name text bytes in hex (lines append)
//
// Example:
//   station 東京 とうきょう
//   station 神田 かんだ
//   station 御茶ノ水
//   route JR中央線 xfer=8 company=JR seg=3
//   sta 東京 (2) 神田 御茶ノ水
//   auto
//   entry 東京@JR中央線 御茶ノ水@JR中央線=5
#pragma once

#include <string>
#include <string_view>

#include "model.h"

namespace dataset {

// Reads a description. On the first bad line, sets *error to
// "SOURCE:LINE: message" and returns false (*out is then unspecified).
bool TryParseDesc(std::string_view text, const std::string& source, DataSet* out,
                  std::string* error);

// The same; on a bad line writes the message to stderr and exits with status 1.
DataSet ParseDesc(std::string_view text, const std::string& source = "<desc>");

// Reads the file at path and parses it; an unreadable file is reported like a
// bad line (exit status 1).
DataSet ParseDescFile(const std::string& path);

}  // namespace dataset
