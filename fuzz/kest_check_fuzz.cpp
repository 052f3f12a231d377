// The second fuzz target: the reader and kest check on arbitrary bytes (the
// whole input is the data file). Each input is read, checked and formatted
// as the command formats it, and then held to properties, each a function
// below: the JSON parses back to what was written, kest check agrees with
// the viewer itself, run in the same process on every report kind, and kest
// dump's description builds back to the input. A property that fails
// aborts, and so does every sanitizer finding.
//
// To add a property: write a function over Subject and list it in
// kProperties.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dataset/check.h"
#include "dataset/desc.h"
#include "dataset/dump.h"
#include "dataset/model.h"
#include "dataset/reader.h"
#include "kest/check_format.h"
#include "kestview/entry.h"
#include "platform/platform_capture.h"

namespace {

// What every property looks at: the input and what kest check made of it.
struct Subject {
    std::span<const uint8_t> bytes;
    dataset::ReadResult read;
    kest::check::FileReport report;  // as kest check reports it by default
    std::string text;                // its text output
    std::string json;                // its JSON document
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "kest_check_fuzz: %s\n", what.c_str());
    std::abort();
}

// The JSON document is valid and says what the report holds.
void JsonParsesBack(const Subject& s) {
    const nlohmann::ordered_json back = nlohmann::ordered_json::parse(s.json, nullptr, false);
    if (back.is_discarded()) Fail("the JSON document does not parse");
    const nlohmann::ordered_json want = {{"format", kest::check::kJsonFormat},
                                         {"format_version", kest::check::kJsonFormatVersion},
                                         {"files", {kest::check::FileJson(s.report)}}};
    if (back != want) Fail("the JSON document does not read back as written");
    const std::string summary = s.text.substr(s.text.rfind('\n', s.text.size() - 2) + 1);
    if (s.text.empty() || s.text.back() != '\n' || summary.rfind(s.report.file + ": ", 0) != 0)
        Fail("the text output does not end with the summary line");
}

// ---- The viewer, run in this process on the same bytes.

constexpr char kDataName[] = "check.dat";

struct ViewerRun {
    int argc = 3;
    const char* argv[4] = {"kestview", kDataName, nullptr, nullptr};
};

void ViewerBody(void* ctx) {
    const auto* run = static_cast<const ViewerRun*>(ctx);
    kest::KestMain(run->argc, run->argv);
}

// The last line of a run's output, without its line end: a stop's message
// ends it, after whatever the report wrote on that line before it.
std::string LastLine(const std::string& out) {
    std::string last = out;
    if (!last.empty() && last.back() == '\n') last.pop_back();
    const std::size_t nl = last.rfind('\n');
    return nl == std::string::npos ? last : last.substr(nl + 1);
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// ViewerOutcome names the stop the viewer meets on each kind, and the file
// has an error exactly when some kind stops. Kind 0 goes first: where it
// stops, the loader has stopped, and every other kind meets the same stop,
// which ViewerOutcome must then give as well.
void AgreesWithTheViewer(const Subject& s) {
    kest::plat::capture::ServeFromMemory(kDataName, s.bytes.data(), s.bytes.size());
    bool any = false;
    std::string load_stop;
    for (int kind : dataset::kViewerKinds) {
        if (!load_stop.empty()) {
            const std::optional<dataset::ViewerStop> predicted = dataset::ViewerOutcome(s.read.data, kind);
            if (!predicted || predicted->text != load_stop)
                Fail("kind " + std::to_string(kind) + ": the loader stops with " + load_stop + ", predicted " +
                     (predicted ? predicted->text : "a whole report"));
            continue;
        }
        const std::string k = std::to_string(kind);
        ViewerRun run;
        run.argv[2] = k.c_str();
        kest::ResetProgramState();
        const kest::plat::capture::Result r = kest::plat::capture::Run(ViewerBody, &run);
        kest::ResetProgramState();
        const std::optional<dataset::ViewerStop> predicted = dataset::ViewerOutcome(s.read.data, kind);
        if (r.status != 0 && r.status != 1) Fail("kestview ended with status " + std::to_string(r.status));
        if ((r.status == 1) != predicted.has_value())
            Fail("kind " + k + ": kestview ends with status " + std::to_string(r.status) + ", predicted " +
                 (predicted ? predicted->text : "a whole report"));
        if (predicted && !EndsWith(LastLine(r.out), predicted->text))
            Fail("kind " + k + ": kestview ends with " + LastLine(r.out) + ", predicted " + predicted->text);
        any |= r.status == 1;
        if (kind == 0 && predicted) load_stop = predicted->text;
    }
    kest::plat::capture::StopServing();
    if (any != dataset::HasErrors(s.report.notices))
        Fail(std::string("kest check finds ") + (any ? "no error" : "an error") + " where kestview " +
             (any ? "stops" : "gets through"));
}

// kest build of kest dump gives back the file byte for byte, and the dump
// never falls back from a description it made to a rawer one.
void DumpBuildsBack(const Subject& s) {
    const dataset::Dump dump = dataset::DumpFile(s.bytes, kDataName);
    if (dump.fell_back) Fail("kest dump fell back: " + dump.why);
    const dataset::Result<dataset::DataSet> ds = dataset::TryParseDataSet(dump.text, "dump");
    if (!ds) Fail("the dump does not parse: " + ds.error());
    const dataset::Result<dataset::Image> img = dataset::Build(*ds);
    if (!img || !std::equal(img->bytes.begin(), img->bytes.end(), s.bytes.begin(), s.bytes.end()))
        Fail("the dump does not build back to the file");
}

using Property = void (*)(const Subject&);
constexpr Property kProperties[] = {JsonParsesBack, AgreesWithTheViewer, DumpBuildsBack};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Subject s;
    s.bytes = std::span<const uint8_t>(data, size);
    s.read = dataset::Read(s.bytes);
    s.report = kest::check::CheckRead(kDataName, s.read, dataset::CheckOptions{});
    s.text = kest::check::FormatText(s.report);
    s.json = kest::check::FormatJson({s.report});
    for (Property p : kProperties) p(s);
    return 0;
}
