// kest_gtfsgen DIR [STOP_TIMES]: writes a transit feed of a city's size
// into DIR for the benchmark of kest import gtfs: lines over shared
// stations, trips both ways all day long (some past midnight, some stops
// untimed), weekday and weekend services with exceptions, transfers and
// readings, about STOP_TIMES (default 1,000,000) stop times in all. The
// network fits a data file, so that the import runs to its end.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds an invented GTFS feed as comma-separated text, one stream per table. Stations come first;
// each line is then drawn as a row of stations with ride times, kept in lines and gaps, and trips
// run over those rows until enough stop times are out. Ids made of a prefix and a number tie the
// tables together, so the loops must agree on their ranges. One generator serves every draw, so
// adding or moving a draw changes those after it.
constexpr int kStations = 1500;
constexpr int kLines = 60;
constexpr int kStopsPerLine = 40;

// Hours run on past 24, as GTFS counts them for a trip that crosses midnight: 90000 gives
// 25:00:00.
std::string Clock(int seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kest_gtfsgen DIR [STOP_TIMES]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long want = argc > 2 ? std::atol(argv[2]) : 1000000;
    std::mt19937 rng(23);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // An ofstream creates files but no directories, so DIR must exist beforehand.
    const auto open = [&](const char* name) { return std::ofstream(dir + "/" + name, std::ios::binary); };

    open("agency.txt") << "agency_id,agency_name,agency_url,agency_timezone\n"
                          "M,都市交通,https://example.org/,Asia/Tokyo\nB,市営バス,https://example.org/,Asia/Tokyo\n";
    {
        std::ofstream stops = open("stops.txt");
        std::ofstream names = open("translations.txt");
        stops << "stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station\n";
        names << "table_name,field_name,language,translation,record_id,record_sub_id,field_value\n";
        for (int s = 0; s < kStations; ++s) {
            // A station and its platform; the trips call at the platform.
            stops << "st" << s << ",中央区" << s << "丁目,35.6,139.7,1,\n";
            stops << "pl" << s << ",中央区" << s << "丁目 1番線,35.6,139.7,0,st" << s << "\n";
            names << "stops,stop_name,ja-Hrkt,ちゅうおうく" << s << "ちょうめ,st" << s << ",,\n";
            names << "stops,stop_name,en,Chuo " << s << ",st" << s << ",,\n";
        }
    }
    std::vector<std::vector<int>> lines(kLines);
    std::vector<std::vector<int>> gaps(kLines);
    {
        std::ofstream routes = open("routes.txt");
        routes << "route_id,agency_id,route_short_name,route_long_name,route_type,route_color\n";
        for (int l = 0; l < kLines; ++l) {
            routes << "r" << l << "," << (l % 3 == 0 ? "B" : "M") << ",," << l << "号線," << (l % 3 == 0 ? 3 : 1)
                   << ",FF0000\n";
            for (int k = 0; k < kStopsPerLine; ++k) {
                // Drawn with replacement, so a line may call at a station twice.
                lines[l].push_back(pick(0, kStations - 1));
                // Entry k is the ride in seconds from stop k - 1 to stop k; entry 0 is never read.
                gaps[l].push_back(pick(60, 240));
            }
        }
    }
    open("calendar.txt") << "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                            "WD,1,1,1,1,1,0,0,20250101,20251231\nWE,0,0,0,0,0,1,1,20250101,20251231\n";
    open("calendar_dates.txt") << "service_id,date,exception_type\nWD,20250505,2\nWE,20250505,1\n";
    {
        std::ofstream transfers = open("transfers.txt");
        transfers << "from_stop_id,to_stop_id,transfer_type,min_transfer_time\n";
        for (int s = 0; s < kStations; s += 7) transfers << "st" << s << ",st" << s << ",2," << pick(60, 300) << "\n";
        for (int s = 0; s + 1 < kStations; s += 50) transfers << "st" << s << ",st" << s + 1 << ",2,300\n";
    }
    std::ofstream trips = open("trips.txt");
    std::ofstream times = open("stop_times.txt");
    trips << "route_id,service_id,trip_id,direction_id\n";
    times << "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type,drop_off_type\n";
    long written = 0;
    // Checked between trips only, so the total rounds up to whole trips: 100 asked for gives 120.
    for (int n = 0; written < want; ++n) {
        // Sixty trips take each line one way, the next sixty take each back.
        const int l = n % kLines, direction = n / kLines % 2;
        const std::string id = "t" + std::to_string(n);
        trips << "r" << l << "," << (n % 5 == 0 ? "WE" : "WD") << "," << id << "," << direction << "\n";
        // Both directions of a line share a start, 90 s after the previous pair's: trips 240 to
        // 359 leave at 5:03:00.
        int t = 5 * 3600 + (n / (2 * kLines)) * 90 % (20 * 3600);  // 5:00 to past 25:00
        for (int k = 0; k < kStopsPerLine; ++k, ++written) {
            const int i = direction == 0 ? k : kStopsPerLine - 1 - k;
            // Backwards, the ride into stop i is the one between i and i + 1: at k = 1, i is 38
            // and gap 39 applies.
            if (k > 0) t += gaps[l][static_cast<size_t>(direction == 0 ? i : i + 1)];
            // Stops with k = 2, 6, 10 and so on stay blank while t still advances; GTFS requires
            // times at a trip's first and last stops.
            const bool timed = k == 0 || k + 1 == kStopsPerLine || k % 4 != 2;
            times << id << "," << (timed ? Clock(t) : "") << "," << (timed ? Clock(t + 20) : "") << ",pl"
                  << lines[l][static_cast<size_t>(i)] << "," << k + 1 << ",0,0\n";
            t += 20;
        }
    }
    return 0;
}
