# Cross-build for 64-bit Windows (x86-64); the results run under Wine in a
# private win64 (WoW64) prefix of the build tree. The same sources as the
# 32-bit build, a second product.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVANTIS_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
