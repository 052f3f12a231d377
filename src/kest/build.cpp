// kest build DESC [-o OUT]: the data file that a description describes.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "commands.h"
#include "desc.h"
#include "model.h"
#include "staged_write.h"

namespace kest::cmd {
namespace {

struct BuildArgs {
    std::string desc;
    std::string out;
};

// A regular file's bytes mapped for reading: a large description is read
// where the system holds it, without a copy into memory of our own. Empty
// where the file cannot be mapped (then it is read as any other).
class Mapped {
  public:
    explicit Mapped(const std::string& path) {
#if !defined(_WIN32)
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            const auto size = static_cast<size_t>(st.st_size);
            void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (p != MAP_FAILED) {
                data_ = p;
                size_ = size;
            }
        }
        close(fd);
#else
        (void)path;
#endif
    }
    ~Mapped() {
#if !defined(_WIN32)
        if (data_) munmap(data_, size_);
#endif
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    bool ok() const { return data_ != nullptr; }
    std::string_view text() const { return {static_cast<const char*>(data_), size_}; }

  private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

int RunBuild(const BuildArgs& args) {
    const bool to_stdout = args.out.empty() || args.out == "-";
    if (to_stdout && staged::StdoutIsTerminal()) {
        cli::Error("build: not writing a binary data file to a terminal; give -o OUT or redirect "
                   "standard output");
        return cli::kUsage;
    }
    std::string in;
    std::optional<std::vector<uint8_t>> read;
    std::optional<Mapped> mapped;
    std::string_view text;
    std::string source = args.desc;
    if (args.desc == "-") {
        source = "<stdin>";
        if (!staged::ReadStdin(&in)) return cli::kUsage;
        text = in;
    } else if (mapped.emplace(args.desc); mapped->ok()) {
        text = mapped->text();
    } else {
        read = cli::ReadFile(args.desc);
        if (!read) return cli::kUsage;
        text = std::string_view(reinterpret_cast<const char*>(read->data()), read->size());
    }
    dataset::DataSet ds;
    std::string error;
    if (!dataset::TryParseDesc(text, source, &ds, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return cli::kNo;
    }
    const dataset::Image img = dataset::Build(ds);
    if (!img.error.empty()) {
        cli::Error(source + ": " + img.error);
        return cli::kNo;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(img.bytes.data()), img.bytes.size());
    if (to_stdout) return staged::WriteStdout(bytes) ? cli::kOk : cli::kUsage;
    return staged::WriteFile(args.out, bytes) ? cli::kOk : cli::kUsage;
}

}  // namespace

void AddBuild(CLI::App& app, cli::Action* action) {
    auto args = std::make_shared<BuildArgs>();
    CLI::App* sub = app.add_subcommand(
        "build", "Make the data file that a text description describes (kest dump writes one)");
    sub->add_option("DESC", args->desc, "The description (- reads standard input)")->required();
    sub->add_option("-o,--output", args->out,
                    "Write the data file to OUT (through a temporary beside it) instead of "
                    "standard output, which must not be a terminal");
    sub->callback([action, args] { *action = [args] { return RunBuild(*args); }; });
}

}  // namespace kest::cmd
