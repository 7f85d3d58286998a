#!/usr/bin/env bash
# The packages under Wine's msiexec, in a fresh prefix of their own:
#   install-test.sh win64|win32 WORKDIR DIST LOWER_DIST SAME_DIST SIM32 SIM64 WINE64
# DIST holds the packages of this build, LOWER_DIST those of a build with a
# lower version, SAME_DIST another packaging of this version (another product
# code); SIM32/SIM64 the simulator's mprapi.dll of each architecture; WINE64
# the 64-bit loader (win64 only).
# win64: the x86 package refuses; the x64 package of the lower version
# installs, the same version's other packaging upgrades it in place (one
# Uninstall entry, the new DisplayVersion), and this packaging replaces that
# one; the lower version is then refused.
# win32: the x64 package refuses; the x86 package installs.
# Then, with the simulator copied beside each installed DLL, the cscript of
# each architecture reaches its own DLL and reads the ports; the installed
# rasadmin.cmd, started by full path from the cmd of each architecture, runs
# rasadmin.js under the host of the machine's own architecture (the simulator
# lies beside that one's DLL only), passes the arguments as given and the
# exit code back; the registry the
# package wrote equals, key by key and in both views, what regsvr32 writes for
# the same DLLs at the same paths; uninstalling leaves the registry as before
# the first install, and no file or folder. While the package is installed,
# the simulator kit's per-user registration comes and goes without changing
# it (user-registration.sh; the user's-view clients of both builds in
# USERCLASS_CLIENT32 and USERCLASS_CLIENT64).
set -uo pipefail
mode=$1 work=$(realpath -m "$2") dist=$3 lower=$4 same=$5 sim32=$6 sim64=$7 wine64=${8:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=tests/package/user-registration.sh
. "$here/user-registration.sh"
prefix=$work/prefix
export WINEPREFIX=$prefix WINEARCH=$mode WINEDEBUG=-all
unset ORVANTIS_SIM_FIXTURE ORVANTIS_SIM_LOG  # the simulator's built-in ports

failures=0
step=start
fail() { echo "FAIL ($step): $*"; failures=$((failures + 1)); }
server() { "$root/scripts/wineprefix.sh" "$prefix" "$1"; }
trap 'server stop' EXIT

only() {  # only PATTERN: the one file in a dist folder that matches
  local found=("$@")
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || { echo "FAIL: expected one package $*"; exit 1; }
  echo "${found[0]}"
}
version_of() { basename "$1" | sed -n 's/^Orvantis-\([0-9.]*\)-x[0-9]*\.msi$/\1/p'; }
x64=$(only "$dist"/Orvantis-*-x64.msi) x86=$(only "$dist"/Orvantis-*-x86.msi)
lower64=$(only "$lower"/Orvantis-*-x64.msi) same64=$(only "$same"/Orvantis-*-x64.msi)
version=$(version_of "$x64") lower_version=$(version_of "$lower64")

rm -rf "$work" && mkdir -p "$work" || exit 1
cp "$root/tests/sidebyside/reach.vbs" "$work/" || exit 1
server start || { echo "FAIL: could not make the prefix $prefix"; exit 1; }

# msiexec PACKAGE ARGS...: exit code (Wine cuts it to 8 bits: 1603 is 67,
# 1633 is 97) on stdout, the verbose log in WORKDIR/LOGNAME.log.
msiexec() {
  local log=$1; shift
  wine msiexec "$@" /qn /l*v "$(winepath -w "$work/$log.log")" </dev/null >/dev/null 2>&1
  echo $?
}
expect_code() {  # expect_code WHAT EXPECTED ACTUAL
  [ "$3" = "$2" ] || fail "$1: expected msiexec to exit with $2, it exited with $3"
}

# The registry as the server left it: stopped, read, started again.
registry() { server stop; python3 "$here/registry-lines.py" "$prefix" >"$work/$1.reg.txt"; server start; }
classes() {  # classes STATE: the lines below Software\Classes, but Windows Installer's own
  grep -F 'hklm\software\classes\' "$work/$1.reg.txt" | grep -vF 'hklm\software\classes\installer\'
}
# Left out of the comparison: the display adapter's DriverDateData, which
# Wine rewrites at every start, and the empty keys of Windows Installer's own
# lists (products, features, components, upgrade codes), which it makes on its
# first use and which Windows has from the start. A value left below them counts.
lasting() {
  grep -v -E -e '^hklm\\system\\currentcontrolset\\control\\class\\\{4d36e968-e325-11ce-bfc1-08002be10318\}\\[0-9]+\\\|"driverdatedata"=' \
             -e '^hklm\\software\\(classes|microsoft\\windows\\currentversion)\\installer(\\[^|]*)?$' "$work/$1.reg.txt"
}
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p' | tr '[:upper:]' '[:lower:]'; }
uninstall_entries() {  # DisplayVersion of every Uninstall entry named Orvantis
  local state=$work/$1.reg.txt key
  for key in $(grep -F '\currentversion\uninstall\' "$state" | grep -F '\|"displayname"="Orvantis"' |
                sed 's/\\|.*//'); do
    grep -F "$key\\|\"displayversion\"=" "$state" | sed 's/.*=//'
  done
}
expect_one_entry() {  # expect_one_entry STATE VERSION: takes the registry as STATE, with one entry of VERSION
  registry "$1"
  [ "$(uninstall_entries "$1")" = "\"$2\"" ] ||
    fail "expected one Uninstall entry \"$2\", found: $(uninstall_entries "$1" | tr '\n' ' ')"
}

if [ "$mode" = win64 ]; then
  folders=("C:\\Program Files\\Orvantis" "C:\\Program Files (x86)\\Orvantis")
  archs=(64 32)
  package=$x64
else
  folders=("C:\\Program Files\\Orvantis")
  archs=(32)
  package=$x86
fi
unix_path() { winepath -u "$1" 2>/dev/null; }
sim_of() { if [ "$1" = 32 ]; then echo "$sim32"; else echo "$sim64"; fi; }
system() {  # system ARCH PROGRAM ARGS...: a system program of that architecture
  local arch=$1 program=$2; shift 2
  if [ "$mode" = win32 ]; then wine "$program" "$@"
  elif [ "$arch" = 32 ]; then wine "C:\\windows\\syswow64\\$program" "$@"
  else "$wine64" "C:\\windows\\system32\\$program" "$@"; fi </dev/null
}

step="before"
# Each script host registers its own type library when it first runs: let
# each run once before the registry is taken as the state to come back to.
echo 'WScript.Echo "ready"' >"$work/ready.vbs"
for arch in "${archs[@]}"; do
  (cd "$work" && system "$arch" cscript.exe //nologo ready.vbs >/dev/null 2>&1)
done
registry before

step="other architecture"
if [ "$mode" = win64 ]; then
  # (Wine's msiexec logs no launch condition's message: the package tests
  # read it from the package's LaunchCondition table.)
  expect_code "the x86 package on 64-bit Windows" 67 "$(msiexec refused-x86 /i "$(winepath -w "$x86")")"
else
  expect_code "the x64 package on 32-bit Windows" 97 "$(msiexec refused-x64 /i "$(winepath -w "$x64")")"
fi
[ ! -e "$(unix_path "C:\\Program Files\\Orvantis")" ] || fail "a refused package left C:\\Program Files\\Orvantis"

if [ "$mode" = win64 ]; then
  step="upgrade from $lower_version"
  expect_code "installing $lower_version" 0 "$(msiexec install-lower /i "$(winepath -w "$lower64")")"
  expect_one_entry lower "$lower_version"
  expect_code "upgrading to $version (another packaging)" 0 "$(msiexec install-same /i "$(winepath -w "$same64")")"
  expect_one_entry same "$version"
fi

step="install $version"
expect_code "installing $version" 0 "$(msiexec install /i "$(winepath -w "$package")")"
expect_one_entry installed "$version"
grep -qF "\\uninstall\\$(product_code "$package")\\|\"displayname\"=\"Orvantis\"" "$work/installed.reg.txt" ||
  fail "the Uninstall entry is not the one of the package installed last ($(product_code "$package"))"
for index in "${!archs[@]}"; do
  folder=$(unix_path "${folders[$index]}")
  # The product folder holds the tool beside the DLL.
  expected=Orvantis.dll
  [ "$index" != 0 ] || expected="Orvantis.dll rasadmin.cmd rasadmin.js rasadmin.md"
  [ "$(ls "$folder" 2>&1 | tr '\n' ' ' | sed 's/ $//')" = "$expected" ] ||
    fail "${folders[$index]}: expected $expected, found: $(ls "$folder" 2>&1 | tr '\n' ' ')"
  cp "$folder/Orvantis.dll" "$work/Orvantis-${archs[$index]}.dll"  # for regsvr32 below
done

if [ "$mode" = win64 ]; then
  step="downgrade to $lower_version"
  # Refused by the launch condition that the newer installed version sets.
  expect_code "installing $lower_version over $version" 67 "$(msiexec refused-lower /i "$(winepath -w "$lower64")")"
  expect_one_entry downgrade "$version"
fi

user_registration_steps "$USERCLASS_CLIENT32" "$USERCLASS_CLIENT64"
repair_steps "$package"

step="scripts"
for index in "${!archs[@]}"; do
  arch=${archs[$index]} folder=${folders[$index]}
  cp "$(sim_of "$arch")" "$(unix_path "$folder")/mprapi.dll" || fail "cannot copy the simulator into $folder"
  dll=$(winepath -s "$folder\\Orvantis.dll" 2>/dev/null)
  output=$(cd "$work" && system "$arch" cscript.exe //nologo reach.vbs "$dll" 2>&1 | tr -d '\r')
  echo "$output" | sed "s/^/  $arch-bit cscript: /"
  [ "$(tail -n 1 <<<"$output")" = "ALL OK" ] && grep -qx "port VPN1-0" <<<"$output" ||
    fail "the $arch-bit cscript did not list the simulator's ports from $dll"
  rm -f "$(unix_path "$folder")/mprapi.dll"
done

step="installed tool"
# As an administrator runs it: by its full path, with no extension, here
# through a batch file (wine would quote the path for cmd /c otherwise).
product=${folders[0]} native=${archs[0]}
printf '@"%s\\rasadmin" %%*\r\n' "$product" >"$work/run-tool.cmd"
cp "$(sim_of "$native")" "$(unix_path "$product")/mprapi.dll" || fail "cannot copy the simulator into $product"
mkdir -p "$work/out folder"
for arch in "${archs[@]}"; do
  csv="$work/out folder/ports-$arch.csv"
  output=$(cd "$work" && system "$arch" cmd.exe /c run-tool.cmd /format:csv "/out:$(winepath -w "$csv")" 2>&1 | tr -d '\r')
  code=$?
  # CSV in a file is UTF-8 with a byte-order mark.
  [ "$code" = 0 ] && [ "$(head -c 3 "$csv" | od -An -tx1 | tr -d ' \n')" = efbbbf ] && grep -q ',VPN1-0,' "$csv" ||
    fail "rasadmin from the $arch-bit cmd: expected exit 0 and the simulator's ports in $csv, got $code: $output"
  output=$(cd "$work" && system "$arch" cmd.exe /c run-tool.cmd /no-such-option 2>&1 | tr -d '\r')
  code=$?
  [ "$code" = 1 ] && grep -q 'unknown option' <<<"$output" ||
    fail "rasadmin /no-such-option from the $arch-bit cmd: expected exit 1 (usage), got $code: $output"
done
if [ "$mode" = win64 ]; then
  # The control: the 32-bit host, which has no simulator beside its DLL,
  # cannot list, so the listing above came from the 64-bit host.
  output=$(cd "$(unix_path "$product")" && system 32 cscript.exe //nologo rasadmin.js 2>&1 | tr -d '\r')
  ! grep -q 'VPN1-0' <<<"$output" || fail "the 32-bit cscript listed ports: the check above cannot tell the hosts apart"
fi
# /diagnose through the installed wrapper: the simulator beside the DLL is a
# finding it must report, with the exit code of a finding (1 or 2).
output=$(cd "$work" && system "$native" cmd.exe /c run-tool.cmd /diagnose 2>&1 | tr -d '\r')
code=$?
echo "$output" | sed 's/^/  rasadmin \/diagnose: /'
{ [ "$code" = 1 ] || [ "$code" = 2 ]; } && grep -i 'mprapi' <<<"$output" | grep -qE 'WARNING|FAILED' ||
  fail "rasadmin /diagnose: expected a finding on the mprapi.dll beside the DLL and the exit code of a finding; got $code"
rm -f "$(unix_path "$product")/mprapi.dll"

step="uninstall"
expect_code "uninstalling" 0 "$(msiexec uninstall /x "$(winepath -w "$package")")"
registry uninstalled
for folder in "${folders[@]}"; do
  [ ! -e "$(unix_path "$folder")" ] || fail "$folder is left after uninstalling"
done
if ! diff <(lasting before) <(lasting uninstalled) >"$work/uninstall.diff"; then
  fail "the registry after uninstalling differs from before the first install ('<' before, '>' after):"
  head -n 40 "$work/uninstall.diff"
fi

step="regsvr32"
# The same DLLs at the same paths, each registered by the regsvr32 of its
# architecture, the 64-bit one last: the type library's key is one for both
# views, and its HELPDIR names one folder, the 64-bit DLL's in the package.
for index in $(printf '%s\n' "${!archs[@]}" | sort -r); do
  arch=${archs[$index]} folder=${folders[$index]}
  mkdir -p "$(unix_path "$folder")" && cp "$work/Orvantis-$arch.dll" "$(unix_path "$folder")/Orvantis.dll"
  system "$arch" regsvr32.exe /s "$folder\\Orvantis.dll" >/dev/null 2>&1 ||
    fail "regsvr32 of the $arch-bit DLL exited with $?"
done
registry registered
# Wine's RegisterTypeLib writes the loaded library's flags, which include
# LIBFLAG_FHASDISKIMAGE (8), a flag of the loader, not of the library; the
# package writes the library's own flags, 0, as Windows does.
export FLAGS='hklm\software\classes\typelib\{212cc192-68df-43b9-902f-9122ca885457}\1.0\flags\|@='
classes installed >"$work/package.classes"
classes registered | awk '$0 == ENVIRON["FLAGS"] "\"8\"" { $0 = ENVIRON["FLAGS"] "\"0\"" } { print }' \
  >"$work/regsvr32.classes"
if ! diff "$work/package.classes" "$work/regsvr32.classes" >"$work/classes.diff"; then
  fail "the package's class entries differ from regsvr32's ('<' package, '>' regsvr32):"
  head -n 40 "$work/classes.diff"
fi
grep -q "inprocserver32.|@=" "$work/package.classes" || fail "the package wrote no InprocServer32 entry"

server stop
if [ "$failures" -eq 0 ]; then
  rm -rf "$prefix"  # a failed run keeps its prefix to look at
  echo "ALL OK"
fi
exit "$failures"
