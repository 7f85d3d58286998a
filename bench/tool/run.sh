#!/usr/bin/env bash
# Runs the benchmarks of the administration tool (toolbench.py): builds if
# needed, starts the build tree's private Wine prefix, registers the copy of
# Orvantis.dll beside the simulator there and prints the figures.
#   bench/tool/run.sh [--short] [--only listing|fleet] [--tool FILE]
# ORVANTIS_ARCH=64 (or ORVANTIS_BUILD) chooses the build tree as for
# scripts/build.sh; --no-setup skips build, prefix and registration (ctest).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/arch.sh"
build=$ORVANTIS_BUILD
setup=1
args=()
for argument in "$@"; do
  case $argument in
    --no-setup) setup= ;;
    *) args+=("$argument") ;;
  esac
done
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
if [ -n "$setup" ]; then
  "$root/scripts/build.sh" >/dev/null
  "$root/scripts/wineprefix.sh" "$WINEPREFIX" start
  trap '"$root/scripts/wineprefix.sh" "$WINEPREFIX" stop' EXIT
  "$WINE" regsvr32 /s "$build/staging/tests/Orvantis.dll" </dev/null
fi
echo "$(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) processors; $(wine --version); $WINEARCH"
python3 "$root/bench/tool/toolbench.py" --build "$build" "${args[@]}" --wine "$WINE"
