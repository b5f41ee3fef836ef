#!/usr/bin/env bash
# Runs each test program whose tests can share one process (all but those
# registered FRESH_PROCESS) in one process, its tests shuffled and repeated,
# under a virtual display, a few programs at a time. Prints each program's
# result (its tests, repeats and failed runs) and exits non-zero when any
# failed or gave no result. Run after a build:
#   BUILD_DIR=build bash scripts/test-shuffled.sh [repeats] [parallel]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# One program, as the runs below start it (by path, since a shell function
# does not reach through xvfb-run's /bin/sh).
if [ "${1:-}" = "--one" ]; then
  program=$2 logs=$3 repeats=$4
  log=$logs/$(basename "$program").log
  (cd "$(dirname "$program")" && timeout 1800 "$program" --gtest_shuffle --gtest_repeat="$repeats" >"$log" 2>&1)
  status=$?
  # Tests run in all repeats, and failed ones (a failed test's closing line
  # names its time).
  runs=$(grep -c '^\[ RUN      \]' "$log")
  failures=$(grep -c -E '^\[  FAILED  \] .* \([0-9]+ ms\)$' "$log")
  summary="$(basename "$program"): $((runs / repeats)) tests, $repeats repeats, $failures failures"
  if [ "$status" -eq 0 ]; then
    echo "ok      $summary"
  else
    echo "FAILED  $summary, exit $status (log: $log)"
  fi
  exit 0
fi
build=${BUILD_DIR:-$here/build}
repeats=${1:-3}
parallel=${2:-3}
list=$build/shared-process-tests.txt
[ -f "$list" ] || { echo "no $list: build first" >&2; exit 2; }
programs=$(grep -c -v '^$' "$list")
logs=$(mktemp -d "${TMPDIR:-/tmp}/om-shuffled-XXXXXX")
results=$(grep -v '^$' "$list" | xvfb-run -a -s "-screen 0 1600x1000x24" \
  xargs -P "$parallel" -I{} bash "$here/scripts/test-shuffled.sh" --one {} "$logs" "$repeats")
echo "$results" | sort
if echo "$results" | grep -q '^FAILED'; then exit 1; fi
got=$(echo "$results" | grep -c -E '^(ok|FAILED) ')
if [ "$got" -ne "$programs" ]; then
  echo "only $got of $programs programs gave a result (log: $logs)" >&2
  exit 1
fi
rm -rf "$logs"
