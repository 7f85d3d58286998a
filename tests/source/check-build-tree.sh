#!/usr/bin/env bash
# scripts/build.sh over a build tree whose CMake cache names other folders,
# with a stand-in cmake that only records its calls:
#   made elsewhere (copied or moved)   started afresh, then configured
#   of another source, made in place   refused, the tree kept, exit 1
#   its own                            configured as it is
# Usage: check-build-tree.sh SOURCE_ROOT WORKDIR
set -uo pipefail
root=$1 work=$2
rm -rf "$work" && mkdir -p "$work/bin" || exit 1
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
echo "cmake $*" >>"$CMAKE_CALLS"
STUB
chmod +x "$work/bin/cmake"
export CMAKE_CALLS=$work/calls
failures=0

# check LABEL MADE_IN SOURCE EXPECTED_EXIT EXPECTED_MESSAGE TREE_KEPT
check() {
  local label=$1 made_in=$2 source=$3 want_exit=$4 want_message=$5 want_kept=$6 tree=$work/tree
  rm -rf "$tree" "$CMAKE_CALLS" && mkdir -p "$tree" && touch "$tree/object.o"
  printf 'CMAKE_CACHEFILE_DIR:INTERNAL=%s\nCMAKE_HOME_DIRECTORY:INTERNAL=%s\n' "$made_in" "$source" \
    >"$tree/CMakeCache.txt"
  PATH=$work/bin:$PATH ORVANTIS_ARCH=32 ORVANTIS_BUILD=$tree "$root/scripts/build.sh" >"$work/out" 2>&1
  local got_exit=$? kept=no
  [ -e "$tree/object.o" ] && kept=yes
  local configured=no
  grep -q -- "-B $tree " "$CMAKE_CALLS" 2>/dev/null && configured=yes
  local message=yes  # an empty EXPECTED_MESSAGE: the script says nothing
  if [ -n "$want_message" ]; then grep -qF -- "$want_message" "$work/out" || message=no
  elif [ -s "$work/out" ]; then message=no; fi
  if [ "$got_exit" != "$want_exit" ] || [ "$message" = no ] || [ "$kept" != "$want_kept" ] ||
     [ "$configured" != "$([ "$want_exit" = 0 ] && echo yes || echo no)" ]; then
    echo "FAIL: $label: exit $got_exit (expected $want_exit), tree kept: $kept (expected $want_kept)," \
         "configured: $configured; output:"
    sed 's/^/  /' "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $label${want_message:+: $(head -n 1 "$work/out")}"
  fi
}

real_root=$(cd "$root" && pwd -P)
check "a tree copied with its source" /elsewhere/build /elsewhere 0 "starting it afresh" no
check "the tree of another source" "$work/tree" /other/source 1 "set ORVANTIS_BUILD to another folder" yes
check "its own tree" "$work/tree" "$real_root" 0 "" yes
[ "$failures" -eq 0 ] && echo "ALL OK"
