#!/usr/bin/env bash
# Builds the plug-in and the test host, then renders the demo WAV
# (out/demo.wav) by playing the host's built-in phrase through the plug-in,
# exactly as a host would.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake --build "$BUILD_DIR" --target VektariQX2_VST vk_host
PLUGIN=$(find "$BUILD_DIR/plugin" -path '*/VST/libVektari-QX2.so' | head -n 1)
if [ -z "$PLUGIN" ]; then
  echo "the plug-in was not built (is VK_WITH_JUCE off?)" >&2
  exit 1
fi
mkdir -p out
"$BUILD_DIR/tools/vk_host" --plugin "$PLUGIN" --out out/demo.wav "$@"
