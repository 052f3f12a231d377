// The host of `kest view`: the viewer's whole run inside a program that goes
// on after it. Standard output leaves in UTF-8, converted from CP932 as it is
// written; a byte that does not decode becomes U+FFFD. The end of the run
// returns to the caller of Run instead of ending the process, and every block
// the run took is released after it. The modules keep their state, so one
// process makes one run.
#pragma once

#include <span>

namespace kest::plat::utf8 {

struct Result {
    int status = -1;            // the status given to Exit; 0 when body returned
    bool write_failed = false;  // standard output did not take every byte
    int write_errno = 0;        // why, as the first failed write said
};

// Runs body(ctx). body and what it calls must hold no object with a
// destructor on the stack: an end of the run leaves their frames without
// unwinding them.
Result Run(void (*body)(void*), void* ctx);

// The same, with the viewer's data file given as its bytes (kest view -):
// whatever name the viewer opens, it reads these, which must outlive the run.
Result Run(void (*body)(void*), void* ctx, std::span<const unsigned char> file);

}  // namespace kest::plat::utf8
