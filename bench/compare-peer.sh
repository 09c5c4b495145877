#!/usr/bin/env bash
# Cost per voice of our plug-in against two peer plug-ins (amsynth's VST build
# and ZynAddSubFX's), all played the same way by our measuring host, plus our
# idle cost, memory per instance and load times. The peers are yardsticks
# only: the tests and CI never load them; this command installs them when
# missing. Two passes, each in a temporary home: the cost per voice with an
# empty data folder (ours then plays its built-in default patch, Whole mode,
# one voice per note, no effects), then ours alone with the factory library
# installed (the start-up patch of memory 1) for memory, load, idle and switch
# figures. With --patch, only the cost per note of the named factory patches
# (each made the start-up patch in turn) against the peers' default sounds.
#   bench/compare-peer.sh [vk_peer_compare options]      e.g. --runs 3
#   bench/compare-peer.sh --patch U_2013 [--patch ID ...] [options]
#   bench/compare-peer.sh --stress MINUTES               our plug-in only
#   BUILD_DIR (default: build), PEER (default: /usr/lib/vst/amsynth_vst.so),
#   PEER2 (default: /usr/lib/vst/ZynAddSubFX.so; empty: no second peer),
#   JOBS (build jobs, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
PEER=${PEER:-/usr/lib/vst/amsynth_vst.so}
PEER2=${PEER2-/usr/lib/vst/ZynAddSubFX.so}

STRESS=0
PATCHES=()
ARGS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --stress) STRESS=1; ARGS+=("$1") ;;
    --patch)
      # A factory patch identifier: it names a file, so only U_ and digits.
      if [ $# -lt 2 ] || ! [[ "$2" =~ ^U_[0-9]{1,6}$ ]]; then
        echo "compare-peer: --patch takes a factory patch identifier such as U_2013" >&2
        exit 2
      fi
      PATCHES+=("$2"); shift ;;
    *) ARGS+=("$1") ;;
  esac
  shift
done
set -- ${ARGS[@]+"${ARGS[@]}"}

# install_peer PATH PACKAGE
install_peer() {
  [ -f "$1" ] && return 0
  echo "== installing the peer plug-in ($2)"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  if ! $SUDO apt-get install -y --no-install-recommends "$2"; then
    echo "compare-peer: the peer plug-in could not be installed (apt-get install $2 failed)" >&2
    exit 1
  fi
  if [ ! -f "$1" ]; then
    echo "compare-peer: $2 is installed but $1 is missing" >&2
    exit 1
  fi
}
PEER_ARGS=()
if [ "$STRESS" = 0 ]; then
  install_peer "$PEER" amsynth
  PEER_ARGS+=(--peer "$(realpath "$PEER")")
  if [ -n "$PEER2" ]; then
    install_peer "$PEER2" zynaddsubfx-vst
    PEER_ARGS+=(--peer "$(realpath "$PEER2")")
  fi
fi

echo "== building our plug-in and the measuring host in $BUILD_DIR"
export CCACHE_NOHASHDIR=true CCACHE_BASEDIR=$PWD
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"${JOBS:-3}" --target VektariQX2_VST vk_peer_compare vk_factory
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
if [ ${#PATCHES[@]} -gt 0 ]; then
  for id in "${PATCHES[@]}"; do
    if [ ! -f "$FACTORY_DATA/Save/Factory/Patches/$id.vmu" ]; then
      echo "compare-peer: the factory library has no patch $id" >&2
      exit 1
    fi
    # Memory 1 (the start-up patch): a signed 32-bit slot number 0, the
    # identifier, a zero byte.
    printf '\x00\x00\x00\x00%s\x00' "$id" > "$FACTORY_DATA/Save/prefered_preset_1.prefs"
    echo "== cost per note: ours playing factory patch $id, the peers their default sounds"
    VEKTARI_DATA_DIR="$FACTORY_DATA" "$BUILD_DIR/bench/vk_peer_compare" --ours "$OURS" \
      ${PEER_ARGS[@]+"${PEER_ARGS[@]}"} --cost-only "$@"
  done
  exit 0
fi
echo "== cost per voice: each plug-in's own default sound (ours: the built-in default patch, no library)"
"$BUILD_DIR/bench/vk_peer_compare" --ours "$OURS" ${PEER_ARGS[@]+"${PEER_ARGS[@]}"} "$@"
echo
echo "== ours with the factory library installed (starts on the factory start-up patch):"
echo "   memory, load, idle and switch figures; the one-run cost line plays that patch"
VEKTARI_DATA_DIR="$FACTORY_DATA" "$BUILD_DIR/bench/vk_peer_compare" --ours "$OURS" --runs 1 --seconds 2 \
  --rate 48000 --block 256
