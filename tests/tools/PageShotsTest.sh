#!/usr/bin/env bash
# tools/page-shots.sh through the built plug-in: two runs of its editor pages
# (the display area closed and open) give the same pixels, and its comparison
# names a shot that differs and one that is missing, and fails.
#   PageShotsTest.sh BUILD_DIR
set -euo pipefail
build=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$(dirname "$0")/../.."
for run in a b; do
  bash tools/page-shots.sh make "$dir/$run" "$build" editor > "$dir/make-$run.txt" 2>&1 ||
    { cat "$dir/make-$run.txt"; exit 1; }
done
shots=$(cd "$dir/a" && echo *.png)
[ "$shots" = "display-open.png editor-closed.png" ] || { echo "the shots: $shots"; exit 1; }
bash tools/page-shots.sh compare "$dir/a" "$dir/b" "$build" > "$dir/same.txt" ||
  { echo "two runs differ:"; cat "$dir/same.txt"; exit 1; }
grep -q '^identical (2 shots)$' "$dir/same.txt" || { cat "$dir/same.txt"; exit 1; }

# The open editor in place of the closed one, and a shot gone.
cp "$dir/a/display-open.png" "$dir/b/editor-closed.png"
rm "$dir/b/display-open.png"
if bash tools/page-shots.sh compare "$dir/a" "$dir/b" "$build" > "$dir/changed.txt"; then
  echo "compare passed on a changed folder:"; cat "$dir/changed.txt"; exit 1
fi
grep -q '^editor-closed.png  *sizes differ: 1014 x 488 and 1014 x 738$' "$dir/changed.txt" &&
  grep -q "^display-open.png  *missing in $dir/b\$" "$dir/changed.txt" &&
  grep -q '^DIFFERENT$' "$dir/changed.txt" || { cat "$dir/changed.txt"; exit 1; }
echo "ok"
