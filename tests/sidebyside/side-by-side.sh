#!/usr/bin/env bash
# Both builds of Orvantis in one win64 Wine prefix, each reached by the script
# host of its own architecture.
#   side-by-side.sh reach    PREFIX WORKDIR DLL32 DLL64 WINE64
#   side-by-side.sh sequence PREFIX WORKDIR DLL32 DLL64 WINE64
# reach: with both builds registered already, the 32-bit cscript (syswow64)
# and the 64-bit cscript (system32) each create Orvantis.RRASServer from their
# own build and list the simulator's ports (reach.vbs).
# sequence: in a prefix of its own, registers both (syswow64's and system32's
# regsvr32), checks both registry views and the type library's win32 and
# win64 entries, unregisters one build and then the other, each time checking
# that the remaining build still works, and that nothing is left at the end.
# WINE64 is the 64-bit Wine loader; `wine` starts the 32-bit programs.
set -uo pipefail
mode=$1 prefix=$(realpath -m "$2") work=$3 dll32=$(realpath -m "$4") dll64=$(realpath -m "$5") wine64=$6
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
unset ORVANTIS_SIM_FIXTURE ORVANTIS_SIM_LOG  # the simulator's built-in ports

# The product's identities: the LIBID, RRASServer's CLSID, IRRASServer's IID.
libid='{212CC192-68DF-43B9-902F-9122CA885457}'
clsid='{3E7AABC1-DF45-414F-8A48-FDAFB04F26AA}'
iid='{17BF2C05-4607-4412-B4CC-AF7CD20462FA}'
ports=$'port VPN1-0\nport VPN1-1\nport VPN2-0\nport VPN2-1\nport COM1\nport ISDN1-1'

failures=0
step=start
fail() { echo "FAIL ($step): $*"; failures=$((failures + 1)); }
windows_path() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }
lower() { tr '[:upper:]' '[:lower:]'; }

# system ARCH PROGRAM ARGS...: a system program of that architecture, from
# syswow64 (32) or system32 (64), with the 32-bit or the 64-bit loader.
system() {
  local arch=$1 program=$2; shift 2
  if [ "$arch" = 32 ]; then wine "C:\\windows\\syswow64\\$program" "$@"
  else "$wine64" "C:\\windows\\system32\\$program" "$@"; fi </dev/null
}
dll_of() { if [ "$1" = 32 ]; then echo "$dll32"; else echo "$dll64"; fi; }
host_of() { if [ "$1" = 32 ]; then echo x86; else echo AMD64; fi; }

regsvr32() {  # regsvr32 ARCH [/u]: (un)registers that architecture's build
  local arch=$1; shift
  system "$arch" regsvr32.exe /s "$@" "$(windows_path "$(dll_of "$arch")")" >/dev/null 2>&1 ||
    fail "regsvr32 $* of the $arch-bit build exited with $?"
}

cscript() {  # cscript ARCH: that architecture's cscript runs reach.vbs for its build
  local dll
  dll=$(winepath -s "$(windows_path "$(dll_of "$1")")" 2>/dev/null)
  (cd "$work" && system "$1" cscript.exe //nologo reach.vbs "$dll" 2>&1) | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

reaches() {  # reaches ARCH: that architecture's host creates its own build's server
  local output rc expected
  output=$(cscript "$1"); rc=$?
  expected="host $(host_of "$1")"$'\n'"$ports"$'\nALL OK'
  [ "$rc" = 0 ] && [ "$output" = "$expected" ] ||
    fail "the $1-bit cscript: expected exit 0 and"$'\n'"$expected"$'\n'"got exit $rc and"$'\n'"$output"
}

finds_nothing() {  # finds_nothing ARCH: that architecture's host finds no class
  local output rc expected
  output=$(cscript "$1"); rc=$?
  expected="host $(host_of "$1")"$'\n'"no server object: error 429"
  [ "$rc" = 2 ] && [ "$output" = "$expected" ] ||
    fail "the $1-bit cscript: expected exit 2 and"$'\n'"$expected"$'\n'"got exit $rc and"$'\n'"$output"
}

# The default value of KEY below HKCR as a program of ARCH sees it (that
# architecture's reg.exe), or "(absent)" when reg.exe says there is no such
# key; any other failure is shown as it is, so that a reg.exe that never ran
# cannot pass for a missing key. (Wine's reg /reg:32 does not serve: it looks
# for shared keys below Wow6432Node.)
value() {
  local output rc=0
  output=$(system "$1" reg.exe query "HKCR\\$2" /ve 2>&1) || rc=$?
  output=${output//$'\r'/}
  if [ "$rc" = 0 ]; then
    sed -n 's/^ *(Default) *REG_SZ *//p' <<<"$output"
  elif [[ $output == *"Unable to find the specified registry key"* ]]; then
    echo "(absent)"
  else
    echo "(reg.exe exited with $rc: $output)"
  fi
}

expect_value() {  # expect_value ARCH KEY EXPECTED (compared without regard to case)
  local actual
  actual=$(value "$1" "$2")
  [ "$(lower <<<"$actual")" = "$(lower <<<"$3")" ] ||
    fail "HKCR\\$2 in the $1-bit view: expected '$3', got '$actual'"
}

typelib_entry() { echo "TypeLib\\$libid\\1.0\\0\\$1"; }

cp "$here/reach.vbs" "$work/" || exit 1

if [ "$mode" = reach ]; then
  step="both registered"
  reaches 32
  reaches 64
  [ "$failures" -eq 0 ] && echo "ALL OK"
  exit "$failures"
fi

step="clean start"  # whatever an earlier run left behind
regsvr32 32 /u
regsvr32 64 /u
failures=0

step="both registered"
regsvr32 32
regsvr32 64
reaches 32
reaches 64
expect_value 32 "Orvantis.RRASServer\\CLSID" "$clsid"
expect_value 32 "$(typelib_entry win32)" "$(windows_path "$dll32")"
expect_value 64 "$(typelib_entry win64)" "$(windows_path "$dll64")"

step="64-bit build unregistered"
regsvr32 64 /u
reaches 32
finds_nothing 64
expect_value 64 "CLSID\\$clsid\\InprocServer32" "(absent)"
expect_value 32 "$(typelib_entry win32)" "$(windows_path "$dll32")"
expect_value 64 "$(typelib_entry win64)" "(absent)"
expect_value 32 "Interface\\$iid\\TypeLib" "$libid"

step="32-bit build unregistered, 64-bit registered again"
regsvr32 64
regsvr32 32 /u
reaches 64
finds_nothing 32
expect_value 32 "CLSID\\$clsid\\InprocServer32" "(absent)"
expect_value 32 "$(typelib_entry win32)" "(absent)"
expect_value 64 "$(typelib_entry win64)" "$(windows_path "$dll64")"
expect_value 64 "Interface\\$iid\\TypeLib" "$libid"

step="both unregistered"
regsvr32 64 /u
finds_nothing 32
finds_nothing 64
for key in "Orvantis.RRASServer" "Orvantis.RRASServer.1" "TypeLib\\$libid" "Interface\\$iid"; do
  expect_value 64 "$key" "(absent)"
done
for arch in 32 64; do expect_value "$arch" "CLSID\\$clsid" "(absent)"; done

[ "$failures" -eq 0 ] && echo "ALL OK"
exit "$failures"
