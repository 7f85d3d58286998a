#!/usr/bin/env bash
# How scripts/package.sh fills its output folder, run from a copy of this
# repository's tracked files (a git checkout of its own, with local files
# beside the tracked ones) over the given builds:
#   release-test.sh WORKDIR BUILD32 BUILD64 CERTDIR
# - an untracked export and notes in rasadmin/ and docs/ stay out of the zip;
# - the files of an earlier release (another version) are replaced by this
#   run's, and the output holds only those;
# - a signing that fails at the packages (osslsigncode refusing .msi files)
#   leaves the output folder as it was, with no unsigned package in it;
# - an output folder holding a file of someone's own is refused untouched;
# - a tree with uncommitted changes to a tracked file is refused, naming it;
# - a disk too small for the release leaves the earlier one as it was;
# - a tree that is no git checkout is refused (it cannot tell tracked files).
set -uo pipefail
work=$(realpath -m "$1") build32=$(realpath -m "$2") build64=$(realpath -m "$3") cert=$(realpath -m "$4")
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
state() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -r -d '\n' sha256sum); }
package() {  # package TREE OUT [package.sh arguments]: its output and exit code in $output, $code
  local tree=$1 out=$2
  shift 2
  output=$(ORVANTIS_BUILD=$build32 ORVANTIS_BUILD64=$build64 "$tree/scripts/package.sh" --no-build --out "$out" "$@" 2>&1)
  code=$?
}

# The tree: the tracked files as they are in this checkout, committed anew,
# then files of the user's own beside them.
tree=$work/tree
mkdir -p "$tree"
"$root/tests/package/committed-tree.sh" "$tree" || fail "cannot copy and commit the tracked files"
echo "Number,Name" >"$tree/rasadmin/ports-export.csv"
echo "my notes" >"$tree/docs/notes.md"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build32/CMakeCache.txt")

out=$work/dist
mkdir -p "$out"
for stale in Orvantis-0.9.0-x64.msi Orvantis-0.9.0.zip SHA256SUMS; do echo "earlier run" >"$out/$stale"; done
package "$tree" "$out"
[ "$code" = 0 ] || fail "packaging exited with $code: $output"
expect_files="INSTALL.txt Orvantis-$version-simulator.zip Orvantis-$version-x64.msi Orvantis-$version-x86.msi Orvantis-$version.zip SHA256SUMS UNSIGNED.txt"
[ "$(ls "$out" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')" = "$expect_files" ] ||
  fail "expected the output to hold this run's files only ($expect_files), it holds: $(ls "$out" | tr '\n' ' ')"
listing=$(unzip -Z1 "$out/Orvantis-$version.zip" 2>&1)
grep -E 'ports-export|notes' <<<"$listing" && fail "the zip took files git does not track"
grep -qx "Orvantis-$version/rasadmin/rasadmin.js" <<<"$listing" || fail "the zip lacks rasadmin/rasadmin.js: $listing"

# Signing that fails at the packages, after the DLLs were signed.
mkdir -p "$work/bin"
cat >"$work/bin/osslsigncode" <<EOF
#!/bin/sh
case "\$*" in *.msi\ *) echo "osslsigncode: refused for this test" >&2; exit 1 ;; esac
exec $(command -v osslsigncode) "\$@"
EOF
chmod +x "$work/bin/osslsigncode"
before=$(state "$out")
PATH=$work/bin:$PATH ORVANTIS_SIGN_CERT=$cert/cert.pem ORVANTIS_SIGN_KEY=$cert/key.pem \
  ORVANTIS_SIGN_PASSWORD_FILE=$cert/password package "$tree" "$out" --sign
[ "$code" != 0 ] || fail "packaging with a failing signing exited with 0: $output"
grep -q "signed: .*Orvantis.dll" <<<"$output" && grep -q 'refused for this test' <<<"$output" ||
  fail "the signing did not fail at the packages, after the DLLs: $output"
[ "$(state "$out")" = "$before" ] || fail "a failed signing changed the output folder"

# A file of someone's own in the output folder.
echo "mine" >"$out/notes.txt"
before=$(state "$out")
package "$tree" "$out"
[ "$code" = 1 ] && grep -q 'notes.txt' <<<"$output" ||
  fail "an output folder with notes.txt: expected exit 1 naming it, got $code: $output"
[ "$(state "$out")" = "$before" ] || fail "a refused output folder was changed"

# Uncommitted changes to a tracked file: refused, naming it, the output untouched.
rm "$out/notes.txt"
before=$(state "$out")
echo "// an edit not committed" >>"$tree/rasadmin/rasadmin.js"
package "$tree" "$out"
[ "$code" = 1 ] && grep -q 'uncommitted changes to tracked files: rasadmin/rasadmin.js' <<<"$output" ||
  fail "a tree with an uncommitted edit: expected exit 1 naming rasadmin/rasadmin.js, got $code: $output"
[ "$(state "$out")" = "$before" ] || fail "a refused dirty tree changed the output folder"
git -C "$tree" checkout -q -- rasadmin/rasadmin.js

# A full disk: a file system too small for the release holds an earlier one,
# which stays as it was, with nothing left beside it.
if [ "$(id -u)" = 0 ]; then
  small=$work/small
  mkdir -p "$small" && mount -t tmpfs -o size=400k tmpfs "$small" || fail "cannot mount a small file system"
  mkdir -p "$small/dist"
  for stale in Orvantis-0.9.0-x64.msi Orvantis-0.9.0.zip SHA256SUMS; do echo "earlier run" >"$small/dist/$stale"; done
  before=$(state "$small/dist")
  package "$tree" "$small/dist"
  [ "$code" != 0 ] && grep -q 'full disk' <<<"$output" ||
    fail "packaging onto a full disk: expected a failure that says so, got $code: $output"
  [ "$(state "$small/dist")" = "$before" ] || fail "packaging onto a full disk changed the output folder"
  [ "$(ls -A "$small")" = dist ] || fail "packaging onto a full disk left beside it: $(ls -A "$small")"
  umount "$small"
else
  echo "SKIP: the full disk needs root (to mount a small file system)"
fi

# No git checkout.
rm -rf "$tree/.git"
package "$tree" "$work/untracked-dist"
[ "$code" = 1 ] && grep -q 'git' <<<"$output" ||
  fail "a tree without git: expected exit 1 naming git, got $code: $output"
[ ! -e "$work/untracked-dist" ] || fail "a tree without git made $work/untracked-dist"

[ "$failures" -eq 0 ] && echo "ALL OK"
exit "$failures"
