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
# step that does not happen fails the check (exit 1). Ardour, the plug-in and
# the session work in a temporary HOME, data folder, cache and configuration
# (removed at the end). Without Ardour it says so and exits 0.
# With --gui, after the checks above, the saved session's automation lanes of
# Volume (184) and Balance (185) are set to Touch and Latch (a headless
# step), then Ardour's own window opens the session on a private X server
# (Xvfb, Dummy audio backend), a double-click on the plug-in in the mixer
# strip opens its editor, a screenshot is written; the transport rolls, the
# Volume knob and then the Balance knob are each grabbed and turned up (the
# editor's gestures start the host's touch of their lanes), Ardour must
# still run after each, and the transport stops; a click on the editor's
# display-area toggle must make the editor's window grow from 488 to 738
# rows (xwininfo); Ardour saves the session and quits, and both lanes in the
# saved session must hold new points above the value the parameter had. It
# needs Ardour's GUI, Xvfb, xwininfo, xdotool and ImageMagick's import;
# without any of them it names what is missing and exits 0. The screenshots
# go to BUILD_DIR/host-check/.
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
PARAMETER=184 # Volume
VALUE=0.75
TOUCHED=184 # Volume, its lane in Touch for the GUI check
LATCHED=185 # Balance, its lane in Latch
QUIETEST=-60  # dBFS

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
  command -v xwininfo > /dev/null || missing="$missing xwininfo (x11-utils)"
  command -v xdotool > /dev/null || missing="$missing xdotool (xdotool)"
  command -v import > /dev/null || missing="$missing import (imagemagick)"
  if [ -n "$missing" ]; then
    echo "GUI check skipped: missing$missing"
    GUI=0
  fi
fi

PLUGIN=${1:-$(find "$BUILD_DIR/plugin" -path '*/VST/libVektari-QX2.so' 2> /dev/null | head -n 1)}
if [ -z "$PLUGIN" ] || [ ! -f "$PLUGIN" ]; then
  echo "no plug-in to check: build it first (cmake --build $BUILD_DIR)" >&2
  exit 1
fi
PLUGIN=$(realpath "$PLUGIN")

fail() {
  echo "host check FAILED: $*"
  exit 1
}

