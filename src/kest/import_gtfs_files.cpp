/*
 * Gives the importer one way to get a feed's file by name, whether the feed is a directory, a map
 * in memory or a zip archive. Open, InMemory and OpenZip each fill a different part of Impl, and
 * Read picks its source by which part is set: the map first, then the archive, and otherwise the
 * directory. A zip held in memory is served to minizip through a set of callbacks that act on a
 * MemoryZip. Throughout, no value with an empty error means that the file is absent, and no value
 * with an error means that it could not be read.
 */
#include "kest/import_gtfs_files.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#ifdef KEST_HAVE_MINIZIP
#include <minizip/unzip.h>
#endif

namespace kest::gtfs {
namespace {

// A member bigger than this is no timetable but a trap (a zip that inflates
// without end); it is refused before memory is taken for it.
constexpr uint64_t kMaxMemberBytes = uint64_t{1} << 32;

// Leaves *error alone when the path does not exist, so the caller must have cleared it, as Read
// does; otherwise an absent file would look like a failed one.
std::optional<std::string> ReadPlainFile(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    if (std::filesystem::is_directory(path, ec)) {
        *error = "the name is a directory";
        return std::nullopt;
    }
    // A FIFO's open would wait for a writer, and a device's bytes never end.
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = "the name is not a regular file (a FIFO, a device or a socket)";
        return std::nullopt;
    }
    // Binary mode keeps the bytes as they are on platforms that translate line ends.
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    if (f == nullptr) {
        *error = std::string("the file cannot be opened: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
    // Asked before fclose, after which the stream may no longer be used. fread returns 0 both at
    // the end and on an error, and only ferror tells them apart.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        *error = "the file cannot be read";
        return std::nullopt;
    }
    return bytes;
}

#ifdef KEST_HAVE_MINIZIP
// An archive's bytes in memory, read by the zip reader as it reads a file.
struct MemoryZip {
    std::string bytes;
    // The read position, moved by MemoryRead and MemorySeek.
    uint64_t at = 0;
};

// The opaque pointer is the MemoryZip that OpenZip put into the function table; returning it makes
// it the stream of the other callbacks. The file name and mode are not used.
voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* m = static_cast<MemoryZip*>(stream);
    // Cuts the request to what is left: with 100 bytes and the position at 90, a request for 64
    // gives 10, and at the end it gives 0.
    const uint64_t n = m->at < m->bytes.size() ? std::min<uint64_t>(size, m->bytes.size() - m->at) : 0;
    std::memcpy(buf, m->bytes.data() + m->at, static_cast<size_t>(n));
    m->at += n;
    return static_cast<uLong>(n);
}

// Reports that nothing was written, as the archive is only read.
uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<MemoryZip*>(stream)->at; }

// Returns 0 when the position was moved and -1 when the target lies past the end, in which case
// the position stays.
long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* m = static_cast<MemoryZip*>(stream);
    const uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? m->at
                          : origin == ZLIB_FILEFUNC_SEEK_END ? m->bytes.size()
                                                             : 0;
    // The first test keeps the subtraction from wrapping, and the sum is never formed before it is
    // known to fit. With 100 bytes, the position at 90 and an offset of 20 from there, 90 is more
    // than 80 and the seek fails; a seek to exactly 100 is allowed.
    if (offset > m->bytes.size() || base > m->bytes.size() - offset) return -1;
    m->at = base + offset;
    return 0;
}

// Nothing to release here: the bytes belong to Impl::memory.
int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }

int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }
#endif

}  // namespace

struct FeedFiles::Impl {
    // Used by Read when neither files nor archive is set.
    std::filesystem::path dir;
    // Optional, so that a feed in memory with no files still differs from a feed that is not in
    // memory.
    std::optional<std::map<std::string, std::string>> files;  // a feed in memory
#ifdef KEST_HAVE_MINIZIP
    // Held by pointer because minizip keeps the address of the MemoryZip, which must not change
    // when the FeedFiles is moved.
    std::unique_ptr<MemoryZip> memory;  // an archive in memory, which archive reads
    unzFile archive = nullptr;
    // The destructor's body runs before the members are destroyed, so the archive is closed while
    // its memory still exists.
    ~Impl() {
        if (archive != nullptr) unzClose(archive);
    }
#endif
};

