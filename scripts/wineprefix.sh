#!/usr/bin/env bash
# Manages the private Wine prefix of a build tree.
#   wineprefix.sh PREFIX start   create the prefix on first use, start a persistent wineserver
#   wineprefix.sh PREFIX stop    stop that prefix's wineserver
# WINEARCH chooses the prefix's architecture: win32 (the default) for the
# 32-bit build, win64 (64-bit with WoW64) for the 64-bit build.
set -euo pipefail
prefix=$(realpath -m "$1"); action=$2
export WINEPREFIX=$prefix WINEARCH=${WINEARCH:-win32} WINEDEBUG=-all

case $action in
  start)
    if [ -f "$prefix/system.reg" ] && ! grep -qx "#arch=$WINEARCH" "$prefix/system.reg"; then
      echo "wineprefix: $prefix is not a $WINEARCH prefix; remove it to have it made anew" >&2
      exit 1
    fi
    # A setup cut short (seen on a busy machine) leaves a prefix without the
    # script engines' classes: such a prefix is removed and made again.
    for attempt in 1 2 3; do
      [ -f "$prefix/.ready" ] && break
      mkdir -p "$prefix"
      wineboot -i </dev/null >/dev/null 2>&1
      # A crash must fail fast rather than wait on a dialog.
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
      if wine reg query 'HKCR\VBScript\CLSID' </dev/null >/dev/null 2>&1; then
        touch "$prefix/.ready"
      else
        echo "wineprefix: the setup of $prefix did not complete (attempt $attempt); making it again" >&2
        wineserver -k </dev/null >/dev/null 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1 || true
        rm -rf "$prefix"
      fi
    done
    if [ ! -f "$prefix/.ready" ]; then
      echo "wineprefix: could not set up $prefix" >&2
      exit 1
    fi
    # The registry lives in the server and reaches system.reg when the server
    # exits, so the server of the setup (or of any earlier command) is let go
    # first; only a server started here is persistent (-p does not change a
    # running one). Its process id is kept, so that a second start finds it.
    pidfile=$prefix/.server-pid
    if ! { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }; then
      timeout 30 wineserver -w </dev/null >/dev/null 2>&1 || true
      wineserver -f -p </dev/null >/dev/null 2>&1 &
      echo $! >"$pidfile"
      disown || true
    fi
    # The first program of a server session starts the prefix's services
    # (services.exe, rpcss, ...), which inherit its output. Start them here,
    # on /dev/null: begun by a test they would hold ctest's pipe open, and
    # ctest would wait for that test until the server stops.
    wine wineboot </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    rm -f "$prefix/.server-pid"
    ;;
  *) echo "usage: $0 PREFIX start|stop" >&2; exit 2 ;;
esac
