#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, sanitizers, a build folder of their
# own) and fuzzes each for SECONDS (default 60), two at a time.
#   tools/fuzz.sh [SECONDS]     fuzz every target; new inputs go to
#                               FUZZ_DIR/corpus/<target>, failing ones to
#                               FUZZ_DIR/findings/<target>/
#   tools/fuzz.sh --replay      only run the saved corpora and regression
#                               inputs of the engine targets (what CI does)
#   tools/fuzz.sh --replay-all  the same for every target, the JUCE ones too
#                               (JUCE is then built by clang here: about
#                               25 CPU-minutes from clean, so not in CI)
#   tools/fuzz.sh --seeds       write the JUCE targets' seeds and dictionaries
#                               into tests/fuzz/ from what the plug-in writes
#   FUZZ_DIR (default: build-fuzz)  TARGETS (default: as above)
# Engine targets: program_streams kernel_words midi_file; JUCE targets:
# preset_files host_state control_maps project map_files.
# A target fails on a crash, a sanitizer report, a hang (10 s), more than
# 2048 MB, or a fault its body reports (a non-finite sample, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
ENGINE_TARGETS="program_streams kernel_words midi_file"
JUCE_TARGETS="preset_files host_state control_maps project map_files"
MODE=fuzz
SECONDS_EACH=60
DEFAULT_TARGETS="$ENGINE_TARGETS $JUCE_TARGETS"
case "${1:-}" in
  --replay) MODE=replay; DEFAULT_TARGETS=$ENGINE_TARGETS ;;
  --replay-all) MODE=replay ;;
  --seeds) MODE=seeds ;;
  "") ;;
  *) [[ "$1" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS | --replay | --replay-all | --seeds]" >&2; exit 2; }
     SECONDS_EACH=$1 ;;
esac
TARGETS=${TARGETS:-$DEFAULT_TARGETS}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

# JUCE is configured (and built by clang) only when a JUCE target runs.
WITH_JUCE=OFF
for t in $TARGETS; do
  case " $JUCE_TARGETS " in *" $t "*) WITH_JUCE=ON ;; esac
done
[ "$MODE" = seeds ] && WITH_JUCE=ON
CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_FUZZ=ON \
  -DVK_WITH_JUCE=$WITH_JUCE > /dev/null
if [ "$MODE" = seeds ]; then
  cmake --build "$FUZZ_DIR" -j 2 --target vk_fuzz_juce_seeds
  ASAN_OPTIONS=detect_leaks=0 "$FUZZ_DIR/tests/fuzz/vk_fuzz_juce_seeds" tests/fuzz
  exit
fi
cmake --build "$FUZZ_DIR" -j 2 $(for t in $TARGETS; do echo --target "fuzz_$t"; done)

# -close_fd_mask=1: the targets' standard output (the chunk reader's resync
# lines) is not kept; reports go to standard error.
OPTIONS=(-timeout=10 -rss_limit_mb=2048 -close_fd_mask=1)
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
