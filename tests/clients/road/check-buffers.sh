#!/usr/bin/env bash
# check-buffers.sh LOG: passes when the simulator's call log LOG ends with its
# unload account and every account in it reads "buffers outstanding=0 faults=0"
# (one per unload of the simulated mprapi.dll).
set -uo pipefail
log=$1
expected="buffers outstanding=0 faults=0"
if [ ! -f "$log" ]; then
  echo "FAIL: no call log at $log (the script test writes it)"
  exit 1
fi
last=$(tail -n 1 "$log")
if [ "$last" != "$expected" ]; then
  echo "FAIL: the call log's last line: expected \"$expected\", got \"$last\""
  exit 1
fi
if grep '^buffers outstanding=' "$log" | grep -vqx "$expected"; then
  echo "FAIL: an unload of the simulator found buffers or faults:"
  grep '^buffers outstanding=' "$log"
  exit 1
fi
echo "$last"
