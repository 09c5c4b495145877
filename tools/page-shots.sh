#!/usr/bin/env bash
# Screenshots of every page of the editor, through the built plug-in in the
# test host's editor mode, to show that a change keeps the editor's pixels.
#
#   tools/page-shots.sh make DIR [BUILD_DIR [RUN...]]
#                      shoots every page into DIR (or only those of the runs
#                      named: editor, presets, modulations, effects, panels,
#                      dialogs, soundmap)
#   tools/page-shots.sh compare DIR_A DIR_B [BUILD_DIR]
#                      compares each pair of PNG files pixel by pixel; exits 1
#                      and names each file that differs (with the count of
#                      differing pixels and their bounding box) or is missing
#
# The pages, one run of the test host each (its shots named page by page):
#   editor       the editor with the display area closed and open
#   presets      the Presets tab with Upper, Lower and Patch chosen
#   modulations  the Modulations tab's Galaxy, Sequencer and Keyboard pages
#   effects      the Effects tab, each slot (pre, post, the patch's two)
#                with each type of its list (the EQ's Mods panel too)
#   panels       the about panel, a value bubble shown by hovering over a
#                knob and one shown while dragging it, the split marker held,
#                the MIDI-learn window and the learn configuration menu
#   dialogs      "Save Patch As...", the save choice for a changed factory
#                program, "Program Save As...", "Delete Patch or Project",
#                "Export Project"
#   soundmap     the Sound-Map window's menu, the rebuild's question and
#                result box, the rebuilt map and the list
#
# Each run starts from the factory library installed into a fresh data
# folder, with the analog randomness fixed (seed 1) and no audio at all
# (vk_host --no-audio: nothing the plug-in shows from its sound engine, such
# as LEDs and the CPU meter, depends on the moment of a shot). Every shot is
# of a window drawn whole (vk_host's `redraw`; the plug-in's own windows
# that a modal loop holds are shot by `when TITLE | shot NAME`), with the
# pointer resting away from every control, never within the hover delay of
# one, and (the about panel) before its credits start to move: two runs give
# the same pixels. The tools come from BUILD_DIR (default build), built
# beforehand. The runs take place on an Xvfb of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/own-display.sh

usage() {
  sed -n '5,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# ---- Window coordinates (the editor's window; the display area closed puts
# the front panel at y 64, open at y 314) -------------------------------------

# The pointer's resting place: the strip under the toolbar, no control.
PARK="move 300 44"
# Toolbar: Save, Save As, the Sound-Map opener, MIDI learn and its menu,
# the display-area toggle.
SAVE="click 18 12"
SAVE_AS="click 50 12"
OPEN_MAP="click 905 12"
LEARN="click 948 12"
LEARN_MENU="click 971 12"
DISPLAY_AREA="click 995 12"
# The display area's tabs (the LCD at (23, 83), its tabs 110 apart).
TAB_PRESETS="click 77 97"
TAB_MODULATIONS="click 187 97"
TAB_EFFECTS="click 297 97"
# Presets tab (its page at (28, 108)): the section selectors and the
# browsers' Save As and Delete keys.
SECTION_PATCH="click 228 126"
SECTION_LOWER="click 130 185"
SECTION_UPPER="click 325 185"
BROWSER_SAVE_AS="click 836 157"
BROWSER_DELETE="click 875 157"
# Modulations tab: the page buttons.
PAGE_GALAXY="click 88 147"
PAGE_SEQUENCER="click 88 199"
PAGE_KEYBOARD="click 88 251"
# Effects tab: the slot buttons (pre, post, the patch's two), the rows of
# the shown slot's type list (14 apart), the EQ's Controls and Mods keys.
SLOT_PRE="click 114 147"
SLOT_POST="click 114 193"
SLOT_MULTI1="click 123 248"
SLOT_MULTI2="click 123 271"
EQ_CONTROLS="click 921 258"
EQ_MODS="click 921 277"
# Front panel with the display area open: the LED row at y 525 (keyboard
# mode "DUAL" and "SPLIT", ABOUT, EXPORT), the Volume knob, the cutoff fader,
# the split marker (the factory patches' split key).
MODE_DUAL="click 376 525"
MODE_SPLIT="click 392 525"
ABOUT="click 988 525"
EXPORT="click 924 525"
VOLUME_X=28 VOLUME_Y=440
CUTOFF_X=641 CUTOFF_Y=440
SPLIT_MARKER_X=484 SPLIT_MARKER_Y=579
# The Sound-Map window (its own coordinates): a point on the map, the
# bar's list key.
MAP_POINT="250 250"
MAP_LIST="click 577 16"

# A shot of the window that shots go to, drawn whole (vk_host's `redraw`):
# what it shows then depends on its state alone, not on the order in which
# its parts were repainted before. The CPU meter, which repaints itself every
# 500 ms and then draws its outline's corners a shade apart from a whole
# drawing, has repainted itself at least once by the shot.
shot() { printf 'redraw\nidle 700\nshot %s\n' "$1"; }

# Row r of the shown effect slot's type list.
effect_row() { echo "click 288 $((150 + 14 * $1))"; }

# Opens the display area (on its Presets tab) and parks the pointer.
open_display_area() { printf '%s\nidle 1500\n%s\nidle 100\n' "$DISPLAY_AREA" "$PARK"; }

# The editor with the display area closed and open.
editor_script() {
  cat << EOF
$PARK
idle 300
$(shot editor-closed)
$(open_display_area)
$(shot display-open)
EOF
}

# The Presets tab's three sections (Lower once the patch is in Dual mode: a
# Whole patch has no lower section to choose).
presets_script() {
  cat << EOF
$PARK
idle 300
$(open_display_area)
$SECTION_UPPER
idle 300
$(shot presets-upper)
$MODE_DUAL
idle 300
$SECTION_LOWER
idle 300
$(shot presets-lower)
$SECTION_PATCH
idle 300
$(shot presets-patch)
EOF
}

# The Modulations tab's three pages.
modulations_script() {
  cat << EOF
$PARK
idle 300
$(open_display_area)
$TAB_MODULATIONS
idle 300
$(shot modulations-galaxy)
$PAGE_SEQUENCER
idle 300
$(shot modulations-sequencer)
$PAGE_KEYBOARD
idle 300
$(shot modulations-keyboard)
EOF
}

# The Effects tab: each slot with each type of its list.
effects_script() {
  cat << EOF
$PARK
idle 300
$(open_display_area)
$TAB_EFFECTS
idle 300
$(shot effects)
EOF
  local slot types type row
  for slot in pre post multi1 multi2; do
    case $slot in
      pre) echo "$SLOT_PRE" ;;
      post) echo "$SLOT_POST" ;;
      multi1) echo "$SLOT_MULTI1" ;;
      multi2) echo "$SLOT_MULTI2" ;;
    esac
    echo "idle 150"
    types="none chorus distortion eq phaser ringmod"
    [ "${slot#multi}" = "$slot" ] || types="none chorus delay reverb phaser"
    row=0
    for type in $types; do
      effect_row $row
      echo "idle 150"
      shot "fx-$slot-$type"
      if [ "$type" = eq ]; then
        printf '%s\nidle 150\n' "$EQ_MODS"
        shot "fx-$slot-eq-mods"
        printf '%s\nidle 150\n' "$EQ_CONTROLS"
      fi
      row=$((row + 1))
    done
  done
}

