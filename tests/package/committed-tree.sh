#!/usr/bin/env bash
# A git checkout of its own holding this repository's tracked files as they
# are in the working tree, committed: what scripts/package.sh packages (it
# refuses uncommitted changes) when the tests run on a tree being edited.
#   committed-tree.sh DEST
set -euo pipefail
dest=$(realpath -m "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$dest" && mkdir -p "$dest"
(cd "$root" && git ls-files -z | xargs -0 tar -cf - --) | tar -xf - -C "$dest"
git -C "$dest" init -q
git -C "$dest" add -A
git -C "$dest" -c user.name=test -c user.email=test@example.invalid commit -qm tree
