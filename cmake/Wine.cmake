# A private win32 Wine prefix inside the build tree: every test and the demo
# run there, never in the user's own ~/.wine.
set(ORVANTIS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(ORVANTIS_WINE_ENV WINEPREFIX=${ORVANTIS_WINEPREFIX} WINEARCH=win32 WINEDEBUG=-all)
set(ORVANTIS_WINE /usr/bin/env ${ORVANTIS_WINE_ENV} wine)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${ORVANTIS_WINE_ENV} wine)
set(ORVANTIS_PREFIX_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/wineprefix.sh)
