#!/usr/bin/env bash
# check-dump.sh [--win64] EXPECTED COMMAND...: runs COMMAND and compares what
# it prints with EXPECTED, whose lines starting with '#' are comments. Prints a
# unified diff (expected, then actual) and fails when they differ.
# EXPECTED describes the library built for 32-bit Windows. With --win64 it is
# read as the 64-bit build's: target system SYS_WIN64, and every function-table
# offset and size counted in 8-byte pointers instead of 4-byte ones.
set -uo pipefail
contract() { grep -v '^#' "$1"; }
if [ "$1" = "--win64" ]; then
  shift
  contract() {
    grep -v '^#' "$1" | perl -pe 's/\bsyskind SYS_WIN32\b/syskind SYS_WIN64/; s/\b(oVft|cbSizeVft) (\d+)/"$1 " . $2 * 2/ge'
  }
fi
expected=$1; shift
actual=$("$@")
rc=$?
if [ $rc -ne 0 ]; then
  echo "FAIL: '$*' exited with $rc" >&2
  exit 1
fi
if diff -u --label expected --label actual <(contract "$expected") <(printf '%s\n' "$actual"); then
  echo "typelib matches $(basename "$expected")"
else
  echo "FAIL: the dump differs from $(basename "$expected") (- expected, + actual)"
  exit 1
fi
