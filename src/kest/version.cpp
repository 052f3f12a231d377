// The version and the commit of this build, apart from the rest so that a
// new commit compiles this file alone again.
#include "kest/cli.h"
#include "kest_commit.h"

namespace kest::cli {

const char* Version() { return KEST_VERSION; }

const char* Commit() { return KEST_COMMIT; }

}  // namespace kest::cli
