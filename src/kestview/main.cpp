/*
 * Runs the program once; a finished report exits with kExitReport.
 */
#include "console.h"
#include "entry.h"
#include "platform.h"

int main(int argc, char** argv) {
    kest::KestMain(argc, argv);
    kest::plat::Exit(kest::kExitReport);
}
