#!/usr/bin/env bash
# register-without-typelib.sh PREFIX DLL: registers DLL in the Wine prefix
# PREFIX, then removes the registration of its type library alone, so that the
# class entries stay and late binding finds no type information.
# WINEARCH (default win32) and WINE (the Wine loader, default wine) name the
# build's architecture: win64 and the 64-bit loader for the 64-bit build.
set -uo pipefail
prefix=$(realpath -m "$1") dll=$(realpath -m "$2")
export WINEPREFIX=$prefix WINEARCH=${WINEARCH:-win32} WINEDEBUG=-all
libid='{212CC192-68DF-43B9-902F-9122CA885457}'
clsid='{3E7AABC1-DF45-414F-8A48-FDAFB04F26AA}'

run() { "${WINE:-wine}" "$@" </dev/null >/dev/null 2>&1; }

cd "$(dirname "$dll")" || exit 1
run regsvr32 /s "$(basename "$dll")" || { echo "FAIL: regsvr32 $dll failed"; exit 1; }
run reg delete "HKCR\\TypeLib\\$libid" /f || { echo "FAIL: could not delete HKCR\\TypeLib\\$libid"; exit 1; }
if run reg query "HKCR\\TypeLib\\$libid"; then
  echo "FAIL: HKCR\\TypeLib\\$libid is still there"
  exit 1
fi
run reg query "HKCR\\CLSID\\$clsid\\InprocServer32" || { echo "FAIL: the class entry of RRASServer is missing"; exit 1; }
echo "registered without the type library $libid"
