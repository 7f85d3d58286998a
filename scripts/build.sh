#!/usr/bin/env bash
# Configures and builds Orvantis: the 32-bit build into build/, or with
# ORVANTIS_ARCH=64 the 64-bit build into build64/ (ORVANTIS_BUILD names another
# tree). Further arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/arch.sh"

# A tree's CMake cache names the folders it was made in. A tree copied or
# moved with its source cannot be configured there again, so it is started
# afresh; a tree that belongs to another source folder is left alone.
cached() { sed -n "s/^$1:INTERNAL=//p" "$ORVANTIS_BUILD/CMakeCache.txt"; }
if [ -f "$ORVANTIS_BUILD/CMakeCache.txt" ]; then
  tree=$(cd "$ORVANTIS_BUILD" && pwd -P)
  made_in=$(cached CMAKE_CACHEFILE_DIR) source=$(cached CMAKE_HOME_DIRECTORY)
  if [ "$made_in" != "$tree" ] && [ "$made_in" != "$ORVANTIS_BUILD" ]; then
    echo "build: $ORVANTIS_BUILD was made in $made_in (a copied or moved tree); starting it afresh" >&2
    rm -rf "${ORVANTIS_BUILD:?}"
  elif [ "$source" != "$root" ] && [ "$source" != "$(cd "$root" && pwd -P)" ]; then
    echo "build: $ORVANTIS_BUILD is the build tree of $source, not of $root;" \
         "set ORVANTIS_BUILD to another folder, or remove that tree to build this source there" >&2
    exit 1
  fi
fi

cmake -S "$root" -B "$ORVANTIS_BUILD" -DCMAKE_TOOLCHAIN_FILE="$ORVANTIS_TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$ORVANTIS_BUILD" -j"$(nproc)"
