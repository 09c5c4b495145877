#!/usr/bin/env bash
# Keeps the documents readable: fails on a paragraph or a list item longer
# than PARA characters (default 800) and on a table cell longer than CELL
# (default 400), naming each with its file and line. Code blocks (fenced, or
# indented by four spaces after a blank line) and headings are not measured.
#   tools/check-docs.sh [FILE.md...]   (default: the project's documents)
set -euo pipefail
cd "$(dirname "$0")/.."
PARA=${PARA:-800}
CELL=${CELL:-400}
if [ $# -eq 0 ]; then
  set -- README.md docs/*.md bench/README.md
fi
LC_ALL=C.UTF-8 awk -v para="$PARA" -v cell="$CELL" '
function flush() {
  if (text != "" && length(text) > para) {
    printf "%s:%d: %s of %d characters (limit %d)\n", file, start, kind, length(text), para
    bad++
  }
  text = ""
}
FNR == 1 { flush(); fenced = 0; prevblank = 1; inlist = 0; file = FILENAME }
/^[ \t]*```/ { flush(); fenced = !fenced; prevblank = 0; next }
fenced { next }
/^[ \t]*$/ { flush(); prevblank = 1; next }
{
  line = $0
  if (prevblank && line ~ /^    / && !inlist) { prevblank = 0; code = 1; next }
  if (code && line ~ /^    /) { next }
  code = 0
  if (line ~ /^#/) { flush(); prevblank = 0; inlist = 0; next }
  if (line ~ /^[ \t]*\|/) {
    flush()
    n = split(line, cells, "|")
    for (i = 2; i < n; i++) {
      c = cells[i]; gsub(/^[ \t]+|[ \t]+$/, "", c)
      if (length(c) > cell) {
        printf "%s:%d: table cell of %d characters (limit %d)\n", FILENAME, FNR, length(c), cell
        bad++
      }
    }
    prevblank = 0; inlist = 0; next
  }
  if (line ~ /^[ \t]*([-*+]|[0-9]+[.)])[ \t]/) {
    flush(); kind = "list item"; start = FNR; inlist = 1
    sub(/^[ \t]*([-*+]|[0-9]+[.)])[ \t]+/, "", line)
  } else if (text == "") {
    kind = (inlist && line ~ /^[ \t]/) ? "list item" : "paragraph"; start = FNR
    if (line !~ /^[ \t]/) inlist = 0
  }
  sub(/^[ \t]+/, "", line)
  text = (text == "") ? line : text " " line
  prevblank = 0
}
END {
  flush()
  if (bad) { printf "%d passages over their limit\n", bad; exit 1 }
}' "$@"
