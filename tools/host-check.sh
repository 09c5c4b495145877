#!/usr/bin/env bash
# Optional check of the built plug-in in a real host, Ardour 7 (Debian's
# `ardour` package; never installed by set-up, not part of CI), as a musician
# uses it:
#   1. Ardour's VST scanner loads the plug-in and reports its name, its maker
#      and whether it is an instrument;
#   2. a headless Ardour session (Dummy backend) puts it on a MIDI track, sets
#      a host parameter (Volume to 0.75) and reads it back, plays a note into
#      it and reads the track's audio meter, and saves the session;
#   3. a new Ardour process reopens the saved session (its file must hold the
#      plug-in's state chunk), reads the parameter back and plays the note
#      again.
# A note quieter than -60 dBFS, a parameter that does not read back, or any
# step that does not happen fails the check (exit 1). Ardour, the plug-in (a
# copy, dated before the scan: Ardour ignores a scan record that is not
# later than its plug-in file) and the session work in a temporary HOME,
# data folder, cache and configuration (removed at the end). Without Ardour
# it says so and exits 0.
#
# With --gui, the cases below then run in Ardour's own window on a private X
# server (Xvfb on a display number of its own, the openbox window manager,
# Ardour's Dummy audio backend), each on a fresh Ardour start with a copy of
# the saved session whose automation lanes of Volume (184) and Balance (185)
# are set for the case; Ardour must still run after every step:
#   stopped-touch, stopped-latch, stopped-write: the Volume knob turned with
#     the transport stopped, its lane in Touch, Latch or Write;
#   patch-write: with the Volume lane in Write and the transport stopped, a
#     patch clicked in the editor's Presets tab, then a preset chosen in
#     Ardour's own preset menu of the plug-in's window;
#   sound-map: three times the Sound Map opened, a marker clicked, its window
#     closed by the window manager (Alt+F4) and the track's name right-clicked
#     (then Escape);
#   generic: ten times "Edit with generic controls..." in the plug-in's menu,
#     that window closed by the window manager, the plug-in's editor opened
#     again with a double-click and closed; then once more with Ardour under
#     valgrind's memcheck (the plug-in's use-after-free check: no invalid read
#     or write in the plug-in's code), when valgrind is installed;
#   rolling: the transport rolls, the Volume knob (lane in Touch) and the
#     Balance knob (lane in Latch) are grabbed and turned up, the transport
#     stops, the editor's display-area toggle must make its window grow from
#     488 to 738 rows (xwininfo); Ardour saves and quits, and both lanes in the
#     saved session must hold new points above their old values.
# CASES="generic rolling" runs some of them; MEMCHECK=0 leaves out the round
# under memcheck. It needs Ardour's GUI, Xvfb,
# openbox, xwininfo (x11-utils), xdotool and ImageMagick's import; without
# any of them it names what is missing and skips the GUI. Screenshots go to
# BUILD_DIR/host-check/, Ardour's logs too when a case fails.
#   tools/host-check.sh [--gui] [PLUGIN.so]     (default: the build's plug-in)
#   BUILD_DIR (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
GUI=0
if [ "${1:-}" = --gui ]; then
  GUI=1
  shift
fi
CASES=${CASES:-stopped-touch stopped-latch stopped-write patch-write sound-map generic rolling}
PARAMETER=184 # Volume
VALUE=0.75
TOUCHED=184 # Volume, its lane in Touch in the rolling case
LATCHED=185 # Balance, its lane in Latch
QUIETEST=-60 # dBFS

SCANNER=$(ls /usr/lib/ardour*/ardour-vst-scanner 2> /dev/null | sort -V | tail -n 1 || true)
LUA=$(compgen -c | grep -E '^ardour[0-9]+-lua$' | sort -V | tail -n 1 || true)
if [ -z "$SCANNER" ] || [ -z "$LUA" ]; then
  echo "host check skipped: Ardour is not installed (Debian package 'ardour')"
  exit 0
fi

