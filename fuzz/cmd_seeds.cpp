// kest_cmd_fuzz_seeds OUTDIR: the seed corpora of the targets of kest import
// gtfs, kest diff and kest serve, in OUTDIR/csv, gtfs, diff and serve, all
// made here from small feeds, the data sets the tests start from and the
// sample network, in each target's input layout (see its file).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#ifdef KEST_HAVE_MINIZIP
#include <minizip/zip.h>
#endif

#include "dataset/desc.h"
#include "dataset/desc_write.h"
#include "dataset/model.h"
#include "testkit/testkit.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

fs::path out_dir;
int written = 0;

void Emit(const char* target, const std::string& what, const std::string& bytes) {
    char num[8];
    std::snprintf(num, sizeof num, "%04d", written++);
    std::ofstream(out_dir / target / (std::string(num) + "-" + what), std::ios::binary) << bytes;
}

// ---- Feeds.

// A line with a branch: a station with two platforms and an entrance, a stop
// that no trip calls at, a call without times, times past midnight, readings
// by record_id and by field_value.
const Files kLine = {
    {"agency.txt", "agency_id,agency_name\nA,東都\n"},
    {"stops.txt",
     "stop_id,stop_name,location_type,parent_station\n"
     "S1,中央,1,\nP1,中央 1番線,0,S1\nP2,中央 2番線,0,S1\nE1,中央 北口,2,S1\n"
     "S2,北町,0,\nS3,西町,0,\nS4,東町,0,\nS5,南町,0,\nS6,旧駅,0,\n"},
    {"routes.txt",
     "route_id,agency_id,route_short_name,route_long_name,route_type\n"
     "R1,A,本線,Main Line,2\nR2,A,,\"南町支線\",3\n"},
    {"trips.txt",
     "route_id,service_id,trip_id,direction_id\n"
     "R1,D,T1,0\nR1,D,T2,0\nR1,E,T3,0\nR1,D,T4,1\nR2,D,T5,\nR2,E,T6,\n"},
    {"stop_times.txt",
     "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
     "T1,07:00:00,07:00:00,P1,1\nT1,07:04:00,07:05:00,S2,2\nT1,07:09:00,07:09:00,S3,3\n"
     "T2,07:30:00,07:30:00,P2,1\nT2,07:34:00,07:35:00,S2,2\nT2,07:41:00,07:41:00,S3,3\n"
     "T3,08:00:00,08:00:00,P1,10\nT3,,,S2,20\nT3,08:06:00,08:06:00,S4,30\n"
     "T4,24:50:00,24:50:00,S3,1\nT4,24:55:00,24:55:00,S2,2\nT4,25:02:00,25:02:00,P2,3\n"
     "T5,23:58:00,23:58:00,S2,1\nT5,24:03:00,24:03:00,S5,2\n"
     "T6,09:00:00,09:00:00,S2,1\nT6,09:04:00,09:04:00,S5,2\n"},
    {"calendar.txt",
     "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
     "D,1,1,1,1,1,1,1,20250101,20251231\nE,0,0,0,0,0,1,1,20250101,20251231\n"},
    {"calendar_dates.txt", "service_id,date,exception_type\nE,20250401,1\nD,20250405,2\n"},
    {"transfers.txt",
     "from_stop_id,to_stop_id,transfer_type,min_transfer_time\nS2,S2,2,240\nS3,S4,0,\nP1,P2,3,\n"},
    {"translations.txt",
     "table_name,field_name,language,translation,record_id,record_sub_id,field_value\n"
     "stops,stop_name,ja-Hrkt,ちゅうおう,S1,,\n"
     "stops,stop_name,JA-HRKT,きたまち,,,北町\n"
     "stops,stop_name,en,Nishimachi,S3,,\n"
     "routes,route_long_name,ja-Hrkt,なんちょうしせん,R2,,\n"},
};

