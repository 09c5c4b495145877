#!/usr/bin/env bash
# A fixed set of renders, straight from the kernel and through the plug-in,
# to show that a change keeps the sound sample-identical.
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
# 44.1 and 48 kHz, 4 s long, with the analog randomness fixed by seed 1;
# then through the plug-in in the test host (vk_host, 48 kHz, block 256,
# seed 1), with the factory library installed into a temporary data folder:
# every factory patch playing a chord (C3 G3 C4 E4 held 1 s, 1 s of tail),
# each selected as the start-up patch (memory 1), and Dual mode with both
# patch effects on (no factory patch has both: one is generated here with
# vk_factory from the recipe below, reverb and stereo delay on two factory
# programs):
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
DUAL_FX_PATCH=U_2990

usage() {
  sed -n '5,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

tools() {
  [ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$BUILD_DIR" --target vk_render_kernel vk_compare_renders vk_host vk_factory VektariQX2_VST > /dev/null
}

# A standard MIDI file (format 0, 96 ticks a quarter, 120 BPM): C3 G3 C4 E4
# on at 0, off after 1 s (192 ticks).
write_chord_midi() {
  printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x25' > "$1"
  printf '\x00\x90\x30\x64\x00\x90\x37\x64\x00\x90\x3c\x64\x00\x90\x40\x64' >> "$1"
  printf '\x81\x40\x80\x30\x00\x00\x80\x37\x00\x00\x80\x3c\x00\x00\x80\x40\x00' >> "$1"
  printf '\x00\xff\x2f\x00' >> "$1"
}

# Memory 1 (slot 0, the start-up patch) holds patch $2: one record, a
# signed 32-bit little-endian slot number, the identifier, a zero byte.
select_startup_patch() {
  printf '\x00\x00\x00\x00%s\x00' "$2" > "$1/prefered_preset_1.prefs"
}

# The Dual patch with both patch effects on.
write_dual_effects_recipe() {
  cat > "$1" << EOF
patch $DUAL_FX_PATCH "Dual Effects"
  programs U_1019 U_1001
  mode Dual
  level 0.5
  set FX1979 3/5
  set FX1DW 0.3
  set FX1P1 0.5
  set FX1P2 0.5
  set FX2979 2/5
  set FX2DW 0.2
  set FX2P1 0.075
  set FX2P2 0.25
  set FX2P4 0.1
end
EOF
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

  local plugin work id out
  plugin=$(find "$BUILD_DIR/plugin" -path '*/VST/libVektari-QX2.so' | head -n 1)
  [ -n "$plugin" ] || { echo "the plug-in was not built (is VK_WITH_JUCE off?)" >&2; exit 1; }
  work=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  mkdir -p "$work/home" "$work/data"
  write_chord_midi "$work/chord.mid"
  (
    export HOME="$work/home" VEKTARI_DATA_DIR="$work/data" XDG_CONFIG_HOME="$work/home/.config"
    "$BUILD_DIR/tools/vk_factory" --install resources/factory > /dev/null
    write_dual_effects_recipe "$work/dual.txt"
    "$BUILD_DIR/tools/vk_factory" --generate "$work/generated" tools/factory/recipes/programs.txt \
      tools/factory/recipes/patches.txt "$work/dual.txt" > /dev/null
    cp "$work/generated/Patches/$DUAL_FX_PATCH.vmu" "$VEKTARI_DATA_DIR/Save/Factory/Patches/"
    # A start-up patch that cannot be found gives the built-in default
    # patch: a render equal to that one means the patch was not selected.
    select_startup_patch "$VEKTARI_DATA_DIR/Save" "U_0000"
    "$BUILD_DIR/tools/vk_host" --plugin "$plugin" --midi "$work/chord.mid" --rate 48000 --block 256 \
      --tail 1 --seed "$SEED" --out "$work/unselected.wav" > /dev/null
    for patch in resources/factory/Patches/*.vmu "$DUAL_FX_PATCH"; do
      id=$(basename "$patch" .vmu)
      out="$dir/factory-$id.wav"
      [ "$id" = "$DUAL_FX_PATCH" ] && out="$dir/dual-patch-effects.wav"
      select_startup_patch "$VEKTARI_DATA_DIR/Save" "$id"
      "$BUILD_DIR/tools/vk_host" --plugin "$plugin" --midi "$work/chord.mid" --rate 48000 --block 256 \
        --tail 1 --seed "$SEED" --out "$out" > /dev/null
      if cmp -s "$out" "$work/unselected.wav"; then
        echo "render-set: patch $id was not selected (the render plays the built-in default patch)" >&2
        exit 1
      fi
    done
  )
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
