#!/usr/bin/env python3
"""rasadmin.js /diagnose in a fresh Wine prefix of its own, taken through the
states an administrator meets, each showing its finding:

  unregistered        nothing registered: the classes are missing, CreateObject fails
  installed           Orvantis.dll in Program Files, registered with regsvr32, the
                      system's mprapi.dll (here the simulator in system32): all OK
  simulator beside    a mprapi.dll beside the registered Orvantis.dll: WARNING
  moved away          the registered Orvantis.dll is gone: FAILED
  service             the local Routing and Remote Access service stopped, disabled: FAILED
  other architecture  (win64) only the 32-bit build registered, the 64-bit host asked

    diagnose_prefix.py --tool rasadmin.js --work DIR --root SOURCE --arch 32|64
                       --dll Orvantis.dll --sim mprapi.dll [--dll32 ... --sim32 ...]
                       [--wine64 LOADER]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import toolrun  # noqa: E402

FIXTURE = """server RAS01
port VPN1 media=PPTP type=vpn speed=10000000
  connection user=alice domain=CORP remote=ALICE-PC duration=60 ip=10.0.0.1
port VPN2 media=PPTP type=vpn speed=10000000
"""


class Prefix:
    def __init__(self, args):
        self.args = args
        self.path = os.path.join(args.work, "prefix")
        self.env = ["/usr/bin/env", "WINEPREFIX=" + self.path, "WINEARCH=win%s" % args.arch,
                    "WINEDEBUG=-all", "WINEDLLOVERRIDES=mprapi=n"]
        drive = os.path.join(self.path, "drive_c")
        self.system = os.path.join(drive, "windows", "system32")
        self.wow64 = os.path.join(drive, "windows", "syswow64")
        # The folder of each build and the system folder of its architecture.
        self.builds = {"own": (os.path.join(drive, "Program Files", "Orvantis"), args.dll, args.sim,
                               self.system, "C:\\Program Files\\Orvantis\\Orvantis.dll")}
        if args.arch == "64":
            self.builds["32"] = (os.path.join(drive, "Program Files (x86)", "Orvantis"), args.dll32, args.sim32,
                                 self.wow64, "C:\\Program Files (x86)\\Orvantis\\Orvantis.dll")

    def script(self, action):
        subprocess.run(["/usr/bin/env", "WINEARCH=win%s" % self.args.arch,
                        os.path.join(self.args.root, "scripts", "wineprefix.sh"), self.path, action], check=True)

    def host(self, bits):
        """The wine command of the cscript of that architecture."""
        if self.args.arch == "64" and bits == 64:
            return self.env + [self.args.wine64]
        return self.env + ["wine"]

    def install(self):
        """Copies each build into its Program Files folder and the simulator in
        place of the system's mprapi.dll of its architecture."""
        for folder, dll, sim, system, _ in self.builds.values():
            os.makedirs(folder, exist_ok=True)
            shutil.copy(dll, os.path.join(folder, "Orvantis.dll"))
            shutil.copy(sim, os.path.join(system, "mprapi.dll"))

    def command(self, *argv):
        code = subprocess.call(self.env + ["wine"] + list(argv), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if code != 0:
            raise AssertionError("%s exited with %d" % (" ".join(argv), code))

    def regsvr32(self, build, *flags):
        _, _, _, _, windows_path = self.builds[build]
        if self.args.arch == "64" and build == "own":
            command = self.env + [self.args.wine64, "C:\\windows\\system32\\regsvr32.exe"]
        elif self.args.arch == "64":
            command = self.env + ["wine", "C:\\windows\\syswow64\\regsvr32.exe"]
        else:
            command = self.env + ["wine", "regsvr32"]
        code = subprocess.call(command + ["/s"] + list(flags) + [windows_path], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if code != 0:
            raise AssertionError("regsvr32 %s of the %s build exited with %d" % (" ".join(flags), build, code))


def diagnose(prefix, step, bits, args=("/server:RAS01",)):
    return toolrun.run(prefix.args.tool, os.path.join(prefix.args.work, step), prefix.host(bits),
                       ["/diagnose"] + list(args), FIXTURE)


def expect(step, result, code, patterns):
    """The problems of one step: its exit code and a line for each pattern."""
    problems = []
    if not result.ended:
        problems.append("the script did not run to its end")
    if result.code != code:
        problems.append("expected exit %d, got %d" % (code, result.code))
    for pattern in patterns:
        if not any(re.fullmatch(pattern, line) for line in result.lines()):
            problems.append("expected a line matching %r" % pattern)
    print("== %s: exit %d\n%s" % (step, result.code, result.output))
    for problem in problems:
        print("FAIL (%s): %s" % (step, problem))
    return len(problems)


def main(argv):
    parser = argparse.ArgumentParser()
    for option in ("tool", "work", "root", "arch", "dll", "sim", "dll32", "sim32", "wine64"):
        parser.add_argument("--" + option)
    args = parser.parse_args(argv[1:])
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    prefix = Prefix(args)
    bits = int(args.arch)
    view = "%d-bit " % bits
    # Wine's regsvr32 may register the folder by its short name.
    folder = r"C:\\(?:Program Files|PROG\w*~\w+)\\Orvantis"
    dll = folder + r"\\Orvantis\.dll"
    failures = 0
    prefix.script("start")
    try:
        prefix.install()
        failures += expect("unregistered", diagnose(prefix, "unregistered", bits, ()), 2, [
            r"FAILED  %sOrvantis\.RRASServer: not registered: install the package, or register .*" % view,
            r"FAILED  %sOrvantis\.RASPort: not registered: .*" % view,
            r"FAILED  %stype library: not registered for win%d, .*" % (view, bits),
            r"FAILED  %sCreateObject: cannot create Orvantis\.RRASServer: .*" % view,
            r"FAILED  Routing and Remote Access service: not installed on this computer: .*",
            r"FAILED  Connect \S+: cannot create Orvantis\.RRASServer .*"])

        for build in prefix.builds:
            prefix.regsvr32(build)
        failures += expect("installed", diagnose(prefix, "installed", bits), 0, [
            r"OK      script host: %d-bit .*cscript\.exe on %d-bit Windows.*" % (bits, bits),
            r"OK      %sOrvantis\.RRASServer: class \{3E7AABC1-DF45-414F-8A48-FDAFB04F26AA\} in %s, "
            r"version 1\.\d+\.\d+\.\d+" % (view, dll),
            r"OK      %sOrvantis\.RASPort: class \{9301CC6E-3191-46C7-A2B0-35B6B08E0E33\} in %s, .*" % (view, dll),
            r"OK      %stype library: win%d in %s" % (view, bits, dll),
            r"OK      %smprapi\.dll: none beside Orvantis\.dll in %s" % (view, folder),
            r"INFO    %sfolder: cannot tell who may write %s .*" % (view, folder),
            r"OK      %sCreateObject: Orvantis\.RRASServer created" % view,
            r"OK      Connect RAS01: connected, 2 port\(s\), 1 in use"]
            + ([r"OK      32-bit Orvantis\.RRASServer: class .* in C:\\(Program Files \(x86\)|PROG\w*~\w+)\\Orvantis\\Orvantis\.dll, .*",
                r"OK      32-bit CreateObject: Orvantis\.RRASServer created"] if bits == 64 else []))

        beside = os.path.join(prefix.builds["own"][0], "mprapi.dll")
        shutil.copy(args.sim, beside)
        failures += expect("simulator-beside", diagnose(prefix, "simulator-beside", bits), 1, [
            r"WARNING %smprapi\.dll: a mprapi\.dll lies beside Orvantis\.dll in %s \(a simulator\?\): .*"
            % (view, folder)])
        os.remove(beside)

        installed = os.path.join(prefix.builds["own"][0], "Orvantis.dll")
        moved = os.path.join(args.work, "Orvantis.dll")
        shutil.move(installed, moved)
        failures += expect("moved-away", diagnose(prefix, "moved-away", bits), 2, [
            r"FAILED  %sOrvantis\.RRASServer: class \{3E7AABC1-DF45-414F-8A48-FDAFB04F26AA\} names %s, which "
            r"does not exist \(moved or deleted\): .*" % (view, dll),
            r"FAILED  %sCreateObject: cannot create Orvantis\.RRASServer: .*" % view])
        shutil.move(moved, installed)

        # The local server's service: installed but stopped, then disabled.
        prefix.command("sc", "create", "RemoteAccess", "binPath=", "C:\\windows\\system32\\notepad.exe")
        failures += expect("service-stopped", diagnose(prefix, "service-stopped", bits, ()), 2, [
            r"FAILED  Routing and Remote Access service: stopped: net start RemoteAccess",
            r"OK      Connect \S+: connected, .*"])
        prefix.command("reg", "add", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\RemoteAccess", "/v", "Start",
                       "/t", "REG_DWORD", "/d", "4", "/f")
        failures += expect("service-disabled", diagnose(prefix, "service-disabled", bits, ()), 2, [
            r"FAILED  Routing and Remote Access service: disabled: sc config RemoteAccess start= auto, .*"])

        if bits == 64:
            prefix.regsvr32("own", "/u")
            failures += expect("other-architecture-only", diagnose(prefix, "other-architecture-only", 64), 2, [
                r"FAILED  64-bit Orvantis\.RRASServer: class \{3E7AABC1-DF45-414F-8A48-FDAFB04F26AA\} is not "
                r"registered for 64-bit hosts: .*",
                r"OK      32-bit Orvantis\.RRASServer: class .* in C:\\(Program Files \(x86\)|PROG\w*~\w+)\\Orvantis\\Orvantis\.dll, .*",
                r"OK      32-bit CreateObject: Orvantis\.RRASServer created",
                r"FAILED  architecture: Orvantis\.dll is registered for 32-bit hosts only: run the tool with "
                r".*\\SysWOW64\\cscript\.exe, or register the 64-bit build too"])
            failures += expect("other-architecture-missing", diagnose(prefix, "other-architecture-missing", 32), 1, [
                r"OK      32-bit CreateObject: Orvantis\.RRASServer created",
                r"WARNING 64-bit Orvantis\.RRASServer: class \S+ is not registered for 64-bit hosts: .*",
                r"WARNING 64-bit CreateObject: cannot create Orvantis\.RRASServer: .*",
                r"OK      Connect RAS01: connected, .*"])
    except (AssertionError, OSError, subprocess.CalledProcessError) as e:
        print("FAIL (setup): %s" % e)
        failures += 1
    finally:
        prefix.script("stop")
    print("ALL OK" if failures == 0 else "%d problem(s)" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
