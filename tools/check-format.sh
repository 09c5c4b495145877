#!/usr/bin/env bash
# Every C++ source of the repository as the project's .clang-format writes it
# (clang-format 14, Debian 12's). Names each file that differs and exits 1;
# `clang-format -i FILE` rewrites one. ctest runs it (SourcesFollowClangFormat).
#   bash tools/check-format.sh [REPO]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
command -v clang-format >/dev/null || { echo "clang-format is not installed (tools/setup.sh installs it)" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z '*.cpp' '*.h')
else
  mapfile -d '' files < <(find engine platform plugin presets gui tools tests bench \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
bad=$(printf '%s\0' "${files[@]}" | { xargs -0 -P "$(nproc)" -n 40 clang-format --style=file --dry-run --Werror 2>&1 || true; } \
  | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/not formatted: \1/p' | sort -u)
[ -z "$bad" ] || echo "$bad"
differ=$(printf '%s' "$bad" | grep -c . || true)
echo "${#files[@]} files, $differ not formatted"
[ "$differ" -eq 0 ]
