#include "import_gtfs_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef KEST_HAVE_LIBZIP
#include <zip.h>
#endif

namespace kest::gtfs {
namespace {

// A member bigger than this is no timetable but a trap (a zip that inflates
// without end); it is refused before memory is taken for it.
constexpr uint64_t kMaxMemberBytes = uint64_t{1} << 32;

std::optional<std::string> ReadPlainFile(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    if (std::filesystem::is_directory(path, ec)) {
        *error = "is a directory";
        return std::nullopt;
    }
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    if (f == nullptr) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        *error = "cannot be read";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

struct FeedFiles::Impl {
    std::filesystem::path dir;
    std::optional<std::map<std::string, std::string>> files;  // a feed in memory
#ifdef KEST_HAVE_LIBZIP
    std::string zip_bytes;  // an archive in memory, which archive reads from
    zip_t* archive = nullptr;
    ~Impl() {
        if (archive != nullptr) zip_discard(archive);
    }
#endif
};

FeedFiles::FeedFiles(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FeedFiles::~FeedFiles() = default;
FeedFiles::FeedFiles(FeedFiles&&) noexcept = default;
FeedFiles& FeedFiles::operator=(FeedFiles&&) noexcept = default;

bool ReadsZip() {
#ifdef KEST_HAVE_LIBZIP
    return true;
#else
    return false;
#endif
}

std::optional<FeedFiles> FeedFiles::Open(const std::string& path, std::string* error) {
    auto impl = std::make_unique<Impl>();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        *error = "no such file or directory";
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status)) {
        impl->dir = path;
        return FeedFiles(std::move(impl));
    }
#ifdef KEST_HAVE_LIBZIP
    int code = 0;
    impl->archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (impl->archive == nullptr) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        *error = std::string("not a zip archive of a feed (") + zip_error_strerror(&ze) + ")";
        zip_error_fini(&ze);
        return std::nullopt;
    }
    return FeedFiles(std::move(impl));
#else
    *error = "this build of kest reads feeds from directories only: unpack the archive and name its directory";
    return std::nullopt;
#endif
}

FeedFiles FeedFiles::InMemory(std::map<std::string, std::string> files) {
    auto impl = std::make_unique<Impl>();
    impl->files = std::move(files);
    return FeedFiles(std::move(impl));
}

std::optional<FeedFiles> FeedFiles::OpenZip(std::string bytes, std::string* error) {
#ifdef KEST_HAVE_LIBZIP
    auto impl = std::make_unique<Impl>();
    impl->zip_bytes = std::move(bytes);
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(impl->zip_bytes.data(), impl->zip_bytes.size(), 0, &ze);
    if (src != nullptr) impl->archive = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (impl->archive == nullptr) {
        if (src != nullptr) zip_source_free(src);
        *error = std::string("not a zip archive of a feed (") + zip_error_strerror(&ze) + ")";
        zip_error_fini(&ze);
        return std::nullopt;
    }
    zip_error_fini(&ze);
    return FeedFiles(std::move(impl));
#else
    (void)bytes;
    *error = "this build of kest reads feeds from directories only";
    return std::nullopt;
#endif
}

std::optional<std::string> FeedFiles::Read(const std::string& name, std::string* error) const {
    error->clear();
    if (impl_->files) {
        const auto it = impl_->files->find(name);
        if (it == impl_->files->end()) return std::nullopt;
        return it->second;
    }
#ifdef KEST_HAVE_LIBZIP
    if (impl_->archive != nullptr) {
        zip_t* za = impl_->archive;
        const zip_int64_t index = zip_name_locate(za, name.c_str(), 0);
        if (index < 0) return std::nullopt;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            *error = zip_strerror(za);
            return std::nullopt;
        }
        if (st.size > kMaxMemberBytes) {
            *error = "inflates to " + std::to_string(st.size) + " bytes, more than a feed's file may hold";
            return std::nullopt;
        }
        zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
        if (zf == nullptr) {
            *error = zip_strerror(za);
            return std::nullopt;
        }
        // Memory grows with what inflates, not with the size the archive
        // claims: a few bytes may claim gigabytes.
        std::string bytes;
        bool longer = false;
        char buf[1 << 16];
        for (;;) {
            const zip_int64_t got = zip_fread(zf, buf, sizeof buf);
            if (got <= 0) break;
            if (bytes.size() + static_cast<uint64_t>(got) > st.size) {
                longer = true;
                break;
            }
            bytes.append(buf, static_cast<size_t>(got));
        }
        const std::string why = zip_file_strerror(zf);
        const bool failed = zip_fclose(zf) != 0;
        if (bytes.size() != st.size || longer || failed) {
            *error = "cannot be inflated (" + why + ")";
            return std::nullopt;
        }
        return bytes;
    }
#endif
    return ReadPlainFile(impl_->dir / name, error);
}

}  // namespace kest::gtfs