// A loop line with a short trip of the same route, readings in the older
// form (the translated text as trans_id), no agency.txt, CR LF line ends
// and a byte order mark.
const Files kLoop = {
    {"stops.txt", "\xEF\xBB\xBFstop_id,stop_name\r\nA,甲\r\nB,乙\r\nC,丙\r\nD,丁\r\n"},
    {"routes.txt", "route_id,route_short_name,route_type\r\nL,環状線,0\r\n"},
    {"trips.txt", "route_id,service_id,trip_id\r\nL,D,1\r\nL,D,2\r\nL,D,3\r\n"},
    {"stop_times.txt",
     "trip_id,stop_sequence,stop_id,arrival_time,departure_time\r\n"
     "1,1,A,06:00:00,06:00:00\r\n1,2,B,06:03:00,06:03:30\r\n1,3,C,06:07:00,06:07:00\r\n"
     "1,4,D,06:10:00,06:10:00\r\n1,5,A,06:14:00,06:14:00\r\n"
     "2,1,A,07:00:00,07:00:00\r\n2,2,B,07:03:00,07:03:00\r\n2,3,C,07:08:00,07:08:00\r\n"
     "2,4,D,07:11:00,07:11:00\r\n2,5,A,07:15:00,07:15:00\r\n"
     "3,1,B,08:00:00,08:00:00\r\n3,2,C,08:04:00,08:04:00\r\n"},
    {"translations.txt", "trans_id,lang,translation\r\n甲,ja-Hrkt,こう\r\n乙,ja-Hrkt,おつ\r\n乙,en,Otsu\r\n"},
};

// Two agencies, quoted fields with doubled quotes and line ends inside, a
// name that Shift_JIS lacks, a stop of a station that is a node.
const Files kTwoAgencies = {
    {"agency.txt", "agency_id,agency_name,agency_url\nN,\"北\"\"急\"\"\",x\nS,南鉄,y\n"},
    {"stops.txt",
     "stop_id,stop_name,location_type,parent_station\n"
     "X,\"一\n丁目\",1,\nX1,一丁目,0,X\nY,二丁目\xF0\x9F\x9A\x83,0,\nZ,三丁目,0,\nW,広場,3,X\nB,乗り場,4,X1\n"},
    {"routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type\nN1,N,北線,,3\nS1,S,,南線,3\n"},
    {"trips.txt", "route_id,service_id,trip_id,direction_id\nN1,D,n,0\nS1,D,s,1\n"},
    {"stop_times.txt",
     "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
     "n,10:00:00,10:00:00,X1,0\nn,10:02:00,10:02:00,Y,1\ns,11:00:00,11:01:00,Y,5\ns,11:05:00,,Z,6\n"},
    {"transfers.txt", "from_stop_id,to_stop_id,transfer_type,min_transfer_time,from_route_id\nX1,Y,2,60,\nY,Z,1,,S1\n"},
};

std::string Join(const std::string& options, const Files& files) {
    std::string s = options + "\n";
    for (const auto& [name, text] : files) s += "=== " + name + "\n" + text;
    return s;
}