if [ "$GUI" = 1 ]; then
  missing=""
  command -v ardour > /dev/null || missing="$missing ardour (Debian package 'ardour')"
  command -v Xvfb > /dev/null || missing="$missing Xvfb (xvfb)"
  command -v openbox > /dev/null || missing="$missing openbox (openbox)"
  command -v xwininfo > /dev/null || missing="$missing xwininfo (x11-utils)"
  command -v xdotool > /dev/null || missing="$missing xdotool (xdotool)"
  command -v import > /dev/null || missing="$missing import (imagemagick)"
  if [ -n "$missing" ]; then
    echo "GUI check skipped: missing$missing"
    GUI=0
  fi
fi

BUILT=${1:-$(find "$BUILD_DIR/plugin" -path '*/VST/libVektari-QX2.so' 2> /dev/null | head -n 1)}
if [ -z "$BUILT" ] || [ ! -f "$BUILT" ]; then
  echo "no plug-in to check: build it first (cmake --build $BUILD_DIR)" >&2
  exit 1
fi
BUILT=$(realpath "$BUILT")

fail() {
  echo "host check FAILED: $*"
  exit 1
}

WORK=$(mktemp -d)
XVFB_PID=""
WM_PID=""
ARDOUR_PID=""
cleanup() {
  [ -z "$ARDOUR_PID" ] || kill -9 "$ARDOUR_PID" 2> /dev/null || true
  [ -z "$WM_PID" ] || kill "$WM_PID" 2> /dev/null || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2> /dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home" VEKTARI_DATA_DIR="$WORK/data"
export XDG_CACHE_HOME="$WORK/cache" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/share"
mkdir -p "$HOME" "$VEKTARI_DATA_DIR" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$WORK/vst"
# The plug-in Ardour scans and loads: a copy dated a minute back, so that the
# scan's record is later than the file (and a rebuild meanwhile changes
# nothing here).
PLUGIN="$WORK/vst/$(basename "$BUILT")"
cp "$BUILT" "$PLUGIN"
touch -d "@$(($(date +%s) - 60))" "$PLUGIN"
export LXVST_PATH="$WORK/vst"

# The scanner is no wrapper script like the Lua session: it finds Ardour's
# libraries in its own folder only when told.
echo "== $SCANNER $PLUGIN"
status=0
LD_LIBRARY_PATH="$(dirname "$SCANNER")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$SCANNER" -f "$PLUGIN" \
  > "$WORK/scan.log" 2>&1 || status=$?
cat "$WORK/scan.log"
[ "$status" = 0 ] || fail "the scanner could not load the plug-in (exit $status)"
INFO=$(find "$XDG_CACHE_HOME" -name '*.v2i' | head -n 1)
[ -n "$INFO" ] || fail "the scanner wrote no plug-in record"
attribute() { grep -o "$1=\"[^\"]*\"" "$INFO" | head -n 1 | cut -d'"' -f2; }
NAME=$(attribute name)
MAKER=$(attribute creator)
INSTRUMENT=$(attribute is_instrument)
echo "name: $NAME"
echo "maker: $MAKER"
echo "is instrument: $([ "$INSTRUMENT" = 1 ] && echo yes || echo "no ($INSTRUMENT)")"
[ "$NAME" = "Vektari-QX2" ] && [ "$MAKER" = "Morvane" ] && [ "$INSTRUMENT" = 1 ] || fail "the scanner's record"

# Runs $WORK/NAME.lua into NAME.log and shows its lines that start with
# PATTERN or "Error".
run_lua() {
  timeout 300 "$LUA" "$WORK/$1.lua" > "$WORK/$1.log" 2>&1 || true
  grep -E "^($2|Error)" "$WORK/$1.log" || true
}

# Lua shared by the sessions: the engine on the Dummy backend, and a note
# A4 into the track's instrument with the loudest meter reading of a second.
COMMON=$(
  cat << 'LUA'
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
backend:set_sample_rate (48000)
assert (AudioEngine:start (false) == 0, "the audio engine did not start")

function play_note (what, track)
  local insert = track:the_instrument ():to_plugininsert ()
  assert (not insert:isnil (), "the track has no instrument")
  local parser = ARDOUR.RawMidiParser ()
  parser:process_byte (0x90)
  parser:process_byte (69)
  assert (parser:process_byte (100))
  insert:write_immediate_event (Evoral.EventType.MIDI_EVENT, parser:buffer_size (), parser:midi_buffer ())
  local level = -200
  for i = 1, 20 do -- a second of audio
    ARDOUR.LuaAPI.usleep (50000)
    -- meter channel 0 is the track's MIDI; the audio channels follow
    for ch = 1, 2 do
      level = math.max (level, track:peak_meter ():meter_level (ch, ARDOUR.MeterType.MeterPeak))
    end
  end
  print (string.format ("%s: note A4 peak %.1f dBFS", what, level))
end

function save_and_close (what)
  Session:save_state ("", false, false, false, false, false)
  print (what)
  close_session ()
  AudioEngine:stop (false)
end

function read_parameter (what, track)
  local value = ARDOUR.LuaAPI.get_processor_param (track:the_instrument (), PARAMETER, true)
  print (string.format ("%s: parameter %d reads %.6f", what, PARAMETER, value))
end
LUA
)

echo "== $LUA: a MIDI track, parameter $PARAMETER set to $VALUE, a note, the session saved"
cat > "$WORK/first.lua" << LUA
PARAMETER = $PARAMETER
$COMMON
local s = create_session ("$WORK/session", "host-check", 48000)
assert (s, "no session")
local info = ARDOUR.LuaAPI.new_plugin_info ("$NAME", ARDOUR.PluginType.LXVST)
assert (not info:isnil (), "Ardour does not list the plug-in")
local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                       true, info, nil, nil, 1, "synth",
                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = nil
for t in tracks:iter () do track = t end
assert (track, "no track")
assert (ARDOUR.LuaAPI.set_processor_param (track:the_instrument (), PARAMETER, $VALUE), "the parameter was not set")
read_parameter ("set", track)
play_note ("set", track)
save_and_close ("saved")
LUA
run_lua first 'set|saved'

echo "== $LUA: the saved session reopened in a new process"
cat > "$WORK/second.lua" << LUA
PARAMETER = $PARAMETER
$COMMON
local s = load_session ("$WORK/session", "host-check")
assert (s, "the session did not load")
local route = Session:route_by_name ("synth")
assert (not route:isnil (), "no track in the reopened session")
local track = route:to_track ()
read_parameter ("reopened", track)
play_note ("reopened", track)
close_session ()
AudioEngine:stop (false)
LUA
run_lua second reopened

# The judgement.
loud_enough() { awk -v l="$1" -v q="$QUIETEST" 'BEGIN { exit !(l + 0 > q + 0) }'; }
for what in set reopened; do
  log="$WORK/first.log"
  [ "$what" = reopened ] && log="$WORK/second.log"
  value=$(sed -n "s/^$what: parameter $PARAMETER reads \([-0-9.]*\)$/\1/p" "$log")
  [ -n "$value" ] || fail "$what: parameter $PARAMETER was not read (see the lines above)"
  awk -v v="$value" -v w="$VALUE" 'BEGIN { d = v - w; exit !(d < 1e-4 && d > -1e-4) }' \
    || fail "$what: parameter $PARAMETER reads $value, not $VALUE"
  level=$(sed -n "s/^$what: note A4 peak \([-0-9.]*\) dBFS$/\1/p" "$log")
  [ -n "$level" ] || fail "$what: no note was played (see the lines above)"
  loud_enough "$level" || fail "$what: the note peaks at $level dBFS, quieter than $QUIETEST dBFS"
done
grep -q '^saved$' "$WORK/first.log" || fail "the session was not saved"
grep -q '<chunk' "$WORK/session/host-check.ardour" || fail "the saved session holds no state chunk of the plug-in"
echo "host check passed: scanned, parameter $PARAMETER read back as $VALUE before and after reopening, notes" \
  "above $QUIETEST dBFS, the session file holding the plug-in's chunk"

[ "$GUI" = 1 ] || exit 0

# ---- The GUI cases ------------------------------------------------------------------

SHOTS="$BUILD_DIR/host-check"
mkdir -p "$SHOTS"
SHOTS=$(realpath "$SHOTS")
rm -f "$SHOTS"/ardour-*.png "$SHOTS"/ardour-*.log

# A private X server: the first free display number from a random start
# above those desktops and test runs use.
start=$((200 + RANDOM % 600))
for n in $(seq "$start" $((start + 99))); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp > "$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$XVFB_PID" 2> /dev/null; then
    export DISPLAY=":$n"
    break
  fi
  XVFB_PID=""
done
[ -n "$XVFB_PID" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
openbox > "$WORK/openbox.log" 2>&1 &
WM_PID=$!
sleep 1
echo "== the GUI cases on $DISPLAY (Xvfb with openbox): $CASES"

# Ardour starts its engine on the Dummy backend without asking (the
# configuration below, as its audio set-up dialog stores it) at a fixed size;
# on its mixer page the plug-in's slot in the track's strip then has a fixed
# place.
mkdir -p "$XDG_CONFIG_HOME/ardour7"
touch "$XDG_CONFIG_HOME/ardour7/.a7" # no first-start wizard
cat > "$XDG_CONFIG_HOME/ardour7/config" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML
cat > "$XDG_CONFIG_HOME/ardour7/instant.xml" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <Main x="0" y="0" w="1348" h="713"/>
</instant>
XML

CASE=""
CASE_SESSION=""
# Input and window moves: a window that is gone (the host died with it) makes
# xdotool fail, which the next check of the host reports.
xdo() { xdotool "$@" 2> /dev/null || true; }
# Screenshot and Ardour's log of a failed case, then the failure.
gui_fail() {
  import -window root "$SHOTS/ardour-$CASE-failed.png" 2> /dev/null || true
  cp "$WORK/ardour-$CASE.log" "$SHOTS/ardour-$CASE.log" 2> /dev/null || true
  echo "Ardour's log: $SHOTS/ardour-$CASE.log (last lines below); the screen: $SHOTS/ardour-$CASE-failed.png"
  tail -n 15 "$WORK/ardour-$CASE.log" 2> /dev/null || true
  fail "$CASE: $*"
}
alive() {
  sleep "${2:-1}"
  kill -0 "$ARDOUR_PID" 2> /dev/null || gui_fail "Ardour died $1"
}

# A copy of the saved session for the case, with the lanes given as
# INDEX=STATE (Touch, Latch, Write) set by a headless step.
prepare_session() {
  CASE_SESSION="$WORK/session-$CASE"
  rm -rf "$CASE_SESSION"
  cp -r "$WORK/session" "$CASE_SESSION"
  local lanes=""
  for lane in "$@"; do lanes="$lanes [${lane%%=*}] = ARDOUR.AutoState.${lane#*=},"; done
  cat > "$WORK/lanes-$CASE.lua" << LUA
$COMMON
local s = load_session ("$CASE_SESSION", "host-check")
assert (s, "the session did not load")
local instrument = Session:route_by_name ("synth"):to_track ():the_instrument ()
local insert = instrument:to_plugininsert ()
for index, state in pairs ({ $lanes }) do
  local control = insert:to_automatable ():automation_control (
    Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), true)
  assert (not control:isnil (), "no automation control for parameter " .. index)
  control:set_automation_state (state)
  print (string.format ("value %d %.6f", index, ARDOUR.LuaAPI.get_processor_param (instrument, index, true)))
end
save_and_close ("lanes set")
LUA
  timeout 300 "$LUA" "$WORK/lanes-$CASE.lua" > "$WORK/lanes-$CASE.log" 2>&1 || true
  grep -q '^lanes set$' "$WORK/lanes-$CASE.log" || fail "$CASE: the lanes were not set (see $WORK/lanes-$CASE.log)"
}

# Waits up to 60 s (WINDOW_WAIT seconds) for a visible window whose name
# matches $1 and prints its id (nothing when there is none).
visible_window() {
  local id=""
  for _ in $(seq $((2 * ${WINDOW_WAIT:-60}))); do
    kill -0 "$ARDOUR_PID" 2> /dev/null || gui_fail "Ardour died (waiting for a window '$1')"
    id=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.5
  done
  echo "$id"
}
# Waits up to GONE_WAIT seconds (default 10) for the window matching $1 to
# be gone; false if it stays.
window_gone() {
  for _ in $(seq $((4 * ${GONE_WAIT:-10}))); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2> /dev/null || true)" ] && return 0
    sleep 0.25
  done
  return 1
}

