#!/usr/bin/env bash
# The Windows console build: cross-built with MinGW-w64, its end-to-end tests
# run against the .exe under wine.
set -euo pipefail
make test-windows
