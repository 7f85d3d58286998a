#!/usr/bin/env bash
# check-dll.sh OBJDUMP DLL FORMAT: the built DLL as a file, read by objdump -p:
# its format (PE32 for the 32-bit build, PE32+ for the 64-bit one), exactly the
# four exports of an in-process server under plain names, and imports from
# system DLLs only (no language runtime).
set -uo pipefail
objdump=$1 dll=$2 format=$3
headers=$("$objdump" -p "$dll") || { echo "FAIL: $objdump -p $dll exited with $?"; exit 1; }

failures=0
expect() {  # expect WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] && return
  echo "FAIL: $1: expected"$'\n'"$2"$'\n'"got"$'\n'"$3"
  failures=$((failures + 1))
}

expect "format" "$format" "$(sed -n 's/^Magic[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p' <<<"$headers")"
expect "exports" $'DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer' \
  "$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' <<<"$headers")"
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort)
expect "imports that are no system DLL" "" \
  "$(grep -vxE 'kernel32\.dll|user32\.dll|advapi32\.dll|ole32\.dll|oleaut32\.dll|mprapi\.dll' <<<"$imports")"

[ "$failures" -eq 0 ] && echo "$(basename "$dll"): $format, four exports, imports" $imports
exit "$failures"
