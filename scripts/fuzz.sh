#!/usr/bin/env bash
# Builds the fuzz drivers (fuzz/) with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in a folder of their own (build-fuzz/, or
# $BUILD_DIR) and runs each for the given number of seconds (default 60),
# starting from its seed corpus; new inputs collect in build-fuzz/corpus/.
# Usage: bash scripts/fuzz.sh [seconds] [driver ...]   (drivers: json
# search_reply hot_words download_list ignore_list residue_library soft_info)
# Needs clang (Debian package "clang"), which the tests do not.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-fuzz}
seconds=${1:-60}
shift || true
drivers=("$@")
if [ ${#drivers[@]} -eq 0 ]; then
  drivers=(json search_reply hot_words download_list ignore_list residue_library soft_info)
fi
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOM_LIBFUZZER=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" --parallel "$(nproc)" --target "${drivers[@]/#/fuzz_}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for driver in "${drivers[@]}"; do
  corpus="$build/corpus/$driver"
  mkdir -p "$corpus"
  echo "== fuzz_$driver for ${seconds}s"
  # Crash inputs land in the build folder, named by the driver.
  "$build/fuzz/fuzz_$driver" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 \
    -artifact_prefix="$build/fuzz_$driver-" "$corpus" "$here/fuzz/corpus/$driver" || failed=1
done
exit $failed
