#!/usr/bin/env bash
# Builds and runs every check, in this order:
#   1. the thread-safety stress tests in a ThreadSanitizer build of the engine;
#   2. the engine's tests in an AddressSanitizer + UndefinedBehaviorSanitizer
#      build of the engine (no JUCE: quick);
#   3. the fuzz targets' saved inputs, replayed in their clang build (no
#      fuzzing time);
#   4. every test of the main build (its summary closes the output).
# Each build keeps its own folder and is reused by the next run (only what
# changed is rebuilt). Warnings in our own code are errors in all of them.
#   BUILD_DIR (default build), TSAN_DIR (build-tsan), ASAN_DIR (build-asan),
#   JOBS (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
TSAN_DIR=${TSAN_DIR:-build-tsan}
ASAN_DIR=${ASAN_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

# Configures a build folder: the generator and build type only the first time
# (a folder keeps its own), the given options every time.
configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DVK_WERROR=ON "$@" > /dev/null
  else
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_WERROR=ON "$@" > /dev/null
  fi
}

configure "$TSAN_DIR" -DVK_TSAN=ON -DVK_WITH_JUCE=OFF
cmake --build "$TSAN_DIR" -j "$JOBS" --target test_engine_stress
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$TSAN_DIR" --output-on-failure -L stress

configure "$ASAN_DIR" -DVK_ASAN=ON -DVK_WITH_JUCE=OFF -DVK_BUILD_BENCH=OFF
cmake --build "$ASAN_DIR" -j "$JOBS" --target test_engine
ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:check_initialization_order=1" \
UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir "$ASAN_DIR" --output-on-failure -j "$JOBS" -L engine

bash tools/fuzz.sh --replay

configure "$BUILD_DIR"
cmake --build "$BUILD_DIR" -j "$JOBS"

# The editor tests need an X display: start a private Xvfb when there is none,
# and end it (by its process id) when the tests are done.
XVFB_PID=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb > /dev/null; then
  for n in $(seq 91 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
fi
# With a display, the editor tests must run: not reaching it fails them.
[ -n "${DISPLAY:-}" ] && export VK_REQUIRE_DISPLAY=1
cleanup() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2> /dev/null || true; }
trap cleanup EXIT

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
