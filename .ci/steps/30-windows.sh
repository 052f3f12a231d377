#!/usr/bin/env bash
# The Windows console build: cross-built with MinGW-w64, its end-to-end tests
# run against the .exe under wine.
set -euo pipefail
# The steps after this one do not use its build, which takes hundreds of
# megabytes: a tree this step makes is removed when it ends, pass or fail.
[ -e build-windows ] || trap 'rm -rf build-windows' EXIT
make test-windows
