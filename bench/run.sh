#!/usr/bin/env bash
# Runs the benchmarks: builds if needed, starts the build tree's private Wine
# prefix, registers the copy of Orvantis.dll in the tests' staging folder
# (beside the simulator) there, measures every figure side by side in
# one run, prints one table and writes it to <build>/bench/results.csv.
#   bench/run.sh            the full version (its table goes into bench/README.md)
#   bench/run.sh --short    small sizes, few repetitions (what CI runs)
# ORVANTIS_BUILD names the build tree (default build/). Under ctest, whose
# fixtures have built, started the prefix and registered the DLL, the entry
# bench.short adds --no-setup.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/trees.sh"
build=$build32
version=()
setup=1
for argument in "$@"; do
  case $argument in
    --short) version=(--short) ;;
    --no-setup) setup= ;;
    *) echo "usage: $0 [--short] [--no-setup]" >&2; exit 2 ;;
  esac
done

export WINEPREFIX=$build/wineprefix WINEARCH=${WINEARCH:-win32} WINEDEBUG=-all  # win64 for the 64-bit build
if [ -n "$setup" ]; then
  "$root/scripts/setup.sh"
  ORVANTIS_BUILD=$build "$root/scripts/build.sh" >/dev/null
  "$root/scripts/wineprefix.sh" "$WINEPREFIX" start
  trap '"$root/scripts/wineprefix.sh" "$WINEPREFIX" stop' EXIT
  wine regsvr32 /s "$build/staging/tests/Orvantis.dll" </dev/null
fi

mkdir -p "$build/bench"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); $(wine --version)"
cd "$build/staging/tests"
wine orvantis_bench.exe "${version[@]}" --csv "$(winepath -w "$build/bench/results.csv")" </dev/null
echo "written: $build/bench/results.csv"
