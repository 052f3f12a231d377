// The output layer's state and the system calls under it, one
// implementation per system (output_posix.cpp, output_win32.cpp). The policy
// of what may be written where is in output.cpp; these only carry it out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kest/output.h"

namespace kest::output {

// What a file is, as far as the policy cares.
enum class Type { kNone, kRegular, kDirectory, kStream, kBlock, kOther };

// A file's identity: two names for the same one compare equal.
struct FileId {
    uint64_t device = 0, inode = 0;
    bool operator==(const FileId&) const = default;
};

struct Probe {
    bool name_exists = false;  // the name is there (perhaps a link to nothing)
    Type type = Type::kNone;   // of the file the name leads to
    int error = 0;             // why the file could not be looked at (0: it could, or is not there)
    FileId id;
    unsigned mode = 0;  // permission bits
    unsigned owner = 0, group = 0;
};

// How the output reaches its target, decided by Check.
enum class Way { kUnchecked, kStdout, kInto, kNew, kReplace };

struct Output::State {
    std::string path;  // as the user gave it: every message names it
    bool directory = false;
    bool force = false;
    std::vector<std::string> members;
    std::vector<std::string> companions;

    Way way = Way::kUnchecked;
    Probe old;         // the target as Check found it
    std::string dir;   // the directory that holds the target (after links)
    std::string base;  // the target's name in it

    // The file being written: the staged file, the stream written into, or
    // standard output's descriptor.
    int fd = -1;
    bool opened = false;
    bool named_only = false;  // stage under a name even where unnamed files can be made
    bool committed = false;
    int write_errno = 0;  // the first failed write's; 0 while none failed
    std::string error;

    // The system's own handles for the staging (a directory handle, names of
    // temporaries, unnamed members): see the implementation.
    struct Sys;
    Sys* sys = nullptr;

    ~State();
};

namespace sys {

// The file the path leads to, following symbolic links.
Probe Look(const std::string& path);
// The identity of an input ("-": standard input), when it can be looked at.
bool InputId(const std::string& path, FileId* id);
// The path of the file that path names at the end of its symbolic links
// (itself when it is none); false with *err set when the links go round.
bool Resolve(const std::string& path, std::string* out, int* err);
// True when the named path is another name of standard output (/dev/stdout).
bool IsStdout(const std::string& path);
// The names in a directory, but "." and "..".
bool ListDirectory(const std::string& dir, std::vector<std::string>* names, int* err);
// The system's message for an error number.
std::string Reason(int err);

// Each false sets s.error.
bool OpenStdout(Output::State& s);
bool OpenInto(Output::State& s);
bool StageFile(Output::State& s);
bool StageDirectory(Output::State& s);
bool WriteAll(int fd, std::string_view bytes, int* err);
bool Truncate(Output::State& s);
void StartWriteback(Output::State& s);
bool AddMember(Output::State& s, const std::string& name, std::string_view bytes);
bool PlaceFile(Output::State& s);
bool PlaceDirectory(Output::State& s);
bool CloseStream(Output::State& s);
// Removes whatever was staged and closes every handle; never fails.
void Drop(Output::State& s);
bool IsTerminal(int fd);

}  // namespace sys

// The first error of a run is the one reported; each returns false.
inline bool Fail(Output::State& s, const std::string& message) {
    if (s.error.empty()) s.error = message;
    return false;
}
inline bool FailErrno(Output::State& s, int err) {
    if (s.way == Way::kStdout) return Fail(s, "cannot write to standard output: " + sys::Reason(err));
    return Fail(s, s.path + ": " + sys::Reason(err));
}
inline bool FailExists(Output::State& s) { return Fail(s, s.path + " exists; give --force to replace it"); }
}  // namespace kest::output
