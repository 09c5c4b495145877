#!/usr/bin/env bash
# tools/docs-shots.sh makes README's two screenshots of the editor from the
# built plug-in: each a PNG of the editor with its display area open, 1014 x
# 738 (their pixels are not compared: they change with any look).
#   DocsShotsTest.sh BUILD_DIR
set -euo pipefail
build=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$(dirname "$0")/../.."
bash tools/docs-shots.sh "$build" "$dir" > "$dir/log.txt" 2>&1 || { cat "$dir/log.txt"; exit 1; }
for shot in editor editor-effects; do
  file="$dir/$shot.png"
  [ -s "$file" ] || { echo "$shot.png is missing"; exit 1; }
  # The PNG signature, then the header chunk's width and height.
  signature=$(od -An -tx1 -N8 "$file" | tr -d ' \n')
  [ "$signature" = 89504e470d0a1a0a ] || { echo "$shot.png is no PNG: $signature"; exit 1; }
  size=$(od -An -tu1 -j16 -N8 "$file" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$size" = "1014 738" ] || { echo "$shot.png is $size"; exit 1; }
done
echo "ok"
