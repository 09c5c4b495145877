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

source tools/lib/build-common.sh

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

start_private_display 91 120

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
