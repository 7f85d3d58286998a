# What both cross-builds share: MinGW-w64's posix-model compilers for the
# triplet the toolchain file names in ORVANTIS_TRIPLET, and its sysroot.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${ORVANTIS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTIS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${ORVANTIS_TRIPLET}-windres)
set(ORVANTIS_WIDL      ${ORVANTIS_TRIPLET}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANTIS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
