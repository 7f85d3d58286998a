#!/usr/bin/env bash
# Installs what is missing, builds both products and runs every test under
# Wine, each build in its tree's private prefix with one wineserver kept alive
# for its run:
#   build/    the 32-bit build, in a win32 prefix
#   build64/  the 64-bit build, in a win64 (WoW64) prefix where the 32-bit
#             build is registered beside it, and the side-by-side tests
# ORVANTIS_BUILD and ORVANTIS_BUILD64 name other trees.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/trees.sh"
"$root/scripts/setup.sh"
ORVANTIS_ARCH=32 ORVANTIS_BUILD=$build32 "$root/scripts/build.sh"
ORVANTIS_ARCH=64 ORVANTIS_BUILD=$build64 "$root/scripts/build.sh" -DORVANTIS_WIN32_BUILD="$build32"

prefix() { WINEARCH=win$1 "$root/scripts/wineprefix.sh" "$2/wineprefix" "$3"; }
trap 'prefix 32 "$build32" stop; prefix 64 "$build64" stop' EXIT

failed=()
for arch in 32 64; do
  if [ "$arch" = 32 ]; then build=$build32; else build=$build64; fi
  echo "== $arch-bit build: $build"
  started=$SECONDS
  prefix "$arch" "$build" start
  ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 300 || failed+=("$arch-bit")
  prefix "$arch" "$build" stop
  echo "== $arch-bit tests took $((SECONDS - started)) s"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "tests failed: ${failed[*]} build" >&2
  exit 1
fi
