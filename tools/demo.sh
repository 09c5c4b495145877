#!/usr/bin/env bash
# Renders the demo WAV (out/demo.wav) from an existing build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
mkdir -p out
"$BUILD_DIR/tools/vk_render_kernel" --tone --seconds 2 --out out/demo.wav
# The default patch playing a short phrase (out/demo-patch.wav).
"$BUILD_DIR/tools/vk_render_kernel" --patch --seconds 4 --out out/demo-patch.wav
