#!/usr/bin/env bash
# The main job: builds Orvantis, registers it in the build tree's private Wine
# prefix and runs the sample administration script against the simulated
# remote-access server's built-in ports. Extra arguments go to the script,
# for instance: scripts/demo.sh /server:RAS02   or   scripts/demo.sh /hangup:2
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTIS_BUILD:-$root/build}
"$root/scripts/setup.sh"
ORVANTIS_BUILD=$build "$root/scripts/build.sh" >/dev/null
"$root/scripts/wineprefix.sh" "$build/wineprefix" start
trap '"$root/scripts/wineprefix.sh" "$build/wineprefix" stop' EXIT

export WINEPREFIX=$build/wineprefix WINEARCH=win32 WINEDEBUG=-all
wine regsvr32 /s "$build/bin/Orvantis.dll"
# cscript runs the script from a private copy (it opens its script unshared).
work=$(mktemp -d)
trap 'rm -rf "$work"; "$root/scripts/wineprefix.sh" "$build/wineprefix" stop' EXIT
cp "$root/examples/rasadmin.vbs" "$work/"
wine cscript //nologo "$(winepath -w "$work/rasadmin.vbs")" "$@" </dev/null
