// kest_fuzz_seeds OUTDIR: writes the fuzz target's seed corpus, every input
// made by the data file builder, so that the corpus can be made again from
// the repository. The shapes: tiny well-formed files, the sample network,
// empty sections, long and repeated chains, names at the end of the name
// text and at NameBuf's length, the node budget met and passed, every header
// count at its limits, and the kept regression inputs; each with the report
// kinds that read it.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/desc.h"
#include "dataset/model.h"
#include "testkit/testkit.h"
#include "fixtures.h"
#include "fuzz_input.h"
#include "regress_case.h"

namespace {

using dataset::DataSet;
using kesttest::Small;
using dataset::Link;
using dataset::Route;
using dataset::Station;

std::filesystem::path out_dir;
int written = 0;

void Emit(const std::string& what, const std::vector<std::string>& args,
          const std::vector<uint8_t>& file) {
    char num[8];
    std::snprintf(num, sizeof num, "%04d", written++);
    std::string name = std::string(num) + "-" + what;
    for (const std::string& a : args) name += "-" + a;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '=') ch = '_';
    }
    dataset::WriteFile((out_dir / name).string(), kestfuzz::Join(args, file));
}

// Every report kind once, with the whole range.
void EmitAllKinds(const std::string& what, const std::vector<uint8_t>& file) {
    for (const char* kind : {"0", "1", "2", "3", "4", "6", "7"}) Emit(what, {kind}, file);
}

// Two routes that share a station, one of them a loop, one without members.
DataSet TwoRoutes() {
    DataSet ds;
    ds.stations = {{"東", "ひがし"}, {"西", "にし"}, {"南", std::nullopt}, {"北", "きた"}};
    Route loop{"環状線", 5, 3, 0, 2, {{0, 0}, {1, 1}, {2, 2}}};
    Route line{"本線", -1, 0, 0, 0, {{2, 0}, {3, 1}}};  // cost shown as 65535
    ds.routes = {loop, line, {"空線", 1, 0, 0, 0, {}}};
    ds.links = {{0, 0, {{1, 1}, {2, 1}}}, {1, 0, {{0, 1}, {2, 1}}}, {2, 0, {{0, 1}, {1, 1}, {3, 5}}},
                {2, 1, {{2, 3}, {4, 1}}}, {3, 1, {{3, 1}}}};
    return ds;
}

// One link whose chain reaches every other link, in a long line.
DataSet LongChain(int links) {
    DataSet ds;
    ds.stations = {{"駅", "えき"}};
    ds.routes = {{"線", 0, 0, 0, 0, {{0, 0}}}};
    ds.links.resize(static_cast<size_t>(links), Link{0, 0, {}});
    for (int i = 0; i < links; ++i)
        ds.links[0].entries.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i)});
    for (int i = 1; i < links; ++i) ds.links[static_cast<size_t>(i)].entries.push_back({0, 1});
    return ds;
}

