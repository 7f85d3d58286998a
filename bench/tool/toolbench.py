#!/usr/bin/env python3
"""Benchmarks of the administration tool, rasadmin/rasadmin.js, under Wine's
cscript against the simulator: its listing against the plainest script walk
of the same properties, and its sweep of a fleet of slow servers serially and
in parallel. Prints the figures; asserts nothing about times.

    toolbench.py --build DIR --wine LOADER... [--short] [--only listing|fleet]
                 [--tool rasadmin.js] [--compare OTHER.js]

The build tree's prefix must be running with Orvantis.dll registered
(bench/tool/run.sh does that). Wall times are taken here, around each cscript
run; every contender of a comparison runs interleaved with the others, after
one untimed warm-up round, and each figure is the median of the rounds.
With --compare, the listing's outputs of --tool and of OTHER.js on the same
fixture are compared byte for byte in each format first.
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def windows_path(path):
    """Drive Z: of a Wine prefix is the host's root."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def ports_fixture(server, count):
    """`count` ports, every other one connected, on `server` (None: the local one)."""
    return ("server %s\n" % (server or "local") +
            "ports VPN %d media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn speed=10000000\n" % count +
            "  connection user=user domain=KESTREL remote=HOST ip=10.0.0.1 duration=100 in=1000 out=3000\n")


def listing_fixture(count):
    """`count` ports on the local server, every other one connected, each
    connection with its own user, domain, machine and address, and byte
    counters above 2^31 (which the component hands out as negative numbers)."""
    lines = ["server local\n"]
    for n in range(1, count + 1):
        lines.append("port VPN%d media=PPTP device=\"WAN Miniport (PPTP)\" type=vpn speed=10000000\n" % n)
        if n % 2:
            lines.append("  connection user=user%d domain=DOM%d remote=HOST-%d ip=10.%d.%d.%d duration=%d "
                         "in=%d out=%d\n" % (n, n % 97, n, n // 65536, n // 256 % 256, n % 256, 37 * n,
                                              2147483648 + 1013 * n, 3000000000 + 2029 * n))
    return "".join(lines)


LISTING_FORMATS = {
    "csv": ["/format:csv"],
    "table": [],
    "json": ["/format:json"],
}


