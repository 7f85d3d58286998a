# shellcheck shell=bash
# Sourced by the scripts (with $root set): which of the two builds they work on.
#   ORVANTIS_ARCH=32 (the default): Orvantis.dll for 32-bit Windows (PE32), in build/
#   ORVANTIS_ARCH=64:               Orvantis.dll for 64-bit Windows (PE32+), in build64/
# Sets and exports ORVANTIS_ARCH, ORVANTIS_BUILD (unless set already),
# ORVANTIS_TOOLCHAIN, WINEARCH (the architecture of the build's Wine prefix)
# and WINE, the Wine loader that starts this architecture's programs: in a
# win64 prefix `wine cscript` is syswow64's 32-bit cscript, which cannot load
# the 64-bit DLL. Debian ships the 64-bit loader off the PATH.
. "${root:?}/scripts/trees.sh"
ORVANTIS_ARCH=${ORVANTIS_ARCH:-32}
case $ORVANTIS_ARCH in
  32)
    ORVANTIS_TOOLCHAIN=$root/cmake/i686-w64-mingw32.cmake
    ORVANTIS_BUILD=$build32
    WINEARCH=win32
    WINE=wine
    ;;
  64)
    ORVANTIS_TOOLCHAIN=$root/cmake/x86_64-w64-mingw32.cmake
    ORVANTIS_BUILD=${ORVANTIS_BUILD:-$build64}
    WINEARCH=win64
    WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
    ;;
  *)
    echo "ORVANTIS_ARCH is 32 or 64, not '$ORVANTIS_ARCH'" >&2
    exit 2
    ;;
esac
export ORVANTIS_ARCH ORVANTIS_BUILD ORVANTIS_TOOLCHAIN WINEARCH WINE
