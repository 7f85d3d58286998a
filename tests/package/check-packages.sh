#!/usr/bin/env bash
# What scripts/package.sh made, read back without installing it:
#   check-packages.sh DIST VERSION signed|unsigned
# exactly the four files of VERSION with INSTALL.txt, SHA256SUMS over all of
# them and, unsigned, UNSIGNED.txt; each package's version, files (no
# mprapi.dll; the tool in the product folder, as the repository has it),
# architecture, the message that refuses the wrong Windows and, unsigned, the
# notice in its summary information; the zips' contents: the files git
# tracks, the release's README, no simulator in the release zip, their
# SHA256SUMS, the kit's scripts.
set -uo pipefail
dist=$1 version=$2 signed=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {  # expect WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected"$'\n'"$2"$'\n'"got"$'\n'"$3"
}
table() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }  # rows without the headers

crlf() { sed 's/\r*$/\r/' "$1"; }
with_version() { sed "s/@VERSION@/$version/g" "$1" | crlf /dev/stdin; }
notice=
[ "$signed" = signed ] || notice=UNSIGNED.txt
expect "files in dist" "$(printf '%s\n' INSTALL.txt "Orvantis-$version-simulator.zip" "Orvantis-$version-x64.msi" \
  "Orvantis-$version-x86.msi" "Orvantis-$version.zip" SHA256SUMS $notice)" "$(ls "$dist" | LC_ALL=C sort)"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "dist: SHA256SUMS does not verify"
expect "dist: SHA256SUMS lists every other file" "$(cd "$dist" && printf '%s\n' * | grep -vx SHA256SUMS | LC_ALL=C sort)" \
  "$(sed 's/^[0-9a-f]*  //' "$dist/SHA256SUMS" | LC_ALL=C sort)"
cmp -s "$dist/INSTALL.txt" <(with_version "$root/packaging/INSTALL.txt") ||
  fail "dist: INSTALL.txt is not packaging/INSTALL.txt of $version"
if [ -n "$notice" ]; then
  cmp -s "$dist/UNSIGNED.txt" <(with_version "$root/packaging/UNSIGNED.txt") ||
    fail "dist: UNSIGNED.txt is not packaging/UNSIGNED.txt of $version"
fi

# package, template, files (File table: name and component), where they go
while read -r package template files; do
  msi=$dist/Orvantis-$version-$package.msi
  [ -f "$msi" ] || continue
  expect "$package: ProductVersion" "ProductVersion	$version" "$(table "$msi" Property | grep '^ProductVersion	')"
  expect "$package: platform and language" "Template: $template" "$(msiinfo suminfo "$msi" | grep '^Template:')"
  summary=$(msiinfo suminfo "$msi" | grep -E '^(Subject|Comments):')
  if [ "$signed" = signed ]; then
    grep -q 'NOT SIGNED' <<<"$summary" && fail "$package: a signed package says it is not signed: $summary"
  else
    [ "$(grep -c 'NOT SIGNED' <<<"$summary")" = 2 ] ||
      fail "$package: expected the notice NOT SIGNED in Subject and Comments, got: $summary"
  fi
  expect "$package: the tool's folder" "Tool	INSTALLDIR" "$(table "$msi" Component | cut -f1,3 | grep '^Tool	')"
  mkdir -p "$work/msi-$package"
  (cd "$work/msi-$package" && msiextract "$msi" >/dev/null) || fail "msiextract of the $package package failed"
  installed=$(find "$work/msi-$package" -name rasadmin.cmd -printf '%h' -quit)
  cmp -s "$installed/rasadmin.js" "$root/rasadmin/rasadmin.js" ||
    fail "$package: rasadmin.js differs from rasadmin/rasadmin.js"
  cmp -s "$installed/rasadmin.cmd" <(crlf "$root/rasadmin/rasadmin.cmd") ||
    fail "$package: rasadmin.cmd is not rasadmin/rasadmin.cmd with CRLF line ends"
  cp "$installed/rasadmin.md" "$work/$package-rasadmin.md" 2>/dev/null ||
    fail "$package: no rasadmin.md (the tool's manual) beside the tool"
  expect "$package: files" "$files" \
    "$(table "$msi" File | awk -F'\t' '{ name = $3; sub(/.*\|/, "", name); print name ":" $2 }' |
       LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  grep -qi mprapi <<<"$(table "$msi" File)" && fail "$package: the package holds an mprapi.dll"
  [ -n "$(table "$msi" Registry)" ] || fail "$package: the package has no Registry rows"
  [ -z "$(table "$msi" SelfReg 2>/dev/null)" ] || fail "$package: the package registers through SelfReg"
done <<EOF
x64 x64;1033 Orvantis.dll:Orvantis32 Orvantis.dll:Orvantis64 rasadmin.cmd:Tool rasadmin.js:Tool rasadmin.md:Tool
x86 Intel;1033 Orvantis.dll:Orvantis32 rasadmin.cmd:Tool rasadmin.js:Tool rasadmin.md:Tool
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
# Beside the DLLs: the files git tracks in rasadmin/ and docs/ (its pages),
# the release's README, INSTALL.txt, and UNSIGNED.txt when unsigned.
expect "$release.zip: files beside the DLLs" \
  "$({ printf '%s\n' INSTALL.txt README.md SHA256SUMS $notice
       git -C "$root" ls-files rasadmin/
       git -C "$root" ls-files docs/ | grep -E '^docs/[^/]*\.md$'; } | LC_ALL=C sort)" \
  "$(grep -v -E '^x(86|64)/' <<<"$listing")"
cmp -s "$work/$release/README.md" <(with_version "$root/packaging/RELEASE-README.md") ||
  fail "$release.zip: README.md is not packaging/RELEASE-README.md"
cmp -s "$work/$release/INSTALL.txt" "$dist/INSTALL.txt" || fail "$release.zip: INSTALL.txt differs from dist's"
# The pages as they ship: the docs' text without the comments that hold the
# docs tests' markers, which Notepad would show; the manual the packages
# install beside the tool is the zip's.
shipped_page() {  # shipped_page WHAT SHIPPED SOURCE
  grep -q -- '<!--' "$2" && fail "$1 shows a hidden test marker: $(grep -m1 -- '<!--' "$2")"
  expect "$1: its lines outside the markers" \
    "$(tr -d '\r' <"$3" | awk '/<!--/ { hidden = 1 } !hidden && NF { n++ } /-->/ { hidden = 0 } END { print n }')" \
    "$(tr -d '\r' <"$2" | grep -c .)"
}
for page in "$root"/docs/*.md; do
  shipped_page "$release.zip: docs/${page##*/}" "$work/$release/docs/${page##*/}" "$page"
done
for package in x64 x86; do
  [ ! -f "$work/$package-rasadmin.md" ] || cmp -s "$work/$package-rasadmin.md" "$work/$release/docs/rasadmin.md" ||
    fail "$package: its rasadmin.md is not the zip's docs/rasadmin.md"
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
shipped_page "$kit.zip: README.md" "$work/$kit/README.md" "$root/docs/simulator.md"
for arch in x86 x64; do
  format=$(x86_64-w64-mingw32-objdump -f "$work/$kit/$arch/mprapi.dll" 2>/dev/null | sed -n 's/.*file format //p')
  case $arch:$format in x86:pei-i386|x64:pei-x86-64) ;; *) fail "$kit.zip: $arch/mprapi.dll is '$format'" ;; esac
done

[ "$failures" -eq 0 ] && echo "ALL OK"
exit "$failures"
