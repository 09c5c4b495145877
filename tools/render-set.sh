#!/usr/bin/env bash
# A fixed set of renders straight from the kernel, to show that a change keeps
# the sound sample-identical.
#
#   tools/render-set.sh make DIR           renders the set into DIR
#   tools/render-set.sh compare DIR_A DIR_B
#                                          prints each file's largest and RMS
#                                          sample difference; exits 1 when any
#                                          file differs or is missing
#
# The set: the default patch playing keys 36, 60 and 84, and a chord on both
# layers in Dual mode, each at 44.1, 48 and 96 kHz, 1.5 s long (held for 1 s,
# then released), and the default patch's phrase (four notes, then a chord) at
# 44.1 and 48 kHz, 4 s long, with the analog randomness fixed by seed 1:
# 32-bit float stereo WAV files. The tools come from BUILD_DIR (default build), built here
# when they are missing or out of date.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RATES="44100 48000 96000"
KEYS="36 60 84"
SEED=1
SECONDS_LONG=1.5
PHRASE_RATES="44100 48000"
PHRASE_SECONDS=4

usage() {
  sed -n '5,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

tools() {
  [ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$BUILD_DIR" --target vk_render_kernel vk_compare_renders > /dev/null
}

make_set() {
  local dir=$1
  mkdir -p "$dir"
  for rate in $RATES; do
    for key in $KEYS; do
      "$BUILD_DIR/tools/vk_render_kernel" --rate "$rate" --seconds "$SECONDS_LONG" --seed "$SEED" \
        --note "$key" --out "$dir/note$key-$rate.wav"
    done
    "$BUILD_DIR/tools/vk_render_kernel" --rate "$rate" --seconds "$SECONDS_LONG" --seed "$SEED" \
      --dual-chord --out "$dir/dual-chord-$rate.wav"
  done
  for rate in $PHRASE_RATES; do
    "$BUILD_DIR/tools/vk_render_kernel" --rate "$rate" --seconds "$PHRASE_SECONDS" --seed "$SEED" \
      --patch --out "$dir/phrase-$rate.wav"
  done
}

compare_sets() {
  local a=$1 b=$2 failed=0 file name line
  [ -d "$a" ] && [ -d "$b" ] || { echo "no such folder: $a or $b" >&2; exit 2; }
  for file in "$a"/*.wav "$b"/*.wav; do
    [ -e "$file" ] || continue
    name=$(basename "$file")
    [ "$file" = "$b/$name" ] && [ -e "$a/$name" ] && continue # already compared
    if [ ! -e "$a/$name" ] || [ ! -e "$b/$name" ]; then
      printf '%-24s missing in %s\n' "$name" "$([ -e "$a/$name" ] && echo "$b" || echo "$a")"
      failed=1
      continue
    fi
    if line=$("$BUILD_DIR/tools/vk_compare_renders" "$a/$name" "$b/$name"); then :; else failed=1; fi
    printf '%-24s %s\n' "$name" "$line"
  done
  [ "$failed" = 0 ] && echo "identical" || echo "DIFFERENT"
  return "$failed"
}

case "${1:-}" in
  make) [ $# = 2 ] || usage; tools; make_set "$2" ;;
  compare) [ $# = 3 ] || usage; tools; compare_sets "$2" "$3" ;;
  *) usage ;;
esac
