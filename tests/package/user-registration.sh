# shellcheck shell=bash disable=SC2154,SC2034  # the variables and helpers of install-test.sh
# The simulator kit's per-user registration beside an installed package,
# sourced by install-test.sh (its helpers: fail, registry, lasting, system,
# unix_path, only; its variables: work, dist, version, archs, folders).
#
# The kit and the release zip's DLLs are unpacked into a folder whose name has
# a blank, a quote-free "$&" and a "%", and for each architecture in turn:
# before, the user's view of the classes (userclass-client: the user's
# classes first, as Windows reads them for a program without elevation) names
# the installed DLL; register.js registers the kit's copy, which adds exactly
# the rows of self-registration below HKCU\Software\Classes (and its record)
# and changes nothing else; the user's view then names the copy, which serves
# the kit's sample fixture; registering again from a second folder replaces
# it; /u leaves the registry exactly as before, and the user's view names the
# installed DLL again. Refusals change nothing: an entry of the user's own, a
# copy without mprapi.dll beside it, a file of another name, and on 32-bit
# Windows the 64-bit copy.
# Wine's COM reads only the machine's classes, so the user's view is shown by
# userclass-client rather than by a script's CreateObject.

user_registration_steps() {  # user_registration_steps CLIENT32 CLIENT64
  local client32=$1 client64=$2
  local kit_zip release_zip dev second arch kit_arch index folder out code
  kit_zip=$(only "$dist"/Orvantis-*-simulator.zip) release_zip=$(only "$dist/Orvantis-$version.zip")
  dev='C:\dev kit $& 100%' second='C:\second copy'
  local dev_unix second_unix
  dev_unix=$(unix_path "$dev") second_unix=$(unix_path "$second")
  rm -rf "$work/unzipped" "$dev_unix" "$second_unix"
  unzip -q "$kit_zip" -d "$work/unzipped" && unzip -q "$release_zip" -d "$work/unzipped" || {
    fail "cannot unpack $(basename "$kit_zip") and $(basename "$release_zip")"; return; }
  mv "$work/unzipped/$(basename "$kit_zip" .zip)" "$dev_unix"
  for kit_arch in x86 x64; do
    cp "$work/unzipped/Orvantis-$version/$kit_arch/Orvantis.dll" "$dev_unix/$kit_arch/"
    mkdir -p "$second_unix/$kit_arch"
    cp "$dev_unix/$kit_arch/Orvantis.dll" "$dev_unix/$kit_arch/mprapi.dll" "$second_unix/$kit_arch/"
  done

  # kit ARCH ARGS...: register.js under the cscript of ARCH, its exit code on
  # stdout and its output in $work/kit.out.
  kit() {
    local host=$1; shift
    (cd "$dev_unix" && system "$host" cscript.exe //nologo register.js "$@" >"$work/kit.out" 2>&1)
    echo $?
  }
  # kit_ends CODE WHAT ARCH ARGS...: kit, which must end with CODE (else WHAT fails).
  kit_ends() {
    local expected=$1 what=$2 code; shift 2
    code=$(kit "$@")
    [ "$code" = "$expected" ] || fail "$what: expected exit code $expected, got $code: $(cat "$work/kit.out")"
  }
  # view ARCH STATE [ARGS...]: the user's view of the class as ARCH's programs
  # have it, in $work/view-STATE.txt.
  view() {
    local host=$1 state=$2 client=$client64 loader=$wine64; shift 2
    [ "$host" = 32 ] && client=$client32 loader=wine
    cp "$client" "$work/userclass-client-$host.exe"
    (cd "$work" && ORVANTIS_SIM_FIXTURE="$dev\\sample-fixture.txt" \
       "$loader" "userclass-client-$host.exe" "$@" </dev/null 2>&1 | tr -d '\r' >"$work/view-$state.txt")
  }
  expect_view() {  # expect_view STATE EXPECTED-LINES
    [ "$(cat "$work/view-$1.txt")" = "$2" ] ||
      fail "the user's view ($1): expected"$'\n'"$2"$'\n'"got"$'\n'"$(cat "$work/view-$1.txt")"
  }
  expect_unchanged() {  # expect_unchanged BEFORE AFTER
    diff <(lasting "$1") <(lasting "$2") >"$work/$2.diff" ||
      { fail "the registry changed ('<' $1, '>' $2):"; head -n 20 "$work/$2.diff"; }
  }
  classes_line() { printf 'progid Orvantis.RRASServer -> {3E7AABC1-DF45-414F-8A48-FDAFB04F26AA} (%s)' "$1"; }

  for index in "${!archs[@]}"; do
    arch=${archs[$index]} folder=${folders[$index]}
    kit_arch=x64 && [ "$arch" = 32 ] && kit_arch=x86
    step="user registration $kit_arch: before"
    registry "user-before-$arch"
    view "$arch" "before-$arch"
    expect_view "before-$arch" "$(classes_line machine)
server $(winepath -s "$folder\\Orvantis.dll" 2>/dev/null) (machine)
ALL OK"

    step="user registration $kit_arch: registered"
    kit_ends 0 "register.js" "$arch" "$dev\\$kit_arch\\Orvantis.dll"
    registry "user-registered-$arch"
    LC_ALL=C comm -23 <(lasting "user-before-$arch") <(lasting "user-registered-$arch") >"$work/removed.txt"
    LC_ALL=C comm -13 <(lasting "user-before-$arch") <(lasting "user-registered-$arch") >"$work/added.txt"
    [ ! -s "$work/removed.txt" ] || fail "registering removed or changed: $(head -n 5 "$work/removed.txt")"
    out=$(grep -v -e '^hkcu\\software\\classes\\' -e '^hkcu\\software\\orvantis\\' "$work/added.txt")
    [ -z "$out" ] || fail "registering wrote outside the user's classes and its record: $(head -n 5 <<<"$out")"
    python3 "$here/user-lines.py" "win$arch" "$dev\\$kit_arch\\Orvantis.dll" >"$work/user-expected.txt"
    grep '^hkcu\\software\\classes\\' "$work/added.txt" >"$work/user-added.txt"
    diff "$work/user-expected.txt" "$work/user-added.txt" >"$work/user-rows.diff" ||
      { fail "the user's entries differ from self-registration's rows ('<' expected, '>' written):"
        head -n 20 "$work/user-rows.diff"; }
    view "$arch" "registered-$arch" list
    expect_view "registered-$arch" "$(classes_line user)
server $dev\\$kit_arch\\Orvantis.dll (user)
port VPN1-0
port VPN1-1
port COM1
ALL OK"

    step="user registration $kit_arch: replaced"
    code=$(kit "$arch" "$second\\$kit_arch\\Orvantis.dll")
    [ "$code" = 0 ] && grep -q "^Replacing the registration of " "$work/kit.out" ||
      fail "registering a second copy: exit code $code: $(cat "$work/kit.out")"
    view "$arch" "replaced-$arch"
    expect_view "replaced-$arch" "$(classes_line user)
server $second\\$kit_arch\\Orvantis.dll (user)
ALL OK"

    step="user registration $kit_arch: removed"
    kit_ends 0 "register.js /u" "$arch" /u
    registry "user-removed-$arch"
    expect_unchanged "user-before-$arch" "user-removed-$arch"
    view "$arch" "removed-$arch"
    expect_view "removed-$arch" "$(cat "$work/view-before-$arch.txt")"
  done

  # Both architectures' copies for the one user: the x86 copy beside the x64
  # one serves 32-bit programs; removing it serves 64-bit ones the x64 copy
  # (a registry that keeps a class key once for both views shares it: Wine's);
  # removing both leaves the registry as before.
  if [ "${#archs[@]}" = 2 ]; then
    step="user registration: both architectures"
    registry "user-both-before"
    for arch in 64 32; do
      kit_arch=x64 && [ "$arch" = 32 ] && kit_arch=x86
      kit_ends 0 "registering the $kit_arch copy (x64 first)" "$arch" "$dev\\$kit_arch\\Orvantis.dll"
    done
    view 32 "both-32"
    expect_view "both-32" "$(classes_line user)
server $dev\\x86\\Orvantis.dll (user)
ALL OK"
    kit_ends 0 "register.js /u x86 beside the x64 copy" 32 /u x86
    view 64 "both-64"
    expect_view "both-64" "$(classes_line user)
server $dev\\x64\\Orvantis.dll (user)
ALL OK"
    kit_ends 0 "register.js /u x64" 64 /u x64
    registry "user-both-after"
    expect_unchanged "user-both-before" "user-both-after"
  fi

  step="user registration: refusals"
  arch=${archs[0]} kit_arch=x64 && [ "$arch" = 32 ] && kit_arch=x86
  registry "user-refusals-before"
  # An entry of the user's own is neither taken over nor changed.
  local own='HKCU\Software\Classes\Orvantis.RRASServer' had_classes=
  wine reg query 'HKCU\Software\Classes' >/dev/null 2>&1 && had_classes=1
  wine reg add "$own" /ve /d "the user's own" /f >/dev/null 2>&1
  kit_ends 2 "an entry of the user's own" "$arch" "$dev\\$kit_arch\\Orvantis.dll"
  wine reg query "$own" /ve 2>/dev/null | grep -q "the user's own" || fail "register.js changed the user's own entry"
  wine reg delete "$own" /f >/dev/null 2>&1
  [ -n "$had_classes" ] || wine reg delete 'HKCU\Software\Classes' /f >/dev/null 2>&1
  mkdir -p "$dev_unix/no-simulator" && cp "$dev_unix/$kit_arch/Orvantis.dll" "$dev_unix/no-simulator/"
  while IFS='|' read -r what expected argument; do
    [ -n "$what" ] || continue
    kit_ends "$expected" "$what" "$arch" "$argument"
  done <<EOF
no mprapi.dll beside the copy|2|$dev\\no-simulator\\Orvantis.dll
a file of another name|2|$dev\\$kit_arch\\mprapi.dll
no such file|1|$dev\\missing\\Orvantis.dll
$( [ "$mode" = win32 ] && printf "%s\n" "the 64-bit copy on 32-bit Windows|2|$dev\\x64\\Orvantis.dll" )
nothing to remove|0|/u
EOF
  registry "user-refusals-after"
  expect_unchanged "user-refusals-before" "user-refusals-after"
  rm -rf "$work/unzipped" "$dev_unix" "$second_unix"
}

# The repair that docs/simulator.md gives for an installed package whose
# registration a machine-wide regsvr32 of a development copy took over and
# its regsvr32 /u then removed: afterwards the classes are those the package
# wrote at its install (the "installed" state).
repair_steps() {  # repair_steps PACKAGE
  local package=$1 arch=${archs[0]} copy='C:\machine-wide copy' code
  step="repair"
  mkdir -p "$(unix_path "$copy")" && cp "$work/Orvantis-$arch.dll" "$(unix_path "$copy")/Orvantis.dll"
  system "$arch" regsvr32.exe /s "$copy\\Orvantis.dll" >/dev/null 2>&1
  system "$arch" regsvr32.exe /s /u "$copy\\Orvantis.dll" >/dev/null 2>&1
  registry broken
  diff -q <(classes installed) <(classes broken) >/dev/null &&
    fail "regsvr32 /u of a copy left the package's registration as it was: the repair is not tried"
  code=$(msiexec repair /i "$(winepath -w "$package")" REINSTALL=ALL REINSTALLMODE=amus)
  expect_code "repairing" 0 "$code"
  registry repaired
  diff <(classes installed) <(classes repaired) >"$work/repair.diff" ||
    { fail "the classes after repairing differ from the installed ones ('<' installed, '>' repaired):"
      head -n 20 "$work/repair.diff"; }
  rm -rf "$(unix_path "$copy")"
}