WORK=$(mktemp -d)
XVFB_PID=""
ARDOUR_PID=""
cleanup() {
  [ -z "$ARDOUR_PID" ] || kill "$ARDOUR_PID" 2> /dev/null || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2> /dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home" VEKTARI_DATA_DIR="$WORK/data"
export XDG_CACHE_HOME="$WORK/cache" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/share"
export LXVST_PATH=$(dirname "$PLUGIN")
mkdir -p "$HOME" "$VEKTARI_DATA_DIR" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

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
COMMON=$(cat << 'LUA'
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
SESSION_FILE="$WORK/session/host-check.ardour"
grep -q '<chunk' "$SESSION_FILE" || fail "the saved session holds no state chunk of the plug-in"
echo "host check passed: scanned, parameter $PARAMETER read back as $VALUE before and after reopening, notes" \
  "above $QUIETEST dBFS, the session file holding the plug-in's chunk"

[ "$GUI" = 1 ] || exit 0

echo "== $LUA: the lanes of parameters $TOUCHED and $LATCHED set to Touch and Latch"
cat > "$WORK/lanes.lua" << LUA
$COMMON
local s = load_session ("$WORK/session", "host-check")
assert (s, "the session did not load")
local instrument = Session:route_by_name ("synth"):to_track ():the_instrument ()
local insert = instrument:to_plugininsert ()
for index, state in pairs ({ [$TOUCHED] = ARDOUR.AutoState.Touch, [$LATCHED] = ARDOUR.AutoState.Latch }) do
  local control = insert:to_automatable ():automation_control (
    Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), true)
  assert (not control:isnil (), "no automation control for parameter " .. index)
  control:set_automation_state (state)
  print (string.format ("value %d %.6f", index, ARDOUR.LuaAPI.get_processor_param (instrument, index, true)))
end
save_and_close ("lanes set")
LUA
run_lua lanes 'value|lanes set'
grep -q '^lanes set$' "$WORK/lanes.log" || fail "the automation lanes were not set (see $WORK/lanes.log)"

# The GUI: Ardour's own window on a private X server. Ardour starts its
# engine on the Dummy backend without asking (the configuration below, as its
# audio set-up dialog stores it) at a fixed size; on its mixer page the
# plug-in's slot in the track's strip then has a fixed place.
SHOTS="$BUILD_DIR/host-check"
mkdir -p "$SHOTS"
SHOTS=$(realpath "$SHOTS")
rm -f "$SHOTS"/ardour-*.png
exec 3> "$WORK/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp > "$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
DISPLAY=":$(head -n 1 "$WORK/display")"
export DISPLAY
echo "== ardour on $DISPLAY: the saved session in Ardour's window"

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

ardour "$SESSION_FILE" > "$WORK/ardour.log" 2>&1 &
ARDOUR_PID=$!
gui_fail() {
  import -window root "$SHOTS/ardour-failed.png" 2> /dev/null || true
  echo "Ardour's log: $WORK/ardour.log (last lines below); the screen: $SHOTS/ardour-failed.png"
  tail -n 15 "$WORK/ardour.log"
  fail "$*"
}
# waits up to 60 s for a visible window whose name matches $1, prints its id
visible_window() {
  local id=""
  for _ in $(seq 120); do
    kill -0 "$ARDOUR_PID" 2> /dev/null || gui_fail "Ardour ended early"
    id=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.5
  done
  echo "$id"
}
MAIN=$(visible_window '^host-check - Ardour')
[ -n "$MAIN" ] || gui_fail "Ardour's main window did not appear"
sleep 2 # the window's contents are drawn after it maps
xdotool windowfocus "$MAIN"
xdotool key --clearmodifiers alt+m # the mixer
sleep 2
# A double-click on the instrument, the first slot of the track's strip.
xdotool mousemove --window "$MAIN" 332 187 click --repeat 2 --delay 80 1
HOST_WINDOW=$(visible_window 'Vektari-QX2')
[ -n "$HOST_WINDOW" ] || gui_fail "the plug-in's window did not open"
editor_window() {
  xwininfo -tree -id "$HOST_WINDOW" | awk '$0 ~ / 1014x[0-9]+\+/ { id = $1 } END { print id }'
}
height() { xwininfo -id "$1" | sed -n 's/^ *Height: *//p'; }
EDITOR=""
for _ in $(seq 50); do
  EDITOR=$(editor_window)
  [ -n "$EDITOR" ] && [ "$(height "$EDITOR")" = 488 ] && break
  sleep 0.1
done
[ -n "$EDITOR" ] || gui_fail "no editor window 1014 wide inside Ardour's plug-in window"
sleep 1 # the editor's first paint
CLOSED=$(height "$EDITOR")
HOST_CLOSED=$(height "$HOST_WINDOW")
import -window "$HOST_WINDOW" "$SHOTS/ardour-editor.png"
echo "editor window $EDITOR: 1014 x $CLOSED (Ardour's plug-in window: $HOST_CLOSED high)"

# The transport rolls; a knob is grabbed, turned up 40 pixels in eight steps
# and let go, once for each lane (the knobs' middles: Volume (28, 190),
# Balance (66, 190) in the editor's window).
alive() { kill -0 "$ARDOUR_PID" 2> /dev/null || gui_fail "Ardour died $1"; }
# (A host that dies meanwhile takes the window with it: the next check says so.)
grab_and_turn() {
  xdotool mousemove --window "$EDITOR" "$1" "$2" mousedown 1 2> /dev/null || true
  for step in $(seq 8); do
    sleep 0.1
    xdotool mousemove --window "$EDITOR" "$1" $(($2 - 5 * step)) 2> /dev/null || true
  done
  sleep 0.3
  xdotool mouseup 1 2> /dev/null || true
}
xdotool windowfocus "$MAIN"
xdotool key --clearmodifiers space
sleep 1.5
alive "when the transport started"
grab_and_turn 28 190
sleep 1
alive "after the Volume knob (its lane in Touch) was grabbed while the transport rolled"
echo "Volume knob grabbed and turned while rolling (lane in Touch): Ardour still runs"
grab_and_turn 66 190
sleep 1
alive "after the Balance knob (its lane in Latch) was grabbed while the transport rolled"
echo "Balance knob grabbed and turned while rolling (lane in Latch): Ardour still runs"
import -window "$HOST_WINDOW" "$SHOTS/ardour-editor-turned.png"
xdotool windowfocus "$MAIN"
xdotool key --clearmodifiers space
sleep 1

# The display-area toggle; the panel moves for a second.
xdotool mousemove --window "$EDITOR" 995 12 click 1
OPEN=""
for _ in $(seq 40); do
  sleep 0.1
  OPEN=$(height "$EDITOR")
  [ "$OPEN" = 738 ] && break
done
sleep 1.5
OPEN=$(height "$EDITOR")
HOST_OPEN=$(height "$HOST_WINDOW")
import -window "$HOST_WINDOW" "$SHOTS/ardour-editor-display.png"
echo "after the display-area toggle: editor window 1014 x $OPEN (Ardour's plug-in window: $HOST_OPEN high)"
echo "screenshots: $SHOTS/ardour-editor.png $SHOTS/ardour-editor-display.png"

# Save the lanes' new points, and quit (Ctrl+Q closes the plug-in's window
# first).
xdotool windowfocus "$MAIN"
xdotool key --clearmodifiers ctrl+s
sleep 2
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 60); do
  kill -0 "$ARDOUR_PID" 2> /dev/null || break
  sleep 0.5