FeedFiles::FeedFiles(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it;
// the moves follow the same rule.
FeedFiles::~FeedFiles() = default;
FeedFiles::FeedFiles(FeedFiles&&) noexcept = default;
FeedFiles& FeedFiles::operator=(FeedFiles&&) noexcept = default;

bool ReadsZip() {
#ifdef KEST_HAVE_MINIZIP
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
        // Only the path is kept; which files the directory holds shows when Read asks for them.
        impl->dir = path;
        return FeedFiles(std::move(impl));
    }
#ifdef KEST_HAVE_MINIZIP
    impl->archive = unzOpen64(path.c_str());
    if (impl->archive == nullptr) {
        *error = "not a zip archive";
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
#ifdef KEST_HAVE_MINIZIP
    auto impl = std::make_unique<Impl>();
    impl->memory = std::make_unique<MemoryZip>();
    impl->memory->bytes = std::move(bytes);
    // The last entry is handed to every callback, so the bytes must already be in impl->memory
    // when unzOpen2_64 starts reading.
    zlib_filefunc64_def io = {MemoryOpen, MemoryRead, MemoryWrite, MemoryTell, MemorySeek,
                              MemoryClose, MemoryError, impl->memory.get()};
    impl->archive = unzOpen2_64("", &io);
    if (impl->archive == nullptr) {
        *error = "not a zip archive";
        return std::nullopt;
    }
    return FeedFiles(std::move(impl));
#else
    (void)bytes;
    *error = "this build of kest reads feeds from directories only";
    return std::nullopt;
#endif
}

// Locating and opening a member changes the archive's current file, although the method is const,
// so calls on one feed must not overlap.
std::optional<std::string> FeedFiles::Read(const std::string& name, std::string* error) const {
    error->clear();
    if (impl_->files) {
        const auto it = impl_->files->find(name);
        if (it == impl_->files->end()) return std::nullopt;
        return it->second;
    }
#ifdef KEST_HAVE_MINIZIP
    if (impl_->archive != nullptr) {
        unzFile za = impl_->archive;
        // Names in the archive compare exactly, as they do in a directory.
        if (unzLocateFile(za, name.c_str(), 1) != UNZ_OK) return std::nullopt;
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(za, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            *error = "the file cannot be read from the archive";
            return std::nullopt;
        }
        if (info.uncompressed_size > kMaxMemberBytes) {
            *error = "the file inflates to " + std::to_string(info.uncompressed_size) + " bytes, more than a feed's file may hold";
            return std::nullopt;
        }
        if (unzOpenCurrentFile(za) != UNZ_OK) {
            *error = "the file cannot be read from the archive (it is encrypted, or packed in a way zip readers lack)";
            return std::nullopt;
        }
        // As long as the archive says; one byte more is a lie about the size.
        // Memory grows with what inflates, not with the size claimed: a few
        // bytes may claim gigabytes.
        std::string bytes;
        char buf[1 << 16];
        int got = 0;
        // The comparison includes equality so that an honest member is read until 0 comes back:
        // one of 10 bytes gives 10, then 0. One that claims 10 but inflates to more stops after
        // the first chunk that passes 10 and fails the size test below.
        while (bytes.size() <= info.uncompressed_size) {
            got = unzReadCurrentFile(za, buf, sizeof buf);
            if (got <= 0) break;
            bytes.append(buf, static_cast<size_t>(got));
        }
        // Closed before the results are judged, so a failed read closes the member too. minizip
        // reports a wrong checksum here, once the member has been read to its end.
        const int closed = unzCloseCurrentFile(za);
        if (got < 0 || closed != UNZ_OK || bytes.size() != info.uncompressed_size) {
            *error = closed == UNZ_CRCERROR ? "the file is damaged in the archive (its checksum does not match)"
                                            : "the file cannot be inflated: the archive is damaged";
            return std::nullopt;
        }
        return bytes;
    }
#endif
    return ReadPlainFile(impl_->dir / name, error);
}

}  // namespace kest::gtfs
