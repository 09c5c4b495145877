#!/usr/bin/env bash
# Makes the editor's screenshots that README.md shows, through the built
# plug-in in the test host's editor mode, as a user sees them on first use:
# the factory library installed into a fresh data folder, the editor opened,
# the display area opened with the toolbar's button ("editor.png": the
# Presets tab), then the Effects tab with the first patch effect
# ("editor-effects.png"). Without an X display it runs its own Xvfb.
#
#   bash tools/docs-shots.sh [BUILD_DIR] [OUT_DIR]   (defaults: build, docs)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build}
OUT_DIR=${2:-docs}
PLUGIN="$BUILD_DIR/plugin/VektariQX2_artefacts/RelWithDebInfo/VST/libVektari-QX2.so"
HOST="$BUILD_DIR/tools/vk_host"
FACTORY="$BUILD_DIR/tools/vk_factory"
for f in "$PLUGIN" "$HOST" "$FACTORY"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "docs-shots: $f is missing (build first)" >&2; exit 1; }
done

source tools/lib/own-display.sh
WORK=$(mktemp -d)
cleanup() {
  end_own_display
  rm -rf "$WORK"
}
trap cleanup EXIT
start_own_display "$WORK" || exit 1

export VEKTARI_DATA_DIR="$WORK/data"
"$FACTORY" --install resources/factory > /dev/null

# Window coordinates: the toolbar's display-area button at its right end;
# the display area at (0, 64), its LCD at (23, 19) and the LCD's tabs 110
# pixels apart from (4, 4); the Effects tab's "Multi Effect1" key.
cat > "$WORK/script.txt" << 'SCRIPT'
idle 400
click 995 12
idle 1500
shot editor
click 297 97
idle 200
click 123 248
idle 300
shot editor-effects
SCRIPT
"$HOST" --plugin "$PLUGIN" --editor "$WORK/script.txt" --shots "$WORK/shots" --seed 1 > "$WORK/host.log" 2>&1 ||
  { echo "docs-shots: the test host failed:" >&2; cat "$WORK/host.log" >&2; exit 1; }

mkdir -p "$OUT_DIR"
cp "$WORK/shots/editor.png" "$WORK/shots/editor-effects.png" "$OUT_DIR/"
echo "docs-shots: $OUT_DIR/editor.png $OUT_DIR/editor-effects.png"
