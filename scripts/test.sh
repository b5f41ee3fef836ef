#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test under a virtual display.
# Exits non-zero when any test fails. Extra arguments go to ctest (-R, -L …).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/install-deps.sh"
BUILD_DIR=$build "$here/scripts/build.sh"
cd "$build"
# Suites that open windows start an X server of their own per test process
# (tests/support/own_display.h); the shared virtual display serves the rest.
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
