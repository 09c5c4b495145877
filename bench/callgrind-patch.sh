#!/usr/bin/env bash
# Instructions the kernel's render executes for a factory patch played
# through the plug-in: the measuring host plays 8 notes (48 52 55 59 62 65
# 69 72, velocity 100) held 3 s, then 1 s of tail, at 48 kHz in blocks of
# 512 with the analog randomness fixed by seed 1, the patch being the
# start-up patch of memory 1 in a temporary data folder with the factory
# library installed; valgrind's callgrind counts only inside
# vk::SoftwareKernel::render*. The load of the machine does not move the
# count.
#
#   bench/callgrind-patch.sh ID [ID ...]     e.g. U_2001 U_2013 default
#
# `default` plays the built-in default patch (no factory library). BLOCK
# (default 512) sets the host block; COLLECT (default
# 'vk::SoftwareKernel::render*') the function whose calls are counted:
# COLLECT='*processReplacingCB*' counts the whole process call of the
# framework's wrapper (block, parameters, MIDI, transport, output copies),
# which the per-host-block work needs. PLUGIN names another build's
# plug-in to count (the tools stay this build's).
#
# Prints each patch's total and its most expensive functions (inclusive of
# nothing: each function's own instructions). The tools come from BUILD_DIR
# (default build), which must hold a built plug-in and vk_host and
# vk_factory; the callgrind output stays in OUT_DIR (default a temporary
# folder, removed at the end) for callgrind_annotate.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
TOP=${TOP:-25}
[ $# -ge 1 ] || { sed -n '11,20p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
command -v valgrind > /dev/null || { echo "callgrind-patch: valgrind is not installed" >&2; exit 1; }
plugin=${PLUGIN:-$(find "$BUILD_DIR/plugin" -path '*/VST/libVektari-QX2.so' | head -n 1)}
BLOCK=${BLOCK:-512}
COLLECT=${COLLECT:-vk::SoftwareKernel::render*}
[[ "$BLOCK" =~ ^[0-9]+$ ]] || { echo "callgrind-patch: BLOCK is a number of frames" >&2; exit 2; }
[ -n "$plugin" ] && [ -x "$BUILD_DIR/tools/vk_host" ] && [ -x "$BUILD_DIR/tools/vk_factory" ] \
  || { echo "callgrind-patch: build the plug-in, vk_host and vk_factory in $BUILD_DIR first" >&2; exit 1; }

work=$(mktemp -d)
# shellcheck disable=SC2064
trap "rm -rf '$work'" EXIT
out=${OUT_DIR:-$work/out}
mkdir -p "$work/home" "$work/data" "$out"

# A standard MIDI file (format 0, 96 ticks a quarter, 120 BPM): 8 notes on
# at 0, off after 3 s (576 ticks).
{
  printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x45'
  for n in 30 34 37 3b 3e 41 45 48; do printf "\\x00\\x90\\x$n\\x64"; done
  printf '\x84\x40\x80\x30\x00'
  for n in 34 37 3b 3e 41 45 48; do printf "\\x00\\x80\\x$n\\x00"; done
  printf '\x00\xff\x2f\x00'
} > "$work/notes.mid"

export HOME="$work/home" VEKTARI_DATA_DIR="$work/data" XDG_CONFIG_HOME="$work/home/.config"
"$BUILD_DIR/tools/vk_factory" --install resources/factory > /dev/null
for id in "$@"; do
  export VEKTARI_DATA_DIR="$work/data"
  if [ "$id" = default ]; then
    # No library (its version file only, so that none is installed): the
    # built-in default patch.
    export VEKTARI_DATA_DIR="$work/data-default"
    mkdir -p "$VEKTARI_DATA_DIR/Save/Factory"
    cp resources/factory/factory.version "$VEKTARI_DATA_DIR/Save/Factory/"
  else
    # A factory patch identifier names a file: only U_ and digits.
    [[ "$id" =~ ^U_[0-9]+$ ]] && [ -f "resources/factory/Patches/$id.vmu" ] \
      || { echo "callgrind-patch: no factory patch $id" >&2; exit 1; }
    # Memory 1 (the start-up patch): a signed 32-bit slot number 0, the
    # identifier, a zero byte.
    printf '\x00\x00\x00\x00%s\x00' "$id" > "$VEKTARI_DATA_DIR/Save/prefered_preset_1.prefs"
  fi
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.$id" \
    --toggle-collect="$COLLECT" \
    "$BUILD_DIR/tools/vk_host" --plugin "$plugin" --midi "$work/notes.mid" --rate 48000 --block "$BLOCK" \
    --tail 1 --seed 1 --out "$work/$id.wav" > /dev/null 2> "$work/valgrind.log" \
    || { cat "$work/valgrind.log" >&2; exit 1; }
  echo "== $id"
  callgrind_annotate --inclusive=no "$out/callgrind.$id" 2> /dev/null \
    | sed -n '/^-\{10,\}$/,$p' | grep -E 'PROGRAM TOTALS|^ *[0-9,]+ \(' | awk -v n=$((TOP + 1)) 'NR <= n'
done
