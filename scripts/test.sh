#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test under a virtual display.
# Exits non-zero when any test fails. Extra arguments go to ctest (-R, -L …).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/install-deps.sh"
BUILD_DIR=$build "$here/scripts/build.sh"
cd "$build"
# A test that fails gets one more run: under heavy parallel load a test process
# has now and then been refused by the shared virtual display ("cannot open a
# display") before running any of its own code. A test that fails twice fails
# the run.
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2 "$@"