#ifdef KEST_HAVE_MINIZIP
// The feed as a zip archive, its members deflated or stored; written to a
// scratch file in the output directory and read back.
std::string Zip(const Files& files, bool stored) {
    const fs::path scratch = out_dir / "scratch.zip";
    zipFile zf = zipOpen64(scratch.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) return {};
    for (const auto& [name, text] : files) {
        zipOpenNewFileInZip64(zf, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                              stored ? 0 : Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zf, text.data(), static_cast<unsigned>(text.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    std::ifstream in(scratch, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(scratch);
    return bytes;
}
#endif

void Feeds() {
    const std::map<std::string, const Files*> feeds = {{"line", &kLine}, {"loop", &kLoop}, {"agencies", &kTwoAgencies}};
    for (const auto& [what, files] : feeds) {
        Emit("gtfs", what, Join("", *files));
        for (const auto& [name, text] : *files) Emit("csv", what + "-" + name, text);
#ifdef KEST_HAVE_MINIZIP
        Emit("gtfs", what + "-zip", "zip\n" + Zip(*files, false));
        Emit("gtfs", what + "-zip-stored", "zip\n" + Zip(*files, true));
#endif
    }
    Emit("gtfs", "line-options", Join("date=20250401 route=R1 agency=A minutes=7 no-company", kLine));
    Emit("gtfs", "line-weekend", Join("date=20250405 minutes=0", kLine));
    Emit("gtfs", "agencies-lenient", Join("lenient agency=S", kTwoAgencies));
    // The CSV reader's own corners.
    Emit("csv", "quotes", "a,\"b\"\"c\",\"\"\n\"x\ny\",,\"\"\"\"\r\n\n\n1,2,3");
    Emit("csv", "blank-header", " a , b ,a\n1,2,3\n");
    Emit("csv", "wrong-width", "a,b\n1\n");
    Emit("csv", "open-quote", "a\n\"never closed\n");
    Emit("csv", "lone-cr", "a,b\r1,2\r\n");
}

// ---- Data sets, as descriptions and as data files.

std::string Slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Built(const dataset::DataSet& ds) {
    const std::vector<uint8_t> b = dataset::Build(ds)->bytes;
    return std::string(b.begin(), b.end());
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// The diff target's layout: options, the old side's length, both sides.
std::string Pair(uint8_t flags, const std::string& a, const std::string& b) {
    std::string s(1, static_cast<char>(flags));
    s += static_cast<char>(a.size() & 0xFF);
    s += static_cast<char>((a.size() >> 8) & 0xFF);
    return s + a + b;
}

void Diffs() {
    const std::string sample = Slurp(KEST_SAMPLE_DESC);
    const std::string sample_dat = Built(dataset::ParseDescFile(KEST_SAMPLE_DESC));
    const std::string small = dataset::WriteDesc(kesttest::Small());
    const std::string clean = dataset::WriteDesc(kesttest::Clean());
    const std::string small_dat = Built(kesttest::Small()), clean_dat = Built(kesttest::Clean());
    for (uint8_t flags : {0, 1, 2, 4, 7}) {
        const std::string f = std::to_string(flags);
        Emit("diff", "small-clean-" + f, Pair(flags, small, clean));
        Emit("diff", "small-dat-desc-" + f, Pair(flags, small_dat, small));
        Emit("diff", "clean-dat-small-dat-" + f, Pair(flags, clean_dat, small_dat));
    }
    // The sample against itself changed here and there: a reading, a
    // station gone, a route's cost, a line of links gone.
    Emit("diff", "sample-same", Pair(0, sample, sample_dat));
    Emit("diff", "sample-reading", Pair(1, sample, Replaced(sample, "はらじゅく", "はらじく")));
    Emit("diff", "sample-station", Pair(0, sample, Replaced(sample, "station 五反田 ごたんだ\n", "")));
    Emit("diff", "sample-index", Pair(2, sample, Replaced(sample, "station 東京 とうきょう\n", "")));
    const size_t route = sample.find("\nroute ");
    if (route != std::string::npos) {
        const size_t end = sample.find('\n', route + 1);
        Emit("diff", "sample-route", Pair(1, sample, sample.substr(0, route + 1) + sample.substr(end + 1)));
    }
    Emit("diff", "bad-desc", Pair(4, small, "station\nroute x y z\n"));
    Emit("diff", "cut-file", Pair(4, small_dat, small_dat.substr(0, small_dat.size() / 2)));
}

void Serves() {
    const std::string sample_dat = Built(dataset::ParseDescFile(KEST_SAMPLE_DESC));
    const std::string small_dat = Built(kesttest::Small());
    const std::string requests[] = {
        "/api/files\n/api/summary\n/api/check?file=0\n/api/station/0\n/api/route/0\n/api/link/1\n",
        "/api/stations?q=%E6%B8%8B&limit=3\n/api/routes?q=%E7%B7%9A&offset=1\n/api/stations?q=SHI\n",
        "/api/plan?from=%E6%9D%B1%E4%BA%AC&to=%E6%B8%8B%E8%B0%B7\n/api/plan?from=%230&to=%2310\n",
        "/api/plan?from=x&from=y&to=z\n/api/station/99999\n/api/link/-1\n/api/summary?file=1\n/api/nothing\n",
        "/api/export.json\n/api/export.zip\n/api/station/3?file=0&extra=1\n",
    };
    int n = 0;
    for (const std::string& r : requests) {
        Emit("serve", "sample-" + std::to_string(n), r + "\n" + sample_dat);
        Emit("serve", "small-" + std::to_string(n++), r + "\n" + small_dat);
    }
    Emit("serve", "cut", std::string(requests[0]) + "\n" + sample_dat.substr(0, 300));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kest_cmd_fuzz_seeds OUTDIR\n");
        return 2;
    }
    out_dir = argv[1];
    for (const char* t : {"csv", "gtfs", "diff", "serve"}) fs::create_directories(out_dir / t);
    Feeds();
    Diffs();
    Serves();
    std::printf("kest_cmd_fuzz_seeds: %d inputs in %s\n", written, argv[1]);
    return 0;
}
