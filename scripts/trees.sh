# shellcheck shell=bash disable=SC2034  # the variables are for the scripts that source it
# Sourced by the scripts (with $root set): the two build trees. ORVANTIS_BUILD
# names the 32-bit tree and ORVANTIS_BUILD64 the 64-bit one; a script that
# works on one build takes ORVANTIS_BUILD for its own tree (arch.sh).
build32=${ORVANTIS_BUILD:-${root:?}/build}
build64=${ORVANTIS_BUILD64:-${root:?}/build64}
