#!/usr/bin/env bash
# Runs the thread-safety stress tests in a ThreadSanitizer build of the
# engine, then every test of the main build (its summary closes the output).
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

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
