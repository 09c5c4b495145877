#!/usr/bin/env bash
# vk_host --seed N renders the same samples every time, another seed others;
# vk_compare_renders tells the two apart by its exit status and its figures.
#   HostSeedTest.sh VK_HOST PLUGIN VK_COMPARE_RENDERS
set -euo pipefail
host=$1 plugin=$2 compare=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export VEKTARI_DATA_DIR="$dir/data"
render() { "$host" --plugin "$plugin" --tail 0.2 --seed "$1" --out "$dir/$2" > /dev/null; }
render 7 a.wav
render 7 b.wav
render 8 c.wav

same=$("$compare" "$dir/a.wav" "$dir/b.wav")
[ "$same" = "largest 0  rms 0" ] || { echo "seed 7 twice: $same"; exit 1; }

status=0
other=$("$compare" "$dir/a.wav" "$dir/c.wav") || status=$?
[ "$status" = 1 ] || { echo "seeds 7 and 8: exit $status ($other)"; exit 1; }
case "$other" in "largest 0 "*) echo "seeds 7 and 8 sound alike: $other"; exit 1 ;; esac

status=0
"$host" --plugin "$plugin" --seed 12x --out "$dir/d.wav" 2> /dev/null || status=$?
[ "$status" = 2 ] || { echo "a bad seed was accepted (exit $status)"; exit 1; }
[ ! -e "$dir/d.wav" ] || { echo "a bad seed still rendered"; exit 1; }
echo "ok"
