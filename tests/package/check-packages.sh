#!/usr/bin/env bash
# What scripts/package.sh made, read back without installing it:
#   check-packages.sh DIST VERSION
# exactly the four files of VERSION; each package's version, files (no
# mprapi.dll), architecture and the message that refuses the wrong Windows;
# the zips' contents, no simulator in the release zip, its SHA256SUMS, the
# kit's scripts.
set -uo pipefail
dist=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {  # expect WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected"$'\n'"$2"$'\n'"got"$'\n'"$3"
}
table() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }  # rows without the headers

expect "files in dist" "$(printf '%s\n' "Orvantis-$version-simulator.zip" "Orvantis-$version-x64.msi" \
  "Orvantis-$version-x86.msi" "Orvantis-$version.zip")" "$(ls "$dist" | LC_ALL=C sort)"

# package, template, files (File table: name and component), where they go
while read -r package template files; do
  msi=$dist/Orvantis-$version-$package.msi
  [ -f "$msi" ] || continue
  expect "$package: ProductVersion" "ProductVersion	$version" "$(table "$msi" Property | grep '^ProductVersion	')"
  expect "$package: platform and language" "Template: $template" "$(msiinfo suminfo "$msi" | grep '^Template:')"
  expect "$package: files" "$files" \
    "$(table "$msi" File | awk -F'\t' '{ name = $3; sub(/.*\|/, "", name); print name ":" $2 }' |
       LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  grep -qi mprapi <<<"$(table "$msi" File)" && fail "$package: the package holds an mprapi.dll"
  [ -n "$(table "$msi" Registry)" ] || fail "$package: the package has no Registry rows"
  [ -z "$(table "$msi" SelfReg 2>/dev/null)" ] || fail "$package: the package registers through SelfReg"
done <<EOF
x64 x64;1033 Orvantis.dll:Orvantis32 Orvantis.dll:Orvantis64
x86 Intel;1033 Orvantis.dll:Orvantis32
EOF
expect "x86: refusal on 64-bit Windows" \
  "NOT VersionNT64	This package is for 32-bit Windows. On 64-bit Windows install Orvantis-$version-x64.msi, which holds the 64-bit and the 32-bit Orvantis.dll." \
  "$(table "$dist/Orvantis-$version-x86.msi" LaunchCondition | grep '^NOT VersionNT64')"
expect "x64: directories of the 64-bit and the 32-bit DLL" \
  "$(printf 'INSTALLDIR\tProgramFiles64Folder\tOrvantis\nINSTALLDIR32\tProgramFilesFolder\tOrvantis')" \
  "$(table "$dist/Orvantis-$version-x64.msi" Directory | grep '^INSTALLDIR' | LC_ALL=C sort)"

release=Orvantis-$version
unzip -q "$dist/$release.zip" -d "$work" || fail "cannot unpack $release.zip"
listing=$(cd "$work/$release" && find . -type f -printf '%P\n' | LC_ALL=C sort)
for arch in x86 x64; do
  for file in Orvantis.dll Orvantis.tlb Orvantis_h.h Orvantis_i.c; do
    grep -qx "$arch/$file" <<<"$listing" || fail "$release.zip lacks $arch/$file"
  done
  expect "$release.zip: files in $arch/" "Orvantis.dll Orvantis.tlb Orvantis_h.h Orvantis_i.c" \
    "$(ls "$work/$release/$arch" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
done
root=$(cd "$(dirname "$0")/../.." && pwd)
for file in INSTALL.txt README.md SHA256SUMS $(cd "$root" && ls examples/* docs/*.md); do
  grep -qx "$file" <<<"$listing" || fail "$release.zip lacks $file"
done
grep -qi 'mprapi' <<<"$listing" && fail "$release.zip holds a simulator: $(grep -i mprapi <<<"$listing")"
(cd "$work/$release" && sha256sum --quiet -c SHA256SUMS) || fail "$release.zip: SHA256SUMS does not verify"
expect "$release.zip: SHA256SUMS lists every other file" "$(grep -vx SHA256SUMS <<<"$listing")" \
  "$(sed 's/^[0-9a-f]*  //' "$work/$release/SHA256SUMS" | LC_ALL=C sort)"
grep -q "msiexec /i Orvantis-$version-x64.msi /qn /l\*v" "$work/$release/INSTALL.txt" ||
  fail "INSTALL.txt does not give the silent install of Orvantis-$version-x64.msi"

kit=Orvantis-$version-simulator
unzip -q "$dist/$kit.zip" -d "$work" || fail "cannot unpack $kit.zip"
expect "$kit.zip: files" \
  "$(printf '%s\n' README.md SHA256SUMS listports.js register.js sample-fixture.txt x64/mprapi.dll x86/mprapi.dll)" \
  "$(cd "$work/$kit" && find . -type f -printf '%P\n' | LC_ALL=C sort)"
grep -qF '"perView"' "$work/$kit/register.js" && ! grep -qF "@REGISTRATION@" "$work/$kit/register.js" ||
  fail "$kit.zip: register.js does not hold the registration's entries"
(cd "$work/$kit" && sha256sum --quiet -c SHA256SUMS) || fail "$kit.zip: SHA256SUMS does not verify"
for arch in x86 x64; do
  format=$(x86_64-w64-mingw32-objdump -f "$work/$kit/$arch/mprapi.dll" 2>/dev/null | sed -n 's/.*file format //p')
  case $arch:$format in x86:pei-i386|x64:pei-x86-64) ;; *) fail "$kit.zip: $arch/mprapi.dll is '$format'" ;; esac
done

[ "$failures" -eq 0 ] && echo "ALL OK"
exit "$failures"
