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
#   tools/host-check.sh [PLUGIN.so]     (default: the build's plug-in)
#   BUILD_DIR (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
PARAMETER=184 # Volume
VALUE=0.75
QUIETEST=-60  # dBFS

SCANNER=$(ls /usr/lib/ardour*/ardour-vst-scanner 2> /dev/null | sort -V | tail -n 1 || true)
LUA=$(compgen -c | grep -E '^ardour[0-9]+-lua$' | sort -V | tail -n 1 || true)
if [ -z "$SCANNER" ] || [ -z "$LUA" ]; then
  echo "host check skipped: Ardour is not installed (Debian package 'ardour')"
  exit 0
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
trap 'rm -rf "$WORK"' EXIT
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

# Lua shared by both sessions: the engine on the Dummy backend, and a note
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
Session:save_state ("", false, false, false, false, false)
print ("saved")
close_session ()
AudioEngine:stop (false)
LUA
timeout 300 "$LUA" "$WORK/first.lua" > "$WORK/first.log" 2>&1 || true
grep -E '^(set|saved|Error)' "$WORK/first.log" || true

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
timeout 300 "$LUA" "$WORK/second.lua" > "$WORK/second.log" 2>&1 || true
grep -E '^(reopened|Error)' "$WORK/second.log" || true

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