class Bench:
    def __init__(self, args):
        self.wine = args.wine
        self.work = os.path.join(args.build, "bench", "tool")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        # cscript opens its script without sharing: the contenders get copies.
        for name in ("walk_plain.js", "walk_ports.js", "empty.js"):
            shutil.copy(os.path.join(HERE, name), self.work)
        shutil.copy(args.tool, os.path.join(self.work, "rasadmin.js"))
        if args.compare:
            shutil.copy(args.compare, os.path.join(self.work, "other.js"))
        self.rows = []

    def fixture(self, name, text):
        path = os.path.join(self.work, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return windows_path(path)

    def run(self, script_and_args, fixture, out=None):
        """Wall seconds of one cscript run, its exit code and output."""
        env = dict(os.environ, ORVANTIS_SIM_FIXTURE=fixture, ORVANTIS_SIM_QUIET="1")
        env.pop("ORVANTIS_SIM_LOG", None)
        out_path = out or os.path.join(self.work, "output.txt")
        with open(out_path, "wb") as sink:
            started = time.perf_counter()
            code = subprocess.call(self.wine + ["cscript", "//nologo"] + script_and_args, cwd=self.work,
                                   env=env, stdin=subprocess.DEVNULL, stdout=sink, stderr=subprocess.STDOUT)
            seconds = time.perf_counter() - started
        with open(out_path, "rb") as f:
            output = f.read()
        return seconds, code, output

    def medians(self, contenders, fixture, rounds):
        """Runs the contenders (name -> arguments) interleaved; median seconds of each."""
        times = {name: [] for name in contenders}
        for round_ in range(rounds + 1):
            for name, argv in contenders.items():
                seconds, code, output = self.run(argv, fixture)
                if code not in (0, 1, 2) or (name != "empty" and not output):
                    sys.exit("toolbench: %s ended with %d:\n%s" % (name, code, output.decode("cp437")[-2000:]))
                if round_ > 0:
                    times[name].append(seconds)
        return {name: statistics.median(values) for name, values in times.items()}

    def add(self, what, ports, value, unit, ratio=None, ratio_to="", target=None):
        met = ""
        if target is not None and ratio is not None:
            met = "met" if ratio <= target else "MISSED"
        self.rows.append((what, ports, value, unit, ratio, ratio_to, target, met))

    # --- The listing against the plain walk ----------------------------------

    def listing(self, sizes, rounds):
        contenders = {
            "empty": ["empty.js"],
            "plain walk": ["walk_plain.js"],
            "echo walk": ["walk_ports.js"],
        }
        for name, argv in LISTING_FORMATS.items():
            contenders[name] = ["rasadmin.js"] + argv
        contenders["check"] = ["rasadmin.js", "/check"]
        contenders["watch poll"] = ["rasadmin.js", "/watch:0", "/count:1"]
        for ports in sizes:
            fixture = self.fixture("ports-%d.txt" % ports, listing_fixture(ports))
            m = self.medians(contenders, fixture, rounds)
            floor = m["plain walk"] - m["empty"]
            self.add("empty script (host start-up)", ports, m["empty"], "s")
            self.add("plain walk, 14 properties, one Echo, beyond start-up (the floor)", ports, floor, "s")
            echo_floor = m["echo walk"] - m["empty"]
            self.add("echo walk, 14 properties, Echo per port, beyond start-up", ports, echo_floor, "s",
                     echo_floor / floor if floor > 0 else None, "plain walk")
            for name in list(LISTING_FORMATS) + ["check", "watch poll"]:
                beyond = m[name] - m["empty"]
                self.add("rasadmin %s, beyond start-up" % name, ports, beyond, "s",
                         beyond / floor if floor > 0 else None,
                         "plain walk", 2.0)

    def compare(self, ports):
        """The listing of both tools on one fixture, byte for byte, per format."""
        fixture = self.fixture("compare-%d.txt" % ports, listing_fixture(ports))
        same = True
        for name, argv in LISTING_FORMATS.items():
            outputs = [self.run([script] + argv, fixture)[1:] for script in ("rasadmin.js", "other.js")]
            equal = outputs[0] == outputs[1]
            same = same and equal
            print("compare %s at %d ports: %s (%d bytes, exit %d)" % (
                name, ports, "identical" if equal else "DIFFERENT", len(outputs[0][1]), outputs[0][0]))
        return same

    # --- A fleet of slow servers -----------------------------------------------

    def fleet(self, servers, ports, rounds, never):
        names = ["RAS%02d" % (i + 1) for i in range(servers)]
        delay = "delay MprAdminServerConnect ms=500\n"
        fixture = self.fixture("fleet.txt", "".join(ports_fixture(n, ports) for n in names) + delay)
        # Servers spread over the list that are not in the fixture and never answer.
        lost = names[servers // (never + 1)::servers // (never + 1)][:never]
        slow_fixture = self.fixture("fleet-unreachable.txt", "".join(
            ports_fixture(n, ports) for n in names if n not in lost) + "".join(
            "delay MprAdminServerConnect server=%s ms=never\n" % n for n in lost) + delay)
        list_path = os.path.join(self.work, "servers.txt")
        with open(list_path, "w", encoding="ascii") as f:
            f.write("# the fleet\n" + "\n".join(names) + "\n")
        server_list = "/server:@" + windows_path(list_path)

        # One child's start-up: one server of the fleet, without the delay.
        single = self.fixture("single.txt", ports_fixture(names[0], ports))
        startup = self.medians({"one": ["rasadmin.js", "/server:" + names[0], "/format:csv"]}, single, rounds)["one"]
        self.add("one server's run without delay (a child's start-up)", ports, startup, "s")

        runs = [("serial", [], 1), ("/parallel:8", ["/parallel:8"], 8), ("/parallel:40", ["/parallel:40"], 40)]
        for label, extra, width in runs:
            m = self.medians({label: ["rasadmin.js", server_list, "/format:csv"] + extra}, fixture, rounds)
            ideal = math.ceil(servers / width) * 0.5 + startup
            self.add("%d servers x %d ports, Connect 0.5 s, %s" % (servers, ports, label), ports,
                     m[label], "s", m[label] / ideal, "ideal %.2f s" % ideal, 1.5)
        for label, extra, width in runs[1:]:
            argv = ["rasadmin.js", server_list, "/format:csv", "/timeout:2"] + extra
            m = self.medians({label: argv}, slow_fixture, rounds)
            ideal = math.ceil(servers / width) * 0.5 + startup + 2
            self.add("the same, %d never answering, /timeout:2, %s" % (never, label), ports,
                     m[label], "s", m[label] / ideal, "ideal %.2f s" % ideal, 1.5)

    def print_table(self):
        header = ("measure", "ports", "value", "unit", "ratio", "ratio to", "target")
        lines = [header]
        for what, ports, value, unit, ratio, ratio_to, target, met in self.rows:
            lines.append((what, str(ports), "%.3f" % value, unit, "" if ratio is None else "%.2f" % ratio,
                          ratio_to, "" if target is None else "ratio <= %.1f  %s" % (target, met)))
        widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
        for line in lines:
            print("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(line)).rstrip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--tool", default=os.path.join(ROOT, "rasadmin", "rasadmin.js"))
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--compare", help="another rasadmin.js whose listing output must be the same")
    parser.add_argument("--only", choices=("listing", "fleet"))
    parser.add_argument("--wine", nargs=argparse.REMAINDER, default=["wine"])
    args = parser.parse_args()
    bench = Bench(args)
    print("rasadmin benchmarks (%s version); times are wall seconds, medians of %s rounds" %
          ("short" if args.short else "full", "1" if args.short else "5"))
    if args.compare and not bench.compare(200 if args.short else 10000):
        return 1
    if args.only in (None, "listing"):
        bench.listing([200] if args.short else [2000, 10000], 1 if args.short else 5)
    if args.only in (None, "fleet"):
        if args.short:
            bench.fleet(4, 20, 1, 1)
        else:
            bench.fleet(40, 200, 3, 3)
    bench.print_table()
    return 0


if __name__ == "__main__":
    sys.exit(main())
