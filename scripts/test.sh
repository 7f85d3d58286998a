#!/usr/bin/env bash
# Installs what is missing, builds both products and runs every test under
# Wine, each build in its tree's private prefix with one wineserver kept alive
# for its run:
#   build/    the 32-bit build, in a win32 prefix
#   build64/  the 64-bit build, in a win64 (WoW64) prefix where the 32-bit
#             build is registered beside it, and the side-by-side tests
# ORVANTIS_BUILD and ORVANTIS_BUILD64 name other trees.
#
#   scripts/test.sh [--arch 32|64] [PATTERN]
# --arch runs the tests of one build only (the 64-bit build still builds the
# 32-bit one, whose DLL its side-by-side and package tests register beside its
# own); PATTERN, a ctest regular expression, runs only the tests it matches,
# with the fixtures they need (the prefix, the registration).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)


# Debian builds Wine without its preloader, so nothing keeps Windows' fixed
# addresses free while the loader starts. With the address space randomized,
# the 64-bit loader's own heap lands on the shared user data page (0x7ffe0000)
# about once in 10,000 starts; Wine then exits 1 before the program runs, its
# reason on a debug channel the tests silence (WINEDEBUG=-all), and a test
# fails with no output at all. So the whole run, and every process it starts,
# goes on with a fixed layout (setarch -R), where that heap sits just above
# the loader. Where the kernel refuses that, the run goes on as it is.
no_randomization=0x0040000
if (( (0x$(</proc/self/personality) & no_randomization) == 0 )); then
  if setarch -R true 2>/dev/null; then exec setarch -R "$0" "$@"; fi
  echo "test.sh: the address space stays randomized (setarch -R was refused): a" \
       "64-bit Wine program may, rarely, exit 1 with no output before it starts" >&2
fi

usage() { echo "usage: scripts/test.sh [--arch 32|64] [PATTERN]" >&2; exit 2; }
arches=(32 64) pattern=()
while [ $# -gt 0 ]; do
  case $1 in
    --arch) [ $# -ge 2 ] && [[ $2 =~ ^(32|64)$ ]] || usage; arches=("$2"); shift 2 ;;
    --arch=32|--arch=64) arches=("${1#--arch=}"); shift ;;
    -*) usage ;;
    *) [ ${#pattern[@]} -eq 0 ] || usage; pattern=(-R "$1"); shift ;;
  esac
done

. "$root/scripts/trees.sh"
"$root/scripts/setup.sh"
ORVANTIS_ARCH=32 ORVANTIS_BUILD=$build32 "$root/scripts/build.sh"
if [[ " ${arches[*]} " == *" 64 "* ]]; then
  ORVANTIS_ARCH=64 ORVANTIS_BUILD=$build64 "$root/scripts/build.sh" -DORVANTIS_WIN32_BUILD="$build32"
fi

prefix() { WINEARCH=win$1 "$root/scripts/wineprefix.sh" "$2/wineprefix" "$3"; }
tree() { if [ "$1" = 32 ]; then echo "$build32"; else echo "$build64"; fi; }
stop_all() { for arch in "${arches[@]}"; do prefix "$arch" "$(tree "$arch")" stop; done; }
trap stop_all EXIT

failed=()
for arch in "${arches[@]}"; do
  build=$(tree "$arch")
  echo "== $arch-bit build: $build"
  started=$SECONDS
  prefix "$arch" "$build" start
  ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 300 --no-tests=error "${pattern[@]}" || failed+=("$arch-bit")
  prefix "$arch" "$build" stop
  echo "== $arch-bit tests took $((SECONDS - started)) s"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "tests failed: ${failed[*]} build" >&2
  exit 1
fi
