#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of its own (build-asan/, or $BUILD_DIR) and runs the foundation tests
# (the JSON model among them), the list tests (downloads, installed software
# with the ignore list) and the uninstall tests with the residue library
# there. Not part of the test command. Extra arguments go to each test
# program (e.g. --gtest_filter=Json*).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-asan}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
targets=(test_foundation_handover test_foundation_json test_foundation_process test_foundation_signed_query
         test_foundation_server_http test_foundation_identity test_foundation_settings
         test_foundation_transfer_rules test_foundation_utils test_foundation_webapi
         cef_downloads_test cef_installed_test cef_uninstall_tests)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}" catalogue_server
# Leaks of threads left to the process's end are not faults here; every
# other report fails its test.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for target in "${targets[@]}"; do
  binary=$(find "$build/tests" -type f -name "$target" -perm -u+x | head -n 1)
  echo "== $target"
  xvfb-run -a -s "-screen 0 1600x1000x24" "$binary" "$@" || failed=1
done
exit $failed