MAIN=""
# Ardour's window on the case's session (under $1, a command such as
# valgrind, when given), on its mixer page.
start_ardour() {
  if [ -n "${1:-}" ]; then
    # What Ardour's starting script sets before it runs the program itself.
    local program dir
    program=$(ls /usr/lib/ardour*/ardour-[0-9]* | sort -V | tail -n 1)
    dir=$(dirname "$program")
    GTK_PATH=/etc/ardour7:$dir LD_LIBRARY_PATH=$dir ARDOUR_DATA_PATH=/usr/share/ardour7 \
      ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=$dir VAMP_PATH=$dir/vamp ARDOUR_SELF=ardour \
      $1 "$program" "$CASE_SESSION/host-check.ardour" > "$WORK/ardour-$CASE.log" 2>&1 &
  else
    ardour "$CASE_SESSION/host-check.ardour" > "$WORK/ardour-$CASE.log" 2>&1 &
  fi
  ARDOUR_PID=$!
  MAIN=$(visible_window '^host-check - Ardour')
  [ -n "$MAIN" ] || gui_fail "Ardour's main window did not appear"
  sleep "${STARTUP_PAUSE:-3}" # the window's contents are drawn after it maps
  xdotool windowactivate --sync "$MAIN" 2> /dev/null || true
  xdo key --clearmodifiers alt+m # the mixer
  sleep 2
}

