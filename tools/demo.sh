#!/usr/bin/env bash
# Renders the demo WAV (out/demo.wav) from an existing build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
mkdir -p out
"$BUILD_DIR/tools/vk_render_kernel" --tone --seconds 2 --out out/demo.wav
