// The output layer's policy: what may be written where (see output.h). The
// system calls that carry it out are in output_posix.cpp and output_win32.cpp.
#include "kest/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kest/output_sys.h"

namespace kest::output {

// An Output destroyed before Commit loses its staged file or directory here. After Commit the drop
// has already run once, so this second one must find nothing left to do.
Output::State::~State() { sys::Drop(*this); }

Output::Output(std::unique_ptr<State> s) : s_(std::move(s)) {}
// A moved-from Output holds no State, and the other methods use s_ without a check, so it may only
// be destroyed or assigned to. Assigning over an Output drops what that one had staged.
Output::Output(Output&&) noexcept = default;
Output& Output::operator=(Output&&) noexcept = default;
Output::~Output() = default;

Output Output::File(std::string path, bool force) {
    auto s = std::make_unique<State>();
    s->path = std::move(path);
    s->force = force;
    return Output(std::move(s));
}

// The member list is used twice: Check accepts an old directory only if it holds no other names,
// and cleanup of a staged directory removes just these, so each name later passed to Add must be
// in it.
Output Output::Directory(std::string path, bool force, std::vector<std::string> members) {
    auto s = std::make_unique<State>();
    s->path = std::move(path);
    s->force = force;
    s->directory = true;
    s->members = std::move(members);
    return Output(std::move(s));
}

Output& Output::WithCompanions(std::vector<std::string> suffixes) {
    s_->companions = std::move(suffixes);
    return *this;
}

// Read when Open stages the output, so it has no effect after that.
Output& Output::StageNamed() {
    s_->named_only = true;
    return *this;
}

namespace {

bool IsSlash(char c) {
#ifdef _WIN32
    if (c == '\\') return true;
#endif
    return c == '/';
}

// The directory that holds a path and the path's last name.
void Split(const std::string& path, std::string* dir, std::string* base) {
    // For "a//b.db" the scan stops at 3, giving the base "b.db"; the slashes before it are then
    // trimmed to give "a". For "/x" the trimming stops at one character, so the root stays "/".
    size_t at = path.size();
    while (at > 0 && !IsSlash(path[at - 1])) --at;
    *base = path.substr(at);
    if (at == 0) {
        *dir = ".";
        return;
    }
    size_t end = at;
    while (end > 1 && IsSlash(path[end - 1])) --end;
    *dir = path.substr(0, end);
}

// An input the output would write over, if any.
const std::string* SameAsInput(const FileId& out, const std::vector<std::string>& inputs) {
    // Files are compared by identity, not by the text of their paths, so another spelling or a
    // hard link is found too. An input that cannot be identified is passed over.
    for (const std::string& in : inputs) {
        FileId id;
        if (sys::InputId(in, &id) && id == out) return &in;
    }
    return nullptr;
}

bool RefuseInput(Output::State& s, const std::string& input) {
    return Fail(s, s.path + " is " + (input == "-" ? "standard input, " : "") +
                       "a file this run reads; not writing over it");
}

// A directory to be replaced must hold an earlier output and nothing else;
// anything more is likelier a mistyped path than output to throw away.
bool ChecksMembers(Output::State& s, const std::string& dir, const std::vector<std::string>& inputs);

}  // namespace

// Only decides how the output will be made and records it in way, dir, base and old; nothing is
// opened for writing yet. The comparison with the inputs comes before force is looked at, so force
// cannot override it.
bool Output::Check(const std::vector<std::string>& inputs) {
    State& s = *s_;
    if (s.path.empty() || s.path == "-" || sys::IsStdout(s.path)) {
        if (s.directory)
            return Fail(s, "standard output cannot take a directory of files; give -o DIR");
        s.way = Way::kStdout;
        return true;
    }
    std::string named = s.path;
    if (s.directory) {
        // "out/" is the directory out itself.
        while (named.size() > 1 && IsSlash(named.back())) named.pop_back();
    } else if (IsSlash(named.back())) {
        // A trailing slash names a directory, which a file output cannot be.
        return FailErrno(s, EISDIR);
    }
    std::string target;
    int err = 0;
    // Links are followed first, so that dir and base name the real file: staging happens beside
    // it, and the link itself survives the replacement.
    if (!sys::Resolve(named, &target, &err)) return FailErrno(s, err);
    Split(target, &s.dir, &s.base);
    // Kept in the state because placing a replacement later needs the old mode and owner.
    s.old = sys::Look(named);
    const Probe& old = s.old;
    if (old.error != 0) return FailErrno(s, old.error);
    if (old.type != Type::kNone) {
        if (const std::string* in = SameAsInput(old.id, inputs)) return RefuseInput(s, *in);
    }
    // The cases that break are an existing target of the output's own kind, which still needs
    // force; the others are settled here.
    switch (old.type) {
        case Type::kNone:
            // A link to nothing is still a name the user has.
            if (old.name_exists && !s.force)
                return FailExists(s);
            // For a dangling link this creates the file the link points to, since dir and base
            // come from the resolved path.
            s.way = Way::kNew;
            return true;
        case Type::kStream:
            if (s.directory) return Fail(s, s.path + " is not a directory; not replacing it with one");
            // Force is not asked for, as writing into a stream replaces nothing.
            s.way = Way::kInto;
            return true;
        case Type::kBlock:
            return Fail(s, s.path + " is a block device; not writing to it");
        case Type::kOther:
            return Fail(s, s.path + " is not a file kest writes to");
        case Type::kRegular:
            if (s.directory) return Fail(s, s.path + " is a file; not replacing it with a directory");
            break;
        case Type::kDirectory:
            if (!s.directory) return Fail(s, s.path + " is a directory; not replacing it with a file");
            break;
    }
    if (!s.force) return FailExists(s);
    if (s.directory && !ChecksMembers(s, target, inputs)) return false;
    s.way = Way::kReplace;
    return true;
}

namespace {

// An empty directory passes. Otherwise each entry must be a regular file with a listed name, and
// none may be an input, since replacing the directory would remove it.
bool ChecksMembers(Output::State& s, const std::string& dir, const std::vector<std::string>& inputs) {
    std::vector<std::string> names;
    int err = 0;
    if (!sys::ListDirectory(dir, &names, &err)) return FailErrno(s, err);
    for (const std::string& name : names) {
        const Probe p = sys::Look(dir + "/" + name);
        if (p.type != Type::kRegular ||
            std::find(s.members.begin(), s.members.end(), name) == s.members.end())
            return Fail(s, s.path + " holds " + name +
                               ", which is none of the files written there; not replacing it");
        if (const std::string* in = SameAsInput(p.id, inputs)) return RefuseInput(s, *in);
    }
    return true;
}

}  // namespace

bool Output::Open() {
    State& s = *s_;
    if (s.opened) return true;
    bool ok = false;
    switch (s.way) {
        case Way::kUnchecked: return Fail(s, s.path + ": the output was not checked");
        case Way::kStdout: ok = sys::OpenStdout(s); break;
        case Way::kInto: ok = sys::OpenInto(s); break;
        case Way::kNew:
        // New and replacing outputs are staged alike, with the target untouched; they part ways
        // only when Commit places them.
        case Way::kReplace: ok = s.directory ? sys::StageDirectory(s) : sys::StageFile(s); break;
    }
    s.opened = ok;
    return ok;
}

bool Output::Write(std::string_view bytes) {
    State& s = *s_;
    if (!s.opened || s.directory) return Fail(s, s.path + ": not open for writing");
    if (s.write_errno != 0) return false;
    int err = 0;
    if (!sys::WriteAll(s.fd, bytes, &err)) {
        // write_errno doubles as the flag that a write failed, so it must not stay 0 here.
        s.write_errno = err != 0 ? err : EIO;
        return FailErrno(s, s.write_errno);
    }
    return true;
}

// A failed member does not set write_errno; the message left in error is what makes Commit refuse.
bool Output::Add(const std::string& name, std::string_view bytes) {
    State& s = *s_;
    if (!s.opened || !s.directory) return Fail(s, s.path + ": not open for writing");
    return sys::AddMember(s, name, bytes);
}

// Depends on way alone, so the answer is known once Check has passed, even before Open.
bool Output::Restartable() const { return s_->way == Way::kNew || s_->way == Way::kReplace; }

void Output::Restart() {
    State& s = *s_;
    if (!s.opened || !Restartable()) return;
    // Only a write can have failed since Open: that failure is undone too.
    if (s.write_errno != 0) s.error.clear();
    s.write_errno = 0;
    if (!sys::Truncate(s)) {
        // Restart returns nothing, so a failed truncation is recorded as a failed write: later
        // writes are refused and Commit fails.
        s.write_errno = errno != 0 ? errno : EIO;
        FailErrno(s, s.write_errno);
    }
}

void Output::StartWriteback() {
    if (s_->opened && s_->write_errno == 0 && Restartable()) sys::StartWriteback(*s_);
}

// Calling again after success returns true at once. After a failure the message stays in error and
// the staged data is gone, so a second call fails too.
bool Output::Commit() {
    State& s = *s_;
    if (!s.opened) return Fail(s, s.path + ": not open for writing");
    if (s.committed) return true;
    bool ok = false;
    if (!s.error.empty()) {
        // Something was not written: the target stays as it was.
    } else if (s.write_errno != 0) {
        FailErrno(s, s.write_errno);
    } else if (s.way == Way::kStdout || s.way == Way::kInto) {
        // A stream has its bytes already; closing it can still report a late error.
        ok = sys::CloseStream(s);
    } else {
        ok = s.directory ? sys::PlaceDirectory(s) : sys::PlaceFile(s);
    }
    if (!ok) {
        sys::Drop(s);
        return false;
    }
    s.committed = true;
    // Placing has given up the temporary name by now, so this releases descriptors without
    // removing the new target.
    sys::Drop(s);
    return true;
}

bool Output::ToStdout() const { return s_->way == Way::kStdout; }
bool Output::ToTerminal() const { return ToStdout() && sys::IsTerminal(1); }
const std::string& Output::error() const { return s_->error; }

int EndStdout(int status) {
    constexpr int kUsage = 2;
    // Cleared so that a nonzero value after the flush belongs to the flush. If only an earlier
    // write failed, the flush may succeed and leave 0, and EIO is reported instead.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int err = errno;
    // A run that failed has said why already, in one line.
    if (status == kUsage || (flushed && std::ferror(stdout) == 0)) return status;
    const std::string reason = sys::Reason(err != 0 ? err : EIO);
    std::fprintf(stderr, "kest: cannot write to standard output: %s\n", reason.c_str());
    return kUsage;
}

}  // namespace kest::output
