#!/usr/bin/env bash
# Makes what ships, in dist/ (or --out DIR), from the 32-bit and the 64-bit build:
#   Orvantis-<version>-x64.msi        for 64-bit Windows: both DLLs, rasadmin.js and
#                                     rasadmin.cmd
#   Orvantis-<version>-x86.msi        for 32-bit Windows: the 32-bit DLL, the tool
#   Orvantis-<version>.zip            both DLLs, type libraries, header and GUIDs,
#                                     the administration tool, documentation, INSTALL.txt, SHA256SUMS
#   Orvantis-<version>-simulator.zip  the simulated mprapi.dll for script writers
#   INSTALL.txt                       the installation guide, also in the zip
#   UNSIGNED.txt                      only in an unsigned release, which it says it is
#   SHA256SUMS                        the SHA-256 of every other file
# Everything is made in a work folder, copied into a folder beside the output
# folder and checked there; only then does that folder replace the output
# folder, by renames, so that no failure (a full disk included) leaves a
# partial release. An output folder that holds anything but an earlier
# release's files is refused, untouched. A release is what is committed: a
# tree with uncommitted changes to tracked files is refused, and the zip takes
# only the files git tracks, never a local file lying beside them. The pages
# shipped are the docs without their hidden test markers (HTML comments).
# Usage: scripts/package.sh [--out DIR] [--no-build] [--sign]
#   --no-build  package the build trees as they are (ORVANTIS_BUILD, default
#               build/, and ORVANTIS_BUILD64, default build64/) instead of building
#   --sign      fail unless a certificate is given; without --sign the packages
#               are signed when ORVANTIS_SIGN_CERT is set, unsigned otherwise
# Signing (scripts/sign.sh) takes ORVANTIS_SIGN_CERT, ORVANTIS_SIGN_KEY and
# ORVANTIS_SIGN_PASSWORD_FILE or ORVANTIS_SIGN_PASSWORD: the DLLs are signed
# before they go into the packages, the packages after.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/trees.sh"
out=$root/dist build=1 require_signature=
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$(realpath -m "$2"); shift ;;
    --no-build) build= ;;
    --sign) require_signature=1 ;;
    *) echo "usage: $0 [--out DIR] [--no-build] [--sign]" >&2; exit 2 ;;
  esac
  shift
done
started=$SECONDS

