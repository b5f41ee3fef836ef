#!/usr/bin/env bash
# Builds and runs every benchmark and prints one table of their figures:
# each measured side by side with its yardstick in the same run, several
# runs each; median and spread (lowest to highest) of ours, of the yardstick
# and of their ratio per run. Not part of the tests' pass or fail.
#
#   bash bench/run.sh [--runs N] [--size-mb N]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
runs=5
size_mb=500
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --size-mb) size_mb=$2; shift 2 ;;
    *) echo "usage: bench/run.sh [--runs N] [--size-mb N]" >&2; exit 2 ;;
  esac
done
command -v curl >/dev/null || { echo "bench/run.sh needs curl (the yardstick of the downloads)" >&2; exit 1; }
cmake --build "$build" --target orlenmark web_extension bench_start bench_bare_browser bench_installed_scan \
  bench_downloads bench_ui_stall >/dev/null
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
# Each program prints its own lines and "figure NAME OURS YARDSTICK UNIT" per run.
run() { "$@" | tee /dev/stderr | grep '^figure ' >>"$figures" || true; }
run "$build/bench/bench_start" --runs "$runs"
run "$build/bench/bench_installed_scan"
run "$build/bench/bench_downloads" --runs "$runs" --size-mb "$size_mb"
run "$build/bench/bench_ui_stall" --runs "$runs" --size-mb $((size_mb / 2))
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
awk '
function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t } }
function med(a, n) { return n % 2 ? a[(n+1)/2] : (a[n/2] + a[n/2+1]) / 2 }
{ name = $2; if (!(name in count)) order[++names] = name; k = ++count[name]
  ours[name, k] = $3; yard[name, k] = $4; unit[name] = $5 }
END {
  printf "%-12s %-5s %-26s %-26s %-22s %s\n", "figure", "unit", "ours: median (spread)", "yardstick: median (spread)", "ours/yardstick (spread)", "runs"
  for (i = 1; i <= names; i++) {
    name = order[i]; n = count[name]
    for (k = 1; k <= n; k++) { o[k] = ours[name, k]; y[k] = yard[name, k]; r[k] = y[k] > 0 ? o[k] / y[k] : 0 }
    sort(o, n); sort(y, n); sort(r, n)
    ocol = sprintf("%.3g (%.3g-%.3g)", med(o, n), o[1], o[n])
    if (y[n] > 0) { ycol = sprintf("%.3g (%.3g-%.3g)", med(y, n), y[1], y[n]); rcol = sprintf("%.2f (%.2f-%.2f)", med(r, n), r[1], r[n]) }
    else { ycol = "-"; rcol = "-" }
    printf "%-12s %-5s %-26s %-26s %-22s %d\n", name, unit[name], ocol, ycol, rcol, n
  }
}' "$figures"
