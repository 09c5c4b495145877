#!/usr/bin/env bash
# Installs the build into a temporary prefix with --strip and checks the
# installed plug-in: in lib/vst, stripped, exporting only its entry points,
# loadable by the test host, and on its own (no set-up run) installing the
# factory library that it carries into an empty data folder.
#   install_check.sh CMAKE BUILD_DIR VK_HOST FACTORY_DIR
set -euo pipefail
CMAKE=$1 BUILD=$2 HOST=$3 FACTORY=$4
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT

"$CMAKE" --install "$BUILD" --prefix "$PREFIX" --strip > /dev/null
SO="$PREFIX/lib/vst/libVektari-QX2.so"
[ -f "$SO" ] || { echo "not installed: $SO"; exit 1; }

if readelf -S --wide "$SO" | grep -Eq '\.symtab|\.debug_'; then
  echo "not stripped: $SO"; exit 1
fi
exports=$(nm -D --defined-only "$SO" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "VSTPluginMain main " ] || { echo "exports: $exports"; exit 1; }

VEKTARI_DATA_DIR="$PREFIX/data" "$HOST" --plugin "$SO" --out "$PREFIX/check.wav" --tail 0 > /dev/null
installed="$PREFIX/data/Save/Factory"
cmp -s "$installed/factory.version" "$FACTORY/factory.version" || { echo "no factory library in $installed"; exit 1; }
for f in $(cd "$FACTORY" && find Programs Patches -type f); do
  cmp -s "$installed/$f" "$FACTORY/$f" || { echo "factory file $f not installed"; exit 1; }
done
echo "installed $(du -h "$SO" | cut -f1) stripped at lib/vst; exports: $exports; it installed its factory library"
