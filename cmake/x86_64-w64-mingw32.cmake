# Cross-build for 64-bit Windows (x86-64) with MinGW-w64's posix-model
# compilers; the results run under Wine in a private win64 (WoW64) prefix of
# the build tree. The same sources as the 32-bit build, a second product.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVANTIS_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${ORVANTIS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTIS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${ORVANTIS_TRIPLET}-windres)
set(ORVANTIS_WIDL      ${ORVANTIS_TRIPLET}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANTIS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
