#!/usr/bin/env bash
# Cost per voice of our plug-in against a peer plug-in (amsynth's VST build),
# both played the same way by our measuring host, plus our idle cost, memory
# per instance and load times. The peer is a yardstick only: set-up, the tests
# and CI never install or load it; this command installs it when missing.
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
cmake --build "$BUILD_DIR" -j4 --target VektariQX2_VST vk_peer_compare
OURS=$(find "$BUILD_DIR/plugin" -path '*/VST/libVektari-QX2.so' | head -n 1)
if [ -z "$OURS" ] || [ ! -f "$OURS" ]; then
  echo "compare-peer: the build made no plug-in" >&2
  exit 1
fi
OURS=$(realpath "$OURS")

# Both plug-ins write into their home folders when loaded: give them a
# temporary one, and ours a temporary product folder.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" VEKTARI_DATA_DIR="$WORK/data"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$VEKTARI_DATA_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
# The factory library goes into the product folder when the build installs
# one (the install step puts it below <prefix>/share).
if cmake --install "$BUILD_DIR" --prefix "$WORK/prefix" > /dev/null 2>&1; then
  FACTORY=$(find "$WORK/prefix/share" -maxdepth 3 -type d -name Vektari-QX2 2> /dev/null | head -n 1 || true)
  [ -n "$FACTORY" ] && cp -r "$FACTORY/." "$VEKTARI_DATA_DIR/"
fi

if [ "$STRESS" = 1 ]; then
  "$BUILD_DIR/bench/vk_peer_compare" --ours "$OURS" "$@"
  exit $?
fi
"$BUILD_DIR/bench/vk_peer_compare" --ours "$OURS" --peer "$(realpath "$PEER")" "$@"
