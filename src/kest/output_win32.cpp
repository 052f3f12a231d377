// The output layer on Windows. Every name goes to the system's wide-character
// calls, converted from UTF-8 once, so that a name of any script is written
// as it is (the C library's narrow calls and std::filesystem do not all
// take UTF-8). A file or a directory is staged under a short hidden name
// beside its target and moved into place when complete; the name is removed
// on every failure and by the handlers of SIGINT, SIGTERM and SIGBREAK.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "kest/output_sys.h"

namespace kest::output {

// Stages output beside its target, moves it into place and cleans up after a failure. MakeTemp
// creates the temporary and records its name twice: in this struct, hung on the Output's state by
// Of, and in the process-wide slots array, which is where the signal handler looks. A staged file
// is then written through s.fd and a staged directory through AddMember, and PlaceFile or
// PlaceDirectory hands the result to MoveInto. So a Stage call must come before AddMember or a
// Place call. A name that has been moved or removed is cleared, which tells Drop that nothing is
// left to delete.
struct Output::State::Sys {
    std::wstring temp;  // the staged file or directory, when there is one
    bool temp_is_dir = false;
    int slot = -1;
};

namespace sys {
namespace {

using Sys = Output::State::Sys;

// Made on first use and owned by the state until Drop deletes it; a call after that starts again
// with an empty one.
Sys& Of(Output::State& s) {
    if (s.sys == nullptr) s.sys = new Sys;
    return *s.sys;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The length is passed explicitly, so n counts no terminator. With no flags given, bytes that
    // are not valid UTF-8 become U+FFFD instead of failing the call.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string Narrow(const wchar_t* wide) {
    // A length of -1 makes the count include the terminator, unlike in Wide: "ab" gives n = 3 and
    // a string of 2. An empty name gives 1 and a failure 0, and both return an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// The system's error as the C library's number, for one kind of message.
int Errno(DWORD err) {
    // The mapping loses detail, so PlaceFile and PlaceDirectory test the raw code for an existing
    // target before they translate it.
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_INVALID_NAME: return EINVAL;
        case ERROR_WRITE_PROTECT: return EROFS;
        default: return EIO;
    }
}

// The temporaries that an ending signal removes.
constexpr int kSlots = 8;
// One registered temporary. The used flag publishes the other two fields: the handler reads them
// only after finding it set. The name is a copy, so it does not depend on the Output that made it.
struct Slot {
    volatile LONG used;
    bool directory;
    wchar_t name[1024];
};
Slot slots[kSlots];

void RemoveNamed(const wchar_t* name, bool directory);

// The C runtime runs a SIGINT handler on a thread of its own, so this can overlap the code that is
// staging. The exchange both tests and clears the flag, so a slot is claimed once.
void OnEndingSignal(int sig) {
    for (Slot& s : slots)
        if (InterlockedExchange(&s.used, 0) != 0) RemoveNamed(s.name, s.directory);
    // With the default action back, raising the signal again ends the process as if no handler had
    // been there.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Called from MakeTemp, so a process that stages nothing keeps its own signal handling.
void Install() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const int sig : {SIGINT, SIGTERM, SIGBREAK}) std::signal(sig, OnEndingSignal);
}

// Returns the slot's index, or -1 when the name is longer than 1023 characters (one is kept for
// the terminator) or no slot is free. MakeTemp does not treat -1 as a failure, and Leave ignores
// it.
int Enter(const std::wstring& name, bool directory) {
    if (name.size() >= std::size(slots[0].name)) return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots[i];
        if (s.used) continue;
        std::wmemcpy(s.name, name.c_str(), name.size() + 1);
        s.directory = directory;
        // Set last, so that the handler cannot find a slot in use whose name is half copied.
        InterlockedExchange(&s.used, 1);
        return i;
    }
    return -1;
}

void Leave(int slot) {
    if (slot >= 0 && slot < kSlots) InterlockedExchange(&slots[slot].used, 0);
}

// A directory's files go first: a staged directory holds only those.
void RemoveNamed(const wchar_t* name, bool directory) {
    if (!directory) {
        DeleteFileW(name);
        return;
    }
    WIN32_FIND_DATAW found;
    const std::wstring pattern = std::wstring(name) + L"/*";
    const HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // This also passes over "." and "..", which the search reports as directories.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                DeleteFileW((std::wstring(name) + L"/" + found.cFileName).c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(name);
}

// A second call does nothing, because the cleared name means there is no temporary.
void RemoveTemp(Sys& y) {
    if (y.temp.empty()) return;
    Leave(y.slot);
    y.slot = -1;
    RemoveNamed(y.temp.c_str(), y.temp_is_dir);
    y.temp.clear();
}

// The name is only likely to be free. The exclusive create in MakeTemp, or the move without
// replacing in PlaceDirectory, finds a clash, and the caller's loop asks for another name.
std::wstring TempBeside(const Output::State& s, unsigned attempt) {
    static unsigned serial = 0;
    unsigned long long x = static_cast<unsigned long long>(
                               std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^ (++serial * 7919u) ^
                           attempt;
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".kest-";
    // Takes six base-36 digits, lowest first: x = 37 gives 37 % 36 = 1, then 37 / 36 = 1, then
    // zeros, so "bbaaaa".
    for (int i = 0; i < 6; ++i, x /= 36) name += kDigits[x % 36];
    return Wide(s.dir + "/" + name);
}

bool MakeTemp(Output::State& s, bool directory) {
    Install();
    Sys& y = Of(s);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = TempBeside(s, attempt);
        if (directory) {
            if (!CreateDirectoryW(name.c_str(), nullptr)) {
                const DWORD err = GetLastError();
                if (err == ERROR_ALREADY_EXISTS) continue;
                return FailErrno(s, Errno(err));
            }
        } else {
            // _O_EXCL refuses a name that already exists, so a file of someone else's is not
            // opened. _O_BINARY keeps the runtime from turning "\n" into "\r\n".
            s.fd = _wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
            if (s.fd < 0) {
                if (errno == EEXIST) continue;
                return FailErrno(s, errno);
            }
        }
        y.temp = name;
        y.temp_is_dir = directory;
        y.slot = Enter(name, directory);
        return true;
    }
    return Fail(s, s.path + ": no free name for a temporary beside it");
}

// Moves the staged file or directory to the target; false with the
// system's error in *err.
bool MoveInto(Sys& y, const Output::State& s, bool replace, DWORD* err) {
    const std::wstring target = Wide(s.dir + "/" + s.base);
    // Without the replace flag the move fails if the target exists, even one that appeared after
    // Check. On failure y keeps its name and slot, so Drop can still remove the temporary.
    if (MoveFileExW(y.temp.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
        Leave(y.slot);
        y.slot = -1;
        y.temp.clear();
        return true;
    }
    *err = GetLastError();
    return false;
}

}  // namespace

Probe Look(const std::string& path) {
    Probe p;
    // Access 0 is enough to query attributes without reading the file, and
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory.
    const HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        // A file that is not there is an ordinary answer: error stays 0 and type stays kNone.
        if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) p.error = Errno(err);
        return p;
    }
    p.name_exists = true;
    const DWORD kind = GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info{};
    // Consoles and pipes are sorted out first and get no id; the file information below is for
    // files on disk.
    if (kind == FILE_TYPE_CHAR || kind == FILE_TYPE_PIPE) {
        p.type = Type::kStream;
    } else if (GetFileInformationByHandle(h, &info)) {
        p.type = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Type::kDirectory : Type::kRegular;
        // The volume serial and the 64-bit file index make up the identity: high 1 and low 5 give
        // 4294967301. The cast must come before the shift, as a 32-bit value cannot be shifted by
        // 32.
        p.id = {info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    } else {
        p.type = Type::kOther;
    }
    CloseHandle(h);
    return p;
}

