#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
# The steps after this one do not use its build, which takes hundreds of
# megabytes: a tree this step makes is removed when it ends, pass or fail.
[ -e build-sanitize ] || trap 'rm -rf build-sanitize' EXIT
make test-sanitize