# The about panel, the bubbles, the MIDI-learn window and menu. The about
# panel's credits start to move a second after it shows: its shot comes
# before that.
panels_script() {
  cat << EOF
$PARK
idle 300
$(open_display_area)
$ABOUT
$PARK
redraw
idle 600
shot about
$ABOUT
$PARK
idle 300
move $VOLUME_X $VOLUME_Y
idle 1500
$(shot bubble-hover)
press $VOLUME_X $VOLUME_Y
move $VOLUME_X $((VOLUME_Y - 10))
idle 300
$(shot bubble-drag)
release $VOLUME_X $((VOLUME_Y - 10))
$PARK
idle 300
$MODE_SPLIT
$PARK
idle 300
press $SPLIT_MARKER_X $SPLIT_MARKER_Y
idle 300
$(shot split-marker-pressed)
release $SPLIT_MARKER_X $SPLIT_MARKER_Y
$PARK
idle 300
$LEARN
click $CUTOFF_X $CUTOFF_Y
$PARK
idle 300
$(shot learn-window)
when menu | shot learn-menu
when menu | key Escape
$LEARN_MENU
$PARK
idle 300
$LEARN
$PARK
idle 300
EOF
}

# The dialogs. "Save Patch As..." makes a user copy of the start-up patch,
# whose Save then asks what to do with its changed factory program. (The
# dialog's OK stands 130 pixels left of its right edge; the point clicked is
# inside it at every width the factory library's names make.)
dialogs_script() {
  cat << EOF
$PARK
idle 300
when Save Patch As... | shot dialog-save-patch-as
when Save Patch As... | click 290 317
$SAVE_AS
$PARK
idle 300
drag $CUTOFF_X $((CUTOFF_Y - 268)) $CUTOFF_X $((CUTOFF_Y - 250)) 4
$PARK
idle 300
when Upper "String Ensemble" cannot be saved. | shot dialog-save-program
when Upper "String Ensemble" cannot be saved. | key Escape
$SAVE
$PARK
idle 300
$DISPLAY_AREA
idle 1500
$SECTION_UPPER
$PARK
idle 300
when Program Save As... | shot dialog-program-save-as
when Program Save As... | key Escape
$BROWSER_SAVE_AS
$PARK
idle 300
$SECTION_PATCH
$PARK
idle 300
when Delete Patch or Project | shot dialog-delete
when Delete Patch or Project | key Escape
$BROWSER_DELETE
$PARK
idle 300
when Export Project | shot dialog-export
when Export Project | key Escape
$EXPORT
$PARK
idle 300
EOF
}

