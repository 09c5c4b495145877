#!/usr/bin/env bash
# Cost per voice of our plug-in against a peer plug-in (amsynth's VST build),
# both played the same way by our measuring host, plus our idle cost, memory
# per instance and load times. The peer is a yardstick only: set-up, the tests
# and CI never install or load it; this command installs it when missing.
# Two passes, each in a temporary home: the cost per voice with an empty data
# folder (ours then plays its built-in default patch, Whole mode, one voice
# per note, no effects), then ours alone with the factory library installed
# (the start-up patch of memory 1) for memory, load, idle and switch figures.
#   bench/compare-peer.sh [vk_peer_compare options]      e.g. --runs 3
#   bench/compare-peer.sh --stress MINUTES               our plug-in only
#   BUILD_DIR (default: build), PEER (default: /usr/lib/vst/amsynth_vst.so)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
PEER=${PEER:-/usr/lib/vst/amsynth_vst.so}

STRESS=0
for a in "$@"; do [ "$a" = "--stress" ] && STRESS=1; done

if [ "$STRESS" = 0 ] && [ ! -f "$PEER" ]; then
  echo "== installing the peer plug-in (amsynth)"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  if ! $SUDO apt-get install -y --no-install-recommends amsynth; then
    echo "compare-peer: the peer plug-in could not be installed (apt-get install amsynth failed)" >&2
    exit 1
  fi
  if [ ! -f "$PEER" ]; then
    echo "compare-peer: amsynth is installed but $PEER is missing" >&2
    exit 1
  fi
fi

echo "== building our plug-in and the measuring host in $BUILD_DIR"
export CCACHE_NOHASHDIR=true CCACHE_BASEDIR=$PWD
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j4 --target VektariQX2_VST vk_peer_compare vk_factory
OURS=$(find "$BUILD_DIR/plugin" -path '*/VST/libVektari-QX2.so' | head -n 1)
if [ -z "$OURS" ] || [ ! -f "$OURS" ]; then
  echo "compare-peer: the build made no plug-in" >&2
  exit 1
fi
OURS=$(realpath "$OURS")
if [ ! -x "$BUILD_DIR/tools/vk_factory" ] || [ ! -d resources/factory ]; then
  echo "compare-peer: the factory library or its installer (vk_factory) is missing" >&2
  exit 1
fi

# Both plug-ins write into their home folders when loaded: give them a
# temporary one, and ours a temporary product folder: an empty one for the
# cost runs, one with the factory library for the library figures.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" VEKTARI_DATA_DIR="$WORK/data"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$VEKTARI_DATA_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
# The plug-in installs the factory library it carries into a data folder
# without it: the empty folder's stamp says the current library is there (its
# files are not), so the cost runs stay on the built-in default patch.
mkdir -p "$VEKTARI_DATA_DIR/Save/Factory"
cp resources/factory/factory.version "$VEKTARI_DATA_DIR/Save/Factory/"
FACTORY_DATA="$WORK/factory-data"
mkdir -p "$FACTORY_DATA"
if ! VEKTARI_DATA_DIR="$FACTORY_DATA" "$BUILD_DIR/tools/vk_factory" --install resources/factory > /dev/null; then
  echo "compare-peer: the factory library could not be installed into the temporary data folder" >&2
  exit 1
fi

if [ "$STRESS" = 1 ]; then
  VEKTARI_DATA_DIR="$FACTORY_DATA" "$BUILD_DIR/bench/vk_peer_compare" --ours "$OURS" "$@"
  exit $?
fi
echo "== cost per voice: each plug-in's own default sound (ours: the built-in default patch, no library)"
"$BUILD_DIR/bench/vk_peer_compare" --ours "$OURS" --peer "$(realpath "$PEER")" "$@"
echo
echo "== ours with the factory library installed (starts on the factory start-up patch):"
echo "   memory, load, idle and switch figures; the one-run cost line plays that patch"
VEKTARI_DATA_DIR="$FACTORY_DATA" "$BUILD_DIR/bench/vk_peer_compare" --ours "$OURS" --runs 1 --seconds 2 \
  --rate 48000 --block 256
