#!/usr/bin/env bash
# Optional check of the built plug-in in a real host, Ardour 7 (Debian's
# `ardour` package; never installed by set-up, not part of CI):
#   1. Ardour's VST scanner loads the plug-in and reports its name, its maker
#      and whether it is an instrument;
#   2. a headless Ardour session (Dummy backend) puts it on a MIDI track,
#      plays a note into it and reads the track's audio meter (dBFS).
# Without Ardour it says so and exits 0.
#   tools/host-check.sh [PLUGIN.so]     (default: the build's plug-in)
#   BUILD_DIR (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}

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

# Ardour's caches, configuration and the session stay in a scratch folder.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CACHE_HOME="$WORK/cache" XDG_CONFIG_HOME="$WORK/config" LXVST_PATH=$(dirname "$PLUGIN")
mkdir -p "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"

echo "== $SCANNER $PLUGIN"
"$SCANNER" -f "$PLUGIN" || { echo "the scanner could not load the plug-in"; exit 1; }
INFO=$(find "$XDG_CACHE_HOME" -name '*.v2i' | head -n 1)
if [ -z "$INFO" ]; then
  echo "the scanner wrote no plug-in record"
  exit 1
fi
attribute() { grep -o "$1=\"[^\"]*\"" "$INFO" | head -n 1 | cut -d'"' -f2; }
NAME=$(attribute name)
MAKER=$(attribute creator)
INSTRUMENT=$(attribute is_instrument)
echo "name: $NAME"
echo "maker: $MAKER"
echo "is instrument: $([ "$INSTRUMENT" = 1 ] && echo yes || echo "no ($INSTRUMENT)")"

echo "== $LUA: note A4 on a MIDI track (Dummy backend)"
cat > "$WORK/check.lua" << LUA
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
backend:set_sample_rate (48000)
assert (AudioEngine:start (false) == 0, "the audio engine did not start")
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
print (string.format ("note A4: peak %.1f dBFS", level))
close_session ()
AudioEngine:stop (false)
LUA
"$LUA" "$WORK/check.lua"
