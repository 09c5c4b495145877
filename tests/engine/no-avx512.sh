#!/usr/bin/env bash
# Fails when the library given holds AVX-512 code: an instruction encoded with
# the EVEX prefix (every AVX-512 instruction, whatever its vector length), a
# 512-bit register, a mask register or one of the registers 16-31 of xmm/ymm.
# As a check that the disassembly was read at all, the library must hold AVX2
# code (ymm registers): its lane code's widest tier.
#   tests/engine/no-avx512.sh LIBRARY
set -euo pipefail
lib=${1:?usage: no-avx512.sh LIBRARY}
[ -f "$lib" ] || { echo "no-avx512: $lib: no such file" >&2; exit 2; }
command -v objdump > /dev/null || { echo "no-avx512: objdump not found" >&2; exit 2; }

format=$(objdump -f "$lib")
if [[ "$format" != *"file format elf64-x86-64"* ]]; then
  echo "no-avx512: $lib is not x86-64 code: nothing to check"
  exit 0
fi

# -w: each instruction's bytes on its line. A line: "addr:<TAB>bytes<TAB>text".
objdump -d -w -C "$lib" | awk -F'\t' '
  /^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ /, "", fn); sub(/:$/, "", fn); next }
  NF < 3 || $1 !~ /^ *[0-9a-f]+:$/ { next }
  {
    text = $3
    if (text ~ /%ymm/)
      ymm++
    n = split($2, b, " ")
    i = 1
    # Segment and address-size prefixes may stand before an EVEX prefix.
    while (i <= n && b[i] ~ /^(26|2e|36|3e|64|65|67)$/)
      i++
    evex = i <= n && b[i] == "62"
    regs = text ~ /%zmm|%k[0-7]([^0-9]|$)|%[xy]mm(1[6-9]|2[0-9]|3[01])([^0-9]|$)|\{1to[0-9]+\}|\{z\}|sae\}/
    if (evex || regs) {
      bad++
      if (!(fn in count)) {
        order[++fns] = fn
        first[fn] = text
      }
      count[fn]++
    }
  }
  END {
    if (bad > 0) {
      for (f = 1; f <= fns; f++)
        printf "%s: %d, the first: %s\n", order[f], count[order[f]], first[order[f]]
      printf "no-avx512: %d AVX-512 instructions in %d functions\n", bad, fns
      exit 1
    }
    if (ymm == 0) {
      print "no-avx512: no AVX2 (ymm) instruction read: the disassembly was not understood"
      exit 1
    }
    printf "no-avx512: no AVX-512 instruction; %d AVX2 (ymm) instructions\n", ymm
  }'
