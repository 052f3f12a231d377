/*
 * Turns the command line into one report on a data file. The arguments are parsed first, then the
 * counts and the near pool are set up, and only then is the file opened, loaded by DatRead and
 * closed, so a report runs with the stream already shut. A missing file name or a failed open ends
 * the run with its own exit status.
 */
#include "entry.h"

#include <initializer_list>

#include "base.h"
#include "console.h"
#include "datcom.h"
#include "graph.h"
#include "ltool.h"
#include "namepool.h"
#include "nearpool.h"
#include "reports.h"
#include "texts.h"

namespace kest {

// Leading spaces are skipped and the first other non-digit ends the number, so "-1" gives 0.
// Values wrap at 16 bits: "65535" gives -1 and "70000" gives 4464.
int16_t ParseNum(const char* text) {
    uint16_t value = 0;
    bool digit_seen = false;
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (c == ' ' && !digit_seen) continue;
        if (c < '0' || c > '9') break;
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(c - '0'));
        digit_seen = true;
    }
    return static_cast<int16_t>(value);
}

namespace {

void Usage() {
    for (const char* s :
         {text::kUsage1, text::kUsage2, text::kUsage3, text::kUsage4, text::kUsage5, text::kUsage6,
          text::kUsage7, text::kUsage8, text::kUsage9, text::kUsage10}) {
        PutStr(s);
    }
}

}  // namespace

void KestMain(int argc, const char* const* argv) {
    PutStr(text::kBanner);
    PutStr(text::kVersion);
    PutStr(text::kBannerEnd);
    if (argc < 2) {
        Usage();
        plat::Exit(kExitUsage);
    }
    const char* name = argv[1];
    // A to of -1 runs to the last record; a max or min of -1 sets no limit.
    int16_t kind = 0, from = 0, to = -1, max = -1, min = -1;
    if (argc > 2) kind = ParseNum(argv[2]);
    if (argc > 3) from = ParseNum(argv[3]);
    if (argc > 4) to = ParseNum(argv[4]);
    if (argc > 5) max = ParseNum(argv[5]);
    if (argc > 6) min = ParseNum(argv[6]);

    Num_s = 0;
    Num_r = 0;
    NearInit(NearPoolSize);
    Extra_name = 0;
    Extra_size = 0;
    if (Fopen(name, "rb") == -1) {
        PutStr(name);
        PutStr(text::kNotFound);
        plat::Exit(kExitFailure);
    }
    DatRead();
    Fclose();

    // Kind 5, like 0 and other unlisted numbers, gives the counts.
    switch (kind) {
        case 1: AdjReport(from, to); break;
        case 2: NodeReport(from, to, max, min); break;
        case 3: StationReport(from, to); break;
        case 4: RosenReport(from, to); break;
        case 6: StationReport2(from, to); break;
        case 7: RosenReport2(from, to); break;
        default: CountReport(); break;
    }
}

void ResetProgramState() {
    LtoolReset();
    NearReset();
    BaseReset();
    NamePoolReset();
    GraphReset();
    DatcomReset();
}

}  // namespace kest