# Saves the session and quits Ardour; it must end by itself with status 0.
quit_ardour() {
  xdotool windowactivate --sync "$MAIN" 2> /dev/null || true
  xdo key --clearmodifiers ctrl+s
  sleep 2
  xdo key --clearmodifiers ctrl+q
  for _ in $(seq $((2 * ${QUIT_WAIT:-60}))); do
    kill -0 "$ARDOUR_PID" 2> /dev/null || break
    sleep 0.5
  done
  kill -0 "$ARDOUR_PID" 2> /dev/null && gui_fail "Ardour did not quit"
  local status=0
  wait "$ARDOUR_PID" || status=$?
  ARDOUR_PID=""
  [ "$status" = 0 ] || fail "$CASE: Ardour quit with status $status"
}

# Kills a case's Ardour that needs no saving.
end_ardour() {
  kill -9 "$ARDOUR_PID" 2> /dev/null || true
  wait "$ARDOUR_PID" 2> /dev/null || true
  ARDOUR_PID=""
}

HOST_WINDOW=""
EDITOR=""
editor_window() {
  xwininfo -tree -id "$HOST_WINDOW" 2> /dev/null | awk '$0 ~ / 1014x[0-9]+\+/ { id = $1 } END { print id }'
}
height() { xwininfo -id "$1" | sed -n 's/^ *Height: *//p'; }
# The plug-in's slot, the first of the track's strip on the mixer page, and
# a neutral place beside the strips.
SLOT_X=332
SLOT_Y=187
# Double-clicks the plug-in's slot until its window shows (a tooltip or a
# menu left open can take the first click), then finds the editor's window
# inside it.
open_editor() {
  HOST_WINDOW=""
  for _ in 1 2 3; do
    xdo mousemove --window "$MAIN" 250 300 click 1
    sleep 0.3
    xdo mousemove --window "$MAIN" "$SLOT_X" "$SLOT_Y"
    sleep 0.1
    xdo click --repeat 2 --delay 80 1
    for _ in $(seq $((4 * ${EDITOR_WAIT:-10}))); do
      HOST_WINDOW=$(xdotool search --onlyvisible --name 'Vektari-QX2' 2> /dev/null | head -n 1 || true)
      [ -n "$HOST_WINDOW" ] && break
      sleep 0.25
    done
    [ -n "$HOST_WINDOW" ] && break
  done
  [ -n "$HOST_WINDOW" ] || gui_fail "the plug-in's window did not open"
  EDITOR=""
  for _ in $(seq 50); do
    EDITOR=$(editor_window)
    [ -n "$EDITOR" ] && break
    sleep 0.1
  done
  [ -n "$EDITOR" ] || gui_fail "no editor window 1014 wide inside Ardour's plug-in window"
  sleep 1 # the editor's first paint
}

