// The output layer on Linux and other POSIX systems. A file is staged
// unnamed (O_TMPFILE) in its target's directory, so that a run killed in any
// way leaves nothing, and gets its name by linkat at the end; a directory's
// files are staged the same way and linked into a fresh directory that
// changes places with the old one in one step (RENAME_EXCHANGE). Where the
// file system refuses unnamed files, a short hidden name is used instead and
// removed again by the handlers of SIGINT, SIGTERM and SIGHUP.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "kest/output_leftovers.h"
#include "kest/output_sys.h"

namespace kest::output {

struct Output::State::Sys {
    int dirfd = -1;
    bool unnamed = false;     // fd (or every member) is a file without a name
    std::string temp;         // the named temporary in dirfd, if any
    bool temp_is_dir = false;
    int slot = -1;            // temp's place among the leftovers to remove on a signal
    std::vector<std::pair<std::string, int>> members;  // unnamed members
};

namespace sys {
namespace {

using Sys = Output::State::Sys;

Sys& Of(Output::State& s) {
    if (s.sys == nullptr) s.sys = new Sys;
    return *s.sys;
}

Type TypeOf(mode_t m) {
    if (S_ISREG(m)) return Type::kRegular;
    if (S_ISDIR(m)) return Type::kDirectory;
    if (S_ISFIFO(m) || S_ISCHR(m) || S_ISSOCK(m)) return Type::kStream;
    if (S_ISBLK(m)) return Type::kBlock;
    return Type::kOther;
}

// A short name that no one else is using at the moment it is made: long
// target names leave no room for more than this.
std::string TempName(unsigned attempt) {
    static unsigned serial = 0;
    const auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long x = now ^ (static_cast<unsigned long long>(getpid()) << 20) ^ (++serial * 7919u) ^ attempt;
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".kest-";
    for (int i = 0; i < 6; ++i, x /= 36) name += kDigits[x % 36];
    return name;
}

bool OpenParent(Output::State& s) {
    Sys& y = Of(s);
    if (y.dirfd >= 0) return true;
#ifdef O_PATH
    y.dirfd = open(s.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    y.dirfd = open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    return y.dirfd >= 0 || FailErrno(s, errno);
}

// An unnamed file in the directory; -1 with errno set where there is none.
int OpenUnnamed(int dirfd) {
#ifdef O_TMPFILE
    return openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)dirfd;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// The errors by which a file system says it makes no unnamed files.
bool RefusesUnnamed(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// Gives the unnamed file open as fd a name in dirfd.
int LinkUnnamed(int fd, int dirfd, const std::string& name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, proc.c_str(), dirfd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
#ifdef AT_EMPTY_PATH
    // Without /proc, the call that needs the privilege to name any file.
    if (errno == ENOENT && linkat(fd, "", dirfd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
#endif
    return errno;
}

// Makes the named temporary, a file or a directory, and enters it among the
// leftovers before any signal can come between.
bool MakeTemp(Output::State& s, bool directory, int* fd) {
    Sys& y = Of(s);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TempName(attempt);
        const SignalBlock block;
        int made = -1;
        if (directory) {
            made = mkdirat(y.dirfd, name.c_str(), 0777);
        } else {
            made = openat(y.dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (made >= 0) *fd = made;
        }
        if (made < 0) {
            if (errno == EEXIST) continue;
            return FailErrno(s, errno);
        }
        y.temp = name;
        y.temp_is_dir = directory;
        y.slot = leftovers::Enter(y.dirfd, name, directory ? &s.members : nullptr);
        return true;
    }
    return Fail(s, s.path + ": no free name for a temporary beside it");
}

void RemoveTemp(Sys& y, const std::vector<std::string>& members) {
    if (y.temp.empty()) return;
    const SignalBlock block;
    if (y.temp_is_dir) {
        // Each file is held open while the names go, so that freeing their
        // blocks comes after the directory is gone rather than while it is
        // still there to be left behind.
        std::vector<int> held;
        const int d = openat(y.dirfd, y.temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            for (const std::string& m : members) {
                const int f = openat(d, m.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (f >= 0) held.push_back(f);
                unlinkat(d, m.c_str(), 0);
            }
            close(d);
        }
        unlinkat(y.dirfd, y.temp.c_str(), AT_REMOVEDIR);
        for (const int f : held) close(f);
    } else {
        unlinkat(y.dirfd, y.temp.c_str(), 0);
    }
    leftovers::Leave(y.slot);
    y.slot = -1;
    y.temp.clear();
}

// Gives the temporary the target's name unless the name is taken
// meanwhile; returns 0 or the error.
int RenameNew(int dirfd, const std::string& temp, const std::string& name, bool directory) {
    if (renameat2(dirfd, temp.c_str(), dirfd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // Without the flag: a file is linked (which fails on a name taken) and
    // its temporary name removed; a directory is renamed after a look.
    if (!directory) {
        if (linkat(dirfd, temp.c_str(), dirfd, name.c_str(), 0) != 0) return errno;
        unlinkat(dirfd, temp.c_str(), 0);
        return 0;
    }
    struct stat st {};
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return renameat(dirfd, temp.c_str(), dirfd, name.c_str()) == 0 ? 0 : errno;
}

void RemoveCompanions(Output::State& s) {
    for (const std::string& suffix : s.companions) unlinkat(Of(s).dirfd, (s.base + suffix).c_str(), 0);
}

// The replacement takes the old file's permissions, and its owner where the
// system lets this process give it away (the mode is kept either way).
void KeepModeAndOwner(const Output::State& s, int fd) {
    if (fchown(fd, s.old.owner, s.old.group) != 0) { /* not permitted */ }
    fchmod(fd, s.old.mode);
}

void KeepModeAndOwner(const Output::State& s, const std::string& name) {
    if (fchownat(s.sys->dirfd, name.c_str(), s.old.owner, s.old.group, 0) != 0) { /* not permitted */ }
    fchmodat(s.sys->dirfd, name.c_str(), s.old.mode, 0);
}

}  // namespace

Probe Look(const std::string& path) {
    Probe p;
    struct stat st {};
    p.name_exists = lstat(path.c_str(), &st) == 0;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) p.error = errno;
        return p;
    }
    p.type = TypeOf(st.st_mode);
    p.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    p.mode = st.st_mode & 07777;
    p.owner = st.st_uid;
    p.group = st.st_gid;
    return p;
}

bool InputId(const std::string& path, FileId* id) {
    struct stat st {};
    if ((path == "-" ? fstat(0, &st) : stat(path.c_str(), &st)) != 0) return false;
    *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool Resolve(const std::string& path, std::string* out, int* err) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = at;
            return true;
        }
        std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = readlink(at.c_str(), to.data(), to.size());
        if (n < 0) break;
        to.resize(static_cast<size_t>(n));
        if (to.empty() || to[0] == '/') {
            at = to;
        } else {
            const size_t slash = at.rfind('/');
            at = slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
        }
    }
    *err = ELOOP;
    return false;
}

bool IsStdout(const std::string& path) {
    if (path.rfind("/dev/", 0) != 0 && path.rfind("/proc/", 0) != 0) return false;
    struct stat named {}, out {};
    return stat(path.c_str(), &named) == 0 && fstat(1, &out) == 0 && named.st_dev == out.st_dev &&
           named.st_ino == out.st_ino;
}

bool ListDirectory(const std::string& dir, std::vector<std::string>* names, int* err) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        *err = errno;
        return false;
    }
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    closedir(d);
    return true;
}

std::string Reason(int err) { return std::strerror(err); }

bool IsTerminal(int fd) { return isatty(fd) != 0; }

bool OpenStdout(Output::State& s) {
    leftovers::Install();
    std::fflush(stdout);
    s.fd = 1;
    return true;
}

bool OpenInto(Output::State& s) {
    leftovers::Install();
    s.fd = open(s.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (s.fd >= 0) return true;
    if (errno != ENXIO) return FailErrno(s, errno);
    // A socket is not opened but connected to.
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    if (s.path.size() >= sizeof to.sun_path) return FailErrno(s, ENAMETOOLONG);
    std::memcpy(to.sun_path, s.path.data(), s.path.size());
    s.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.fd >= 0 && connect(s.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    return FailErrno(s, errno);
}

bool StageFile(Output::State& s) {
    leftovers::Install();
    if (!OpenParent(s)) return false;
    Sys& y = Of(s);
    if (!s.named_only) {
        s.fd = OpenUnnamed(y.dirfd);
        if (s.fd >= 0) {
            y.unnamed = true;
            return true;
        }
        if (!RefusesUnnamed(errno)) return FailErrno(s, errno);
    }
    return MakeTemp(s, false, &s.fd);
}

bool StageDirectory(Output::State& s) {
    leftovers::Install();
    if (!OpenParent(s)) return false;
    Sys& y = Of(s);
    if (!s.named_only) {
        const int probe = OpenUnnamed(y.dirfd);
        if (probe >= 0) {
            close(probe);
            y.unnamed = true;
            return true;
        }
        if (!RefusesUnnamed(errno)) return FailErrno(s, errno);
    }
    int unused = -1;
    return MakeTemp(s, true, &unused);
}

bool WriteAll(int fd, std::string_view bytes, int* err) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool Truncate(Output::State& s) { return ftruncate(s.fd, 0) == 0 && lseek(s.fd, 0, SEEK_SET) == 0; }

void StartWriteback(Output::State& s) {
#ifdef SYNC_FILE_RANGE_WRITE
    sync_file_range(s.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)s;
#endif
}

bool AddMember(Output::State& s, const std::string& name, std::string_view bytes) {
    Sys& y = Of(s);
    int err = 0;
    if (y.unnamed) {
        const int fd = OpenUnnamed(y.dirfd);
        if (fd < 0) return FailErrno(s, errno);
        y.members.emplace_back(name, fd);
        return WriteAll(fd, bytes, &err) || FailErrno(s, err);
    }
    const std::string at = y.temp + "/" + name;
    const int fd = openat(y.dirfd, at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return FailErrno(s, errno);
    const bool wrote = WriteAll(fd, bytes, &err);
    if (close(fd) != 0 && wrote) err = errno;
    return (wrote && err == 0) || FailErrno(s, err);
}

bool PlaceFile(Output::State& s) {
    Sys& y = Of(s);
    const bool replace = s.way == Way::kReplace;
    if (replace) KeepModeAndOwner(s, s.fd);
    if (!y.unnamed) {
        const int fd = s.fd;
        s.fd = -1;
        if (close(fd) != 0) return FailErrno(s, errno);
    }
    // From here to the end the target changes: no signal comes between.
    const SignalBlock block;
    RemoveCompanions(s);
    if (!replace) {
        const int err = y.unnamed ? LinkUnnamed(s.fd, y.dirfd, s.base) : RenameNew(y.dirfd, y.temp, s.base, false);
        if (err == EEXIST) return FailExists(s);
        if (err != 0) return FailErrno(s, err);
        if (!y.unnamed) {
            leftovers::Leave(y.slot);
            y.slot = -1;
            y.temp.clear();
        }
        return true;
    }
    if (y.unnamed) {
        // An unnamed file cannot be linked over another: it gets a short
        // name first, for the rename's one step. A file system may start
        // writing a file out when it is renamed over another (ext4 does):
        // started now, that is not done while the short name exists.
        StartWriteback(s);
        for (unsigned attempt = 0; y.temp.empty() && attempt < 100; ++attempt) {
            const std::string name = TempName(attempt);
            const int err = LinkUnnamed(s.fd, y.dirfd, name);
            if (err == 0) {
                y.temp = name;
                y.slot = leftovers::Enter(y.dirfd, name, nullptr);
            } else if (err != EEXIST) {
                return FailErrno(s, err);
            }
        }
        if (y.temp.empty()) return Fail(s, s.path + ": no free name for a temporary beside it");
    }
    // The old file is held open across the rename, so that freeing it
    // (milliseconds for a large one) comes after, not while the new one
    // has a second name.
    const int old = openat(y.dirfd, s.base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool renamed = renameat(y.dirfd, y.temp.c_str(), y.dirfd, s.base.c_str()) == 0;
    const int err = errno;
    if (!renamed) {
        if (old >= 0) close(old);
        return FailErrno(s, err);
    }
    leftovers::Leave(y.slot);
    y.slot = -1;
    y.temp.clear();
    if (old >= 0) close(old);
    return true;
}

bool PlaceDirectory(Output::State& s) {
    Sys& y = Of(s);
    if (y.unnamed) {
        int unused = -1;
        if (!MakeTemp(s, true, &unused)) return false;
        const int d = openat(y.dirfd, y.temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d < 0) return FailErrno(s, errno);
        for (const auto& [name, fd] : y.members) {
            const int err = LinkUnnamed(fd, d, name);
            if (err != 0) {
                close(d);
                return FailErrno(s, err);
            }
        }
        close(d);
    }
    const bool replace = s.way == Way::kReplace;
    if (replace) KeepModeAndOwner(s, y.temp);
    const SignalBlock block;
    if (!replace) {
        const int err = RenameNew(y.dirfd, y.temp, s.base, true);
        if (err != 0) return err == EEXIST || err == ENOTEMPTY ? FailExists(s) : FailErrno(s, err);
        leftovers::Leave(y.slot);
        y.slot = -1;
        y.temp.clear();
        return true;
    }
    // The two directories change places; the old one, under the
    // temporary's name now, is removed as the temporary would be.
    if (renameat2(y.dirfd, y.temp.c_str(), y.dirfd, s.base.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return FailErrno(s, errno);
        // Where the file system cannot exchange, the old directory steps
        // aside first and comes back if the new one cannot take its place.
        Sys old;
        old.dirfd = y.dirfd;
        old.temp_is_dir = true;
        for (unsigned attempt = 0; old.temp.empty() && attempt < 100; ++attempt) {
            const std::string name = TempName(attempt);
            if (renameat2(y.dirfd, s.base.c_str(), y.dirfd, name.c_str(), RENAME_NOREPLACE) == 0 ||
                (errno == EINVAL && renameat(y.dirfd, s.base.c_str(), y.dirfd, name.c_str()) == 0)) {
                old.temp = name;
                old.slot = leftovers::Enter(y.dirfd, name, nullptr);
            } else if (errno != EEXIST && errno != ENOTEMPTY) {
                return FailErrno(s, errno);
            }
        }
        if (old.temp.empty()) return Fail(s, s.path + ": no free name for a temporary beside it");
        if (renameat(y.dirfd, y.temp.c_str(), y.dirfd, s.base.c_str()) != 0) {
            const int err = errno;
            renameat(y.dirfd, old.temp.c_str(), y.dirfd, s.base.c_str());
            leftovers::Leave(old.slot);
            old.dirfd = -1;
            return FailErrno(s, err);
        }
        RemoveTemp(old, s.members);
        leftovers::Leave(y.slot);
        y.slot = -1;
        y.temp.clear();
        return true;
    }
    RemoveTemp(y, s.members);
    return true;
}

bool CloseStream(Output::State& s) {
    if (s.fd == 1) {
        s.fd = -1;
        return true;
    }
    const int fd = s.fd;
    s.fd = -1;
    return close(fd) == 0 || FailErrno(s, errno);
}

void Drop(Output::State& s) {
    if (s.fd > 1 || (s.fd == 1 && s.way != Way::kStdout)) close(s.fd);
    s.fd = -1;
    if (s.sys == nullptr) return;
    Sys& y = *s.sys;
    for (const auto& member : y.members) close(member.second);
    y.members.clear();
    RemoveTemp(y, s.members);
    if (y.dirfd >= 0) close(y.dirfd);
    delete s.sys;
    s.sys = nullptr;
}

}  // namespace sys
}  // namespace kest::output

#endif  // !_WIN32