bool InputId(const std::string& path, FileId* id) {
    HANDLE h = path == "-" ? GetStdHandle(STD_INPUT_HANDLE)
                           : CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // Input from a console or a pipe has no identity to compare, so it returns false and leaves
    // *id alone.
    const bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
    // The standard input handle belongs to the process and must stay open for reading.
    if (path != "-") CloseHandle(h);
    if (!ok) return false;
    *id = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

bool Resolve(const std::string& path, std::string* out, int*) {
    *out = path;
    return true;
}

bool IsStdout(const std::string&) { return false; }

// Names are appended; what the vector already holds is kept.
bool ListDirectory(const std::string& dir, std::vector<std::string>* names, int* err) {
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((Wide(dir) + L"/*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        *err = Errno(GetLastError());
        return false;
    }
    do {
        const std::string name = Narrow(found.cFileName);
        if (name != "." && name != "..") names->push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return true;
}

std::string Reason(int err) { return std::strerror(err); }

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

bool OpenStdout(Output::State& s) {
    // Text still buffered in stdout must go out before the mode changes and before bytes are
    // written straight to the descriptor, or it would come out after them.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    s.fd = 1;
    return true;
}

bool OpenInto(Output::State& s) {
    // With neither _O_CREAT nor _O_TRUNC, the target must exist and opening it leaves its contents
    // as they are.
    s.fd = _wopen(Wide(s.path).c_str(), _O_WRONLY | _O_BINARY);
    return s.fd >= 0 || FailErrno(s, errno);
}

bool StageFile(Output::State& s) { return MakeTemp(s, false); }

bool StageDirectory(Output::State& s) { return MakeTemp(s, true); }

bool WriteAll(int fd, std::string_view bytes, int* err) {
    while (!bytes.empty()) {
        // _write returns an int, so one call must stay below 2 GiB. 2.5 GiB goes out as pieces of
        // 1, 1 and 0.5 GiB, or more if a call writes less than asked.
        const unsigned piece = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
        const int n = _write(fd, bytes.data(), piece);
        // A write of 0 bytes sets no errno and would loop forever, so it counts as EIO.
        if (n <= 0) {
            *err = n < 0 ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Changing the size does not move the file position; without the seek the next write would land at
// the old offset, after a gap of zeros.
bool Truncate(Output::State& s) { return _chsize_s(s.fd, 0) == 0 && _lseeki64(s.fd, 0, SEEK_SET) == 0; }

void StartWriteback(Output::State&) {}

bool AddMember(Output::State& s, const std::string& name, std::string_view bytes) {
    Sys& y = Of(s);
    const std::wstring at = y.temp + L"/" + Wide(name);
    // A member name given twice fails here with EEXIST instead of overwriting the first.
    const int fd = _wopen(at.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return FailErrno(s, errno);
    int err = 0;
    const bool wrote = WriteAll(fd, bytes, &err);
    // A failed close counts as a failed write, but does not hide the error of a write that failed
    // before it.
    if (_close(fd) != 0 && wrote) err = errno;
    return (wrote && err == 0) || FailErrno(s, err);
}

bool PlaceFile(Output::State& s) {
    Sys& y = Of(s);
    const int fd = s.fd;
    // Forgotten before the close, so that Drop cannot close the same descriptor twice. The close
    // must come before the move, since Windows will not rename a file the C runtime holds open.
    s.fd = -1;
    if (_close(fd) != 0) return FailErrno(s, errno);
    for (const std::string& suffix : s.companions) DeleteFileW(Wide(s.dir + "/" + s.base + suffix).c_str());
    DWORD err = 0;
    if (MoveInto(y, s, s.way == Way::kReplace, &err)) return true;
    return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? FailExists(s) : FailErrno(s, Errno(err));
}

bool PlaceDirectory(Output::State& s) {
    Sys& y = Of(s);
    DWORD err = 0;
    if (s.way != Way::kReplace) {
        if (MoveInto(y, s, false, &err)) return true;
        return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? FailExists(s) : FailErrno(s, Errno(err));
    }
    // A directory cannot be moved over another: the old one steps aside
    // first and comes back if the new one cannot take its place.
    const std::wstring target = Wide(s.dir + "/" + s.base);
    Sys old;
    old.temp_is_dir = true;
    // Only a taken name leads to another try; any other failure returns with the old directory
    // still in its place.
    for (unsigned attempt = 0; old.temp.empty() && attempt < 100; ++attempt) {
        const std::wstring name = TempBeside(s, attempt);
        if (MoveFileExW(target.c_str(), name.c_str(), 0)) {
            old.temp = name;
            old.slot = Enter(name, true);
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return FailErrno(s, Errno(GetLastError()));
        }
    }
    if (old.temp.empty()) return Fail(s, s.path + ": no free name for a temporary beside it");
    if (!MoveInto(y, s, false, &err)) {
        // The old directory goes back under its own name and gives up its slot; the staged one
        // stays in y for Drop.
        MoveFileExW(old.temp.c_str(), target.c_str(), 0);
        Leave(old.slot);
        return FailErrno(s, Errno(err));
    }
    // The old contents are deleted only once the new directory stands at the target.
    RemoveTemp(old);
    return true;
}

bool CloseStream(Output::State& s) {
    const int fd = s.fd;
    s.fd = -1;
    // Descriptor 1 stays open for the rest of the process.
    if (fd == 1) return true;
    return _close(fd) == 0 || FailErrno(s, errno);
}

void Drop(Output::State& s) {
    // The descriptor is closed before RemoveTemp, because Windows will not delete a file the C
    // runtime still holds open.
    if (s.fd > 1 || (s.fd == 1 && s.way != Way::kStdout)) _close(s.fd);
    s.fd = -1;
    if (s.sys == nullptr) return;
    RemoveTemp(*s.sys);
    delete s.sys;
    s.sys = nullptr;
}

}  // namespace sys
}  // namespace kest::output

#endif  // _WIN32