# Closes a window through the window manager (Alt+F4 on it).
wm_close() {
  xdotool windowactivate --sync "$1" 2> /dev/null || xdotool windowfocus --sync "$1" 2> /dev/null || true
  xdo key --clearmodifiers alt+F4
}

# Grabs a knob in the editor's window at ($1, $2), turns it up 40 pixels in
# eight steps and lets it go. (A host that dies meanwhile takes the window
# with it: the next check says so.)
grab_and_turn() {
  xdotool mousemove --window "$EDITOR" "$1" "$2" mousedown 1 2> /dev/null || true
  for step in $(seq 8); do
    sleep 0.1
    xdotool mousemove --window "$EDITOR" "$1" $(($2 - 5 * step)) 2> /dev/null || true
  done
  sleep 0.3
  xdotool mouseup 1 2> /dev/null || true
}
# The knobs' middles in the editor's window.
VOLUME_X=28
VOLUME_Y=190
BALANCE_X=66
BALANCE_Y=190

# A lane's points in a saved session: "TIME VALUE" lines of its list.
lane_points() {
  awk -v id="parameter-$1" '
    /<AutomationList / { inside = index($0, "automation-id=\"" id "\"") > 0 }
    inside && /<events>/ { events = 1; sub(/.*<events>/, "") }
    inside && events && /<\/events>/ { sub(/<\/events>.*/, ""); if (NF == 2) print; events = 0; inside = 0 }
    inside && events && NF == 2 { print }
  ' "$2"
}

