// Two pieces of work at once: the dump writes one part of a large text while
// it makes another, and writes its output while it checks it.
#pragma once

#include <exception>
#include <utility>

// The Windows build's C++ library has no threads (its thread model is the
// system's own, which std::thread does not use): there the work is done one
// piece after the other.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define DATASET_NO_THREADS 1
#else
#include <system_error>
#include <thread>
#endif

namespace dataset {

// Runs side on a second thread while this one runs main, and returns once
// both have ended; where no second thread can be had, side and then main on
// this one. Neither may write what the other reads. What side throws is
// thrown here once main has ended.
template <class Side, class Main>
void Beside(Side&& side, Main&& main) {
#ifdef DATASET_NO_THREADS
    side();
    main();
#else
    std::exception_ptr side_failed;
    std::thread second;
    try {
        second = std::thread([&] {
            try {
                side();
            } catch (...) {
                side_failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        side();
        main();
        return;
    }
    {
        struct Join {
            std::thread& t;
            ~Join() { t.join(); }
        } join{second};
        main();
    }
    if (side_failed) std::rethrow_exception(side_failed);
#endif
}

}  // namespace dataset
