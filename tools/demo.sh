#!/usr/bin/env bash
# Builds the plug-in and the test host, installs the factory presets into the
# data folder the plug-in reads ($VEKTARI_DATA_DIR, else the XDG data folder),
# then renders the demo WAV (out/demo.wav) by playing the host's built-in
# phrase through the plug-in, exactly as a host would: the plug-in starts on
# the patch of the first memory, the factory start-up patch unless the user
# stored another one there.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake --build "$BUILD_DIR" --target VektariQX2_VST vk_host vk_factory
PLUGIN=$(find "$BUILD_DIR/plugin" -path '*/VST/libVektari-QX2.so' | head -n 1)
if [ -z "$PLUGIN" ]; then
  echo "the plug-in was not built (is VK_WITH_JUCE off?)" >&2
  exit 1
fi
"$BUILD_DIR/tools/vk_factory" --install resources/factory
mkdir -p out
"$BUILD_DIR/tools/vk_host" --plugin "$PLUGIN" --out out/demo.wav "$@"