# The Sound-Map window: a rebuild through its menu, question and result box
# (the window closes), then the new map and the list.
soundmap_script() {
  cat << EOF
$PARK
idle 300
$OPEN_MAP
idle 300
window Sound MAP
when menu | move 40 9
when menu | shot soundmap-menu
when menu | key Down
when menu | key Return
when Rebuild Preset Map | shot soundmap-rebuild-question
when Rebuild Preset Map | key Return
when Rebuild complete | shot soundmap-rebuild-done
when Rebuild complete | key Return
click $MAP_POINT right
idle 300
host
$OPEN_MAP
idle 1000
window Sound MAP
$(shot soundmap-map)
$MAP_LIST
idle 1000
$(shot soundmap-list)
host
EOF
}

ALL_RUNS="editor presets modulations effects panels dialogs soundmap"

make_shots() {
  local dir=$1 build=$2
  shift 2
  local runs=${*:-$ALL_RUNS} run
  for run in $runs; do
    case " $ALL_RUNS " in
      *" $run "*) ;;
      *) echo "page-shots: no run \"$run\" (the runs: $ALL_RUNS)" >&2; exit 2 ;;
    esac
  done
  local plugin="$build/plugin/VektariQX2_artefacts/RelWithDebInfo/VST/libVektari-QX2.so"
  local f
  for f in "$plugin" "$build/tools/vk_host" "$build/tools/vk_factory"; do
    [ -f "$f" ] || { echo "page-shots: $f is missing (build first)" >&2; exit 1; }
  done
  if [ -n "$(find "$dir" -maxdepth 1 -name '*.png' 2> /dev/null)" ]; then
    echo "page-shots: $dir holds shots already: make them into a new folder" >&2
    exit 2
  fi
  local work
  work=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "end_own_display; rm -rf '$work'" EXIT
  # Always an Xvfb of its own: no window manager, no other window, the same
  # screen every time.
  unset DISPLAY
  start_own_display "$work" || exit 1
  mkdir -p "$dir"
  for run in $runs; do
    mkdir -p "$work/$run/data" "$work/$run/home"
    "${run}_script" > "$work/$run/script.txt"
    (
      export HOME="$work/$run/home" XDG_CONFIG_HOME="$work/$run/home/.config" VEKTARI_DATA_DIR="$work/$run/data"
      "$build/tools/vk_factory" --install resources/factory > /dev/null
      # A dialog that a script line fails to close would hold the host (a
      # window that never shows fails the run after 120 s by itself).
      timeout 180 "$build/tools/vk_host" --plugin "$plugin" --editor "$work/$run/script.txt" --shots "$dir" \
        --seed 1 --no-audio > "$work/$run/host.log" 2>&1
    ) || { echo "page-shots: the $run run failed:" >&2; cat "$work/$run/host.log" >&2; exit 1; }
  done
  echo "page-shots: $(find "$dir" -maxdepth 1 -name '*.png' | wc -l) shots in $dir"
}

compare_shots() {
  local a=$1 b=$2 build=$3 failed=0 compared=0 file name line
  [ -d "$a" ] && [ -d "$b" ] || { echo "no such folder: $a or $b" >&2; exit 2; }
  [ -x "$build/tools/vk_compare_shots" ] || { echo "page-shots: $build/tools/vk_compare_shots is missing (build first)" >&2; exit 2; }
  for file in "$a"/*.png "$b"/*.png; do
    [ -e "$file" ] || continue
    name=$(basename "$file")
    [ "$file" = "$b/$name" ] && [ -e "$a/$name" ] && continue # already compared
    if [ ! -e "$a/$name" ] || [ ! -e "$b/$name" ]; then
      printf '%-32s missing in %s\n' "$name" "$([ -e "$a/$name" ] && echo "$b" || echo "$a")"
      failed=1
      continue
    fi
    compared=$((compared + 1))
    if line=$("$build/tools/vk_compare_shots" "$a/$name" "$b/$name"); then :; else
      printf '%-32s %s\n' "$name" "$line"
      failed=1
    fi
  done
  if [ "$compared" = 0 ]; then
    echo "no shots in $a and $b"
    failed=1
  fi
  [ "$failed" = 0 ] && echo "identical ($compared shots)" || echo "DIFFERENT"
  return "$failed"
}

case "${1:-}" in
  make) [ $# -ge 2 ] || usage; make_shots "$2" "${3:-build}" "${@:4}" ;;
  compare) [ $# = 3 ] || [ $# = 4 ] || usage; compare_shots "$2" "$3" "${4:-build}" ;;
  *) usage ;;
esac