case_stopped() { # $1: Touch, Latch or Write
  prepare_session "$PARAMETER=$1"
  start_ardour
  open_editor
  grab_and_turn "$VOLUME_X" "$VOLUME_Y"
  alive "after the Volume knob (its lane in $1) was turned with the transport stopped" 1.5
  grab_and_turn "$VOLUME_X" "$VOLUME_Y"
  alive "after the Volume knob (its lane in $1) was turned again" 1.5
  import -window "$HOST_WINDOW" "$SHOTS/ardour-$CASE.png" 2> /dev/null || true
  quit_ardour
  echo "$CASE: the Volume knob turned twice with the transport stopped, its lane in $1: Ardour ran on and quit"
}

case_patch_write() {
  prepare_session "$PARAMETER=Write"
  start_ardour
  open_editor
  xdo mousemove --window "$EDITOR" 995 12 click 1 # the display area, on its Presets tab
  sleep 2
  alive "after the display area opened"
  # A row of the patch results (the fourth and the second).
  xdo mousemove --window "$EDITOR" 787 227 click 1
  alive "after a patch was clicked in the Presets tab (Volume lane in Write, transport stopped)" 2
  xdo mousemove --window "$EDITOR" 787 199 click 1
  alive "after another patch was clicked" 2
  import -window "$HOST_WINDOW" "$SHOTS/ardour-$CASE.png" 2> /dev/null || true
  # Ardour's preset menu at the top of the plug-in's window: its first entry.
  xdo mousemove --window "$HOST_WINDOW" 764 16 click 1
  sleep 1
  xdo key Down Return
  alive "after a preset was chosen in Ardour's preset menu (Volume lane in Write, transport stopped)" 2
  quit_ardour
  echo "$CASE: two patches clicked in the Presets tab and a preset chosen in Ardour's menu, the Volume lane" \
    "in Write, the transport stopped: Ardour ran on and quit"
}

