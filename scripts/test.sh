#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine in the build
# tree's private prefix, with one wineserver kept alive for the whole run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTIS_BUILD:-$root/build}
"$root/scripts/setup.sh"
ORVANTIS_BUILD=$build "$root/scripts/build.sh"
"$root/scripts/wineprefix.sh" "$build/wineprefix" start
trap '"$root/scripts/wineprefix.sh" "$build/wineprefix" stop' EXIT
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 300
