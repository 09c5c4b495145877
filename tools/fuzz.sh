#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, sanitizers, a build folder of their
# own) and fuzzes each for SECONDS (default 60), two at a time.
#   tools/fuzz.sh [SECONDS]   fuzz; new inputs go to FUZZ_DIR/corpus/<target>,
#                             failing ones to FUZZ_DIR/findings/<target>/
#   tools/fuzz.sh --replay    only run the saved corpora and regression inputs
#                             (what CI does)
#   FUZZ_DIR (default: build-fuzz)  TARGETS (default: all)
# A target fails on a crash, a sanitizer report, a hang (10 s), more than
# 2048 MB, or a fault its body reports (a non-finite sample, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
TARGETS=${TARGETS:-"program_streams kernel_words midi_file"}
MODE=fuzz
SECONDS_EACH=60
case "${1:-}" in
  --replay) MODE=replay ;;
  "") ;;
  *) [[ "$1" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS | --replay]" >&2; exit 2; }
     SECONDS_EACH=$1 ;;
esac
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_FUZZ=ON > /dev/null
cmake --build "$FUZZ_DIR" -j 2 $(for t in $TARGETS; do echo --target "fuzz_$t"; done)

OPTIONS=(-timeout=10 -rss_limit_mb=2048)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

if [ "$MODE" = replay ]; then
  status=0
  for t in $TARGETS; do
    mapfile -t inputs < <(find "tests/fuzz/$t/corpus" "tests/fuzz/$t/regressions" -type f 2> /dev/null | sort)
    if ! "$FUZZ_DIR/tests/fuzz/fuzz_$t" "${OPTIONS[@]}" "${inputs[@]}" > "$FUZZ_DIR/replay-$t.log" 2>&1; then
      echo "fuzz replay $t: FAILED (see $FUZZ_DIR/replay-$t.log)"
      tail -n 30 "$FUZZ_DIR/replay-$t.log"
      status=1
    else
      echo "fuzz replay $t: ${#inputs[@]} inputs passed"
    fi
  done
  exit $status
fi

# One target: a working corpus seeded from the saved one; the saved corpus
# and the regression inputs are read, never written.
run_target() {
  local t=$1 work="$FUZZ_DIR/corpus/$1" findings="$FUZZ_DIR/findings/$1/"
  mkdir -p "$work" "$findings"
  local extra=("tests/fuzz/$t/corpus")
  [ -d "tests/fuzz/$t/regressions" ] && extra+=("tests/fuzz/$t/regressions")
  if "$FUZZ_DIR/tests/fuzz/fuzz_$t" "${OPTIONS[@]}" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
       -dict="tests/fuzz/$t/dictionary" -artifact_prefix="$findings" "$work" "${extra[@]}" \
       > "$FUZZ_DIR/fuzz-$t.log" 2>&1; then
    echo "fuzz $t: clean, $(grep -E '^#[0-9]+' "$FUZZ_DIR/fuzz-$t.log" | tail -n 1)"
  else
    echo "fuzz $t: FAILED (see $FUZZ_DIR/fuzz-$t.log; the input is in $findings)"
    return 1
  fi
}
export -f run_target
export FUZZ_DIR SECONDS_EACH
export OPTIONS_STR="${OPTIONS[*]}"
status=0
# Two at a time: the machine is shared.
printf '%s\n' $TARGETS | xargs -P 2 -I{} bash -c 'OPTIONS=($OPTIONS_STR); run_target {}' || status=1
exit $status