case_sound_map() {
  prepare_session
  start_ardour
  open_editor
  # The plug-in's window aside, so that the track's strip shows.
  xdo windowmove "$HOST_WINDOW" 900 400
  sleep 1
  for round in 1 2 3; do
    xdo mousemove --window "$EDITOR" 905 12 click 1 # the toolbar's map button
    local map
    map=$(visible_window '^Sound MAP$')
    [ -n "$map" ] || gui_fail "the Sound Map's window did not open (round $round)"
    sleep 1.5
    xdo mousemove --window "$map" 311 294 click 1 # a marker
    alive "after a marker was clicked (round $round)" 1.5
    [ "$round" = 1 ] && import -window "$map" "$SHOTS/ardour-$CASE.png" 2> /dev/null || true
    wm_close "$map"
    window_gone '^Sound MAP$' || gui_fail "the Sound Map's window did not close (round $round)"
    alive "after the Sound Map's window was closed by the window manager (round $round)"
    xdo mousemove --window "$MAIN" "$SLOT_X" 140 click 3 # the track's name
    alive "after the track's name was right-clicked (round $round)" 1.5
    xdo key Escape
    alive "after the track's menu closed (round $round)"
  done
  end_ardour
  echo "$CASE: three rounds of the Sound Map opened, a marker clicked, its window closed by the window manager" \
    "and the track's name right-clicked: Ardour ran on"
}

# The plug-in's menu in the mixer strip (a right-click on its slot): its
# window's id, once it shows (nothing after WINDOW_WAIT seconds).
slot_menu() {
  xdo mousemove --window "$MAIN" 250 300 click 1
  sleep 0.3
  xdo mousemove --window "$MAIN" "$SLOT_X" "$SLOT_Y" click 3
  local id
  for _ in $(seq $((4 * ${WINDOW_WAIT:-60}))); do
    for id in $(xdotool search --onlyvisible --name '^Ardour$' 2> /dev/null || true); do
      # The menu, not a tooltip: a tall window.
      [ "$(height "$id" 2> /dev/null || echo 0)" -gt 300 ] && { echo "$id"; return; }
    done
    sleep 0.25
  done
}

# "Edit with generic controls..." in the plug-in's menu (its third item),
# that window closed, the editor opened again and closed.
generic_round() {
  local menu
  menu=$(slot_menu)
  [ -n "$menu" ] || gui_fail "the plug-in's menu did not open (round $1)"
  sleep 0.5
  xdo mousemove --window "$menu" 100 44 click 1
  local generic
  generic=$(visible_window 'Vektari-QX2')
  [ -n "$generic" ] || gui_fail "the generic controls did not open (round $1)"
  alive "after the generic controls opened (round $1)" "${ROUND_PAUSE:-1}"
  wm_close "$generic"
  window_gone 'Vektari-QX2' || gui_fail "the generic controls' window did not close (round $1)"
  alive "after the generic controls' window was closed (round $1)" 0.5
  open_editor
  alive "after the editor opened again (round $1)" "${ROUND_PAUSE:-1}"
  wm_close "$HOST_WINDOW"
  window_gone 'Vektari-QX2' || gui_fail "the plug-in's window did not close (round $1)"
  alive "after the editor's window was closed (round $1)" 0.5
}

