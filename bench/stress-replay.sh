#!/usr/bin/env bash
# The stress twice with one seed, every slice's figures kept, and the two
# runs compared slice by slice. Without the parameter and state threads
# (the default here) both runs take the same MIDI events in the same slices,
# so the plug-in does the same work in each: a slice over half the budget in
# one run and not in the other took time the machine charged to the render
# thread, not work of the plug-in's. The lesser of the two CPU times of each
# slice is the estimate of that work. With the whole stress (WITHOUT=none),
# the events still line up but the parameter sets and state changes fall
# where the threads' timing puts them, so the lesser figure is a lower
# bound only.
#   bench/stress-replay.sh [MINUTES]     (default 1)
#   WITHOUT (default parameters,states; none: the whole stress), SEED
#   (default 1), OUT (default: a temporary folder; keeps the slice files),
#   and what bench/compare-peer.sh reads (BUILD_DIR, JOBS)
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES=${1:-1}
WITHOUT=${WITHOUT-parameters,states}
SEED=${SEED:-1}
if ! [[ "$MINUTES" =~ ^[0-9]+(\.[0-9]+)?$ ]] || ! [[ "$SEED" =~ ^[0-9]+$ ]]; then
  echo "stress-replay: MINUTES and SEED are numbers" >&2
  exit 2
fi
OUT=${OUT:-$(mktemp -d)}
mkdir -p "$OUT"

STRESS_ARGS=(--stress "$MINUTES" --seed "$SEED")
[ "$WITHOUT" = none ] || STRESS_ARGS+=(--stress-without "$WITHOUT")
for run in a b; do
  bench/compare-peer.sh "${STRESS_ARGS[@]}" --stress-slices "$OUT/slices-$run.txt" > "$OUT/report-$run.txt"
  echo "== run $run: $(grep -E '^  in CPU time' "$OUT/report-$run.txt" | sed 's/^ *in CPU time *//') over the budget / half in CPU time;" \
    "99.9th percentile $(grep -E '^99.9th pct, CPU time' "$OUT/report-$run.txt" | sed 's/.*CPU time *//')"
done

# One line per slice both runs rendered: index, CPU time of run a, of run
# b, events, page faults of run a.
SLICES=$(( $(wc -l < "$OUT/slices-a.txt") < $(wc -l < "$OUT/slices-b.txt") \
           ? $(wc -l < "$OUT/slices-a.txt") : $(wc -l < "$OUT/slices-b.txt") ))
paste -d' ' <(head -n "$SLICES" "$OUT/slices-a.txt") <(head -n "$SLICES" "$OUT/slices-b.txt") \
  | awk '{ print $1, $2, $8, $4, $5 }' > "$OUT/paired.txt"
awk -v budget="$(awk 'BEGIN { printf "%.6f", 32 / 48000 * 1e6 }')" '
  function over(x, limit) { return x > limit ? 1 : 0 }
  {
    half = budget / 2
    aHalf += over($2, half); bHalf += over($3, half)
    aOver += over($2, budget); bOver += over($3, budget)
    if ($2 > half && $3 > half) bothHalf++
    if ($2 > budget && $3 > budget) bothOver++
  }
  END {
    printf "slices over half the budget: run a %d, run b %d, in both runs (the same slice) %d\n", aHalf, bHalf, bothHalf
    printf "slices over the budget: run a %d, run b %d, in both runs %d\n", aOver, bOver, bothOver
  }' "$OUT/paired.txt"
awk '{ print ($2 < $3 ? $2 : $3), $1, $4, $5 }' "$OUT/paired.txt" | sort -g > "$OUT/lesser.txt"
awk -v budget="$(awk 'BEGIN { printf "%.6f", 32 / 48000 * 1e6 }')" '
  { v[NR] = $1; slice[NR] = $2; events[NR] = $3; faults[NR] = $4; if ($1 > budget / 2) half++; if ($1 > budget) whole++ }
  END {
    n = NR
    printf "the lesser of the two CPU times per slice: median %.1f us, 99th pct %.1f us, 99.9th pct %.1f us,", \
      v[int(n * 0.5) + 1], v[int(n * 0.99) + 1], v[int(n * 0.999) + 1]
    printf " worst %.1f us (slice %d, %d events, %d page faults); over half the budget %d, over the budget %d\n", \
      v[n], slice[n], events[n], faults[n], half + 0, whole + 0
  }' "$OUT/lesser.txt"
echo "slice files and reports in $OUT"
