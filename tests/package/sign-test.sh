#!/usr/bin/env bash
# Signatures of what ships, checked with osslsigncode against the throwaway
# certificate that make-packages.sh made:
#   sign-test.sh WORKDIR DIST CERTDIR VERSION UNSIGNED_DLL
# Both packages, both DLLs of the zip and those inside each package's cabinet
# verify; a changed byte fails verification; scripts/sign.sh takes the key's
# password from ORVANTIS_SIGN_PASSWORD as well as from a file, fails on a
# wrong one and leaves the file unsigned, and prints no password.
set -uo pipefail
work=$(realpath -m "$1") dist=$2 cert=$3 version=$4 unsigned=$5
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
verifies() { osslsigncode verify -CAfile "$cert/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }
expect_verified() {
  if verifies "$1"; then echo "verified: ${1#"$work"/}"
  else fail "$1 does not verify against the test certificate:"; tail -n 5 "$work/verify.log"; fi
}
expect_refused() {
  verifies "$1" && fail "$2: expected verification to fail, it succeeded"
}

for package in x64 x86; do
  expect_verified "$dist/Orvantis-$version-$package.msi"
  mkdir -p "$work/cab-$package"
  (cd "$work/cab-$package" && msiextract "$dist/Orvantis-$version-$package.msi" >/dev/null) ||
    fail "msiextract of the $package package failed"
  while IFS= read -r -d '' dll; do expect_verified "$dll"; done \
    < <(find "$work/cab-$package" -name Orvantis.dll -print0)
done
unzip -q "$dist/Orvantis-$version.zip" -d "$work/zip" || fail "cannot unpack the zip"
for arch in x86 x64; do expect_verified "$work/zip/Orvantis-$version/$arch/Orvantis.dll"; done
[ "$(find "$work"/cab-* -name Orvantis.dll | wc -l)" = 3 ] ||
  fail "expected 3 DLLs in the cabinets (x64: 2, x86: 1), found $(find "$work"/cab-* -name Orvantis.dll | wc -l)"

# One changed byte: in the code of a DLL, and in a package.
flip() {  # flip FILE OFFSET: inverts the byte at OFFSET
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $((255 - byte)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
cp "$work/zip/Orvantis-$version/x64/Orvantis.dll" "$work/changed.dll"
flip "$work/changed.dll" 4096
expect_refused "$work/changed.dll" "a signed DLL with one byte changed"
cp "$dist/Orvantis-$version-x86.msi" "$work/changed.msi"
flip "$work/changed.msi" $(( $(stat -c %s "$work/changed.msi") / 2 ))
expect_refused "$work/changed.msi" "a signed package with one byte changed"

# scripts/sign.sh with the password in the environment, and with a wrong one.
password=$(cat "$cert/password")
cp "$unsigned" "$work/env.dll"
output=$(ORVANTIS_SIGN_CERT=$cert/cert.pem ORVANTIS_SIGN_KEY=$cert/key.pem ORVANTIS_SIGN_PASSWORD=$password \
         "$root/scripts/sign.sh" "$work/env.dll" 2>&1) || fail "sign.sh with ORVANTIS_SIGN_PASSWORD failed: $output"
expect_verified "$work/env.dll"
grep -qF "$password" <<<"$output" && fail "sign.sh printed the password"
cp "$unsigned" "$work/wrong.dll"
output=$(ORVANTIS_SIGN_CERT=$cert/cert.pem ORVANTIS_SIGN_KEY=$cert/key.pem ORVANTIS_SIGN_PASSWORD=wrong-$password \
         "$root/scripts/sign.sh" "$work/wrong.dll" 2>&1)
code=$?
[ "$code" = 1 ] || fail "sign.sh with a wrong password: expected exit 1, got $code: $output"
grep -qF "$password" <<<"$output" && fail "sign.sh printed the password"
cmp -s "$unsigned" "$work/wrong.dll" || fail "a failed signing changed the file"
[ ! -e "$work/wrong.dll.signing" ] || fail "a failed signing left wrong.dll.signing"

[ "$failures" -eq 0 ] && echo "ALL OK"
exit "$failures"
