/*
 * Keeps a fixed table of named temporaries that a signal handler can delete before the run ends.
 * Enter fills a slot and Leave frees it, both with the ending signals blocked, so the handler does
 * not see a half-written entry. Install must run before the table is of use, and a slot's
 * directory descriptor must stay open until Leave.
 */
#ifndef _WIN32

#include "kest/output_leftovers.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace kest::output {
namespace leftovers {
namespace {

constexpr int kSlots = 8;
constexpr size_t kNameSize = 32;
constexpr size_t kMembersSize = 512;

// Written only while the signals are blocked, read only by their handler.
struct Slot {
    // Set last when a slot is filled; the other fields mean something only while it is nonzero.
    volatile sig_atomic_t used;
    int dirfd;
    bool directory;
    char name[kNameSize];
    char members[kMembersSize];  // each name ended by NUL, the list by an empty one
};
Slot slots[kSlots];

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};

// Runs inside the handler, so it keeps to plain system calls and fixed buffers, without
// allocating. A directory's members go first because only an empty directory can be removed.
void RemoveAll() {
    for (Slot& s : slots) {
        if (!s.used) continue;
        if (s.directory) {
            const int d = openat(s.dirfd, s.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (d >= 0) {
                for (const char* m = s.members; *m != '\0'; m += std::strlen(m) + 1) unlinkat(d, m, 0);
                close(d);
            }
            unlinkat(s.dirfd, s.name, AT_REMOVEDIR);
        } else {
            unlinkat(s.dirfd, s.name, 0);
        }
        s.used = 0;
    }
}

// Runs once (the handler resets itself): the temporaries go, then the
// signal is raised again to end the run with its own status.
void OnEndingSignal(int sig) {
    // The raised signal is blocked while the handler runs, so it arrives on return and meets the
    // default action.
    RemoveAll();
    raise(sig);
}

}  // namespace

void Install() {
    static bool done = false;
    if (done) return;
    done = true;
    signal(SIGXFSZ, SIG_IGN);
    for (const int sig : kEnding) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = OnEndingSignal;
        sigemptyset(&act.sa_mask);
        // Each handler blocks all three signals, so a second one cannot interrupt the removal.
        for (const int other : kEnding) sigaddset(&act.sa_mask, other);
        act.sa_flags = SA_RESETHAND;
        sigaction(sig, &act, nullptr);
    }
}

int Enter(int dirfd, const std::string& name, const std::vector<std::string>* members) {
    // Leaves room for the ending NUL: at most 31 characters fit.
    if (name.size() >= kNameSize) return -1;
    const SignalBlock block;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots[i];
        if (s.used) continue;
        size_t at = 0;
        if (members != nullptr) {
            for (const std::string& m : *members) {
                // The 2 covers the name's NUL and the empty name that ends the list. With "a.csv"
                // and "b.csv", the second needs 6 + 5 + 2 = 13 bytes. Returning here leaves the
                // slot unused.
                if (at + m.size() + 2 > kMembersSize) return -1;
                std::memcpy(s.members + at, m.c_str(), m.size() + 1);
                at += m.size() + 1;
            }
        }
        s.members[at] = '\0';
        std::memcpy(s.name, name.c_str(), name.size() + 1);
        s.dirfd = dirfd;
        s.directory = members != nullptr;
        s.used = 1;
        return i;
    }
    return -1;
}

void Leave(int slot) {
    // Accepts the -1 of a failed Enter, so callers need not check.
    if (slot < 0 || slot >= kSlots) return;
    const SignalBlock block;
    slots[slot].used = 0;
}

}  // namespace leftovers

static_assert(sizeof(sigset_t) <= sizeof(unsigned long long[16]));

SignalBlock::SignalBlock() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int sig : leftovers::kEnding) sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, reinterpret_cast<sigset_t*>(old_));
}

// Restores the earlier mask instead of unblocking, so a block nested in another, as in Enter under
// a caller's own, does not end the outer one early.
SignalBlock::~SignalBlock() { sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(old_), nullptr); }

}  // namespace kest::output

#endif  // !_WIN32
