#!/usr/bin/env bash
# Installs what the build and the tests need: Debian's packages, and ESLint
# for the JScript lint from the npm registry, at the version pinned in
# tests/source/eslint/package-lock.json, into each build tree's eslint/
# (never globally). Idempotent: what is present is not installed again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  wine wine32:i386 wine64 libwine-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 mingw-w64-tools
  cmake make googletest
  msitools wixl osslsigncode openssl zip unzip python3 git shellcheck
  python3-prometheus-client libreoffice-calc-nogui pyflakes3 cppcheck nodejs
  prometheus-node-exporter
)
# Debian's nodejs comes without npm; a Node.js of another origin may bring it.
command -v npm >/dev/null || packages+=(npm)

# ESLint into TREE/eslint, unless the pinned lock is installed there already.
install_eslint() {
  local lint=$root/tests/source/eslint dir=$1/eslint
  if cmp -s "$lint/package-lock.json" "$dir/package-lock.json" && [ -x "$dir/node_modules/.bin/eslint" ]; then
    return
  fi
  echo "setup: installing ESLint into $dir"
  mkdir -p "$dir"
  cp "$lint/package.json" "$lint/package-lock.json" "$dir/"
  npm ci --prefix "$dir" --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The missing packages from Debian's archive, as root.
install_packages() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: run as root (or with sudo) to install them:" >&2
    echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi

  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

[ ${#missing[@]} -eq 0 ] || install_packages
. "$root/scripts/trees.sh"
for tree in "$build32" "$build64"; do install_eslint "$tree"; done
