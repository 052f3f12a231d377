// The named temporaries of a run, removed by the handlers of SIGINT, SIGTERM
// and SIGHUP before the signal ends the run as it would have. The one piece
// of process-wide state of the output layer: a signal handler has no other
// way to reach it.
#pragma once

#include <string>
#include <vector>

namespace kest::output::leftovers {

// Sets the handlers (once; a signal that the run was started to ignore stays
// ignored) and ignores SIGXFSZ, so that a file-size limit is a write error.
void Install();

// Enters a temporary in the directory dirfd (with its member files, for a
// directory); returns its slot, or -1 when every slot is taken (it is then
// removed only by the run itself).
int Enter(int dirfd, const std::string& name, const std::vector<std::string>* members);
void Leave(int slot);

}  // namespace kest::output::leftovers

namespace kest::output {

// While one lives, the signals that end a run wait: the steps that change the
// target are done whole.
class SignalBlock {
  public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

  private:
    unsigned long long old_[16];  // the previous mask, as the system keeps it
};

}  // namespace kest::output
