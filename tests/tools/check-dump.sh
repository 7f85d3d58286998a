#!/usr/bin/env bash
# check-dump.sh EXPECTED COMMAND...: runs COMMAND and compares what it prints
# with EXPECTED, whose lines starting with '#' are comments. Prints a unified
# diff (expected, then actual) and fails when they differ.
set -uo pipefail
expected=$1; shift
actual=$("$@")
rc=$?
if [ $rc -ne 0 ]; then
  echo "FAIL: '$*' exited with $rc" >&2
  exit 1
fi
if diff -u --label expected --label actual <(grep -v '^#' "$expected") <(printf '%s\n' "$actual"); then
  echo "typelib matches $(basename "$expected")"
else
  echo "FAIL: the dump differs from $(basename "$expected") (- expected, + actual)"
  exit 1
fi
