#!/usr/bin/env bash
# Mutated state chunks through the built plug-in for MINUTES, restored from a
# host's state thread while its editor idles and its audio thread renders
# (vk_mutate_states --cross-thread, tools/mutate/CrossThreadRun.h), in runs
# of RUN_SECONDS with a new mutation seed each (FIRST_SEED, +1, ...), until
# the time is up:
#   tools/mutate-states.sh BUILD_DIR MINUTES [OUT]
# BUILD_DIR is a configured build folder (build, build-asan-all,
# build-tsan-all, ...): the plug-in and vk_mutate_states are built there
# first (JOBS at a time). In a ThreadSanitizer build the state thread pauses
# 400 ms between rounds (a slowed message thread cannot keep up with every
# restore's editor refresh), elsewhere 0 (STATE_PAUSE sets it).
# Seeds: each factory patch's state (written into OUT/seeds by
# vk_mutate_states --factory-seeds) and the whole chunks of the host-state
# fuzz corpus. The data folder is a new one in OUT/data.
# OUT (default: a new folder under /tmp) gets run-N.log and run-N/ (the
# run's findings: vk_mutate_states), crash-N/ (the restores of the instance
# that was open when run N crashed, hung or met a sanitizer report) and
# summary.txt. Exit status 0 when every run was clean, else 1.
#   JOBS (default: the number of processors), RUN_SECONDS (300),
#   FIRST_SEED (1), STATE_PAUSE; without DISPLAY a private Xvfb on the first
#   free display number from 151 to 180.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 BUILD_DIR MINUTES [OUT]" >&2
  exit 2
fi
BUILD=$1
MINUTES=$2
OUT=${3:-$(mktemp -d /tmp/mutate-states.XXXXXX)}
JOBS=${JOBS:-$(nproc)}
RUN_SECONDS=${RUN_SECONDS:-300}
SEED=${FIRST_SEED:-1}
SUPP=$PWD/tools/sanitizers
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
[ -f "$BUILD/CMakeCache.txt" ] || { echo "$BUILD is not a configured build folder" >&2; exit 2; }

source tools/lib/build-common.sh

cmake --build "$BUILD" -j "$JOBS" --target VektariQX2_VST vk_mutate_states
PLUGIN=$(find "$BUILD/plugin" -path '*/VST/*.so' | head -n 1)
TOOL=$BUILD/tools/vk_mutate_states
[ -n "$PLUGIN" ] || { echo "no plug-in built in $BUILD" >&2; exit 1; }

KIND=plain
grep -q '^VK_ASAN:BOOL=ON' "$BUILD/CMakeCache.txt" && KIND=asan
grep -q '^VK_TSAN:BOOL=ON' "$BUILD/CMakeCache.txt" && KIND=tsan
PAUSE=${STATE_PAUSE:-$([ "$KIND" = tsan ] && echo 400 || echo 0)}
# Leak checks stay on (each run's process is checked at its exit).
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$SUPP/tsan.supp"

start_private_display 151 180

mkdir -p "$OUT/data"
export VEKTARI_DATA_DIR=$OUT/data
"$TOOL" --plugin "$PLUGIN" --factory-seeds "$OUT/seeds" > "$OUT/seeds.log" 2>&1 \
  || { echo "the seed chunks could not be made: $OUT/seeds.log" >&2; exit 1; }
# The factory modes rewrite memory 1; instances of the runs open on the
# factory start-up patch again.
rm -f "$OUT/data/Save/prefered_preset_1.prefs"
SEEDS=("$OUT"/seeds/*.state tests/fuzz/host_state/corpus/hostile-* tests/fuzz/host_state/corpus/state-chunk*)

echo "$KIND build $BUILD, $MINUTES minutes in runs of up to $RUN_SECONDS s, state pause $PAUSE ms," \
     "${#SEEDS[@]} seeds, display $DISPLAY, into $OUT" | tee "$OUT/summary.txt"
status=0
end=$(( $(date +%s) + MINUTES * 60 ))
while [ "$(date +%s)" -lt "$end" ]; do
  left=$(( end - $(date +%s) ))
  seconds=$(( left < RUN_SECONDS ? left : RUN_SECONDS ))
  [ "$seconds" -ge 5 ] || break
  log=$OUT/run-$SEED.log
  started=$(date +%s)
  set +e
  # The run's own watchdog ends a hang after 120 s; the outer limit is for
  # a process that cannot even do that.
  timeout -k 10 $(( seconds + 600 )) "$TOOL" --plugin "$PLUGIN" --out "$OUT/run-$SEED" --cross-thread \
    --seconds "$seconds" --seed "$SEED" --state-pause "$PAUSE" "${SEEDS[@]}" > "$log" 2>&1
  rc=$?
  set -e
  [ "$rc" -eq 77 ] && { echo "no X display: $log" >&2; exit 1; }
  load=$(cut -d ' ' -f 1-3 /proc/loadavg)
  line=$(grep '^cross-thread:' "$log" | tail -n 1 || true)
  report=$(grep -E -m 1 'ERROR: AddressSanitizer|WARNING: ThreadSanitizer|runtime error|ERROR: LeakSanitizer' "$log" || true)
  case $rc in
    0) what="clean" ;;
    1) what="FINDINGS (a window not finite, or a state louder than its twin)" ;;
    3) what="HANG" ;;
    124|137) what="HANG (outer time limit)" ;;
    *) what="CRASH (status $rc)" ;;
  esac
  [ -n "$report" ] && what="$what; $report"
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 1 ] || [ -n "$report" ]; then
    cp -r "$OUT/run-$SEED/instance" "$OUT/crash-$SEED" 2> /dev/null || true
    status=1
  fi
  [ "$rc" -eq 1 ] && status=1
  echo "run $SEED: $(( $(date +%s) - started )) s, load $load: $what${line:+; $line}" | tee -a "$OUT/summary.txt"
  SEED=$(( SEED + 1 ))
done
echo "mutate-states: $([ $status -eq 0 ] && echo clean || echo FINDINGS), see $OUT/summary.txt" | tee -a "$OUT/summary.txt"
exit $status
