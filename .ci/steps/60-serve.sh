#!/usr/bin/env bash
# kest serve's page in headless Chromium (make page-test): search, a
# station, the planner, the map, the reports and a hostile name, on the
# build of make test; the screenshots stay in build/serve-page/.
set -euo pipefail
make page-test
