#!/usr/bin/env bash
# The whole project under the sanitizers, JUCE included:
#   1. every test in an AddressSanitizer + UndefinedBehaviorSanitizer build
#      (the first report ends the test: it fails);
#   2. the cross-thread tests (label "threads": declared with VK_THREAD_TEST)
#      in a ThreadSanitizer build.
# Each build keeps a folder of its own, reused by the next run. The exit status
# is 0 only when both are clean. Reports that arise inside JUCE's own sources
# are suppressed, each with its reason, in tools/sanitizers/.
#   ASAN_ALL_DIR (default build-asan-all), TSAN_ALL_DIR (build-tsan-all),
#   JOBS (default: the number of processors), ONLY (asan or tsan: one of them)
set -euo pipefail
cd "$(dirname "$0")/.."
ASAN_ALL_DIR=${ASAN_ALL_DIR:-build-asan-all}
TSAN_ALL_DIR=${TSAN_ALL_DIR:-build-tsan-all}
JOBS=${JOBS:-$(nproc)}
ONLY=${ONLY:-}
SUPP=$PWD/tools/sanitizers
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

source tools/lib/build-common.sh

start_private_display 121 150

status=0

if [ "$ONLY" != tsan ]; then
  configure "$ASAN_ALL_DIR" -DVK_ASAN=ON -DVK_BUILD_BENCH=OFF
  cmake --build "$ASAN_ALL_DIR" -j "$JOBS"
  # Leak checks stay on: every test process is checked at its exit.
  ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1" \
  LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1" \
    ctest --test-dir "$ASAN_ALL_DIR" --output-on-failure -j "$JOBS" || status=1
fi

if [ "$ONLY" != asan ]; then
  configure "$TSAN_ALL_DIR" -DVK_TSAN=ON
  cmake --build "$TSAN_ALL_DIR" -j "$JOBS"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$SUPP/tsan.supp" \
    ctest --test-dir "$TSAN_ALL_DIR" --output-on-failure -j "$JOBS" -L threads || status=1
fi

if [ "$status" -eq 0 ]; then
  echo "sanitize: clean"
else
  echo "sanitize: FAILED"
fi
exit "$status"