done
if kill -0 "$ARDOUR_PID" 2> /dev/null; then
  gui_fail "Ardour did not quit"
fi
ARDOUR_STATUS=0
wait "$ARDOUR_PID" || ARDOUR_STATUS=$?
ARDOUR_PID=""
[ "$CLOSED" = 488 ] || fail "the editor's window is $CLOSED high, not 488"
[ "$OPEN" = 738 ] || fail "after the display-area toggle the editor's window is $OPEN high, not 738"
[ "$ARDOUR_STATUS" = 0 ] || fail "Ardour quit with status $ARDOUR_STATUS"

# A lane's points in the saved session: "TIME VALUE" lines of its list.
lane_points() {
  awk -v id="parameter-$1" '
    /<AutomationList / { inside = index($0, "automation-id=\"" id "\"") > 0 }
    inside && /<events>/ { events = 1; sub(/.*<events>/, "") }
    inside && events && /<\/events>/ { sub(/<\/events>.*/, ""); if (NF == 2) print; events = 0; inside = 0 }
    inside && events && NF == 2 { print }
  ' "$SESSION_FILE"
}
for lane in "$TOUCHED Touch" "$LATCHED Latch"; do
  set -- $lane
  points=$(lane_points "$1")
  count=$(printf '%s' "$points" | grep -c . || true)
  before=$(sed -n "s/^value $1 //p" "$WORK/lanes.log")
  highest=$(printf '%s\n' "$points" | awk 'NF == 2 && (h == "" || $2 > h) { h = $2 } END { print h }')
  echo "lane of parameter $1 ($2): $count points, highest value ${highest:-none} (before the grab: ${before:-?})"
  [ "$count" -ge 2 ] || fail "the lane of parameter $1 in $2 holds $count points after its knob was turned"
  awk -v h="$highest" -v b="${before:-0}" 'BEGIN { exit !(h + 0 > b + 0.01) }' \
    || fail "the lane of parameter $1 in $2 holds no value above ${before:-0} after its knob was turned up"
done
echo "GUI check passed: the editor opened 488 high in Ardour's window and grew to 738 with the display area;" \
  "knobs grabbed while the transport rolled recorded their lanes in Touch and Latch, and Ardour ran on"
