#!/usr/bin/env bash
# Runs the thread-safety stress tests in a ThreadSanitizer build of the
# engine, replays the fuzz targets' saved inputs in their clang build (no
# fuzzing time), then every test of the main build (its summary closes the
# output).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
TSAN_DIR=${TSAN_DIR:-build-tsan}
JOBS=$(nproc)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_TSAN=ON > /dev/null
cmake --build "$TSAN_DIR" -j "$JOBS" --target test_engine
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$TSAN_DIR" --output-on-failure -R 'Stress'

bash tools/fuzz.sh --replay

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
