#!/usr/bin/env bash
# Runs each test program whose tests can share one process (all but those
# registered FRESH_PROCESS) in one process, its tests shuffled and repeated,
# under a virtual display, a few programs at a time. Prints the programs that
# failed and exits non-zero when any did. Run after a build:
#   BUILD_DIR=build bash scripts/test-shuffled.sh [repeats] [parallel]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
repeats=${1:-3}
parallel=${2:-3}
list=$build/shared-process-tests.txt
[ -f "$list" ] || { echo "no $list: build first" >&2; exit 2; }
logs=$(mktemp -d "${TMPDIR:-/tmp}/om-shuffled-XXXXXX")
run_one() {
  program=$1 logs=$2 repeats=$3
  log=$logs/$(basename "$program").log
  if (cd "$(dirname "$program")" && timeout 1800 "$program" --gtest_shuffle --gtest_repeat="$repeats" >"$log" 2>&1); then
    echo "ok      $(basename "$program")"
  else
    echo "FAILED  $(basename "$program") (log: $log)"
  fi
}
export -f run_one
results=$(grep -v '^$' "$list" | xvfb-run -a -s "-screen 0 1600x1000x24" \
  xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$logs" "$repeats")
echo "$results" | sort
if echo "$results" | grep -q '^FAILED'; then exit 1; fi
rm -rf "$logs"
