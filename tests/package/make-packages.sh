#!/usr/bin/env bash
# Makes the packages the package tests install and inspect:
#   make-packages.sh WORKDIR BUILD32 BUILD64
# WORKDIR/cert   a throwaway self-signed code-signing certificate and its key,
#                encrypted with the password in WORKDIR/cert/password
# WORKDIR/dist   scripts/package.sh of BUILD32 and BUILD64, signed with it
# WORKDIR/same   unsigned packages of the same builds (other product codes)
# WORKDIR/lower  unsigned packages of the same sources built with a lower
#                version (in WORKDIR/lower32, WORKDIR/lower64)
# Prints the time each step took.
set -euo pipefail
work=$(realpath -m "$1") build32=$(realpath -m "$2") build64=$(realpath -m "$3")
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work/cert" "$work/dist" "$work/same" "$work/lower" && mkdir -p "$work/cert"
timed() {  # timed WHAT COMMAND...: runs it and prints how long it took
  local what=$1 started=$SECONDS
  shift
  "$@"
  echo "$what: $((SECONDS - started)) s"
}

# The key's password is made here and kept in a file of mode 600; it goes to
# openssl and to signing through that file only.
cert=$work/cert
(umask 077 && openssl rand -hex 16 >"$cert/password")
timed "certificate" openssl req -x509 -newkey rsa:2048 -sha256 -days 2 \
  -subj "/CN=Orvantis test signing (throwaway)" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$cert/key.pem" -out "$cert/cert.pem" -passout "file:$cert/password" 2>/dev/null
grep -q "ENCRYPTED PRIVATE KEY" "$cert/key.pem" || { echo "FAIL: the test key is not encrypted"; exit 1; }
# The tracked files as they are here, committed in a checkout of their own:
# the packaging refuses uncommitted changes, which a tree under test may have.
"$root/tests/package/committed-tree.sh" "$work/tree"
root=$work/tree

ORVANTIS_BUILD=$build32 ORVANTIS_BUILD64=$build64 \
ORVANTIS_SIGN_CERT=$cert/cert.pem ORVANTIS_SIGN_KEY=$cert/key.pem ORVANTIS_SIGN_PASSWORD_FILE=$cert/password \
  timed "packaging, signed" "$root/scripts/package.sh" --no-build --sign --out "$work/dist"

# The same version packaged again: another product code, as every packaging.
ORVANTIS_BUILD=$build32 ORVANTIS_BUILD64=$build64 \
  "$root/scripts/package.sh" --no-build --out "$work/same" >/dev/null

# The lower version: one less in the last place that is not zero, the places
# after it 99 (1.0.0 gives 0.99.99, 1.2.0 gives 1.1.99, 1.2.3 gives 1.2.2).
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build32/CMakeCache.txt")
lower=$(awk -F. '{ if ($3 > 0) print $1 "." $2 "." $3 - 1
                   else if ($2 > 0) print $1 "." $2 - 1 ".99"
                   else print $1 - 1 ".99.99" }' <<<"$version")
# Only installed and replaced, never run: built without optimisation, which
# takes less time.
build_lower() {  # build_lower ARCH TREE
  cmake -S "$root" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$1-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE= -DORVANTIS_VERSION="$lower" \
        -DORVANTIS_TESTS=OFF -DORVANTIS_BENCH=OFF >/dev/null
  cmake --build "$2" --target Orvantis mprapi_sim -j4 >/dev/null
}
started=$SECONDS
build_lower i686 "$work/lower32" & first=$!
build_lower x86_64 "$work/lower64"
wait "$first"
echo "building version $lower: $((SECONDS - started)) s"

# Without a certificate the packaging makes unsigned packages and says so.
output=$(env -u ORVANTIS_SIGN_CERT ORVANTIS_BUILD="$work/lower32" ORVANTIS_BUILD64="$work/lower64" \
         "$root/scripts/package.sh" --no-build --out "$work/lower")
echo "$output"
grep -q "NOT signed" <<<"$output" || { echo "FAIL: unsigned packaging did not say that it is unsigned"; exit 1; }
if osslsigncode verify -CAfile "$cert/cert.pem" -in "$work/lower/Orvantis-$lower-x64.msi" >/dev/null 2>&1; then
  echo "FAIL: the unsigned package verifies as signed"
  exit 1
fi
echo "ALL OK"
