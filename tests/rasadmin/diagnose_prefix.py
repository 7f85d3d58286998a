#!/usr/bin/env python3
"""rasadmin.js /diagnose in a fresh Wine prefix of its own, taken through the
states an administrator meets, each showing its finding:

  unregistered        nothing registered: the classes are missing, CreateObject fails
  installed           Orvantis.dll in Program Files, registered with regsvr32, the
                      system's mprapi.dll (here the simulator in system32): all OK
  simulator beside    a mprapi.dll beside the registered Orvantis.dll: WARNING
  moved away          the registered Orvantis.dll is gone: FAILED
  service             the local Routing and Remote Access service stopped, disabled: FAILED
  odd temporary folder  TEMP holds a blank, a "&" and "%SystemRoot%": the service's state
                      and the other host's view are still read
  slow server         a server that never answers: the findings before its Connect are
                      printed while it waits, and /timeout ends the wait
  other architecture  (win64) only the 32-bit build registered, the 64-bit host asked;
                      the 64-bit DLL moved away (no advice to register it "too")
  package             installed by its package (made by packaging/wxs.py): OK; after
                      regsvr32 /u the advice is the package's repair, which restores it

    diagnose_prefix.py --tool rasadmin.js --work DIR --root SOURCE --arch 32|64
                       --dll Orvantis.dll --sim mprapi.dll [--dll32 ... --sim32 ...]
                       [--wine64 LOADER]
"""

