// Runs a piece of the program in this process through the capturing host
// layer, from the state at program start, and returns its output and exit
// status. The body must hold no object with a destructor: an end of the run
// leaves its frame without unwinding it.
#pragma once

#include <string>

#include "kestview/entry.h"
#include "platform/platform_capture.h"

namespace kesttest {

template <class Body>
kest::plat::capture::Result RunInProcess(Body body) {
    kest::ResetProgramState();
    auto trampoline = [](void* ctx) { (*static_cast<Body*>(ctx))(); };
    auto result = kest::plat::capture::Run(trampoline, &body);
    kest::ResetProgramState();
    return result;
}

// "Assertion failed: EXPR, file FILE, line LINE\n"
inline std::string AssertText(const std::string& expr, const std::string& file, int line) {
    return "Assertion failed: " + expr + ", file " + file + ", line " + std::to_string(line) + "\n";
}

}  // namespace kesttest