# The names a release puts into its folder: files by these names that an
# earlier run left there are replaced, anything else is someone's own.
release_file() {
  case $1 in Orvantis-*.msi | Orvantis-*.zip | INSTALL.txt | UNSIGNED.txt | SHA256SUMS) ;; *) false ;; esac
}
refuse_foreign_files() {
  local name foreign=()
  if [ -e "$out" ] && [ ! -d "$out" ]; then
    echo "package: $out is no folder" >&2
    exit 1
  fi
  [ -d "$out" ] || return 0
  while IFS= read -r -d '' name; do
    { [ -f "$out/$name" ] && release_file "$name"; } || foreign+=("$name")
  done < <(find "$out" -mindepth 1 -maxdepth 1 -printf '%f\0')
  if [ ${#foreign[@]} -gt 0 ]; then
    echo "package: $out holds files that are no release's: ${foreign[*]}; move them away or choose another --out" >&2
    exit 1
  fi
}
refuse_foreign_files
# (A tree copied into another checkout is no checkout of its own: git would
# answer for the other one.)
[ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$root" && pwd -P)" ] ||
  { echo "package: $root is no git checkout: the zip takes the files git tracks, and git cannot tell them here" >&2; exit 1; }
changed=$(git -C "$root" status --porcelain --untracked-files=no | cut -c4- | tr '\n' ' ')
[ -z "$changed" ] ||
  { echo "package: uncommitted changes to tracked files: ${changed% }; commit or stash them first (a release is made of what is committed)" >&2; exit 1; }

if [ -n "${ORVANTIS_SIGN_CERT:-}" ]; then
  signing=1
elif [ -n "$require_signature" ]; then
  echo "package: --sign needs ORVANTIS_SIGN_CERT and ORVANTIS_SIGN_KEY (see scripts/sign.sh)" >&2
  exit 2
else
  signing=
  echo "package: ORVANTIS_SIGN_CERT is not set: the DLLs and packages are NOT signed"
fi

if [ -n "$build" ]; then
  "$root/scripts/setup.sh"
  ORVANTIS_ARCH=32 ORVANTIS_BUILD=$build32 "$root/scripts/build.sh" >/dev/null
  ORVANTIS_ARCH=64 ORVANTIS_BUILD=$build64 "$root/scripts/build.sh" >/dev/null
fi

project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt" 2>/dev/null
}
version=$(project_version "$build32")
[ -n "$version" ] || { echo "package: $build32 is no configured build tree" >&2; exit 1; }
[ "$(project_version "$build64")" = "$version" ] ||
  { echo "package: $build32 is version $version, $build64 is '$(project_version "$build64")'" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
staged=$work/release  # what moves into $out at the end
mkdir -p "$staged"
# Each architecture's tree and binutils, by the folder names of the packages.
declare -A tree=([x86]=$build32 [x64]=$build64)
declare -A strip=([x86]=i686-w64-mingw32-strip [x64]=x86_64-w64-mingw32-strip)

# The DLLs, without their symbols and signed once, go into both the packages
# and the zip.
for arch in x86 x64; do
  mkdir -p "$work/dll/$arch"
  "${strip[$arch]}" -o "$work/dll/$arch/Orvantis.dll" "${tree[$arch]}/product/Orvantis.dll"
done
[ -z "$signing" ] || "$root/scripts/sign.sh" "$work"/dll/x86/Orvantis.dll "$work"/dll/x64/Orvantis.dll

crlf() { sed 's/\r*$/\r/' "$1"; }  # a text file for Windows
# A page of docs/ as it ships: without the comments that hold the docs tests'
# markers (a comment alone on its lines goes with its lines), for Windows.
page() { perl -0pe 's/^[ \t]*<!--.*?-->[ \t]*\n//gms; s/<!--.*?-->//gs' "$1" | crlf /dev/stdin; }
with_version() { sed "s/@VERSION@/$version/g" "$1" | crlf /dev/stdin; }
with_version "$root/packaging/INSTALL.txt" >"$work/INSTALL.txt"
[ -n "$signing" ] || with_version "$root/packaging/UNSIGNED.txt" >"$work/UNSIGNED.txt"

# The administration tool that the packages install in the product folder
# (wixl takes its sources by paths relative to $work/dll).
mkdir -p "$work/dll/tool"
cp "$root/rasadmin/rasadmin.js" "$work/dll/tool/"
crlf "$root/rasadmin/rasadmin.cmd" >"$work/dll/tool/rasadmin.cmd"
page "$root/docs/rasadmin.md" >"$work/dll/tool/rasadmin.md"

# wixl ignores attributes it does not know with no more than a GLib warning:
# any warning fails the packaging.
make_msi() {  # make_msi PACKAGE [wixl arguments...]
  local package=$1 msi=$staged/Orvantis-$version-$1.msi unsigned=()
  shift
  [ -n "$signing" ] || unsigned=(--unsigned)
  python3 "$root/packaging/wxs.py" --package "$package" --version "$version" \
    --dll32 x86/Orvantis.dll --dll64 x64/Orvantis.dll "${unsigned[@]}" \
    --tool tool/rasadmin.cmd tool/rasadmin.js tool/rasadmin.md \
    --script "$root/resources/RRASServer.rgs" "$root/resources/RASPort.rgs" \
    --idl "$root/resources/Orvantis.idl" --output "$work/dll/$package.wxs"
  rm -f "$msi"
  (cd "$work/dll" && wixl "$@" -o "$msi" "$package.wxs") 2>"$work/wixl.log" ||
    { cat "$work/wixl.log" >&2; echo "package: wixl failed for $package" >&2; exit 1; }
  if grep -q . "$work/wixl.log"; then
    cat "$work/wixl.log" >&2
    echo "package: wixl warned while making the $package package (an attribute it ignores?)" >&2
    rm -f "$msi"
    exit 1
  fi
  [ -z "$signing" ] || "$root/scripts/sign.sh" "$msi"
}
make_msi x64 -a x64
make_msi x86

# SHA256SUMS over every other file below FOLDER.
checksums() {  # checksums FOLDER
  (cd "$1" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
     xargs -d '\n' sha256sum >SHA256SUMS)
}
# A folder zipped under its own name, with its SHA256SUMS.
make_zip() {  # make_zip FOLDER ZIP
  checksums "$1"
  rm -f "$2"
  (cd "$(dirname "$1")" && zip -q -X -r "$2" "$(basename "$1")")
}
# The files git tracks below a folder of the repository, NUL-separated.
tracked() { git -C "$root" ls-files -z -- "$1/"; }

release=$work/Orvantis-$version
for arch in x86 x64; do
  mkdir -p "$release/$arch"
  generated=${tree[$arch]}/generated
  cp "$work/dll/$arch/Orvantis.dll" "$generated/Orvantis.tlb" "$generated/Orvantis_h.h" \
     "$generated/Orvantis_i.c" "$release/$arch/"
done
while IFS= read -r -d '' file; do
  mkdir -p "$release/$(dirname "$file")"
  cp "$root/$file" "$release/$file"
done < <(tracked rasadmin)
mkdir -p "$release/docs"
while IFS= read -r -d '' page; do
  case $page in docs/*/*) ;; *.md) page "$root/$page" >"$release/$page" ;; esac
done < <(tracked docs)
with_version "$root/packaging/RELEASE-README.md" >"$release/README.md"
cp "$work/INSTALL.txt" "$release/"
[ -n "$signing" ] || cp "$work/UNSIGNED.txt" "$release/"
make_zip "$release" "$staged/Orvantis-$version.zip"

# The kit's page is the documentation's guide to the simulator.
kit=$work/Orvantis-$version-simulator
mkdir -p "$kit/x86" "$kit/x64"
for arch in x86 x64; do
  "${strip[$arch]}" -o "$kit/$arch/mprapi.dll" "${tree[$arch]}/simulator/mprapi.dll"
done
page "$root/docs/simulator.md" >"$kit/README.md"
crlf "$root/sim/kit/sample-fixture.txt" >"$kit/sample-fixture.txt"
# The page's examples marked file=NAME are the kit's scripts of that name;
# register.js gets the entries of self-registration, as the packages do.
awk -v kit="$kit" '/^```[a-z]+ .*file=/ { match($0, /file=[^ ]+/); name = substr($0, RSTART + 5, RLENGTH - 5); next }
                   /^```/ { name = "" } name { printf "%s\r\n", $0 > (kit "/" name) }' "$root/docs/simulator.md"
python3 "$root/packaging/userregistration.py" --template "$root/sim/kit/register.js" \
  --script "$root/resources/RRASServer.rgs" "$root/resources/RASPort.rgs" \
  --idl "$root/resources/Orvantis.idl" --output "$kit/register.js"
make_zip "$kit" "$staged/Orvantis-$version-simulator.zip"

# The release's folder: the packages, the guide, a notice when unsigned, and
# the checksums of all of them. Only now does it replace the earlier release.
cp "$work/INSTALL.txt" "$staged/"
[ -n "$signing" ] || cp "$work/UNSIGNED.txt" "$staged/"
checksums "$staged"
# The release is copied beside the output folder, on its file system, and
# checked there; then two renames swap the folders (a failed second one puts
# the earlier release back).
parent=$(dirname "$out")
mkdir -p "$parent"
next=$(mktemp -d "$parent/.$(basename "$out").next.XXXXXX") earlier=
trap 'rm -rf "$work" "$next" ${earlier:+"$earlier"}' EXIT
chmod "$(printf '%o' $((0777 & ~0$(umask))))" "$next"  # as mkdir makes a folder, not mktemp's 700
cp -- "$staged"/* "$next"/ && (cd "$next" && sha256sum --quiet --strict -c SHA256SUMS) ||
  { echo "package: cannot copy the release beside $out (a full disk?): $out is left as it was" >&2; exit 1; }
refuse_foreign_files
if [ -d "$out" ]; then
  earlier=$parent/.$(basename "$out").earlier.$$
  mv -T -- "$out" "$earlier"
fi
mv -T -- "$next" "$out" ||
  { [ -z "$earlier" ] || mv -T -- "$earlier" "$out"; echo "package: cannot move the release into $out" >&2; exit 1; }

echo "package: version $version, $( [ -n "$signing" ] && echo signed || echo "NOT signed (UNSIGNED.txt says so)" ), in $((SECONDS - started)) s, in $out:"
for file in "$out"/*; do
  printf '  %-40s %8d bytes\n' "$(basename "$file")" "$(stat -c %s "$file")"
done
