#!/usr/bin/env bash
# Runs one client script under Wine's cscript in a directory of its own.
#   run-script.sh TESTDIR LIBRARY SCRIPT FIXTURE WINE... -- SCRIPTARGS...
# TESTDIR is emptied and receives the script, prefixed with the assertion
# LIBRARY, so that parallel tests never share a file (cscript opens its script
# without sharing). FIXTURE is a simulator fixture file, or "-" for the
# simulator's built-in one. WINE is the command that starts a program in the
# build's prefix. The script sees, as Windows paths:
#   ORVANTIS_SIM_FIXTURE  the fixture file (unset for the built-in one)
#   ORVANTIS_SIM_LOG      this test's simulator call log, TESTDIR/sim.log
# cscript exits 0 after an uncaught error, a syntax error or an unknown ProgID
# and prints nothing, so success is exit code 0 and a last line "ALL OK".
set -uo pipefail
testdir=$1 library=$2 script=$3 fixture=$4
shift 4
wine=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do wine+=("$1"); shift; done
[ $# -gt 0 ] && shift

# Drive Z: of a Wine prefix is the host's root.
windows_path() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

rm -rf "$testdir" && mkdir -p "$testdir" || exit 1
name=$(basename "$script")
cat "$library" "$script" > "$testdir/$name" || exit 1

unset ORVANTIS_SIM_FIXTURE
if [ "$fixture" != "-" ]; then
  ORVANTIS_SIM_FIXTURE=$(windows_path "$fixture") || exit 1
  export ORVANTIS_SIM_FIXTURE
fi
ORVANTIS_SIM_LOG=$(windows_path "$testdir/sim.log") || exit 1
export ORVANTIS_SIM_LOG

cd "$testdir" || exit 1
# Output goes to a file, not a pipe: a Wine helper process started by this run
# would inherit a pipe and keep the test open until the prefix's server stops.
"${wine[@]}" cscript //nologo "$name" "$@" </dev/null >output.raw 2>&1
rc=$?
tr -d '\r' <output.raw >output.txt
cat output.txt

if [ "$rc" -ne 0 ]; then
  echo "FAIL: cscript exited with $rc"
  exit "$rc"
fi
if [ "$(tail -n 1 output.txt)" != "ALL OK" ]; then
  echo "FAIL: the script ended without printing ALL OK as its last line (an uncaught script error, a syntax error or an unknown ProgID ends cscript silently)"
  exit 1
fi