case_generic() {
  prepare_session
  start_ardour
  for round in $(seq 10); do generic_round "$round"; done
  end_ardour
  echo "$CASE: ten rounds of the generic controls and back to the editor: Ardour ran on"
  if [ "${MEMCHECK:-1}" = 0 ]; then
    return
  fi
  if ! command -v valgrind > /dev/null; then
    echo "$CASE: valgrind is not installed: the round under memcheck is skipped"
    return
  fi
  # Once more under memcheck, slowly.
  local report="$WORK/memcheck.log"
  WINDOW_WAIT=600 STARTUP_PAUSE=20 start_ardour "valgrind --tool=memcheck --error-limit=no --num-callers=30 --log-file=$report"
  sleep 10
  WINDOW_WAIT=300 EDITOR_WAIT=120 GONE_WAIT=120 ROUND_PAUSE=6 generic_round 1
  QUIT_WAIT=300 quit_ardour
  cp "$report" "$SHOTS/ardour-generic-memcheck.log"
  grep -q "ERROR SUMMARY" "$report" || fail "$CASE: memcheck wrote no summary ($SHOTS/ardour-generic-memcheck.log)"
  # An invalid access with the plug-in's library in its stack.
  local findings
  findings=$(awk '/^==[0-9]+== (Invalid|Use of uninitialised|Conditional jump)/ { keep = 1; block = "" }
                  keep { block = block $0 "\n" }
                  /^==[0-9]+== $/ && keep { if (block ~ /libVektari-QX2/) printf "%s", block; keep = 0 }' "$report")
  [ -z "$findings" ] || fail "$CASE: memcheck found invalid accesses in the plug-in:
$findings"
  echo "$CASE: one more round under valgrind's memcheck: no invalid access in the plug-in" \
    "($SHOTS/ardour-generic-memcheck.log)"
}

case_rolling() {
  prepare_session "$TOUCHED=Touch" "$LATCHED=Latch"
  start_ardour
  open_editor
  local closed host_closed open_ host_open
  closed=$(height "$EDITOR")
  host_closed=$(height "$HOST_WINDOW")
  import -window "$HOST_WINDOW" "$SHOTS/ardour-editor.png" 2> /dev/null || true
  echo "editor window $EDITOR: 1014 x $closed (Ardour's plug-in window: $host_closed high)"
  xdotool windowactivate --sync "$MAIN" 2> /dev/null || true
  xdo key --clearmodifiers space
  alive "when the transport started" 1.5
  grab_and_turn "$VOLUME_X" "$VOLUME_Y"
  alive "after the Volume knob (its lane in Touch) was grabbed while the transport rolled"
  grab_and_turn "$BALANCE_X" "$BALANCE_Y"
  alive "after the Balance knob (its lane in Latch) was grabbed while the transport rolled"
  import -window "$HOST_WINDOW" "$SHOTS/ardour-editor-turned.png" 2> /dev/null || true
  xdotool windowactivate --sync "$MAIN" 2> /dev/null || true
  xdo key --clearmodifiers space
  alive "when the transport stopped"
  # The display-area toggle; the panel moves for a second.
  xdo mousemove --window "$EDITOR" 995 12 click 1
  for _ in $(seq 40); do
    sleep 0.1
    [ "$(height "$EDITOR")" = 738 ] && break
  done
  sleep 1.5
  open_=$(height "$EDITOR")
  host_open=$(height "$HOST_WINDOW")
  import -window "$HOST_WINDOW" "$SHOTS/ardour-editor-display.png" 2> /dev/null || true
  echo "after the display-area toggle: editor window 1014 x $open_ (Ardour's plug-in window: $host_open high)"
  quit_ardour
  [ "$closed" = 488 ] || fail "$CASE: the editor's window is $closed high, not 488"
  [ "$open_" = 738 ] || fail "$CASE: after the display-area toggle the editor's window is $open_ high, not 738"
  local lane index mode points count before highest
  for lane in "$TOUCHED Touch" "$LATCHED Latch"; do
    index=${lane% *}
    mode=${lane#* }
    points=$(lane_points "$index" "$CASE_SESSION/host-check.ardour")
    count=$(printf '%s' "$points" | grep -c . || true)
    before=$(sed -n "s/^value $index //p" "$WORK/lanes-$CASE.log")
    highest=$(printf '%s\n' "$points" | awk 'NF == 2 && (h == "" || $2 > h) { h = $2 } END { print h }')
    echo "lane of parameter $index ($mode): $count points, highest value ${highest:-none}" \
      "(before the grab: ${before:-?})"
    [ "$count" -ge 2 ] || fail "$CASE: the lane of parameter $index in $mode holds $count points after its knob was turned"
    awk -v h="$highest" -v b="${before:-0}" 'BEGIN { exit !(h + 0 > b + 0.01) }' \
      || fail "$CASE: the lane of parameter $index in $mode holds no value above ${before:-0} after its knob was turned up"
  done
  echo "$CASE: the editor opened 488 high and grew to 738 with the display area; knobs grabbed while the" \
    "transport rolled recorded their lanes in Touch and Latch, and Ardour ran on"
}

for CASE in $CASES; do
  echo "== $CASE"
  case "$CASE" in
    stopped-touch) case_stopped Touch ;;
    stopped-latch) case_stopped Latch ;;
    stopped-write) case_stopped Write ;;
    patch-write) case_patch_write ;;
    sound-map) case_sound_map ;;
    generic) case_generic ;;
    rolling) case_rolling ;;
    *) fail "no case '$CASE' (cases: stopped-touch stopped-latch stopped-write patch-write sound-map generic rolling)" ;;
  esac
done
echo "GUI check passed: $CASES; screenshots in $SHOTS"