std::vector<uint8_t> Bytes(const DataSet& ds) { return dataset::Build(ds)->bytes; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kest_fuzz_seeds OUTDIR\n");
        return 2;
    }
    out_dir = argv[1];
    std::filesystem::create_directories(out_dir);

    EmitAllKinds("small", Bytes(Small()));
    EmitAllKinds("sample", Bytes(dataset::ParseDescFile(KEST_SAMPLE_DESC)));
    EmitAllKinds("two-routes", Bytes(TwoRoutes()));

    // Ranges and filters, the numbers as a user could type them.
    const std::vector<uint8_t> small = Bytes(Small());
    Emit("range", {"1", "1", "2"}, small);
    Emit("range", {"1", "2", "1"}, small);
    Emit("range", {"6", " 1", "65535"}, small);
    Emit("range", {"3", "40000"}, small);
    Emit("range", {"4", "0", "99999"}, small);
    Emit("range", {"2", "0", "-1", "2", "1"}, small);
    Emit("range", {"2", "0", "3", "0", "2"}, small);
    Emit("range", {"2", "1", "65535", "1", "3"}, small);
    Emit("range", {"7", "32768", "0"}, small);

    DataSet no_entries = Small();
    for (auto& l : no_entries.links) l.entries.clear();
    no_entries.header.num_node = 1;
    EmitAllKinds("no-entries", Bytes(no_entries));

    // Empty station, route and link sections; one empty name.
    DataSet bare;
    bare.raw_name_index = std::vector<uint16_t>{0};
    bare.raw_name_text = std::string(1, '\0');
    bare.header.num_node = 1;
    EmitAllKinds("bare", Bytes(bare));

    EmitAllKinds("long-chain", Bytes(LongChain(120)));

    DataSet repeats = Small();
    repeats.links[0].entries.push_back({1, 9});       // same target: last value wins
    repeats.links[0].entries.push_back({0x8002, 4});  // bit 15 set: target 2
    repeats.links[1].entries.push_back({0x7FFF, 1});  // beyond every link
    EmitAllKinds("repeats", Bytes(repeats));

    // Names at NameBuf's length and at the end of the name text.
    DataSet names = Small();
    names.stations[0].name = std::string(99, 'A');
    names.stations[1].name = std::string(100, 'B');
    names.stations[2].name = std::string(200, 'C');
    names.routes[0].name = "長い名前の路線長い名前の路線長い名前の路線長い名前の路線長い名前の路線長い名前の路線長い名前の路線長い名前の路線";
    EmitAllKinds("long-names", Bytes(names));
    DataSet unterminated = Small();
    dataset::Image img = *dataset::Build(Small());
    std::string text(img.bytes.begin() + img.layout.name_text, img.bytes.begin() + img.layout.flags);
    text.pop_back();  // the last name, the route's, loses its NUL
    unterminated.raw_name_text = text;
    EmitAllKinds("no-nul", Bytes(unterminated));
    text.pop_back();  // and its last character its trail byte
    unterminated.raw_name_text = text;
    Emit("cut-char", {"4"}, Bytes(unterminated));

    // 300 names: the name index comes in two pieces.
    DataSet many;
    for (int i = 0; i < 150; ++i) many.stations.push_back({"駅" + std::to_string(i), "えき" + std::to_string(i)});
    many.routes = {{"線", 0, 0, 0, 0, {{0, 0}, {149, 1}}}};
    many.links = {{0, 0, {{0, 1}}}};
    Emit("300-names", {"3"}, Bytes(many));
    Emit("300-names", {"6", "140"}, Bytes(many));

    // The node budget exactly met, and passed by one entry.
    DataSet budget = LongChain(101);  // 201 entries
    budget.header.num_node = 101;
    Emit("budget", {"2", "0", "0"}, Bytes(budget));
    budget.links[0].entries.push_back({3, 3});
    Emit("over-budget", {"0"}, Bytes(budget));

    // Every header count at its limits, on the small file, with a report
    // that reads what the count governs.
    struct Field {
        const char* name;
        std::optional<int16_t> dataset::HeaderOverride::*field;
        const char* kind;
    };
    const Field fields[] = {
        {"num_member", &dataset::HeaderOverride::num_member, "7"},
        {"num_adj", &dataset::HeaderOverride::num_adj, "2"},
        {"num_s", &dataset::HeaderOverride::num_s, "6"},
        {"num_r", &dataset::HeaderOverride::num_r, "7"},
        {"num_name", &dataset::HeaderOverride::num_name, "6"},
        {"num_node", &dataset::HeaderOverride::num_node, "2"},
    };
    for (const Field& f : fields) {
        for (int16_t v : {int16_t{0}, int16_t{-1}, int16_t{-32768}, int16_t{32767}}) {
            DataSet ds = Small();
            ds.header.*f.field = v;
            Emit(std::string(f.name) + "=" + std::to_string(v), {f.kind}, Bytes(ds));
        }
    }
    for (uint16_t v : {uint16_t{0}, uint16_t{0x7FFF}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
        DataSet ds = Small();
        ds.header.size_name = v;
        Emit("size_name=" + std::to_string(v), {"6"}, Bytes(ds));
    }
    for (int32_t v : {-1, 0, 64, 100000}) {
        DataSet ds = Small();
        ds.header.ofs_station = v;
        Emit("ofs_station=" + std::to_string(v), {"6"}, Bytes(ds));
        ds = Small();
        ds.header.ofs_flags = v;
        Emit("ofs_flags=" + std::to_string(v), {"7"}, Bytes(ds));
    }

    // The kept regression inputs, run as they were kept.
    for (const auto& path : kestfuzz::RegressFiles(KEST_REGRESS_DIR)) {
        kestfuzz::RegressCase c;
        std::string error;
        if (!kestfuzz::LoadRegressCase(path, &c, &error)) {
            std::fprintf(stderr, "kest_fuzz_seeds: %s\n", error.c_str());
            return 1;
        }
        Emit("regress-" + path.stem().string(), c.args, c.file);
    }
    std::printf("%d seeds in %s\n", written, out_dir.c_str());
    return 0;
}