import argparse
import getpass
import os
import re
import shutil
import subprocess
import sys
import threading
import time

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

    def package(self):
        """The package of this architecture, made as scripts/package.sh makes it
        (wixl takes its sources by paths relative to its folder)."""
        root = self.args.root
        name = "x64" if self.args.arch == "64" else "x86"
        folder = os.path.join(self.args.work, "package")
        sources = {"x86/Orvantis.dll": self.args.dll32 if name == "x64" else self.args.dll,
                   "tool/rasadmin.cmd": os.path.join(root, "rasadmin", "rasadmin.cmd"),
                   "tool/rasadmin.js": os.path.join(root, "rasadmin", "rasadmin.js")}
        if name == "x64":
            sources["x64/Orvantis.dll"] = self.args.dll
        for relative, source in sources.items():
            os.makedirs(os.path.join(folder, os.path.dirname(relative)), exist_ok=True)
            shutil.copy(source, os.path.join(folder, relative))
        dlls = ["--dll32", "x86/Orvantis.dll"] + (["--dll64", "x64/Orvantis.dll"] if name == "x64" else [])
        subprocess.run([sys.executable, os.path.join(root, "packaging", "wxs.py"), "--package", name,
                        "--version", "1.0.0", "--unsigned", "--output", name + ".wxs"] + dlls +
                       ["--tool", "tool/rasadmin.cmd", "tool/rasadmin.js",
                        "--script", os.path.join(root, "resources", "RRASServer.rgs"),
                        os.path.join(root, "resources", "RASPort.rgs"),
                        "--idl", os.path.join(root, "resources", "Orvantis.idl")], check=True, cwd=folder)
        subprocess.run(["wixl"] + (["-a", "x64"] if name == "x64" else []) + ["-o", name + ".msi", name + ".wxs"],
                       check=True, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return toolrun.windows_path(os.path.join(folder, name + ".msi"))

    def set_temp(self, folder):
        """The user's TEMP and TMP, as programs started from now on get them."""
        for name in ("TEMP", "TMP"):
            self.command("reg", "add", "HKCU\\Environment", "/v", name, "/t", "REG_SZ", "/d", folder, "/f")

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


def diagnose(prefix, step, bits, args=("/server:RAS01",), fixture=FIXTURE):
    return toolrun.run(prefix.args.tool, os.path.join(prefix.args.work, step), prefix.host(bits),
                       ["/diagnose"] + list(args), fixture)


def printed_while_running(prefix, step, bits, args, fixture, pattern, wait=20):
    """Runs /diagnose and watches its output while it runs: (the result, whether
    a line matching pattern was printed before the run ended)."""
    outcome = {}
    run = threading.Thread(target=lambda: outcome.update(result=diagnose(prefix, step, bits, args, fixture)))
    run.start()
    raw = os.path.join(prefix.args.work, step, "output.raw")
    seen = False
    deadline = time.time() + wait
    while run.is_alive() and not seen and time.time() < deadline:
        time.sleep(0.2)
        if os.path.exists(raw):
            with open(raw, "rb") as f:
                lines = f.read().decode("cp437").replace("\r", "").splitlines()
            seen = any(re.fullmatch(pattern, line) for line in lines) and run.is_alive()
    run.join()
    return outcome["result"], seen


def expect(step, result, code, patterns, absent=()):
    """The problems of one step: its exit code, a line for each pattern and
    none for each absent one."""
    problems = []
    if not result.ended:
        problems.append("the script did not run to its end")
    if result.code != code:
        problems.append("expected exit %d, got %d" % (code, result.code))
    for pattern in patterns:
        if not any(re.fullmatch(pattern, line) for line in result.lines()):
            problems.append("expected a line matching %r" % pattern)
    for pattern in absent:
        if any(re.fullmatch(pattern, line) for line in result.lines()):
            problems.append("expected no line matching %r" % pattern)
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

        # A temporary folder whose path a command line would split (&) or expand (%NAME%).
        odd_temp = r"C:\temp & 100%SystemRoot%"
        os.makedirs(os.path.join(prefix.path, "drive_c", "temp & 100%SystemRoot%"), exist_ok=True)
        prefix.set_temp(odd_temp)
        failures += expect("odd-temporary-folder", diagnose(prefix, "odd-temporary-folder", bits, ()), 2, [
            r"FAILED  Routing and Remote Access service: stopped: net start RemoteAccess"]
            + ([r"OK      32-bit CreateObject: Orvantis\.RRASServer created"] if bits == 64 else []))
        prefix.set_temp(r"C:\users\%s\Temp" % getpass.getuser())

        # A server that never answers: what was found is shown while its Connect waits.
        result, seen = printed_while_running(
            prefix, "slow-server", bits, ["/server:GONE", "/timeout:15"],
            FIXTURE + "delay MprAdminServerConnect server=GONE ms=never\n",
            r"OK      %sCreateObject: Orvantis\.RRASServer created" % view)
        failures += expect("slow-server", result, 2, [
            r"FAILED  Connect GONE: no answer within 15 s: .*"])
        if not seen:
            print("FAIL (slow-server): the findings were not printed while the Connect waited")
            failures += 1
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
            # Registered for both, the 64-bit DLL moved away: that is what to mend.
            prefix.regsvr32("own")
            shutil.move(installed, moved)
            failures += expect("64-bit-moved-away", diagnose(prefix, "64-bit-moved-away", 64), 2, [
                r"FAILED  64-bit Orvantis\.RRASServer: class \S+ names %s, which does not exist .*" % dll,
                r"OK      32-bit CreateObject: Orvantis\.RRASServer created"],
                absent=[r"FAILED  architecture: .*"])
            shutil.move(moved, installed)

        # Installed by the package instead: the hand registrations and copies go first.
        for build in prefix.builds:
            prefix.regsvr32(build, "/u")
            shutil.rmtree(prefix.builds[build][0])
        package = prefix.package()
        prefix.command("msiexec", "/qn", "/i", package)
        failures += expect("package-installed", diagnose(prefix, "package-installed", bits), 0, [
            r"OK      package: Orvantis 1\.0\.0 is installed \(product code \{[0-9A-F-]{36}\}\)",
            r"OK      %sCreateObject: Orvantis\.RRASServer created" % view])
        prefix.regsvr32("own", "/u")
        result = diagnose(prefix, "package-unregistered", bits)
        failures += expect("package-unregistered", result, 2, [
            r"FAILED  %sOrvantis\.RRASServer: .*: repair the installed package: msiexec /famus "
            r"\{[0-9A-F-]{36}\}, or Repair Orvantis in Programs and Features" % view],
            absent=[r".*regsvr32.*", r".*build too.*"])
        # The repair as Wine's msiexec makes it (its /f takes no product code).
        prefix.command("msiexec", "/qn", "/i", package, "REINSTALL=ALL", "REINSTALLMODE=amus")
        failures += expect("package-repaired", diagnose(prefix, "package-repaired", bits), 0, [
            r"OK      %sCreateObject: Orvantis\.RRASServer created" % view])
    except (AssertionError, OSError, subprocess.CalledProcessError) as e:
        print("FAIL (setup): %s" % e)
        failures += 1
    finally:
        prefix.script("stop")
    print("ALL OK" if failures == 0 else "%d problem(s)" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
