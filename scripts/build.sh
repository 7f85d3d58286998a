#!/usr/bin/env bash
# Configures and builds Orvantis: the 32-bit build into build/, or with
# ORVANTIS_ARCH=64 the 64-bit build into build64/ (ORVANTIS_BUILD names another
# tree). Further arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/arch.sh"
cmake -S "$root" -B "$ORVANTIS_BUILD" -DCMAKE_TOOLCHAIN_FILE="$ORVANTIS_TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$ORVANTIS_BUILD" -j"$(nproc)"
