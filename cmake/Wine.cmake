# A private Wine prefix inside the build tree: every test and the demo run
# there, never in the user's own ~/.wine.
#
# A 32-bit build gets a win32 prefix and the 32-bit loader `wine`. A 64-bit
# build gets a win64 (WoW64) prefix and the 64-bit loader: in such a prefix
# `wine cscript` and `wine regsvr32` start the 32-bit programs of syswow64,
# while the 64-bit loader starts those of system32, which load 64-bit servers.
# Debian ships that loader as /usr/lib/wine/wine64, off the PATH.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ORVANTIS_WINEARCH win64)
  find_program(ORVANTIS_WINE_LOADER NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine REQUIRED)
else()
  set(ORVANTIS_WINEARCH win32)
  set(ORVANTIS_WINE_LOADER wine)
endif()

# orvantis_wine_command(VAR PREFIX): in VAR, the command that runs a Windows
# program of this build's architecture in the Wine prefix PREFIX.
function(orvantis_wine_command var prefix)
  set(${var} /usr/bin/env WINEPREFIX=${prefix} WINEARCH=${ORVANTIS_WINEARCH} WINEDEBUG=-all
      ${ORVANTIS_WINE_LOADER} PARENT_SCOPE)
endfunction()

set(ORVANTIS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(ORVANTIS_WINE_ENV WINEPREFIX=${ORVANTIS_WINEPREFIX} WINEARCH=${ORVANTIS_WINEARCH} WINEDEBUG=-all)
orvantis_wine_command(ORVANTIS_WINE ${ORVANTIS_WINEPREFIX})
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANTIS_WINE})
# Creates a prefix of this build's architecture and starts or stops its
# wineserver: ${ORVANTIS_PREFIX_SCRIPT} PREFIX start|stop
set(ORVANTIS_PREFIX_SCRIPT /usr/bin/env WINEARCH=${ORVANTIS_WINEARCH} ${CMAKE_SOURCE_DIR}/scripts/wineprefix.sh)
