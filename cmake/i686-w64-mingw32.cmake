# Cross-build for 32-bit Windows (i686); the results run under Wine in a
# private win32 prefix of the build tree.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORVANTIS_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
