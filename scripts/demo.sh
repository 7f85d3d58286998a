#!/usr/bin/env bash
# The main job: builds Orvantis, registers it in the build tree's private Wine
# prefix and runs the sample administration script against the simulated
# remote-access server's built-in ports. Extra arguments go to the script,
# for instance: scripts/demo.sh /server:RAS02   or   scripts/demo.sh /hangup:1
# or   scripts/demo.sh /format:csv   (scripts/demo.sh /? lists them all).
# ORVANTIS_ARCH=64 scripts/demo.sh does the same with the 64-bit build and the
# 64-bit cscript.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/arch.sh"
build=$ORVANTIS_BUILD
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
"$root/scripts/wineprefix.sh" "$build/wineprefix" start
trap '"$root/scripts/wineprefix.sh" "$build/wineprefix" stop' EXIT

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
# The demo's staging folder: a copy of Orvantis.dll beside the simulator.
"$WINE" regsvr32 /s "$build/staging/demo/Orvantis.dll"
# cscript runs the script from a private copy (it opens its script unshared).
work=$(mktemp -d)
trap 'rm -rf "$work"; "$root/scripts/wineprefix.sh" "$build/wineprefix" stop' EXIT
cp "$root/rasadmin/rasadmin.js" "$work/"
"$WINE" cscript //nologo "$(winepath -w "$work/rasadmin.js")" "$@" </dev/null
