// The fuzz target: the viewer's whole run, from its command line to the end
// of the one report, on arbitrary bytes. The input carries the report's
// numbers as argument text and the data file, which the host layer serves
// from memory; the host layer also turns every end of the run into a return
// here and releases every block, so one process runs input after input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "kestview/entry.h"
#include "platform/platform_capture.h"

namespace {

constexpr char kDataName[] = "fuzz.dat";

struct CommandLine {
    int argc = 0;
    const char* argv[2 + kestfuzz::kNumArgs + 1] = {};
};

void Body(void* ctx) {
    const auto* cl = static_cast<const CommandLine*>(ctx);
    kest::KestMain(cl->argc, cl->argv);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // The bytes are not looked at, but every one is still produced.
    kest::plat::capture::DiscardOutput(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const kestfuzz::Input in = kestfuzz::Split(data, size);
    CommandLine cl;
    cl.argv[0] = "kestview";
    cl.argv[1] = kDataName;
    for (int a = 0; a < in.nargs; ++a) cl.argv[2 + a] = in.args[a];
    cl.argc = 2 + in.nargs;

    kest::plat::capture::ServeFromMemory(kDataName, in.file, in.file_size);
    kest::ResetProgramState();
    const kest::plat::capture::Result result = kest::plat::capture::Run(Body, &cl);
    kest::ResetProgramState();
    kest::plat::capture::StopServing();

    // With a file name given, a run ends after its report (0) or after one
    // of the program's own messages (1); any other end is a fault.
    if (result.status != 0 && result.status != 1) std::abort();
    return 0;
}
