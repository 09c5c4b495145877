#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, then configures and builds.
#   BUILD_DIR (default: build)  where to build
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(build-essential cmake ninja-build pkg-config juce-modules-source libxcursor-dev
          libeigen3-dev libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev libfontconfig-dev
          libpng-dev libjpeg-dev zlib1g-dev libsndfile1-dev libxtst-dev fonts-dejavu-core fonts-roboto-unhinted fontconfig-config xvfb xauth ccache
          clang clang-format libclang-rt-14-dev llvm-14 lld)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  # No recommends: they would bring a third-party set of plug-in headers.
  # clang's recommends would bring the libFuzzer and sanitizer runtimes
  # (libclang-rt-14-dev) and llvm-symbolizer (llvm-14): they are listed above.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# Warnings in our own code are errors here as in tools/test.sh (so that the
# test run reuses this build).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_WERROR=ON
cmake --build "$BUILD_DIR" -j "$(nproc)"

# The factory presets into the data folder ($VEKTARI_DATA_DIR, else the XDG
# data folder): factory files are replaced, user presets never touched, the
# memories (prefered_preset_1.prefs) written only when there are none.
if [ -x "$BUILD_DIR/tools/vk_factory" ]; then
  "$BUILD_DIR/tools/vk_factory" --install resources/factory
fi
