#!/usr/bin/env bash
# Two builds' vk_voice_cost side by side: N rounds (default 15), each running
# build A's and then build B's on the same processor (CPU, default 3), 8
# voices and 30 s of audio each; prints each build's smallest and median CPU
# time per voice-second. On a shared or virtual machine whose speed moves
# from minute to minute, only figures taken alternately like this compare.
#
#   bench/ab-voice-cost.sh BUILD_A BUILD_B [N]     e.g. /work/before/build build
set -euo pipefail
[ $# -ge 2 ] || { sed -n '8p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
N=${3:-15}
CPU=${CPU:-3}
for b in "$1" "$2"; do
  [ -x "$b/bench/vk_voice_cost" ] || { echo "ab-voice-cost: no $b/bench/vk_voice_cost" >&2; exit 1; }
done
for _ in $(seq "$N"); do
  for b in "$1" "$2"; do
    cost=$(taskset -c "$CPU" "$b/bench/vk_voice_cost" --voices 8 --seconds 30 | grep -o '[0-9.]* CPU-s per voice-second' | cut -d' ' -f1)
    echo "$b $cost"
  done
done | sort -k1,1 -k2g | awk '
  { v[$1] = v[$1] " " $2; n[$1]++ }
  END { for (k in v) { split(substr(v[k], 2), a, " "); printf "%s: smallest %s, median %s (%d runs)\n", k, a[1], a[int((n[k] + 1) / 2)], n[k] } }'
