#!/usr/bin/env bash
# tools/check-docs.sh on documents of its own: each long passage is named
# with its line, code blocks and short passages are not, and a clean
# document passes.
set -euo pipefail
CHECK="$1/tools/check-docs.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
long=$(printf 'word %.0s' $(seq 200))   # 1,000 characters
cell=$(printf 'cell %.0s' $(seq 90))    # 450 characters
{
  echo "# Title"
  echo
  echo "A short paragraph."
  echo
  echo "$long"                                          # line 5: long paragraph
  echo
  echo "    $long"                                      # line 7: indented code
  echo
  echo '```'
  echo "$long"                                          # fenced code
  echo '```'
  echo
  echo "- a short item"
  echo "- $long"                                        # line 14: long list item
  echo
  echo "| a | b |"
  echo "|---|---|"
  echo "| short | $cell |"                              # line 18: long cell
} > "$dir/bad.md"
printf '# Fine\n\nShort.\n\n- item\n  continued\n\n| a | b |\n|---|---|\n| x | y |\n' > "$dir/good.md"

bash "$CHECK" "$dir/good.md"
if out=$(bash "$CHECK" "$dir/bad.md"); then
  echo "a document with long passages passed"; exit 1
fi
expected="$dir/bad.md:5: paragraph of 1000 characters (limit 800)
$dir/bad.md:14: list item of 1000 characters (limit 800)
$dir/bad.md:18: table cell of 449 characters (limit 400)
3 passages over their limit"
if [ "$out" != "$expected" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$out"; exit 1
fi
echo "check-docs: passed"
