#!/usr/bin/env bash
# Signs Windows files (DLLs, packages) in place with osslsigncode, SHA-256:
#   scripts/sign.sh FILE...
# The certificate and its key are given by file path, in the environment:
#   ORVANTIS_SIGN_CERT           the code-signing certificate (PEM or DER; may
#                                hold the chain up to the root)
#   ORVANTIS_SIGN_KEY            its private key (PEM or DER, encrypted or not)
#   ORVANTIS_SIGN_PASSWORD_FILE  a file that holds the key's password, or
#   ORVANTIS_SIGN_PASSWORD       the password itself
# The password reaches osslsigncode through a file or its standard input,
# never its command line, and nothing of the key is written anywhere.
# No timestamp is added (no timestamp server is reachable from the build
# machines): a signature then verifies only while its certificate is valid.
# Exit codes: 0 signed, 1 signing failed, 2 usage or configuration.
set -euo pipefail

fail() { echo "sign: $*" >&2; exit "${code:-2}"; }
[ $# -gt 0 ] || fail "usage: $0 FILE... (with ORVANTIS_SIGN_CERT and ORVANTIS_SIGN_KEY set)"
cert=${ORVANTIS_SIGN_CERT:-} key=${ORVANTIS_SIGN_KEY:-}
password_file=${ORVANTIS_SIGN_PASSWORD_FILE:-}
[ -n "$cert" ] && [ -n "$key" ] || fail "ORVANTIS_SIGN_CERT and ORVANTIS_SIGN_KEY must name the certificate and its key"
[ -r "$cert" ] || fail "cannot read the certificate $cert"
[ -r "$key" ] || fail "cannot read the key $key"
[ -z "$password_file" ] || [ -r "$password_file" ] || fail "cannot read the password file $password_file"
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (scripts/setup.sh installs it)"

# osslsigncode writes a new file; the signed one then takes the original's place.
sign_one() {
  local file=$1 signed=$1.signing
  local arguments=(sign -certs "$cert" -key "$key" -h sha256 -n "Orvantis" -in "$file" -out "$signed")
  rm -f "$signed"
  if [ -n "$password_file" ]; then
    osslsigncode "${arguments[@]}" -readpass "$password_file" >/dev/null
  elif [ -n "${ORVANTIS_SIGN_PASSWORD+set}" ]; then
    # printf is a shell builtin: the password appears in no process's arguments.
    # /dev/stdin, not "-", which osslsigncode before 2.6 (Debian 12's 2.5)
    # takes for the name of a file.
    printf '%s' "$ORVANTIS_SIGN_PASSWORD" | osslsigncode "${arguments[@]}" -readpass /dev/stdin >/dev/null
  else
    osslsigncode "${arguments[@]}" >/dev/null </dev/null
  fi
}

for file in "$@"; do
  [ -f "$file" ] || fail "no such file: $file"
  if ! sign_one "$file"; then
    rm -f "$file.signing"
    code=1 fail "signing $file failed"
  fi
  mv -f "$file.signing" "$file"
  echo "signed: $file"
done
