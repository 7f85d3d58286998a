#!/usr/bin/env python3
"""The client tests of rasadmin/rasadmin.js: one table of cases, each run under
Wine's cscript against a simulator fixture and judged by its exit code, its
output (CSV and JSON read back by Python's own parsers) and the simulator's
call log.

    cases.py --list
    cases.py CASE --tool rasadmin.js --work DIR --wine WINE...
"""

import copy
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import toolrun  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
COLUMNS = ["Server", "Number", "Name", "MediaName", "DeviceName", "DeviceType", "Condition",
           "ConditionName", "Username", "Domain", "RemoteMachine", "IP", "ConnectDuration",
           "BytesIn", "BytesOut", "Speed"]
ZOE = "Zo\u00eb O\"Brien, Jr. \u0141ukasz \u0395\u03bb\u03ad\u03bd\u03b7 \u4e2d"
PORT_CHANGES = ("MprAdminPortDisconnect", "MprAdminPortReset")
PASSWORD = "Pa55-w0rd-never-shown"


def read_fixture(name):
    with open(os.path.join(HERE, "fixtures", name), encoding="utf-8") as f:
        return f.read()


class Case:
    """fixture: a file of fixtures/ or, holding a line break, the fixture's text."""
    def __init__(self, name, args, code, checks=(), fixture="ports.txt", faults="",
                 password=None, append_to_tool="", runs=1, out_before=None, files=None,
                 same_as=None, read_only=(), locale=None, environment=None, meanwhile=None):
        self.name, self.args, self.code, self.checks = name, args, code, checks
        self.fixture_text = (fixture if "\n" in fixture else read_fixture(fixture)) + "\n" + faults
        self.password, self.append_to_tool, self.runs = password, append_to_tool, runs
        self.out_before = out_before
        self.files = files              # name -> bytes or text, written into the case's folder ({dir})
        self.same_as = same_as          # the arguments of a run whose output must be the same
        self.read_only = read_only      # names of `files` made read-only
        self.locale = locale            # the Wine process's locale (its ANSI code page), if not the default
        self.environment = environment  # variables added to the run's environment
        self.meanwhile = meanwhile      # (fragment of the call log, act(out_path)) during the run

    def under(self, locale, suffix):
        """The same case run under another locale, its name ending in suffix."""
        case = copy.copy(self)
        case.name, case.locale = self.name + suffix, locale
        return case


# --- Checks: each takes the result and returns a problem, or None -------------

def fragments_check(where, text_of, present):
    """A maker of checks that each fragment is (or is not) in a text of the result."""
    def make(*fragments):
        def check(r):
            text = text_of(r)
            for fragment in fragments:
                if (fragment in text) != present:
                    return "expected %s%r in the %s, got:\n%s" % (
                        "" if present else "no ", fragment, where, text)
        return check
    return make


says = fragments_check("output", lambda r: r.output, True)
says_not = fragments_check("output", lambda r: r.output, False)
logged = fragments_check("call log", lambda r: r.log, True)
not_logged = fragments_check("call log", lambda r: r.log, False)


def line(pattern):
    def check(r):
        if not any(re.fullmatch(pattern, l) for l in r.lines()):
            return "expected a line matching %r, got:\n%s" % (pattern, r.output)
    return check


def nothing_done(r):
    """Usage errors stop before any server is asked."""
    if "MprAdmin" in r.log:
        return "expected no call to the server, got:\n%s" % r.log


def equal(what, expected, actual):
    if expected != actual:
        return "%s: expected %r, got %r" % (what, expected, actual)


def first_problem(*problems):
    return next((p for p in problems if p), None)


def by_name(rows):
    return {row["Name"]: row for row in rows}


def csv_export(r):
    """The /out file read by Python's csv module: header, quoting, letters, counters."""
    if r.out_file is None:
        return "expected an /out file"
    rows = toolrun.read_csv(r.out_file)
    header = r.out_file.split("\n", 1)[0]
    ports = by_name(rows)
    servers = set(row["Server"] for row in rows)
    return first_problem(
        equal("header", ",".join(COLUMNS), header),
        equal("port names", ["VPN1", "VPN2", "42", "COM1", "ISDN1"], [row["Name"] for row in rows]),
        equal("one local server name", 1, len(servers) if "" not in servers else 0),
        equal("VPN2 Username", ZOE, ports["VPN2"]["Username"]),
        equal("VPN2 DeviceName", "Modem, \"Pro\" 56k", ports["VPN2"]["DeviceName"]),
        equal("COM1 DeviceName", "Modem \u00dcn\u00efc\u00f8d\u00e9", ports["COM1"]["DeviceName"]),
        equal("COM1 Username (no connection)", "", ports["COM1"]["Username"]),
        equal("VPN1 counters", ("3000000000", "4294967295", "7200"),
              (ports["VPN1"]["BytesIn"], ports["VPN1"]["BytesOut"], ports["VPN1"]["ConnectDuration"])),
        equal("VPN2 Speed and BytesIn", ("4294967295", "2147483648"),
              (ports["VPN2"]["Speed"], ports["VPN2"]["BytesIn"])),
        equal("42 Number", "3", ports["42"]["Number"]))


def csv_stdout(r):
    """CSV on standard output: CRLF line ends and quotes where needed (RFC 4180)."""
    rows = toolrun.read_csv(r.output)
    return first_problem(
        equal("line ends", r.raw.count(b"\n"), r.raw.count(b"\r\n")),
        equal("rows", ["R1", "R2", "R3"], [row["Name"] for row in rows]),
        equal("Server", ["RAS01"] * 3, [row["Server"] for row in rows]),
        equal("R3 Username", "", rows[2]["Username"] if len(rows) == 3 else None),
        equal("a field with a blank is not quoted needlessly", True,
              "WAN Miniport (PPTP)" in r.output and "\"WAN" not in r.output))


def json_listing(connected_only):
    def check(r):
        import json
        try:
            ports = json.loads(r.output)
        except ValueError as e:
            return "expected one JSON array, got %s:\n%s" % (e, r.output)
        names = ["VPN1", "VPN2", "42"] + ([] if connected_only else ["COM1", "ISDN1"])
        byname = by_name(ports)
        return first_problem(
            equal("keys of the first object", COLUMNS, list(ports[0].keys()) if ports else None),
            equal("port names", names, [p["Name"] for p in ports]),
            equal("VPN2 Username", ZOE, byname["VPN2"]["Username"]),
            equal("VPN2 DeviceName", "Modem, \"Pro\" 56k", byname["VPN2"]["DeviceName"]),
            equal("VPN1 counters are numbers, unsigned", [3000000000, 4294967295, 7200, 10000000],
                  [byname["VPN1"][k] for k in ("BytesIn", "BytesOut", "ConnectDuration", "Speed")]),
            equal("VPN2 Speed", 4294967295, byname["VPN2"]["Speed"]),
            None if connected_only else equal("COM1 Username", None, byname["COM1"]["Username"]),
            None if connected_only else equal("COM1 ConditionName", "Disconnected",
                                              byname["COM1"]["ConditionName"]))
    return check


def out_json_of_servers(names):
    def check(r):
        import json
        if r.out_file is None:
            return "expected an /out file"
        return equal("servers of the rows", names, [p["Server"] for p in json.loads(r.out_file)])
    return check


def table_listing(r):
    lines = r.lines()
    header = lines[0] if lines else ""
    return first_problem(
        equal("header", True, bool(re.match(r"Server\s+#\s+Port\s+Device\s+Condition\s+User\s+Domain"
                                            r"\s+Remote\s+IP\s+Speed\s+Connected\s+Bytes in\s+Bytes out$",
                                            header))),
        says("2:00:00", "3000000000", "4294967295", ": 5 port(s), 3 in use.")(r),
        says_not("Not connected")(r),
        line(r"\S+\s+4\s+COM1\s+.*Disconnected\s+56000\s+0:00:00\s+0\s+0")(r),
        equal("right-aligned counters end their lines", True,
              any(l.endswith(" 3000000000  4294967295") for l in lines)))


def out_file_is(expected):
    """The /out file's text after the run (None: no file)."""
    return lambda r: equal("the /out file", expected, r.out_file)


def csv_cells(port_cells):
    """CSV on standard output, read back: {port name: {column: cell}}."""
    def check(r):
        rows = by_name(toolrun.read_csv(r.raw.decode("cp437")))  # CRs in cells kept
        return first_problem(*[equal("%s %s" % (port, column), cell, rows.get(port, {}).get(column))
                               for port, cells in sorted(port_cells.items())
                               for column, cell in sorted(cells.items())])
    return check


def no_raw_controls(r):
    """No control character of the server's texts reaches the output as it is."""
    text = r.raw.replace(b"\r\n", b"")
    bad = sorted(set(chr(b) for b in text if b < 0x20 or b == 0x7F))
    if bad:
        return "expected control characters escaped, got %r in:\n%s" % (bad, r.output)


def exit_codes_match_manual(r):
    """The manual's list of exit codes is the one that /? prints."""
    with open(os.path.join(HERE, "..", "..", "docs", "rasadmin.md"), encoding="utf-8") as f:
        manual = f.read()
    found = re.search(r"^## Exit codes\n(.*?)(?=^## |\Z)", manual, re.M | re.S)
    section = found.group(1) if found else ""
    table = {int(code): text for code, text in
             re.findall(r"^\| (\d) \| (.*?) \|$", section, re.M)}
    check_sentence = re.search(r"^With `/check` the codes .*?\.\n\n", section, re.M | re.S)
    help_text = r.output[r.output.index("Exit codes"):]
    listed = {int(code): text for code, text in
              re.findall(r"^  (\d)  (.*?)(?=^  \d  |^With )", help_text, re.M | re.S)}

    def plain(text):
        return " ".join(text.replace("`", "").replace("\\|", "|").split())
    help_check = help_text[help_text.index("With /check"):]
    return first_problem(
        equal("exit codes (the manual's table, /?)", {c: plain(t) for c, t in table.items()},
              {c: plain(t) for c, t in listed.items()}),
        equal("/check's codes (the manual, /?)", plain(check_sentence.group(0)) if check_sentence else None,
              plain(help_check)))


def help_options(output):
    """The options /? lists, group by group: {group title: [(syntax, help)]}."""
    groups, group, option = {}, None, None
    for text in output.splitlines():
        title = re.fullmatch(r"(\S.*):", text)
        entry = re.fullmatch(r"  (/\S+)(?: {2,}(.*))?", text)
        if title:
            group = groups.setdefault(title.group(1), [])
        elif entry and group is not None:
            option = [entry.group(1), entry.group(2) or ""]
            group.append(option)
        elif text.startswith(" " * 22) and option:
            option[1] += " " + text.strip()
        elif not text.strip():
            group = option = None
    return {title: [tuple(o) for o in options] for title, options in groups.items() if options}


def manual_options():
    """The options of the manual's option reference: {group heading: [syntax]}."""
    with open(os.path.join(HERE, "..", "..", "docs", "rasadmin.md"), encoding="utf-8") as f:
        manual = f.read()
    section = re.search(r"^## Options\n(.*?)(?=^## |\Z)", manual, re.M | re.S)
    groups = {}
    for heading, body in re.findall(r"^### ([^\n]*)\n(.*?)(?=^### |\Z)", section.group(1) if section else "",
                                    re.M | re.S):
        groups[heading] = [cell.replace("\\|", "|") for cell in re.findall(r"^\| `([^`]+)` \|", body, re.M)]
    return groups


def options_match_manual(r):
    """/?, which the tool prints from its option table, and the manual's option
    reference name the same options in the same groups and order, each with its help."""
    listed = help_options(r.output)
    without_help = [syntax for options in listed.values() for syntax, text in options if not text.strip()]
    return first_problem(
        equal("options and their groups (/?, the manual)",
              {title: [syntax for syntax, _ in options] for title, options in listed.items()},
              manual_options()),
        equal("options without help in /?", [], without_help))


# /watch over watch.txt: four polls, one state each.
WATCH_EVENTS = [("present", "VPN1", "alice"), ("connected", "VPN2", "bob"),
                ("disconnected", "VPN1", "alice"), ("changed", "VPN2", "bob"),
                ("disconnected", "VPN2", "bob"), ("connected", "VPN2", "carol")]
TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d"


def watch_table(r):
    events = [m.groups() for m in (re.fullmatch(TIME + r" (\w+) \S+ (\w+) CORP\\(\w+) .*", l)
                                   for l in r.lines()) if m]
    return equal("events (event, port, user)", WATCH_EVENTS, events)


def watch_json(r):
    events = toolrun.read_json_lines(r.output)
    return first_problem(
        equal("events (event, port, user)", WATCH_EVENTS,
              [(e["Event"], e["Name"], e["Username"]) for e in events]),
        equal("keys", ["Time", "Event"] + COLUMNS, list(events[0].keys()) if events else None),
        equal("VPN2's condition when it changed", 4, events[3]["Condition"] if len(events) > 3 else None),
        equal("times", True, all(re.fullmatch(TIME, e["Time"]) for e in events)))


def watch_csv_appended(r):
    """Two runs append to one /out file: one header, the events of both."""
    if r.out_file is None:
        return "expected an /out file"
    rows = toolrun.read_csv(r.out_file)
    return first_problem(
        equal("header lines", 1, r.out_file.count("Time,Event,Server")),
        equal("events", [e[0] for e in WATCH_EVENTS[:2]] * 2, [row["Event"] for row in rows]))


# --- Metrics (/format:prom), UTF-8 files (/encoding) ------------------------------

PROMREAD = os.path.join(HERE, "promread.py")
# The parser is Debian's python3-prometheus-client, for Debian's interpreter.
DEBIAN_PYTHON = "/usr/bin/python3"
PROM_FAMILIES = {"rras_up": "gauge", "rras_ports": "gauge", "rras_ports_in_use": "gauge",
                 "rras_port_condition": "gauge", "rras_port_line_speed_bytes_per_second": "gauge",
                 "rras_port_received_bytes": "counter", "rras_port_sent_bytes": "counter",
                 "rras_port_connection_duration_seconds": "gauge"}
PROM_PORT_NAMES = ["VPN1", "Q\"\\x", "\u0141ukasz\u4e2d"]


def parse_prom(data, workdir):
    """The families as the Prometheus parser reads them, or the parser's complaint."""
    import json
    import subprocess
    import tempfile
    with tempfile.NamedTemporaryFile("wb", suffix=".prom", delete=False) as f:
        f.write(data)
    try:
        done = subprocess.run([DEBIAN_PYTHON, PROMREAD, f.name], capture_output=True, text=True)
    finally:
        os.unlink(f.name)
    if done.returncode != 0:
        return None, "the Prometheus parser refused the metrics: %s%s" % (done.stdout, done.stderr)
    return json.loads(done.stdout), None


PROM_PORT_LABELS = {"server", "port", "number"}


def prom_metrics(expected, source="out", servers_down=()):
    """The metrics read back by the Prometheus parser: every family typed and
    documented, every series once, the expected samples (keyed by metric,
    server and port, or with the port's number too), no label but server,
    port and number (every port's series has all three), and for a file its
    bytes: UTF-8 without a byte-order mark, LF line ends."""
    def check(r):
        if source == "out":
            data = r.out_raw
            if data is None:
                return "expected an /out file"
            try:
                data.decode("utf-8")
            except UnicodeDecodeError as e:
                return "the metrics file is not UTF-8: %s" % e
            problem = first_problem(
                equal("a byte-order mark", False, data.startswith(b"\xef\xbb\xbf")),
                equal("CRs in the file", 0, data.count(b"\r")),
                equal("the last byte", b"\n", data[-1:]),
                equal("files beside the metrics (a temporary one left?)", ["out.txt"], r.out_dir))
            if problem:
                return problem
        else:
            data = r.output.encode("utf-8")
        families, problem = parse_prom(data, None)
        if problem:
            return problem
        samples, numbered, series = {}, {}, []
        for family in families:
            if PROM_FAMILIES.get(family["name"]) != family["type"] or not family["help"]:
                return "family %s: expected type %s and a help text, got %r, %r" % (
                    family["name"], PROM_FAMILIES.get(family["name"]), family["type"], family["help"])
            for name, labels, value in family["samples"]:
                if not set(labels) <= PROM_PORT_LABELS or ("port" in labels) != ("number" in labels):
                    return "%s: expected the labels server, or server, port and number, got %r" % (name, labels)
                samples[(name, labels.get("server"), labels.get("port"))] = value
                numbered[(name, labels.get("server"), labels.get("port"), labels.get("number"))] = value
                series.append((name, sorted(labels.items())))
        repeated = sorted(set(s for s in series if series.count(s) > 1))
        if repeated:
            return "series given more than once (a collector keeps one of each): %r" % repeated
        missing = [k for k, v in expected.items() if (numbered if len(k) == 4 else samples).get(k) != v]
        return first_problem(
            equal("families", sorted(PROM_FAMILIES), sorted(f["name"] for f in families)),
            "expected samples %s, got %s" % (
                {k: expected[k] for k in missing},
                {k: (numbered if len(k) == 4 else samples).get(k) for k in missing}) if missing else None,
            equal("samples of the servers that are down", sorted(("rras_up", s, None) for s in servers_down),
                  sorted(k for k in samples if k[1] in servers_down)))
    return check


NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"


class Skip(Exception):
    """A case that cannot run here (a client program missing): ctest shows it skipped."""


def node_exporter_metrics(prom_data):
    """What Debian's node exporter serves of a .prom file's bytes: its
    textfile collector run on 127.0.0.1 over a folder that holds only that
    file."""
    import shutil
    import socket
    import subprocess
    import tempfile
    import time
    import urllib.request
    if not os.path.exists(NODE_EXPORTER):
        raise Skip("%s is missing (Debian's prometheus-node-exporter, see scripts/setup.sh)" % NODE_EXPORTER)
    folder = tempfile.mkdtemp(prefix="rasadmin-textfile-")
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        address = "127.0.0.1:%d" % s.getsockname()[1]
    exporter = None
    try:
        with open(os.path.join(folder, "rras.prom"), "wb") as f:
            f.write(prom_data)
        with open(os.path.join(folder, "exporter.log"), "wb") as log:
            exporter = subprocess.Popen([NODE_EXPORTER, "--web.listen-address=" + address,
                                         "--collector.disable-defaults", "--collector.textfile",
                                         "--collector.textfile.directory=" + folder],
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        deadline = time.time() + 20
        while True:
            try:
                with urllib.request.urlopen("http://%s/metrics" % address, timeout=5) as page:
                    return page.read()
            except OSError:
                if time.time() > deadline or exporter.poll() is not None:
                    with open(os.path.join(folder, "exporter.log"), encoding="utf-8", errors="replace") as f:
                        raise AssertionError("the node exporter did not serve its metrics:\n" + f.read())
                time.sleep(0.2)
    finally:
        if exporter is not None:
            exporter.kill()
            exporter.wait()
        shutil.rmtree(folder, ignore_errors=True)


def exported_by_node_exporter(r):
    """Every series of the /out file is served by a real collector (which
    drops a repeated series and says so only in its log), with its value,
    and the collector reports no error of the file."""
    if r.out_raw is None:
        return "expected an /out file"
    written, problem = parse_prom(r.out_raw, None)
    if problem:
        return problem
    served, problem = parse_prom(node_exporter_metrics(r.out_raw), None)
    if problem:
        return problem

    def samples(families, prefix):
        return sorted((name, sorted(labels.items()), value) for family in families
                      if family["name"].startswith(prefix) for name, labels, value in family["samples"])
    return first_problem(
        equal("series of the file that the node exporter serves", samples(written, "rras_"),
              samples(served, "rras_")),
        equal("the node exporter's textfile scrape error", [("node_textfile_scrape_error", [], 0.0)],
              samples(served, "node_textfile_scrape_error")))


def fails(check):
    """A negative control: the check must find the injected fault."""
    def negated(r):
        if check(r) is None:
            return "expected the check to fail on a broken output; it passed"
    return negated


def first_bytes(expected):
    def check(r):
        return equal("the first bytes of the /out file", expected,
                     r.out_raw[:len(expected)] if r.out_raw is not None else None)
    return check


def utf8_csv(r):
    """CSV written in UTF-8 with /encoding:utf-8: no byte-order mark, CRLF, every letter."""
    if r.out_raw is None:
        return "expected an /out file"
    try:
        text = r.out_raw.decode("utf-8")
    except UnicodeDecodeError as e:
        return "the CSV file is not UTF-8: %s" % e
    rows = toolrun.read_csv(text)
    return first_problem(
        equal("a byte-order mark", False, r.out_raw.startswith(b"\xef\xbb\xbf")),
        equal("line ends", r.out_raw.count(b"\n"), r.out_raw.count(b"\r\n")),
        equal("VPN2 Username", ZOE, by_name(rows).get("VPN2", {}).get("Username")))


RAS01_VPN1 = ("RAS01", "VPN1")
PROM_RAS01 = {
    ("rras_up", "RAS01", None): 1, ("rras_ports", "RAS01", None): 3, ("rras_ports_in_use", "RAS01", None): 1,
    ("rras_port_condition",) + RAS01_VPN1: 5, ("rras_port_condition", "RAS01", PROM_PORT_NAMES[2]): 1,
    ("rras_port_condition", "RAS01", PROM_PORT_NAMES[1]): 3,
    ("rras_port_line_speed_bytes_per_second",) + RAS01_VPN1: 1250000,
    ("rras_port_line_speed_bytes_per_second", "RAS01", PROM_PORT_NAMES[2]): 4200,
    ("rras_port_received_bytes_total",) + RAS01_VPN1: 3000000000,
    ("rras_port_sent_bytes_total",) + RAS01_VPN1: 4294967295,
    ("rras_port_connection_duration_seconds",) + RAS01_VPN1: 7200,
    ("rras_port_connection_duration_seconds", "RAS01", PROM_PORT_NAMES[1]): 0,
}
PROM_ARGS = ["/server:RAS01", "/format:prom", "/out:{out}"]
# A host that drops every line feed it is asked to write in UTF-8: a file is
# written short, as on a full disk.
SHORT_WRITES = ("\nfunction ansiByteTable(path) {\n  if (ansiCharOfByte === null) {\n    ansiCharOfByte = [];\n"
                "    for (var k = 0; k < 256; k++) ansiCharOfByte.push(String.fromCharCode(k));\n"
                "    ansiCharOfByte[10] = \"\";\n  }\n  return ansiCharOfByte;\n}\n")


# --- The cases -------------------------------------------------------------------

ERROR_MEANINGS = {
    5: "access is denied",
    53: "the network path was not found",
    87: "the parameter is incorrect",
    1326: "the user name or password is incorrect",
    1722: "the RPC server is unavailable",
    1753: "no more endpoints are available from the endpoint mapper",
}

USAGE_ERRORS = [
    ("empty-hangupuser", ["/hangupuser:"], "/hangupuser: has an empty value"),
    ("empty-server", ["/server:"], "/server: has an empty value"),
    ("empty-server-in-list", ["/server:RAS01,,RAS02"], "has an empty server name"),
    ("port-number-too-large", ["/hangup:99999999999"], "a port number is a whole number from 1"),
    ("port-number-zero", ["/reset:0"], "a port number is a whole number from 1"),
    ("unknown-format", ["/format:xml"], "/format is table, csv, json or prom"),
    ("unknown-option", ["/bogus"], "unknown option /bogus"),
    ("not-an-option", ["RAS01"], "unexpected argument RAS01"),
    ("twice", ["/connected", "/CONNECTED"], "/connected is given twice"),
    ("flag-with-value", ["/connected:yes"], "/connected takes no value"),
    ("value-missing", ["/hangup"], "/hangup needs a value"),
    ("two-actions", ["/hangup:1", "/reset:2"], "give at most one action"),
    ("action-and-watch", ["/hangup:1", "/watch:0"], "give only one of"),
    ("whatif-alone", ["/whatif"], "/whatif works only with an action"),
    ("count-without-watch", ["/count:2"], "/count works only with /watch"),
    ("format-with-action", ["/hangup:1", "/format:csv"], "/format works only with the listing or /watch"),
    ("count-zero", ["/watch:0", "/count:0"], "/count:N is a whole number from 1"),
    ("watch-too-long", ["/watch:86401"], "/watch:SECONDS is a whole number from 0 to 86400"),
    ("age-without-unit", ["/hangupolder:90"], "/hangupolder is a number and s, m, h or d"),
    ("age-too-long", ["/hangupolder:50000d"], "longer than 4294967295 seconds"),
    ("user-without-domain-part", ["/hangupuser:CORP\\"], "/hangupuser is [DOMAIN\\]USER"),
    ("name-prefix-alone", ["/hangup:name:"], "needs a port name after name:"),
    ("user-without-password", ["/user:svc"], "/user needs a password: set RASADMIN_PASSWORD"),
    ("rawcsv-without-csv", ["/rawcsv"], "/rawcsv works only with /format:csv"),
    ("foruser-with-an-action", ["/foruser:alice", "/hangup:1"], "/foruser works only with the listing or /watch"),
    ("foruser-without-user-part", ["/foruser:CORP\\"], "/foruser is [DOMAIN\\]USER"),
    # Wine's script host has no WScript.Sleep: only /watch:0 can run there.
    ("watch-cannot-wait", ["/watch:5", "/count:2"], "cannot wait"),
]


STATUS_REFUSED = "fault MprAdminPortGetInfo error=5"
USER_REFUSED = "fault MprAdminConnectionGetInfo error=1722"
# Texts that the remote side chooses, in every text field it supplies: cells
# that a spreadsheet would run as formulas, and control characters that would
# forge a line of the watch log or steer a terminal. Port by port: its name and
# its texts by fixture key (the fixture's limits: domain and IP 15 characters,
# name, media, type and remote 16).
FIXTURE_KEYS = {"media": "MediaName", "device": "DeviceName", "type": "DeviceType", "user": "Username",
                "domain": "Domain", "remote": "RemoteMachine", "ip": "IP"}
HOSTILE_PORTS = [
    ("=1+1", {"media": "+M", "device": "+cmd|' /C calc'!A0", "type": "-T",
              "user": "=HYPERLINK(\"http://x.test/\",\"open\")", "domain": "-1+1", "remote": "@SUM(A1)",
              "ip": "=1+1"}),
    ("\tP2", {"media": "\tM", "device": "\rD", "type": "\rT", "user": "\ttab", "domain": "\rDOM",
              "remote": "\rcr", "ip": "\t1"}),
    ("P3\x1b[2J", {"media": "M\x7f", "device": "D\x1b]0;x\x07", "type": "T\x08",
                   "user": "mallory\r2026-12-18T09:00:00+01:00 disconnected VM VPN1 CORP\\alice",
                   "domain": "D\x0b", "remote": "PC\x1b[2J", "ip": "1\x0c2"}),
]


def quoted(text):
    return '"' + text.replace('"', '""') + '"'


EDGE_CELLS = "\n".join([
    "server RAS01",
    "port P1 media=\" lead\" device=\"trail \" type=\"a,b\" condition=5 speed=4294967295",
    "  connection user=" + quoted('say "hi"') + " domain=\"x y\" remote=-r ip=10.0.0.1 duration=3725"
    " in=4294967295 out=2147483648",
    "port P2 media=M device=D type=@t condition=5",
    "  connection user=u domain=\"=d\" remote=\" \" ip=+1 duration=1 in=2147483647 out=0"]) + "\n"


def output_lines_are(expected):
    """The whole output, line by line (CRLF line ends)."""
    def check(r):
        return first_problem(equal("line ends", r.raw.count(b"\n"), r.raw.count(b"\r\n")),
                             equal("lines", expected, r.lines()))
    return check


# Rows that widen the table's columns one after another: of the quick way and
# of the long way (a control character escaped, a status not read, whose
# empty last cells leave no trailing blanks), a row that widens ten columns at
# once, a second server with a longer name. The expected table is laid out
# here from the cells: each column as wide as its widest cell, two blanks
# between columns, numbers right-aligned.
WIDENING_TABLE = "\n".join([
    "server RAS01",
    "port P1 media=M device=D type=t condition=5 speed=1",
    "  connection user=u domain=d remote=r ip=1 duration=1 in=1 out=1",
    "port P2 media=M device=D type=t condition=5 speed=1",
    "  connection user=\"bell\x07\" domain=d remote=r ip=1 duration=1 in=1 out=1",
    "port P3 media=M device=D type=t condition=5 speed=1",
    "port LONG-PORT-NAME16 media=M device=\"A longer device\" type=t condition=5 speed=4294967295",
    "  connection user=averylongusername domain=DOMAIN-FIFTEEN1 remote=REMOTE-MACHINE16 ip=255.255.255.255"
    " duration=4294967295 in=4294967295 out=3000000000",
    "server RAS-SECOND-SERVER",
    "port Q1 media=M device=D type=t condition=5 speed=2",
    "  connection user=q domain=d remote=r ip=2 duration=61 in=2 out=2",
    "fault MprAdminPortGetInfo error=5 port=P3"]) + "\n"
WIDENING_CELLS = [
    ["Server", "#", "Port", "Device", "Condition", "User", "Domain", "Remote", "IP", "Speed", "Connected",
     "Bytes in", "Bytes out"],
    ["RAS01", "1", "P1", "D", "Authenticated", "u", "d", "r", "1", "1", "0:00:01", "1", "1"],
    ["RAS01", "2", "P2", "D", "Authenticated", "bell\\x07", "d", "r", "1", "1", "0:00:01", "1", "1"],
    ["RAS01", "3", "P3", "D", "<not read>", "", "", "", "", "", "", "", ""],
    ["RAS01", "4", "LONG-PORT-NAME16", "A longer device", "Authenticated", "averylongusername",
     "DOMAIN-FIFTEEN1", "REMOTE-MACHINE16", "255.255.255.255", "4294967295", "1193046:28:15", "4294967295",
     "3000000000"],
    ["RAS-SECOND-SERVER", "1", "Q1", "D", "Authenticated", "q", "d", "r", "2", "2", "0:01:01", "2", "2"],
]
TABLE_RIGHT_ALIGNED = {1, 9, 10, 11, 12}


def laid_out_table(rows):
    widths = [max(len(row[c]) for row in rows) for c in range(len(rows[0]))]
    return ["  ".join(cell.rjust(widths[c]) if c in TABLE_RIGHT_ALIGNED else cell.ljust(widths[c])
                      for c, cell in enumerate(row)).rstrip() for row in rows]


def table_is(rows):
    """The table's lines, from its header on, as laid_out_table makes them."""
    expected = laid_out_table(rows)

    def check(r):
        lines = r.lines()
        start = next((i for i, text in enumerate(lines) if text.startswith("Server ")), len(lines))
        return equal("table", expected, lines[start:start + len(expected)])
    return check


def hostile_fixture():
    lines = ["server local"]
    for name, texts in HOSTILE_PORTS:
        lines.append("port %s condition=5 %s" % (quoted(name), " ".join(
            "%s=%s" % (key, quoted(texts[key])) for key in ("media", "device", "type"))))
        lines.append("  connection duration=60 " + " ".join(
            "%s=%s" % (key, quoted(texts[key])) for key in ("user", "domain", "remote", "ip")))
    return "\n".join(lines) + "\n"


HOSTILE = hostile_fixture()


def hostile_texts(columns):
    """(column, text) of every hostile port's texts in the columns."""
    for name, texts in HOSTILE_PORTS:
        values = dict((FIXTURE_KEYS[key], text) for key, text in texts.items())
        values["Name"] = name
        for column in columns:
            yield column, values[column]


def csv_hostile(raw):
    """CSV read back: every text cell of the server as it is (raw), or with a
    leading apostrophe when it begins as a formula."""
    def check(r):
        rows = toolrun.read_csv(r.raw.decode("cp437"))  # CRs in cells kept
        columns = ["Name"] + sorted(FIXTURE_KEYS.values())
        got = [(column, row[column]) for row in rows for column in columns]
        want = [(column, text if raw or text[0] not in "=+-@\t\r" else "'" + text)
                for column, text in hostile_texts(columns)]
        return equal("cells (column, text)", want, got)
    return check


SEPARATORS = "\u2028\u2029\ufeff"  # line and paragraph separators, byte-order mark


def escaped(text):
    """A text as the tool's text lines show it: C0, DEL and C1 as \\xHH, the separators as \\uHHHH."""
    return re.sub("[\x00-\x1f\x7f-\x9f%s]" % SEPARATORS,
                  lambda m: ("\\x%02X" if ord(m.group(0)) < 0x100 else "\\u%04X") % ord(m.group(0)), text)


def shows_escaped(*columns):
    """Text output: no raw control character, and each text of the columns
    there with its control characters escaped."""
    def check(r):
        return first_problem(no_raw_controls(r),
                             *[None if escaped(text) in r.output else
                               "expected %s %r shown as %r, got:\n%s" % (column, text, escaped(text), r.output)
                               for column, text in hostile_texts(columns)])
    return check


def watch_events(expected):
    """The watch log's (event, port) pairs, whatever the format of a line."""
    def check(r):
        events = [m.groups() for m in (re.match(TIME + r" (\w+) \S+ (\w+)", l) for l in r.lines()) if m]
        return equal("events (event, port)", expected, events)
    return check


def first_line(pattern):
    def check(r):
        first = r.lines()[0] if r.lines() else ""
        if not re.fullmatch(pattern, first):
            return "expected a first line matching %r, got:\n%s" % (pattern, r.output)
    return check


CHECK_LINE = r"RAS %s - %d of %d ports in use on \S+ \| ports_in_use=%d;%s;%s;0;%d"

CASES = [
    # The listing in each format.
    Case("list-table", [], 0, [table_listing]),
    Case("list-csv-out", ["/format:csv", "/out:{out}"], 0, [csv_export]),
    Case("list-csv-stdout", ["/server:RAS01", "/FORMAT:CSV"], 0, [csv_stdout]),
    Case("list-json", ["/format:json"], 0, [json_listing(False)]),
    Case("list-json-connected", ["/format:json", "/connected"], 0, [json_listing(True)]),
    Case("list-several-servers-past-a-failing-one", ["/server:NOPE,RAS01", "/format:json"], 2,
         [says("rasadmin: NOPE: cannot connect: error 1722 (the RPC server is unavailable)"),
          says('"Server":"RAS01","Number":3')]),
    Case("help", ["/?"], 0, [says("Exit codes", "/hangupolder:TIME", "/watch[:SECONDS]")]),
    Case("help-word", ["/Help"], 0, [says("Exit codes")]),

    # Exit code 2: cannot connect, with each common number's meaning, or cannot list.
] + [
    Case("connect-error-%d" % number, ["/server:RAS01"], 2,
         [says("rasadmin: RAS01: cannot connect: error %d (%s)" % (number, meaning))],
         faults="fault MprAdminServerConnect error=%d" % number)
    for number, meaning in sorted(ERROR_MEANINGS.items())
] + [
    Case("enumeration-refused", ["/format:csv"], 2,
         [says(": cannot list the ports: error 5 (access is denied)"), says_not("VPN1")],
         faults="fault MprAdminPortEnum error=5"),
    Case("enumeration-refused-midway", ["/hangup:1"], 2,
         [says("cannot list the ports: error 5"), not_logged(*PORT_CHANGES)],
         faults="fault MprAdminPortEnum error=5 from=3"),
    Case("enumeration-refused-check", ["/check"], 3,
         [line(r"RAS UNKNOWN - \S+: cannot list the ports: error 5 \(access is denied\)")],
         faults="fault MprAdminPortEnum error=5"),

    # Actions, their /whatif and exit codes 3 and 5.
    Case("hangup-number", ["/hangup:1"], 0,
         [says("Hung up port VPN1 (#1) on "), logged("MprAdminPortDisconnect port=VPN1 -> 0"),
          not_logged("MprAdminPortDisconnect port=VPN2", "MprAdminPortReset")]),
    Case("hangup-digits-as-name", ["/hangup:name:42"], 0,
         [says("Hung up port 42 (#3) on "), logged("MprAdminPortDisconnect port=42 -> 0")]),
    Case("hangup-name-any-case", ["/hangup:vpn2"], 0, [logged("MprAdminPortDisconnect port=VPN2 -> 0")]),
    Case("hangup-idle-port", ["/hangup:COM1"], 0,
         [says("has no connection; nothing to hang up"), not_logged(*PORT_CHANGES)]),
    Case("hangup-digits-are-a-number", ["/hangup:42"], 3, [says(": no port 42"), not_logged(*PORT_CHANGES)]),
    Case("reset-unknown-name", ["/reset:NOPE"], 3, [says(": no port NOPE"), not_logged(*PORT_CHANGES)]),
    Case("reset-name", ["/reset:com1"], 0,
         [says("Reset port COM1 (#4) on "), logged("MprAdminPortReset port=COM1 -> 0")]),
    Case("hangupuser-of-a-domain", ["/server:RAS01", "/hangupuser:corp\\Alice"], 0,
         [says("Hung up port R1 (#1) on RAS01, CORP\\alice"), logged("MprAdminPortDisconnect port=R1 -> 0"),
          not_logged("MprAdminPortDisconnect port=R2")]),
    Case("hangupuser-any-domain", ["/server:RAS01", "/hangupuser:alice"], 0,
         [logged("MprAdminPortDisconnect port=R1 -> 0", "MprAdminPortDisconnect port=R2 -> 0")]),
    Case("hangupuser-nobody", ["/hangupuser:nobody"], 0,
         [says("No connection of nobody on "), not_logged(*PORT_CHANGES)]),
    Case("hangupolder", ["/hangupolder:30s"], 0,
         [logged("MprAdminPortDisconnect port=VPN1", "MprAdminPortDisconnect port=VPN2"),
          not_logged("MprAdminPortDisconnect port=42")]),
    Case("hangupolder-hours", ["/hangupolder:1H"], 0,
         [logged("MprAdminPortDisconnect port=VPN1"), not_logged("MprAdminPortDisconnect port=VPN2")]),
    Case("hangupolder-none-that-old", ["/hangupolder:1d"], 0,
         [says("No connection older than 1d on "), not_logged(*PORT_CHANGES)]),
    Case("whatif-hangupuser", ["/hangupuser:alice", "/whatif"], 0,
         [says("What if: hang up port VPN1 (#1) on "), not_logged(*PORT_CHANGES)]),
    Case("whatif-reset", ["/reset:2", "/whatif"], 0,
         [says("What if: reset port VPN2 (#2) on "), not_logged(*PORT_CHANGES)]),
    Case("whatif-hangupolder", ["/hangupolder:1m", "/whatif", "/server:RAS01"], 0,
         [says("What if: hang up port R1", "What if: hang up port R2"), not_logged(*PORT_CHANGES)]),
    Case("hangup-without-effect", ["/hangup:1"], 5,
         [says("asked to hang up port VPN1 (#1) on ", "the re-check finds CORP\\alice still connected"),
          says_not("Hung up")],
         faults="fault MprAdminPortDisconnect error=5 port=VPN1"),
    Case("reset-without-effect", ["/reset:VPN1"], 5,
         [says("asked to reset port VPN1 (#1) on ", "the re-check finds CORP\\alice still connected"),
          says_not("Reset port")],
         faults="fault MprAdminPortReset error=5 port=VPN1"),
    Case("hangupuser-partly-without-effect", ["/server:RAS01", "/hangupuser:alice"], 5,
         [says("asked to hang up port R2 (#2) on RAS01, OTHER\\ALICE", "finds OTHER\\ALICE still connected",
               "Hung up port R1 (#1) on RAS01"), says_not("asked to hang up port R1", "Hung up port R2")],
         faults="fault MprAdminPortDisconnect error=5 port=R2"),

    # Exit code 4: Wine's impersonation always fails, so /user's account cannot be used.
    Case("account-unusable-list", ["/user:svc"], 4,
         [says(": cannot act as svc: the impersonation failed with error 6 (the handle is invalid)"),
          says_not("VPN1", PASSWORD, "Bytes out"), not_logged(PASSWORD)], password=PASSWORD),
    Case("account-unusable-hangup", ["/user:CORP\\svc", "/hangupuser:alice"], 4,
         [says("cannot act as CORP\\svc"), not_logged(*PORT_CHANGES), says_not(PASSWORD)],
         password=PASSWORD),
    Case("account-unusable-watch", ["/user:svc", "/watch:0", "/count:3"], 4,
         [says(": cannot act as svc: the impersonation failed"), says_not(PASSWORD), not_logged(PASSWORD),
          lambda r: equal("unread events (the server is watched no more)", 1, r.output.count(" unread "))],
         password=PASSWORD),
    Case("account-unusable-check", ["/check", "/user:svc"], 3,
         [line(r"RAS UNKNOWN - \S+: cannot act as svc: the impersonation failed with error 6 .*")],
         password=PASSWORD),

    # Exit code 6: a script error (one injected into the tool) as a negative control.
    Case("script-error", [], 6, [says("rasadmin: unexpected error: injected fault")],
         append_to_tool="\nfunction ActiveXObject() { throw new Error(\"injected fault\"); }\n"),

    # The monitoring check.
    Case("check-ok", ["/check"], 0, [line(CHECK_LINE % ("OK", 3, 5, 3, "", "", 5))]),
    Case("check-warning", ["/check", "/warn:2", "/crit:4"], 1,
         [line(CHECK_LINE % ("WARNING", 3, 5, 3, "2", "4", 5))]),
    Case("check-critical-percent", ["/check", "/warn:20%", "/crit:50%"], 2,
         [line(CHECK_LINE % ("CRITICAL", 3, 5, 3, "1", "2", 5))]),
    Case("check-at-the-threshold-is-ok", ["/check", "/warn:3"], 0,
         [line(CHECK_LINE % ("OK", 3, 5, 3, "3", "", 5))]),
    Case("check-cannot-connect", ["/check", "/server:NOPE"], 3,
         [line(r"RAS UNKNOWN - NOPE: cannot connect: error 1722 \(the RPC server is unavailable\)")]),
    Case("check-worst-of-servers", ["/check", "/server:RAS01,NOPE", "/crit:1"], 2,
         [first_line(r"RAS CRITICAL - 2 servers: 1 CRITICAL \(RAS01\), 1 UNKNOWN \(NOPE\)"
                     r" \| 'RAS01 ports_in_use'=2;;1;0;3"),
          line(r"RAS CRITICAL - 2 of 3 ports in use on RAS01"),
          line(r"RAS UNKNOWN - NOPE: cannot connect: .*")]),
    Case("check-bad-threshold", ["/check", "/warn:abc"], 3,
         [line(r"RAS UNKNOWN - /warn is a number of ports or a percentage .*"), nothing_done]),
    Case("check-percent-above-100", ["/check", "/crit:101%"], 3, [line(r"RAS UNKNOWN - /crit is .*")]),
    Case("check-warning-above-critical", ["/check", "/warn:4", "/crit:2"], 3,
         [line(r"RAS UNKNOWN - \S+: the warning threshold \(4 ports\) lies above the critical one \(2\)")]),

    # /watch over a sequence of states.
    Case("watch-table", ["/watch:0", "/count:4"], 0, [watch_table, logged("state 4 server=(local)")],
         fixture="watch.txt"),
    Case("watch-json", ["/watch:0", "/count:4", "/format:json"], 0, [watch_json], fixture="watch.txt"),
    Case("watch-past-a-failing-server", ["/server:NOPE,RAS01", "/watch:0", "/count:2"], 2,
         [says("rasadmin: NOPE: cannot connect: error 1722"),
          line(TIME + r" present RAS01 R1 CORP\\alice from A1 10\.1\.0\.1, Authenticated, connected for 0:01:40"),
          line(TIME + r" present RAS01 R2 OTHER\\ALICE .*"),
          line(TIME + r" unread NOPE: cannot connect: error 1722 .*")]),
    Case("watch-csv-appends", ["/watch:0", "/count:2", "/format:csv", "/out:{out}"], 0,
         [watch_csv_appended], fixture="watch.txt", runs=2),

    # Ports whose status could not be read (the component keeps what it had,
    # which a fresh session never had) fail every mode, never read as idle.
] + [
    Case("unread-" + name, args, code, checks, faults=faults)
    for name, args, faults, code, checks in [
        ("status-list", [], STATUS_REFUSED, 2,
         [says(": cannot read the status of 5 of 5 port(s)", ": 5 port(s), in use: unknown, some not read."),
          says_not(" 0 in use"),
          line(r"\S+\s+1\s+VPN1\s+WAN Miniport \(PPTP\)\s+<not read>")]),
        ("status-connected", ["/connected"], STATUS_REFUSED, 2,
         [says(": cannot read the status of 5 of 5 port(s)"), says_not("VPN1")]),
        ("status-check", ["/check", "/warn:1"], STATUS_REFUSED, 3,
         [line(r"RAS UNKNOWN - \S+: cannot read the status of 5 of 5 port\(s\)")]),
        ("status-hangupuser", ["/hangupuser:alice"], STATUS_REFUSED, 2,
         [says(": cannot read the status of 5 of 5 port(s)"), says_not("nothing to hang up"),
          not_logged(*PORT_CHANGES)]),
        ("status-hangupolder-whatif", ["/hangupolder:1s", "/whatif"], STATUS_REFUSED, 2,
         [says(": cannot read the status of 5 of 5 port(s)"), says_not("nothing to hang up")]),
        # A port named by the administrator is acted on; the re-check cannot read it either.
        ("status-hangup-port", ["/hangup:VPN1"], STATUS_REFUSED, 2,
         [says("asked to hang up port VPN1 (#1) on", "status not read; the re-check cannot read the port"),
          logged("MprAdminPortDisconnect port=VPN1 -> 0")]),
        ("user-list", [], USER_REFUSED, 2,
         [says(": cannot read the user of 3 connection(s)"),
          line(r"\S+\s+1\s+VPN1\s+WAN Miniport \(PPTP\)\s+Authenticated\s+<not read>\s+.*"),
          line(r"\S+\s+4\s+COM1\s+.*Disconnected\s+56000\s+0:00:00\s+0\s+0")]),
        ("user-json-connected", ["/format:json", "/connected"], USER_REFUSED, 2,
         [says('"Name":"VPN1"', '"ConditionName":"Authenticated","Username":null'), says_not('"COM1"')]),
        ("user-check", ["/check"], USER_REFUSED, 3,
         [line(r"RAS UNKNOWN - \S+: cannot read the user of 3 connection\(s\)")]),
        ("user-hangupuser", ["/hangupuser:alice"], USER_REFUSED, 2,
         [says(": cannot read the user of 3 connection(s)"), says_not("nothing to hang up"),
          not_logged(*PORT_CHANGES)]),
    ]
] + [
    # Reading fails after the first poll: unread events, then the events since
    # the last poll that could read the ports; the run ends with 2.
    Case("watch-unread-polls", ["/watch:0", "/count:3"], 2,
         [watch_events([("present", "VPN1"), ("unread", "VPN1"), ("unread", "VPN2"),
                        ("disconnected", "VPN1"), ("connected", "VPN2")]),
          says(": cannot read the status of 2 of 2 port(s)")],
         fixture="watch.txt", faults="fault MprAdminPortGetInfo error=5 from=5 times=4"),
    Case("watch-unread-json", ["/watch:0", "/count:2", "/format:json"], 2,
         [says('"Event":"unread","Server":', '"Name":"VPN2"')],
         fixture="watch.txt", faults="fault MprAdminPortGetInfo error=5 from=5"),

    # An action's outcome, told once after the re-check.
    Case("hangup-told-after-the-recheck", ["/hangupolder:1s"], 5,
         [says("Hung up port VPN2 (#2) on ", "Hung up port 42 (#3) on ",
               "asked to hang up port VPN1 (#1) on "),
          says_not("Hung up port VPN1")],
         faults="fault MprAdminPortDisconnect error=5 port=VPN1"),

    # Several servers: each once, in any letter case.
    Case("servers-named-twice", ["/server:ras01,RAS01,Ras01", "/format:json", "/out:{out}"], 0,
         [out_json_of_servers(["ras01"] * 3)]),

    # /check of several servers: the worst first, with every server's figures.
    Case("check-servers-worst-first", ["/check", "/server:RAS01,NOPE,ras 02", "/warn:1"], 3,
         [first_line(r"RAS UNKNOWN - 3 servers: 1 UNKNOWN \(NOPE\), 1 WARNING \(RAS01\), 1 OK"
                     r" \| 'RAS01 ports_in_use'=2;1;;0;3 'ras 02 ports_in_use'=1;1;;0;1"),
          line(r"RAS WARNING - 2 of 3 ports in use on RAS01"),
          line(r"RAS UNKNOWN - NOPE: cannot connect: .*"),
          line(r"RAS OK - 1 of 1 ports in use on ras 02")],
         fixture=read_fixture("ports.txt") + "server \"ras 02\"\nport X1\n  connection user=x\n"),
    Case("check-cannot-create-server-object", ["/check", "/server:RAS01"], 3,
         [line(r"RAS UNKNOWN - cannot create Orvantis\.RRASServer .*injected fault.*")],
         append_to_tool="\nfunction ActiveXObject() { throw new Error(\"injected fault\"); }\n"),

    # /out: a failed run leaves the last good file; a good run replaces it.
    Case("out-kept-when-the-run-fails", ["/format:csv", "/out:{out}"], 2,
         [out_file_is("Server,Number\nGOOD,1\n"), says("is left as it was: the run did not succeed")],
         faults="fault MprAdminPortEnum error=5", out_before="Server,Number\nGOOD,1\n"),
    Case("out-replaced-when-the-run-succeeds", ["/format:csv", "/out:{out}"], 0,
         [csv_export], out_before="Server,Number\nOLD,1\nOLD,2\nOLD,3\nOLD,4\nOLD,5\nOLD,6\n"),
] + [
    # A run that ends early (a script error, a file the host wrote short)
    # leaves the last good file and no temporary one beside it.
    Case("out-no-temporary-left-" + name, args + ["/out:{out}"], code,
         [line(r"rasadmin: .*" + re.escape(message) + ".*"), out_file_is("Server,Number\nGOOD,1\n"),
          lambda r: equal("files beside the /out file", ["out.txt"], r.out_dir)],
         fixture=fixture, out_before="Server,Number\nGOOD,1\n", append_to_tool=fault)
    for name, args, code, fixture, fault, message in [
        ("after-a-script-error", ["/server:RAS01", "/format:csv"], 6, "ports.txt",
         "\nfunction unreadFailure(label, ports) { throw new Error(\"injected fault\"); }\n",
         "unexpected error: injected fault"),
        # A host whose code page drops the line feed writes the metrics short.
        ("after-a-short-write", ["/server:RAS01", "/format:prom"], 1, "prom.txt",
         SHORT_WRITES,
         "in UTF-8: the script host wrote"),
    ]
] + [
    Case("out-cannot-be-written", ["/out:Z:\\no-such-folder\\ports.txt"], 1,
         [says("cannot write Z:\\no-such-folder\\ports.txt: path not found"), says_not("[object")]),

    # Listing or watching one user's connections.
] + [
    Case("foruser-" + name, args, 0, checks, fixture=fixture)
    for name, args, fixture, checks in [
        ("any-domain", ["/server:RAS01", "/foruser:ALICE", "/format:csv"], "ports.txt",
         [csv_cells({"R1": {"Username": "alice"}, "R2": {"Username": "ALICE"}}), says_not("R3")]),
        ("of-a-domain", ["/server:RAS01", "/foruser:other\\alice", "/connected"], "ports.txt",
         [says("R2"), says_not(" R1 ", " R3 ")]),
        ("watch", ["/watch:0", "/count:4", "/foruser:bob"], "watch.txt",
         [watch_events([("connected", "VPN2"), ("changed", "VPN2"), ("disconnected", "VPN2")])]),
    ]
] + [
    # Each listing format, byte for byte, on cells that each meet one of its
    # rules (quoting, a formula's neutralising, escapes, numbers beyond 2^31),
    # which a quick way for the common line must send the long way.
    Case("listing-edges-" + name, ["/server:RAS01"] + args, 0, [output_lines_are(lines)], fixture=EDGE_CELLS)
    for name, args, lines in [
        ("csv", ["/format:csv"], [
            "Server,Number,Name,MediaName,DeviceName,DeviceType,Condition,ConditionName,Username,Domain,"
            "RemoteMachine,IP,ConnectDuration,BytesIn,BytesOut,Speed",
            "RAS01,1,P1,\" lead\",\"trail \",\"a,b\",5,Authenticated,\"say \"\"hi\"\"\",x y,'-r,10.0.0.1,3725,"
            "4294967295,2147483648,4294967295",
            "RAS01,2,P2,M,D,'@t,5,Authenticated,u,'=d,\" \",'+1,1,2147483647,0,0"]),
        ("json", ["/format:json"], [
            "[",
            "{\"Server\":\"RAS01\",\"Number\":1,\"Name\":\"P1\",\"MediaName\":\" lead\",\"DeviceName\":\"trail \","
            "\"DeviceType\":\"a,b\",\"Condition\":5,\"ConditionName\":\"Authenticated\",\"Username\":\"say \\\"hi\\\"\","
            "\"Domain\":\"x y\",\"RemoteMachine\":\"-r\",\"IP\":\"10.0.0.1\",\"ConnectDuration\":3725,"
            "\"BytesIn\":4294967295,\"BytesOut\":2147483648,\"Speed\":4294967295},",
            "{\"Server\":\"RAS01\",\"Number\":2,\"Name\":\"P2\",\"MediaName\":\"M\",\"DeviceName\":\"D\","
            "\"DeviceType\":\"@t\",\"Condition\":5,\"ConditionName\":\"Authenticated\",\"Username\":\"u\","
            "\"Domain\":\"=d\",\"RemoteMachine\":\" \",\"IP\":\"+1\",\"ConnectDuration\":1,"
            "\"BytesIn\":2147483647,\"BytesOut\":0,\"Speed\":0}",
            "]"]),
        ("table", [], [
            "Server  #  Port  Device  Condition      User      Domain  Remote  IP             Speed  Connected"
            "    Bytes in   Bytes out",
            "RAS01   1  P1    trail   Authenticated  say \"hi\"  x y     -r      10.0.0.1  4294967295    1:02:05"
            "  4294967295  2147483648",
            "RAS01   2  P2    D       Authenticated  u         =d              +1                 0    0:00:01"
            "  2147483647           0",
            "RAS01: 2 port(s), 2 in use."]),
    ]
]+ [
    Case("table-widens-as-rows-come", ["/server:RAS01,RAS-SECOND-SERVER"], 2,
         [table_is(WIDENING_CELLS), says("RAS01: cannot read the status of 1 of 4 port(s)",
                                         "RAS01: 4 port(s), at least 3 in use, some not read.",
                                         "RAS-SECOND-SERVER: 1 port(s), 1 in use.")],
         fixture=WIDENING_TABLE),
    # Through workers, whose records all go the long way, the same table.
    Case("table-widens-through-workers", ["/server:RAS01,RAS-SECOND-SERVER", "/parallel:2"], 2,
         [table_is(WIDENING_CELLS)], fixture=WIDENING_TABLE, same_as=["/server:RAS01,RAS-SECOND-SERVER"]),
] + [
    # Texts the remote side chooses: no formula for a spreadsheet, no forged log line.
    Case("hostile-csv", ["/format:csv"], 0, [csv_hostile(False)], fixture=HOSTILE),
    Case("hostile-csv-raw", ["/format:csv", "/rawcsv"], 0, [csv_hostile(True)], fixture=HOSTILE),
    Case("hostile-table", [], 0,
         [shows_escaped("Name", "DeviceName", "Username", "Domain", "RemoteMachine", "IP")], fixture=HOSTILE),
    Case("hostile-watch", ["/watch:0", "/count:1"], 0,
         [shows_escaped("Name", "Username", "Domain", "RemoteMachine", "IP"),
          lambda r: equal("watch lines", 3, len(r.lines()))], fixture=HOSTILE),
    Case("hostile-action", ["/hangupolder:1s", "/whatif"], 0,
         [shows_escaped("Name", "Username", "Domain"),
          lambda r: equal("what-if lines", 3, len(r.lines()))], fixture=HOSTILE),
    Case("hostile-json", ["/format:json"], 0,
         [lambda r: equal("texts read back", [text for _, text in hostile_texts(["Name", "Username", "IP"])],
                          [p[k] for p in json.loads(r.output) for k in ("Name", "Username", "IP")])],
         fixture=HOSTILE),

    # One list of exit codes: the manual's is the one /? prints.
    Case("help-exit-codes-match-manual", ["/?"], 0, [exit_codes_match_manual]),
    Case("help-options-match-manual", ["/?"], 0, [options_match_manual]),
] + [
    Case("usage-" + name, args, 1, [line(r"rasadmin: .*" + re.escape(message) + ".*"), nothing_done])
    for name, args, message in USAGE_ERRORS
]


# --- Fleets: servers from files, in parallel, with a deadline --------------------

def same_output(reference_args, reference, result):
    """The same exit code, output bytes and /out file as the reference run
    (event times and progress lines aside, which tell when and in which order
    the servers were done)."""
    def plain(text):
        if text is None:
            return None
        text = re.sub(r"(?m)^\[\d+/\d+\] .*\n", "", re.sub(TIME, "TIME", text))
        return text.replace("-reference\\", "\\")  # the folder of the reference run
    return first_problem(
        equal("exit code, as of rasadmin.js %s" % " ".join(reference_args), reference.code, result.code),
        equal("output, as of rasadmin.js %s" % " ".join(reference_args),
              plain(reference.raw.decode("cp437")), plain(result.raw.decode("cp437"))),
        equal("/out file, as of rasadmin.js %s" % " ".join(reference_args),
              plain(reference.out_file), plain(result.out_file)))


def servers_of_rows(expected):
    """The Server column of CSV rows on the output, in order, runs of one server as one."""
    def check(r):
        data = "\n".join(l for l in r.lines() if not l.startswith("rasadmin:"))
        servers = [row["Server"] for row in toolrun.read_csv(data)]
        runs = [s for i, s in enumerate(servers) if i == 0 or servers[i - 1] != s]
        return equal("servers of the rows, in order", expected, runs)
    return check


def last_line(pattern):
    def check(r):
        lines = r.lines()
        if not lines or not re.fullmatch(pattern, lines[-1]):
            return "expected the last line to match %r, got:\n%s" % (pattern, r.output)
    return check


def json_on_output(r):
    import json
    try:
        json.loads(r.output)
    except ValueError as e:
        return "expected nothing but one JSON array on the output (%s), got:\n%s" % (e, r.output)


def csv_out_file_only_rows(servers):
    def check(r):
        if r.out_file is None:
            return "expected an /out file"
        rows = toolrun.read_csv(r.out_file)
        return first_problem(equal("header", ",".join(COLUMNS), r.out_file.split("\n", 1)[0]),
                             equal("servers of the rows", servers, sorted(set(row["Server"] for row in rows))))
    return check


SERVER_LIST = {"servers.txt": "# the fleet\n\nRAS01\n  ras03   # trailing comment\nRAS01\n#RAS02\n"}
SERVER_LIST_TEXT = "# Zo\u00eb's servers \u4e2d\r\nRAS03\r\n\r\nRAS01  # \u0141\r\n"
FLEET = ["/server:RAS01,NOPE,RAS02,RAS03"]
# In a worker, each file made with CreateTextFile is closed 1.5 s after its
# text is written (the other calls of the file objects as they are).
SLOW_CLOSING_WORKERS = """
function fileSystem() {
  var real = new ActiveXObject("Scripting.FileSystemObject");
  if (workerOption(argumentList()) === null) return real;
  var files = {
    CreateTextFile: function (path, overwrite, unicode) {
      var file = arguments.length > 2 ? real.CreateTextFile(path, overwrite, unicode) : real.CreateTextFile(path, overwrite);
      return { Write: function (text) { file.Write(text); }, Close: function () { pause(1500); file.Close(); } };
    }
  };
  var calls = ["OpenTextFile", "CreateFolder", "GetAbsolutePathName", "MoveFile", "FileExists", "FolderExists",
               "GetFile", "DeleteFile"];
  for (var i = 0; i < calls.length; i++) {
    files[calls[i]] = (function (name) {
      return function (a, b, c, d) {
        return arguments.length == 1 ? real[name](a) : arguments.length == 2 ? real[name](a, b)
            : real[name](a, b, c, d);
      };
    })(calls[i]);
  }
  return files;
}
"""
PROGRESS = r"\[%d/%d\] %s: %s, \d+\.\d s"

# The same run serially and with /parallel, in every mode: the output must not change.
# The same run serially and with /parallel, in every mode, NOPE failing: the
# output must not change (exit code, name, arguments).
SAME_AS_SERIAL = [
    (2, "table", []),
    (2, "csv", ["/format:csv"]),
    (2, "json", ["/format:json"]),
    (2, "json-connected", ["/format:json", "/connected"]),
    (2, "table-connected", ["/connected"]),
    (2, "csv-out", ["/format:csv", "/out:{out}"]),
    (2, "check", ["/check", "/crit:1"]),        # RAS02 is CRITICAL, which outranks NOPE's UNKNOWN
    (2, "hangupuser", ["/hangupuser:alice"]),
    (2, "whatif", ["/hangupuser:alice", "/whatif"]),
    (3, "hangup-missing-port", ["/hangup:B2"]),  # only RAS02 has B2
    (2, "watch", ["/watch:0", "/count:2"]),
    (2, "watch-csv", ["/watch:0", "/count:2", "/format:csv"]),
    (2, "prom", ["/format:prom"]),
]

FLEET_CASES = [
    Case("fleet-server-file", ["/server:@{dir}servers.txt,RAS03", "/format:csv"], 0,
         [servers_of_rows(["RAS01", "ras03"])], fixture="fleet.txt", files=SERVER_LIST),
    Case("fleet-server-file-missing", ["/server:@{dir}missing.txt"], 1,
         [line(r"rasadmin: cannot read the server list .*missing\.txt: the file does not exist .*"),
          nothing_done], fixture="fleet.txt"),
    Case("fleet-server-file-with-a-list-on-a-line", ["/server:@{dir}servers.txt"], 1,
         [line(r"rasadmin: the server list .*servers\.txt, line 2: RAS01,RAS02 is not a server name: "
               r"it holds a comma or a blank .*"),
          nothing_done], fixture="fleet.txt", files={"servers.txt": "RAS03\nRAS01,RAS02\n"}),
    Case("fleet-server-file-without-names", ["/server:@{dir}servers.txt"], 1,
         [line(r"rasadmin: the server list .*servers\.txt names no server .*"), nothing_done],
         fixture="fleet.txt", files={"servers.txt": "# nothing yet\n\n"}),
] + [
    Case("fleet-same-as-serial-" + name, FLEET + args + ["/parallel:3"], code, [], fixture="fleet.txt",
         same_as=FLEET + args)
    for code, name, args in SAME_AS_SERIAL
] + [
    # RAS02 answers last, yet its rows come in its place; NOPE's message, last
    # in the list, follows the rows, which were written as each server was done.
    Case("fleet-streamed-in-list-order", ["/server:RAS02,RAS01,RAS03,NOPE", "/format:csv", "/parallel:4"], 2,
         [servers_of_rows(["RAS02", "RAS01", "RAS03"]), last_line(r"rasadmin: NOPE: cannot connect: .*")],
         fixture="fleet.txt"),
    # A deadline counts from the moment a worker takes the server: generous
    # here, so that the answering servers meet it on a busy machine.
    Case("fleet-deadline-parallel", ["/server:RAS01,GONE,RAS03", "/timeout:8", "/parallel:3", "/format:csv"], 2,
         [line(r"rasadmin: GONE: no answer within 8 s"), servers_of_rows(["RAS01", "RAS03"]),
          logged("MprAdminServerConnect server=GONE -> 1722", "delay MprAdminServerConnect ms=never")],
         fixture="fleet.txt"),
    Case("fleet-deadline-serial", ["/server:SLOW,RAS01", "/timeout:8"], 2,
         [line(r"rasadmin: SLOW: no answer within 8 s"), says("RAS01: 2 port(s), 1 in use.")],
         fixture="fleet.txt"),
    Case("fleet-deadline-check", ["/check", "/server:GONE,RAS03", "/timeout:8", "/parallel:2"], 3,
         [line(r"RAS UNKNOWN - 2 servers: 1 UNKNOWN \(GONE\), 1 OK \| 'RAS03 ports_in_use'=1;;;0;1"),
          line(r"RAS UNKNOWN - GONE: no answer within 8 s"), line(r"RAS OK - 1 of 1 ports in use on RAS03")],
         fixture="fleet.txt"),
    Case("fleet-deadline-action", ["/server:GONE,RAS01", "/hangupuser:alice", "/timeout:8"], 2,
         [line(r"rasadmin: GONE: no answer within 8 s; the action may have been done in part"),
          says("Hung up port A1 (#1) on RAS01"), logged("MprAdminPortDisconnect port=A1 -> 0")],
         fixture="fleet.txt"),
    # What a worker reported before its deadline is handed back, not lost with it.
    Case("fleet-deadline-keeps-what-was-reported", ["/server:RAS04,RAS03", "/hangupuser:alice", "/timeout:8"], 2,
         [lambda r: equal("the messages, in order", [
             "rasadmin: RAS04: cannot read the status of 1 of 2 port(s)",
             "rasadmin: RAS04: no answer within 8 s; the action may have been done in part"],
             [l for l in r.lines() if l.startswith("rasadmin: RAS04")])],
         fixture="fleet.txt"),
    # The workers' audit records reach the file in the order of the list; a
    # host without an event log is named once for the run, as serially.
    Case("fleet-audit-in-list-order", ["/server:RAS01,RAS02,RAS03", "/hangupuser:alice", "/audit:{out}",
                                       "/parallel:3"], 0,
         [lambda r: audited(("/hangupuser:alice", "RAS01", "A1", "alice", "done"),
                            ("/hangupuser:alice", "RAS02", "B2", "Alice", "done"),
                            ("/hangupuser:alice", "RAS03", None, None, "not found"))(r),
          lambda r: equal("notes that the event log is missing", 1, r.output.count("event log is not available"))],
         fixture="fleet.txt"),
    # /user across the fleet: every worker checks the account, as serially;
    # the password reaches them from the environment and shows nowhere.
    Case("fleet-account-unusable", ["/server:RAS01,RAS03", "/user:svc", "/parallel:2"], 4,
         [says("rasadmin: RAS01: cannot act as svc", "rasadmin: RAS03: cannot act as svc"), says_not(PASSWORD),
          not_logged(PASSWORD)], fixture="fleet.txt", password=PASSWORD,
         same_as=["/server:RAS01,RAS03", "/user:svc"]),
] + [
    # A watch of a fleet: RAS01, whose account cannot be used, is watched no
    # more after the first poll, NOPE, which cannot be reached, every poll.
    Case("fleet-watch-account-unusable-" + name, ["/server:NOPE,RAS01", "/user:svc", "/watch:0", "/count:3"] + args,
         4, [lambda r: equal("connects to NOPE, RAS01", (3, 1),
                             (r.log.count("MprAdminServerConnect server=NOPE "),
                              r.log.count("MprAdminServerConnect server=RAS01 "))),
             lambda r: equal("unread events of NOPE, RAS01", (3, 1),
                             (r.output.count(" unread NOPE: "), r.output.count(" unread RAS01: "))),
             says_not(PASSWORD), not_logged(PASSWORD)], fixture="fleet.txt", password=PASSWORD)
    for name, args in [("serial", []), ("parallel", ["/parallel:2"])]
] + [
    # Progress lines of a watch (on the output, the events going to /out):
    # for its first poll only, served one after another or through workers.
    Case("fleet-watch-progress-" + name, ["/server:RAS01,RAS03", "/watch:0", "/count:2", "/out:{out}"] + args, 0,
         [lambda r, progress=progress: equal("progress lines", progress,
                                             len([l for l in r.lines() if re.match(r"\[\d/2\] ", l)]))],
         fixture="fleet.txt")
    for name, args, progress in [("serial", [], 2), ("parallel", ["/parallel:2"], 2)]
] + [
    # A worker that serves several servers reads the password once (standard
    # input holds it once; this stand-in gives it once per process).
    Case("fleet-password-read-once-per-worker", ["/server:RAS01,RAS03", "/user:svc", "/timeout:30"], 4,
         [says("rasadmin: RAS01: cannot act as svc", "rasadmin: RAS03: cannot act as svc"), says_not(PASSWORD)],
         fixture="fleet.txt", password=PASSWORD,
         append_to_tool="\nfunction readPassword() {\n  testPasswordReads = (testPasswordReads || 0) + 1;\n"
                        "  if (testPasswordReads > 1) throw usage(\"/user needs a password: no more input\");\n"
                        "  return shell().Environment(\"PROCESS\")(\"RASADMIN_PASSWORD\");\n}\n"
                        "var testPasswordReads;\n"),
    # A worker that cannot be started leaves no copy of the script behind.
    Case("fleet-worker-cannot-start", ["/server:RAS01,RAS03", "/parallel:2"], 6,
         [says("rasadmin: unexpected error: injected fault")], fixture="fleet.txt",
         append_to_tool="\nfunction shell() {\n  var real = new ActiveXObject(\"WScript.Shell\");\n"
                        "  return { Environment: function (kind) { return real.Environment(kind); },\n"
                        "           Run: function (command, style, wait) { return real.Run(command, style, wait); },\n"
                        "           Exec: function () { throw new Error(\"injected fault\"); } };\n}\n"),
    Case("fleet-worst-exit-code", ["/server:NOPE,RAS01,RAS03", "/hangupuser:alice", "/parallel:3"], 5,
         [says("rasadmin: NOPE: cannot connect", "the re-check finds CORP\\alice still connected")],
         fixture="fleet.txt", faults="fault MprAdminPortDisconnect error=5 server=RAS01"),
    # Progress lines: on the output when the data goes to /out, never in the data.
    Case("fleet-progress-with-out", ["/server:RAS01,RAS03", "/format:csv", "/out:{out}", "/parallel:2"], 0,
         [line(PROGRESS % (1, 2, "RAS0[13]", r"(1 port|[02-9] ports), 1 in use")),
          line(PROGRESS % (2, 2, "RAS0[13]", r"(1 port|[02-9] ports), 1 in use")),
          csv_out_file_only_rows(["RAS01", "RAS03"])], fixture="fleet.txt"),
    Case("fleet-progress-of-a-failing-server", ["/server:RAS01,NOPE", "/format:csv", "/out:{out}", "/parallel:2"], 2,
         [line(r"\[\d/2\] NOPE: exit 2, \d+\.\d s"), line(r"\[\d/2\] RAS01: 2 ports, 1 in use, \d+\.\d s")],
         fixture="fleet.txt"),
    Case("fleet-no-progress-in-json", ["/server:RAS01,RAS03", "/format:json", "/parallel:2"], 0,
         [json_on_output], fixture="fleet.txt"),
    # A claim is never read: here every file a worker makes stays open for a
    # while after it is written, so that one worker ends while another still
    # holds the claim it just made.
    Case("fleet-claims-are-not-read", ["/server:RAS01,RAS03,RAS02", "/format:csv", "/parallel:2"], 0,
         [servers_of_rows(["RAS01", "RAS03", "RAS02"])], fixture="fleet.txt", append_to_tool=SLOW_CLOSING_WORKERS),
    # Workers that end without taking a server (here: none can read its job)
    # are replaced a few times, then the servers nobody took fail.
    Case("fleet-worker-starts-are-bounded", ["/server:RAS01,RAS03", "/parallel:2"], 6,
         [line(r"rasadmin: RAS01: no worker took it \([34] workers ended without taking a server\)"), nothing_done],
         fixture="fleet.txt", append_to_tool="\nfunction readJob() { throw new Error(\"injected fault\"); }\n"),
] + [
    # What a worker is given is what was typed, as serially: no %NAME%
    # expanded (TARGET is alice here), no backslash taken for an escape.
    Case("fleet-passes-exactly-" + name, ["/server:RAS01,RAS03", "/parallel:2"] + args, 0,
         [not_logged("MprAdminPortDisconnect")], fixture="fleet.txt", environment={"TARGET": "alice"},
         same_as=["/server:RAS01,RAS03"] + args)
    for name, args in [
        ("percent", ["/hangupuser:%TARGET%"]),
        ("trailing-backslash", ["/hangupuser:CORP\\al ice\\"]),
        ("trailing-backslash-and-more", ["/hangupuser:CORP\\al ice\\", "/whatif"]),
    ]
] + [
    # A list file is decoded by its bytes, whatever the code page.
    Case("fleet-server-file-" + name, ["/server:@{dir}servers.txt", "/format:csv", "/parallel:2"], 0,
         [servers_of_rows(["RAS03", "RAS01"]), not_logged("\x00")], fixture="fleet.txt",
         files={"servers.txt": data})
    for name, data in [
        ("utf-16-le-with-mark", b"\xff\xfe" + SERVER_LIST_TEXT.encode("utf-16-le")),
        ("utf-16-be-with-mark", b"\xfe\xff" + SERVER_LIST_TEXT.encode("utf-16-be")),
        ("utf-8-with-mark", b"\xef\xbb\xbf" + SERVER_LIST_TEXT.encode("utf-8")),
        ("utf-8", SERVER_LIST_TEXT.encode("utf-8")),
        ("utf-8-odd-size", b"RAS03\nRAS01"),
        ("utf-16-le-without-mark", SERVER_LIST_TEXT.encode("utf-16-le")),
        ("utf-16-be-without-mark", SERVER_LIST_TEXT.encode("utf-16-be")),
        ("ansi", "# Zo\u00eb\r\nRAS03\r\nRAS01\r\n".encode("cp1252")),
    ]
] + [
    Case("fleet-usage-" + name, args, 1, [line(r"rasadmin: .*" + re.escape(message) + ".*"), nothing_done],
         fixture="fleet.txt", files={"servers.txt": data} if data else None)
    for name, args, message, data in [
        ("parallel-zero", ["/parallel:0"], "/parallel:N is a whole number from 1 to 64", None),
        ("parallel-too-many", ["/parallel:65"], "/parallel:N is a whole number from 1 to 64", None),
        ("timeout-zero", ["/timeout:0"], "/timeout:SECONDS is a whole number from 1 to 86400", None),
        ("server-file-unnamed", ["/server:@"], "/server:@ needs a file name", None),
        # Every server name is checked before any server is asked.
        ("server-name-with-a-line-break", ["/server:RAS01\r\nRAS03,RAS02", "/parallel:2", "/format:prom"],
         "/server: RAS01\\x0D\\x0ARAS03 is not a server name: it holds a control character", None),
        ("server-name-with-a-quote", ["/server:RAS01,RA\"S03", "/parallel:2"],
         "/server: RA\"S03 is not a server name: it holds a quote", None),
        ("server-name-too-long", ["/server:" + "R" * 256], "/server: " + "R" * 64 +
         "... is not a server name: it is longer than 255 characters", None),
        # Lines as an editor counts them: CRLF, LF and CR each end one, empty ones too.
        ("server-file-control-character", ["/server:@{dir}servers.txt", "/parallel:2"],
         "servers.txt, line 5: \\x07BAD is not a server name: it holds a control character",
         b"RAS01\n\rRAS03\r\nRAS02\r\n\x07BAD\r\n"),
        ("server-file-quote", ["/server:@{dir}servers.txt"], "servers.txt, line 2: RA\"S03 is not a server name: "
         "it holds a quote", b"\xff\xfe" + "RAS01\r\nRA\"S03\r\n".encode("utf-16-le")),
        ("server-file-only-a-mark", ["/server:@{dir}servers.txt"], "servers.txt names no server", b"\xef\xbb\xbf"),
        ("server-file-not-utf-8-after-its-mark", ["/server:@{dir}servers.txt"],
         "servers.txt: it begins as UTF-8 but is not UTF-8", b"\xef\xbb\xbfRAS\xfc01\r\n"),
        ("server-file-nul", ["/server:@{dir}servers.txt", "/parallel:2"],
         "servers.txt: it holds NUL bytes but is no UTF-16 text", b"RAS01\r\nRA\x00S03\r\n"),
    ]
]

# Every fleet case also under a code page other than Windows-1252.
CASES += FLEET_CASES + [case.under("ru_RU.UTF-8", "-cp1251") for case in FLEET_CASES]


PROM_CASES = [
    # Metrics for a text-file collector: parsed back by the Prometheus parser.
    Case("prom-out", PROM_ARGS, 0, [prom_metrics(PROM_RAS01)], fixture="prom.txt"),
    Case("prom-out-replaces-the-last-file", PROM_ARGS, 0, [prom_metrics(PROM_RAS01)], fixture="prom.txt",
         runs=2),
    Case("prom-stdout", ["/server:RAS01", "/format:prom"], 0,
         [prom_metrics({("rras_port_sent_bytes_total",) + RAS01_VPN1: 4294967295}, source="stdout")],
         fixture="prom.txt"),
    Case("prom-connected-only", PROM_ARGS + ["/connected"], 0,
         [prom_metrics({("rras_ports", "RAS01", None): 3}), says_not("alice")], fixture="prom.txt"),
    # (A server name holds no line break, which the options refuse; a
    # backslash is what its label escapes.)
    Case("prom-server-down", ["/server:NOPE,RAS01,\\\\A\\B", "/format:prom", "/out:{out}"], 2,
         [says("rasadmin: NOPE: cannot connect: error 1722"),
          prom_metrics(PROM_RAS01 | {("rras_up", "NOPE", None): 0, ("rras_up", "\\\\A\\B", None): 0},
                       servers_down=("NOPE", "\\\\A\\B"))], fixture="prom.txt"),
    # Ports whose status could not be read: the server counts as not listed.
    Case("prom-status-not-read", PROM_ARGS, 2,
         [says("RAS01: cannot read the status of 3 of 3 port(s)"),
          prom_metrics({("rras_up", "RAS01", None): 0}, servers_down=("RAS01",))],
         fixture="prom.txt", faults=STATUS_REFUSED),
    Case("prom-out-not-writable", ["/server:RAS01", "/format:prom", "/out:{out}.missing\\m.prom"], 1,
         [line(r"rasadmin: cannot write .*m\.prom: .*")], fixture="prom.txt"),
    # Negative controls: each check fails on the output it exists to catch.
    Case("prom-control-unescaped-labels", PROM_ARGS, 0, [fails(prom_metrics(PROM_RAS01))],
         fixture="prom.txt", append_to_tool="\nfunction promLabelValue(text) { return String(text); }\n"),
    Case("prom-control-untyped", PROM_ARGS, 0, [fails(prom_metrics(PROM_RAS01))], fixture="prom.txt",
         append_to_tool="\nfunction promHeader(metric, lines) { lines.push('# HELP ' + metric.name + ' x'); }\n"),
    Case("prom-control-byte-order-mark", PROM_ARGS, 0, [fails(prom_metrics(PROM_RAS01))], fixture="prom.txt",
         append_to_tool="\nfunction promHeader(metric, lines) { lines.push((lines.length ? '' : '\\ufeff') + "
                        "'# HELP ' + metric.name + ' x', '# TYPE ' + metric.name + ' ' + metric.type); }\n"),
    # UTF-8 for CSV and JSON files on request; UTF-16 stays the default.
    Case("encoding-utf8-csv", ["/format:csv", "/encoding:UTF-8", "/out:{out}"], 0, [utf8_csv]),
    # Negative control: UTF-16 code units written where UTF-8 was asked fail the check.
    Case("encoding-control-not-utf8", ["/format:csv", "/encoding:utf-8", "/out:{out}"], 0, [fails(utf8_csv)],
         append_to_tool="\nfunction utf8Bytes(text) {\n  var bytes = [];\n"
                        "  for (var i = 0; i < text.length; i++) bytes.push(text.charCodeAt(i) & 255, "
                        "text.charCodeAt(i) >> 8);\n  return bytes;\n}\n"),
    Case("encoding-utf16-csv", ["/format:csv", "/encoding:utf-16", "/out:{out}"], 0,
         [csv_export, first_bytes(b"\xff\xfe")]),
    Case("encoding-utf8-json", ["/format:json", "/encoding:utf-8", "/out:{out}"], 0,
         [first_bytes(b"[\r\n{\"Server\":")]),
    # A watch log keeps the encoding it began with.
    Case("encoding-watch-appends-utf8", ["/watch:0", "/count:2", "/format:csv", "/encoding:utf-8", "/out:{out}"], 0,
         [first_bytes(b"Time,Event,Server,"),
          lambda r: equal("header lines", 1, (r.out_raw or b"").count(b"Time,Event,"))],
         fixture="watch.txt", runs=2),
] + [
    # Appending to a file of the other encoding is refused, the file left as it was.
    Case("encoding-watch-keeps-" + name, ["/watch:0", "/count:1", "/encoding:" + encoding, "/out:{out}"], 1,
         [says("out.txt is %s: append to it with /encoding:%s, or give another file" % (found, other)),
          lambda r, before=before: equal("the file", before, r.out_raw)],
         fixture="watch.txt", files={"out.txt": before})
    for name, encoding, before, found, other in [
        ("utf16", "utf-8", "\ufeffTime,Event\r\n".encode("utf-16-le"), "UTF-16", "utf-16"),
        ("utf8", "utf-16", b"Time,Event\r\n", "not UTF-16", "utf-8"),
    ]
] + [
    Case("usage-" + name, args, 1, [line(r"rasadmin: .*" + re.escape(message) + ".*"), nothing_done])
    for name, args, message in [
        ("encoding-unknown", ["/encoding:latin1", "/out:x"], "/encoding is utf-8-bom, utf-8 or utf-16, not latin1"),
        ("encoding-without-out", ["/encoding:utf-8"], "/encoding works only with /out"),
        ("prom-in-utf16", ["/format:prom", "/encoding:utf-16", "/out:x"], "/format:prom is written in UTF-8 only"),
        ("prom-with-watch", ["/format:prom", "/watch:0"], "/format:prom works only with the listing"),
    ]
]


CASES += PROM_CASES


# --- Figures: unread values, counts of ports in use, the /check summary -------------

# VPN1's status cannot be read; VPN2's user query fails, its traffic query does not.
UNREAD_FAULTS = ("fault MprAdminPortGetInfo error=5 port=VPN1\n"
                 "fault MprAdminConnectionGetInfo error=1722 port=VPN2 level=0")
UNKNOWN = object()  # a value that could not be read
# ports.txt's ports under UNREAD_FAULTS: {port: {column: value}}.
UNREAD_VALUES = {
    "VPN1": {"Name": "VPN1", "MediaName": "PPTP", "DeviceName": "WAN Miniport (PPTP)", "DeviceType": "vpn",
             "Condition": UNKNOWN, "ConditionName": UNKNOWN, "Username": UNKNOWN, "Domain": UNKNOWN,
             "RemoteMachine": UNKNOWN, "IP": UNKNOWN, "ConnectDuration": UNKNOWN, "BytesIn": UNKNOWN,
             "BytesOut": UNKNOWN, "Speed": UNKNOWN},
    "VPN2": {"Condition": 5, "ConditionName": "Authenticated", "Username": UNKNOWN, "Domain": UNKNOWN,
             "RemoteMachine": UNKNOWN, "ConnectDuration": UNKNOWN, "IP": "10.0.0.2", "BytesIn": 2147483648,
             "Speed": 4294967295},
    "COM1": {"Condition": 1, "ConditionName": "Disconnected", "Username": None, "ConnectDuration": 0,
             "BytesIn": 0, "Speed": 56000},
}


def unread_values(form):
    """The JSON (unknown: null) or CSV (unknown: an empty cell) of the
    listing: what was not read is unknown, what was read keeps its value."""
    def check(r):
        data = "\n".join(l for l in r.lines() if not l.startswith("rasadmin:"))  # messages on the output here
        if form == "json":
            rows, unknown, shown = json.loads(data), None, (lambda v: v)
        else:
            rows, unknown, shown = toolrun.read_csv(data), "", (lambda v: "" if v is None else str(v))
        ports = by_name(rows)
        return first_problem(*[equal("%s %s" % (port, column), unknown if value is UNKNOWN else shown(value),
                                     ports.get(port, {}).get(column))
                               for port, values in sorted(UNREAD_VALUES.items())
                               for column, value in sorted(values.items())])
    return check


def out_shows_escaped(*texts):
    """The /out file (Unicode): no separator as it is, each text escaped."""
    def check(r):
        if r.out_file is None:
            return "expected an /out file"
        raw = sorted(set(c for c in r.out_file if c in SEPARATORS))
        return first_problem(equal("separators as they are in the /out file", [], raw),
                             *[None if escaped(text) in r.out_file else "expected %r shown as %r, got:\n%s" % (
                                 text, escaped(text), r.out_file) for text in texts])
    return check


def check_summary(pattern, room):
    """The first line of /check: its status text (before |) matches the
    pattern and fits a status field of `room` characters."""
    def check(r):
        status = r.lines()[0].split(" | ")[0] if r.lines() else ""
        return first_problem(None if re.fullmatch(pattern, status) else
                             "expected a status text matching %r, got %r" % (pattern, status),
                             None if len(status) <= room else
                             "expected a status text of at most %d characters, got %d" % (room, len(status)))
    return check


SEPARATOR_TEXTS = {"name": "P\u2028x", "user": "a\u2028b", "domain": "\ufeffD", "remote": "PC\u2029x"}
SEPARATOR_FIXTURE = ("server local\nport %s condition=5 media=PPTP type=vpn\n"
                     "  connection user=%s domain=%s remote=%s duration=60 ip=10.9.0.1\n" % tuple(
                         quoted(SEPARATOR_TEXTS[k]) for k in ("name", "user", "domain", "remote")))
# Ports of one name (the component allows them): one series each, told apart by number.
SAME_NAMES = ("server RAS01\nport VPN1 media=PPTP type=vpn speed=80000\n"
              "  connection user=alice domain=CORP duration=60 in=1 out=2\n"
              "port VPN1 media=PPTP type=vpn speed=56000\nport VPN1 media=PPTP type=vpn speed=64000 condition=1\n")
PROM_SAME_NAMES = {("rras_port_line_speed_bytes_per_second", "RAS01", "VPN1", "1"): 10000,
                   ("rras_port_line_speed_bytes_per_second", "RAS01", "VPN1", "2"): 7000,
                   ("rras_port_line_speed_bytes_per_second", "RAS01", "VPN1", "3"): 8000,
                   ("rras_port_condition", "RAS01", "VPN1", "3"): 1,
                   ("rras_port_sent_bytes_total", "RAS01", "VPN1", "1"): 2}
UNREACHABLE = ["NOPE%02d" % i for i in range(1, 41)]
NO_COMPONENT = ("\nfunction ActiveXObject(name) {\n"
                "  if (/^Orvantis\\./.test(name)) throw new Error('injected fault');\n"
                "  return WScript.CreateObject(name);\n}\n")

FIGURES_CASES = [
    # What could not be read is not a figure: null in JSON, an empty cell in CSV.
    Case("unread-values-json", ["/format:json"], 2, [unread_values("json")], faults=UNREAD_FAULTS),
    Case("unread-values-csv", ["/format:csv"], 2, [unread_values("csv")], faults=UNREAD_FAULTS),
    Case("unread-values-table", [], 2,
         [line(r"\S+\s+1\s+VPN1\s+WAN Miniport \(PPTP\)\s+<not read>"),
          line(r"\S+\s+2\s+VPN2\s+Modem, \"Pro\" 56k\s+Authenticated\s+<not read>\s+10\.0\.0\.2\s+4294967295"
               r"\s+2147483648\s+2")], faults=UNREAD_FAULTS),
] + [
    # Unread ports counted against all the server's ports, in every mode;
    # the ports in use told as far as they are known.
    Case("unread-one-of-all-" + name, args, code,
         [says(": cannot read the status of 1 of 5 port(s)")] + checks,
         faults="fault MprAdminPortGetInfo error=5 port=VPN1")
    for name, args, code, checks in [
        ("list", [], 2, [says(": 5 port(s), at least 2 in use, some not read.")]),
        ("hangupuser", ["/hangupuser:bob"], 2, [logged("MprAdminPortDisconnect port=42 -> 0")]),
        ("hangupolder-whatif", ["/hangupolder:1s", "/whatif"], 2, [says("What if: hang up port VPN2 (#2)")]),
        ("check", ["/check"], 3, []),
    ]
] + [
    # A server none of whose ports could be read has no figure of ports in
    # use; "1 port", "2 ports".
    Case("unread-progress-" + name, ["/server:RAS01,RAS03", "/format:csv", "/out:{out}"] + args, 2,
         [line(PROGRESS % (1, 2, "RAS0[13]", "(2 ports|1 port), in use: unknown")),
          line(PROGRESS % (2, 2, "RAS0[13]", "(2 ports|1 port), in use: unknown")), says("RAS03: 1 port,")],
         fixture="fleet.txt", faults=STATUS_REFUSED)
    for name, args in [("serial", []), ("parallel", ["/parallel:2"])]
] + [
    # No table, not even its header, when no server could be listed.
    Case("list-nothing-listed-no-table", ["/server:NOPE,GONE"], 2,
         [says("rasadmin: NOPE: cannot connect", "rasadmin: GONE: cannot connect"), says_not("Bytes out")]),

    # Ports of one name: every series once, and a real collector serves them all.
    Case("prom-ports-of-one-name", PROM_ARGS, 0, [prom_metrics(PROM_SAME_NAMES), exported_by_node_exporter],
         fixture=SAME_NAMES),
    Case("prom-out-through-the-node-exporter", PROM_ARGS, 0, [exported_by_node_exporter], fixture="prom.txt"),
    # Negative control: without the number the collector drops a series unseen.
    Case("prom-control-ports-of-one-name-unnumbered", PROM_ARGS, 0, [fails(exported_by_node_exporter)],
         fixture=SAME_NAMES,
         append_to_tool="\nfunction promSample(name, labels, value) {\n  var pairs = [];\n"
                        "  for (var i = 0; i < labels.length && i < 2; i++) pairs.push(labels[i][0] + '=\"' + "
                        "promLabelValue(labels[i][1]) + '\"');\n"
                        "  return name + '{' + pairs.join(',') + '} ' + String(value);\n}\n"),

    # /check of a fleet: what is not OK first, short, the details below.
    Case("check-summary-of-a-fleet", ["/check", "/server:" + ",".join(UNREACHABLE + ["RAS01"])], 3,
         [check_summary(r"RAS UNKNOWN - 41 servers: 40 UNKNOWN \(NOPE01, NOPE02, (NOPE\d\d, )*NOPE\d\d and \d+ more\)"
                        r", 1 OK", 250),
          line(r"RAS UNKNOWN - NOPE40: cannot connect: .*"), line(r"RAS OK - 2 of 3 ports in use on RAS01")]),

    # The line and paragraph separators and the byte-order mark, escaped in text lines.
    Case("separators-table", ["/out:{out}"], 0, [out_shows_escaped(*SEPARATOR_TEXTS.values())],
         fixture=SEPARATOR_FIXTURE),
    Case("separators-watch", ["/watch:0", "/count:1", "/out:{out}"], 0,
         [out_shows_escaped(*SEPARATOR_TEXTS.values())], fixture=SEPARATOR_FIXTURE),
] + [
    # A component that cannot be created: its own exit code, and where to look.
    Case("component-not-created-" + name, args, 7,
         [line(r"rasadmin: cannot create Orvantis\.RRASServer \(.*rasadmin\.js /diagnose.*\): injected fault.*"),
          nothing_done], fixture="fleet.txt", append_to_tool=NO_COMPONENT)
    for name, args in [("list", []), ("csv-out", ["/format:csv", "/out:{out}"]), ("prom", ["/format:prom"]),
                       ("action", ["/hangup:1"]), ("watch", ["/watch:0", "/count:1"]),
                       ("fleet", ["/server:RAS01,RAS03", "/parallel:2"])]
]
CASES += FIGURES_CASES


# --- Diagnosis (/diagnose) in the shared prefix; tests/.../diagnose_prefix.py
# takes a prefix of its own through the registration states. ------------------

# Who may write the DLL's folder, from the security descriptor icacls saves:
# (descriptor, groups that can change the folder, or None for none).
FOLDER_DESCRIPTORS = [
    ("program-files", "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", None),
    ("users-modify", "D:(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", "Users"),
    ("inherit-only", "D:(A;OICIIO;GA;;;CO)(A;OICIIO;GW;;;BU)", None),
    ("everyone-full", "D:(A;;FA;;;WD)", "Everyone"),
    ("letters-and-deny", "D:(D;;FA;;;IU)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;AU)", "Authenticated Users"),
    ("domain-users-by-sid", "D:(A;;FA;;;S-1-5-21-1004336348-1177238915-682003330-513)", "Domain Users"),
    ("read-only-and-sacl", "D:(A;;FR;;;BU)(A;;FX;;;WD)S:(AU;SA;FA;;;WD)", None),
]
FOLDER_LINE = r"(?:WARNING|OK) +\d\d-bit folder: (.*)"


def folder_finding(groups):
    def check(r):
        found = [m.group(1) for m in (re.fullmatch(FOLDER_LINE, l) for l in r.lines()) if m]
        if not found:
            return "expected a folder finding, got:\n" + r.output
        expected = groups + " can write " if groups else "ordinary users cannot write "
        if not all(text.startswith(expected) for text in found):
            return "expected every folder finding to begin %r, got %r" % (expected, found)
    return check


DIAGNOSE_CASES = [
    Case("diagnose-folder-" + name, ["/diagnose", "/server:RAS01"], 1, [folder_finding(groups)],
         append_to_tool="\nfunction folderSecurity(folder) { return %r; }\n" % descriptor)
    for name, descriptor, groups in FOLDER_DESCRIPTORS
] + [
    # The built DLL of the tests lies beside the simulator: a warning, not a failure.
    Case("diagnose-registered-beside-the-simulator", ["/diagnose", "/server:RAS01"], 1,
         [line(r"OK      \d\d-bit Orvantis\.RRASServer: class \{3E7AABC1-DF45-414F-8A48-FDAFB04F26AA\} in .*"),
          line(r"WARNING \d\d-bit mprapi\.dll: a mprapi\.dll lies beside Orvantis\.dll in .*"),
          line(r"OK      Connect RAS01: connected, 3 port\(s\), 2 in use"), says_not("FAILED")]),
    # Each server's Connect, its error explained; the local server brings the service check.
    Case("diagnose-connect-errors", ["/diagnose", "/server:RAS01,NOPE"], 2,
         [line(r"OK      Connect RAS01: connected, .*"),
          line(r"FAILED  Connect NOPE: cannot connect: error 1722 \(the RPC server is unavailable\): the server "
               r"is off or unreachable, .*"), says_not("Routing and Remote Access service:")]),
    Case("diagnose-access-denied", ["/diagnose", "/server:RAS01"], 2,
         [line(r"FAILED  Connect RAS01: cannot connect: error 5 \(access is denied\): run the tool as an "
               r"administrator of that server, or give /user")],
         faults="fault MprAdminServerConnect error=5"),
    Case("diagnose-local-server", ["/diagnose"], 2,
         [line(r"FAILED  Routing and Remote Access service: not installed on this computer: .*"),
          line(r"OK      Connect \S+: connected, 5 port\(s\), 3 in use")]),
    # A server that never answers: the test Connect is given up after /timeout,
    # or after 30 s without it, and the findings before it are all there.
] + [
    Case("diagnose-" + name, ["/diagnose", "/server:GONE,RAS01"] + timeout, 2,
         [line(r"OK      script host: \d\d-bit .*"),
          line(r"OK      \d\d-bit CreateObject: Orvantis\.RRASServer created"),
          line(r"FAILED  Connect GONE: no answer within %d s: the server, or the network to it, does not "
               r"answer in time .*" % seconds),
          line(r"OK      Connect RAS01: connected, 3 port\(s\), 2 in use"),
          logged("MprAdminServerConnect server=GONE -> 1722", "delay MprAdminServerConnect ms=never")],
         faults="delay MprAdminServerConnect server=GONE ms=never")
    for name, timeout, seconds in [("deadline", ["/timeout:5"], 5), ("deadline-by-default", [], 30)]
] + [
    # A Connect that fails unexpectedly (a port that cannot be read) is a
    # finding of its own; the run goes on and keeps every finding.
    Case("diagnose-connect-failing-unexpectedly", ["/diagnose", "/server:RAS01,NOPE"], 2,
         [line(r"OK      \d\d-bit CreateObject: Orvantis\.RRASServer created"),
          line(r"FAILED  Connect RAS01: unexpected error: injected fault"),
          line(r"FAILED  Connect NOPE: cannot connect: error 1722 .*"), says_not("rasadmin:")],
         append_to_tool="\nfunction portRecord() { throw new Error('injected fault'); }\n"),
    # The server object cannot be created: the findings are all there, each Connect fails.
    Case("diagnose-without-a-server-object", ["/diagnose", "/server:RAS01"], 2,
         [line(r"OK      script host: \d\d-bit .*"),
          line(r"FAILED  \d\d-bit CreateObject: cannot create Orvantis\.RRASServer: injected fault.*"),
          line(r"FAILED  Connect RAS01: cannot create Orvantis\.RRASServer .*")],
         append_to_tool="\nfunction ActiveXObject(name) {\n"
                        "  if (/^Orvantis\\./.test(name)) throw new Error('injected fault');\n"
                        "  return WScript.CreateObject(name);\n}\n"),
] + [
    Case("usage-" + name, args, 1, [line(r"rasadmin: .*" + re.escape(message) + ".*"), nothing_done])
    for name, args, message in [
        ("diagnose-with-an-action", ["/diagnose", "/hangup:1"], "give only one of an action, /check, /watch and /diagnose"),
        ("diagnose-with-format", ["/diagnose", "/format:csv"], "/format works only with the listing or /watch"),
    ]
]
CASES += DIAGNOSE_CASES


# --- Audit trail (/audit) ----------------------------------------------------------

AUDIT_KEYS = ["Time", "Computer", "RunAs", "User", "Action", "Server", "Number", "Name", "Username",
              "Domain", "RemoteMachine", "ConnectDuration", "Outcome", "Detail", "Record", "Attempt"]
WATCH_AUDIT_KEYS = ["Time", "Event"] + COLUMNS + ["Record"]
EVENT_LOG_NOTICE = "the event log is not available on this script host (LogEvent is not implemented)"
# What the two records of one attempt may differ in.
OUTCOME_FIELDS = ("Time", "Outcome", "Detail")


def audit_records(r):
    return [json.loads(l) for l in (r.out_raw or b"").decode("ascii").splitlines()]


def write_ahead(entries):
    """Every "started" record has one outcome record after it, of the same
    Attempt and otherwise the same; every other Attempt is on one record."""
    started = {}
    for e in entries:
        attempt = e.get("Attempt")
        if e["Outcome"] == "started":
            if attempt in started:
                return "attempt %s started twice" % attempt
            started[attempt] = e
            continue
        first = started.pop(attempt, None)
        if first is not None:
            same = dict((k, v) for k, v in first.items() if k not in OUTCOME_FIELDS)
            problem = equal("the outcome record of attempt " + attempt, same,
                            dict((k, v) for k, v in e.items() if k not in OUTCOME_FIELDS))
            if problem:
                return problem
        started[attempt] = None  # an Attempt is used no more
    left = [a for a, e in started.items() if e is not None]
    if left:
        return "attempts started and never given an outcome: %s" % left


def audited(*expected, runs=1, started=None):
    """The /audit file: JSON lines in ASCII, each an action record with every
    key; write-ahead pairs of records; the outcomes' (Action, Server, Name,
    Username, Outcome) in order; the Names of the started records in order,
    when given; the event log's absence said once per run."""
    def check(r):
        if r.out_raw is None:
            return "expected an audit file"
        try:
            entries = audit_records(r)
        except ValueError as e:
            return "expected JSON lines in ASCII, got %s:\n%r" % (e, r.out_raw)
        outcomes = [e for e in entries if e["Outcome"] != "started"]
        return first_problem(
            equal("keys", [AUDIT_KEYS] * len(entries), [list(e) for e in entries]),
            equal("record kinds", ["action"] * len(entries), [e.get("Record") for e in entries]),
            write_ahead(entries),
            equal("outcomes (Action, Server, Name, Username, Outcome)", list(expected),
                  [(e["Action"], e["Server"], e["Name"], e["Username"], e["Outcome"]) for e in outcomes]),
            None if started is None else equal("started attempts (Name)", list(started),
                                               [e["Name"] for e in entries if e["Outcome"] == "started"]),
            equal("times and accounts", True, all(re.fullmatch(TIME, e["Time"]) and "\\" in e["RunAs"]
                                                 for e in entries)),
            equal("event log notices, one a run", runs, r.output.count("rasadmin: " + EVENT_LOG_NOTICE)))
    return check


def audit_entry(key, value, index=0):
    """A field of the index-th outcome record (not counting "started" ones)."""
    def check(r):
        entries = [e for e in audit_records(r) if e["Outcome"] != "started"]
        return equal("%s of audit entry %d" % (key, index), value,
                     entries[index].get(key) if len(entries) > index else None)
    return check


def audit_detail(pattern, index=0):
    """The Detail of the index-th outcome record matches the pattern."""
    def check(r):
        entries = [e for e in audit_records(r) if e["Outcome"] != "started"]
        detail = entries[index]["Detail"] if len(entries) > index else None
        if not re.fullmatch(pattern, detail or ""):
            return "expected the Detail of audit entry %d to match %r, got %r" % (index, pattern, detail)
    return check


def audited_watch(r):
    entries = audit_records(r)
    return first_problem(
        equal("keys of the watch records", [WATCH_AUDIT_KEYS] * len(entries), [list(e) for e in entries]),
        equal("record kinds", ["watch"] * len(entries), [e.get("Record") for e in entries]),
        equal("watch events in the audit file", WATCH_EVENTS,
              [(e["Event"], e["Name"], e["Username"]) for e in entries]))


def audit_hostile(r):
    """Remote texts in the records as the server gave them, every line one
    JSON object in ASCII."""
    entries = [e for e in audit_records(r) if e["Outcome"] == "done"]
    return equal("remote texts in the audit (Name, Username, Domain, RemoteMachine)",
                 [(name, t["user"], t["domain"], t["remote"]) for name, t in HOSTILE_PORTS],
                 [(e["Name"], e["Username"], e["Domain"], e["RemoteMachine"]) for e in entries])


def audit_file_gone(r):
    return None if r.out_raw is None else "expected no audit file made anew, got %r" % r.out_raw


def remove_file(path):
    os.remove(path)


def replace_by_folder(path):
    os.remove(path)
    os.mkdir(path)


AUDIT = "/audit:{out}"
AUDIT_CASES = [
    Case("audit-done", ["/server:RAS01", "/hangupuser:alice", AUDIT], 0,
         [audited(("/hangupuser:alice", "RAS01", "R1", "alice", "done"),
                  ("/hangupuser:alice", "RAS01", "R2", "ALICE", "done")),
          audit_entry("ConnectDuration", 100), audit_entry("RemoteMachine", "A2", 1), audit_entry("User", None),
          audit_entry("Number", 2, 1)]),
    Case("audit-not-effective", ["/hangup:VPN1", AUDIT], 5,
         [audited(("/hangup:VPN1", toolrun.ANY, "VPN1", "alice", "not effective")),
          audit_entry("Detail", "the re-check finds CORP\\alice still connected")],
         faults="fault MprAdminPortDisconnect error=5 port=VPN1"),
    Case("audit-not-verified", ["/hangup:VPN1", AUDIT], 2,
         [audited(("/hangup:VPN1", toolrun.ANY, "VPN1", None, "not verified")),
          audit_entry("Detail", "the re-check cannot read the port"), logged("MprAdminPortDisconnect port=VPN1 -> 0")],
         faults=STATUS_REFUSED),
    Case("audit-not-found", ["/reset:NOPE", AUDIT], 3,
         [audited(("/reset:NOPE", toolrun.ANY, "NOPE", None, "not found")), not_logged(*PORT_CHANGES)]),
    Case("audit-nobody-found", ["/hangupuser:nobody", AUDIT], 0,
         [audited(("/hangupuser:nobody", toolrun.ANY, None, None, "not found"))]),
    Case("audit-what-if", ["/hangupolder:1m", "/whatif", "/server:RAS01", AUDIT], 0,
         [audited(("/hangupolder:1m", "RAS01", "R1", "alice", "what-if"),
                  ("/hangupolder:1m", "RAS01", "R2", "ALICE", "what-if")), not_logged(*PORT_CHANGES)]),
    Case("audit-appends", ["/server:RAS01", "/reset:R3", AUDIT], 0,
         [audited(("/reset:R3", "RAS01", "R3", None, "done"), ("/reset:R3", "RAS01", "R3", None, "done"), runs=2)],
         runs=2),
    # An action that could not start is on record as failed, with the reason.
    Case("audit-account-unusable", ["/user:svc", "/hangup:1", AUDIT], 4,
         [says("cannot act as svc"), not_logged(*PORT_CHANGES),
          audited(("/hangup:1", toolrun.ANY, None, None, "failed")), audit_entry("Number", 1),
          audit_detail(r".*: cannot act as svc: .*")],
         password=PASSWORD),
    Case("audit-server-unreachable", ["/server:NOPE", "/hangupuser:alice", AUDIT], 2,
         [audited(("/hangupuser:alice", "NOPE", None, None, "failed")),
          audit_entry("Detail", "NOPE: cannot connect: error 1722 (the RPC server is unavailable)")]),
    # R2's status cannot be read: whether it carries alice is not known, and
    # its record says so; R1 is hung up, its attempt on record before it.
    Case("audit-status-unread", ["/server:RAS01", "/hangupuser:alice", AUDIT], 2,
         [audited(("/hangupuser:alice", "RAS01", "R2", None, "failed"),
                  ("/hangupuser:alice", "RAS01", "R1", "alice", "done"), started=["R1"]),
          audit_entry("Detail", "the port's status could not be read"), not_logged("MprAdminPortDisconnect port=R2")],
         faults="fault MprAdminPortGetInfo error=5 port=R2 level=0"),
    # Remote texts (control characters, quotes, formulas) reach the file as
    # they are, escaped: each record one line of JSON in ASCII.
    Case("audit-hostile-texts", ["/hangupolder:1s", AUDIT], 0,
         [audited(*[("/hangupolder:1s", toolrun.ANY, name, t["user"], "done") for name, t in HOSTILE_PORTS]),
          audit_hostile], fixture=HOSTILE),
    # Negative control: a log that is rewritten, not appended to, fails the check.
    Case("audit-control-truncating", ["/server:RAS01", "/reset:R3", AUDIT], 0,
         [fails(audited(("/reset:R3", "RAS01", "R3", None, "done"), ("/reset:R3", "RAS01", "R3", None, "done"),
                        runs=2))], runs=2,
         append_to_tool="\nfunction appendAudit(path, text) {\n"
                        "  var file = fileSystem().OpenTextFile(path, 2, true, 0);\n"
                        "  file.Write(text); file.Close();\n}\n"),
    Case("audit-not-writable", ["/hangup:1", "/audit:{out}.missing\\audit.log"], 1,
         [line(r"rasadmin: cannot write the audit log .*audit\.log: .*"), nothing_done]),
] + [
    # The audit file goes while R1's hang-up is being made: the record of R2's
    # attempt cannot be written, so R2 is never asked, and a file removed is
    # not made anew (the trail would start again without its first records).
    Case("audit-unwritable-mid-run-" + name, ["/server:RAS01", "/hangupuser:alice", AUDIT], 1,
         [line(r"rasadmin: cannot write the audit log .*out\.txt: .*; the run stops before its next action"),
          logged("MprAdminPortDisconnect port=R1 -> 0"), not_logged("MprAdminPortDisconnect port=R2")] + extra,
         faults="delay MprAdminPortDisconnect port=R1 ms=2000", meanwhile=("delay MprAdminPortDisconnect", act))
    for name, act, extra in [("removed", remove_file, [audit_file_gone]),
                             ("replaced-by-a-folder", replace_by_folder, [])]
] + [
    # Across a fleet the tool appends the records its workers hand back: when
    # it cannot, it ends the run and the workers, RAS03's before it is asked.
    Case("audit-unwritable-mid-run-fleet", ["/server:RAS01,RAS03", "/hangupolder:1s", "/timeout:30", AUDIT], 1,
         [line(r"rasadmin: cannot write the audit log .*out\.txt: .*; the run stops before its next action"),
          logged("MprAdminPortDisconnect port=A1 -> 0"), not_logged("MprAdminPortDisconnect port=C1")],
         fixture="fleet.txt", faults="delay MprAdminServerConnect server=RAS03 ms=8000",
         meanwhile=("MprAdminPortDisconnect port=A1", replace_by_folder)),
] + [
    # An unexpected error after acting (here, in place of the re-check): the
    # attempts made are not left without an outcome, by the tool or a worker.
    Case("audit-unexpected-error-after-acting" + name, ["/server:RAS01", "/hangupuser:alice", AUDIT] + args, 6,
         [audited(("/hangupuser:alice", "RAS01", "R1", "alice", "not verified"),
                  ("/hangupuser:alice", "RAS01", "R2", "ALICE", "not verified"), started=["R1", "R2"]),
          audit_detail(r"the run ended before the outcome was known", 1),
          logged("MprAdminPortDisconnect port=R1 -> 0", "MprAdminPortDisconnect port=R2 -> 0")],
         append_to_tool="\nfunction recheck() {\n  throw new Error('injected fault');\n}\n")
    for name, args in [("", []), ("-in-a-worker", ["/timeout:30"])]
] + [
    # RAS01's worker fails unexpectedly while RAS04's holds D1's hang-up: the
    # run ends, and RAS04's records, not yet delivered, are kept all the same.
    Case("audit-unexpected-error-in-a-fleet", ["/server:RAS01,RAS04", "/hangupuser:alice", "/parallel:2",
                                               "/timeout:30", AUDIT], 6,
         [audited(("/hangupuser:alice", "RAS01", "A1", "alice", "not verified"),
                  ("/hangupuser:alice", "RAS04", "D2", None, "failed"),
                  ("/hangupuser:alice", "RAS04", "D1", "alice", "not verified"), started=["A1", "D1"]),
          audit_detail(r"the run ended before the outcome was known", 2)],
         fixture="fleet.txt", faults="delay MprAdminPortDisconnect port=A1 ms=3000",
         append_to_tool="\nfunction recheck() {\n  throw new Error('injected fault');\n}\n"),
] + [
    # A worker ended at its deadline: the attempt it put on record before
    # acting gets its outcome from the parent, not verified. Here the hang-up
    # is made and the re-check's Connect never answers.
    Case("audit-deadline-after-acting", ["/server:RAS01", "/hangupuser:alice", "/timeout:8", AUDIT], 2,
         [audited(("/hangupuser:alice", "RAS01", "A1", "alice", "not verified"), started=["A1"]),
          audit_detail(r"no answer within 8 s: the deadline passed after the server was asked"),
          logged("MprAdminPortDisconnect port=A1 -> 0")],
         fixture="fleet.txt", faults="delay MprAdminServerConnect server=RAS01 from=2 ms=never"),
    # RAS04: D2 unread (failed), D1's hang-up never returns (started, then not
    # verified); GONE never answers, so nothing was asked of it (failed).
    Case("audit-deadline-in-parallel", ["/server:RAS04,GONE", "/hangupuser:alice", "/timeout:8", "/parallel:2",
                                        AUDIT], 2,
         [audited(("/hangupuser:alice", "RAS04", "D2", None, "failed"),
                  ("/hangupuser:alice", "RAS04", "D1", "alice", "not verified"),
                  ("/hangupuser:alice", "GONE", None, None, "failed"), started=["D1"]),
          audit_detail(r"GONE: no answer within 8 s, before a hang-up or reset was asked", 2)],
         fixture="fleet.txt"),
] + [
    Case("audit-watch", ["/watch:0", "/count:4", AUDIT], 0, [audited_watch], fixture="watch.txt"),
    # Without /audit the event log alone is asked; a host without one is not a failure.
    Case("audit-event-log-without-file", ["/hangup:1"], 0,
         [says("Hung up port VPN1"), says_not("event log")]),
] + [
    Case("usage-" + name, args, 1, [line(r"rasadmin: .*" + re.escape(message) + ".*"), nothing_done])
    for name, args, message in [
        ("audit-with-listing", [AUDIT], "/audit works only with an action or /watch"),
    ]
]
CASES += AUDIT_CASES


# --- /out: checked before the first server, ended by the first failed write ------

def said_once(pattern):
    """A message matching pattern, exactly once."""
    def check(r):
        return equal("lines matching %r in:\n%s\n" % (pattern, r.output), 1,
                     sum(1 for l in r.lines() if re.fullmatch(pattern, l)))
    return check


def file_in_dir(name, reader):
    """The run's directory holds name (and nothing else of the run), which reader(text) reads."""
    def check(r):
        path = os.path.join(r.workdir, name)
        if not os.path.exists(path):
            return "expected %s in the current folder, got %r" % (name, r.out_dir)
        with open(path, "rb") as f:
            text = toolrun.read_text(f.read())
        return first_problem(equal("files written", [name], r.out_dir), reader(text))
    return check


def csv_rows(expected_count):
    return lambda text: equal("CSV rows", expected_count, len(toolrun.read_csv(text or "")))


FLEET3 = "/server:RAS01,RAS02,RAS03"
OLD_LISTING = "\ufeffServer,Number\r\nOLD,1\r\n".encode("utf-16-le")
OUT_CASES = [
    # A target that cannot be written stops the run before any server is asked, said once.
    Case("out-target-" + name, args, 1,
         [said_once(r"rasadmin: cannot write .*" + message), nothing_done,
          lambda r, read_only=read_only: equal("the old file", OLD_LISTING if read_only else None, r.out_raw),
          lambda r, read_only=read_only: equal("files beside the /out file", ["out.txt"] if read_only else [],
                                               r.out_dir)],
         fixture="fleet.txt", files={"out.txt": OLD_LISTING} if read_only else None,
         read_only=("out.txt",) if read_only else ())
    for name, args, message, read_only in [
        ("missing-folder", [FLEET3, "/format:csv", "/out:{dir}missing\\ports.csv"], r"ports\.csv: path not found",
         False),
        ("missing-folder-parallel", [FLEET3, "/parallel:3", "/format:json", "/out:{dir}missing\\ports.json"],
         r"ports\.json: path not found", False),
        ("missing-folder-prom", [FLEET3, "/format:prom", "/out:{dir}missing\\rras.prom"],
         r"rras\.prom: path not found", False),
        ("missing-folder-watch", [FLEET3, "/watch:0", "/count:1", "/format:csv", "/out:{dir}missing\\log.csv"],
         r"log\.csv: path not found", False),
        # Never written: not even its name moves, and nothing is left beside it.
        ("read-only", [FLEET3, "/format:csv", "/out:{out}"], r"out\.txt: the file is read-only", True),
        ("read-only-prom", [FLEET3, "/format:prom", "/out:{out}"], r"out\.txt: the file is read-only", True),
        ("read-only-watch-log", [FLEET3, "/watch:0", "/count:1", "/format:csv", "/out:{out}"],
         r"out\.txt: the file is read-only", True),
    ]
] + [
    # A write that fails mid-run ends it: said once, no later server asked, the old file kept.
    Case("out-write-fails-" + name, [FLEET3, "/format:csv", "/encoding:utf-8", "/out:{out}"] + args, 1,
         [said_once(r"rasadmin: cannot write .*out\.txt in UTF-8: the script host wrote \d+ bytes where \d+ were due"),
          lambda r: equal("the old file", OLD_LISTING, r.out_raw),
          lambda r: equal("files beside the /out file", ["out.txt"], r.out_dir)] +
         ([logged("MprAdminServerConnect server=RAS01"), not_logged("server=RAS02", "server=RAS03")] if serial else []),
         fixture="fleet.txt", files={"out.txt": OLD_LISTING}, append_to_tool=SHORT_WRITES)
    # Workers ask every server at once: only the serial run shows the later ones not asked.
    for name, args, serial in [("listing", [], True), ("parallel", ["/parallel:3"], False)]
] + [
    # A relative /out is the current folder's file.
    Case("out-relative-" + name, args, 0, [file_in_dir(file_name, reader)], fixture=fixture)
    for name, args, file_name, reader, fixture in [
        ("listing", ["/format:csv", "/out:ports.csv"], "ports.csv", csv_rows(5), "ports.txt"),
        ("watch", ["/watch:0", "/count:1", "/format:csv", "/out:log.csv"], "log.csv", csv_rows(1), "watch.txt"),
        ("prom", ["/server:RAS01", "/format:prom", "/out:rras.prom"], "rras.prom",
         lambda text: equal("rras_up of RAS01", True, 'rras_up{server="RAS01"} 1' in (text or "")), "prom.txt"),
    ]
]
CASES += OUT_CASES


# --- Exports as their readers open them ---------------------------------------------

import calcread  # noqa: E402

# What fixtures/names.txt shows in CSV: each formula-like name behind the
# apostrophe that makes a spreadsheet show it as text.
NAMES_CSV = {
    "VPN1": {"Username": "\u0141ukasz", "Domain": "KRAK\u00d3W", "RemoteMachine": "\u6771\u4eac-PC"},
    "VPN2": {"Username": "'=HYPERLINK(\"http://x.example/\",\"open\")", "RemoteMachine": "\u6771\u4eac"},
    "VPN3": {"Username": "'+cmd|' /C calc'!A0", "Domain": "\u0414\u041e\u041c\u0415\u041d",
             "RemoteMachine": "'@SUM(1+1)"},
    "VPN4": {"Username": "'-2+3", "RemoteMachine": "Ana Mar\u00eda"},
    "COM1": {"Username": ""},
}
NAMES_PORTS = ["VPN1", "VPN2", "VPN3", "VPN4", "COM1"]
NAMES_CONNECTED = NAMES_PORTS[:4]
MARKS = {"utf-8-bom": b"\xef\xbb\xbf", "utf-8": b"", "utf-16": b"\xff\xfe"}
PYTHON_ENCODINGS = {"utf-8-bom": "utf-8-sig", "utf-8": "utf-8", "utf-16": "utf-16"}
CALC_CHARSETS = {"utf-8-bom": calcread.UTF8, "utf-8": calcread.UTF8, "utf-16": calcread.UTF16}


def out_path(r):
    return os.path.join(r.workdir, "out.txt")


def encoded_as(encoding):
    """The /out file begins with the encoding's mark and is text in it throughout."""
    def check(r):
        if r.out_raw is None:
            return "expected an /out file"
        mark = MARKS[encoding]
        try:
            body = r.out_raw[len(mark):].decode("utf-16-le" if encoding == "utf-16" else "utf-8")
        except UnicodeDecodeError as e:
            return "the /out file is not %s throughout: %s" % (encoding, e)
        return first_problem(equal("the file's first bytes", mark, r.out_raw[:len(mark)]),
                             equal("a byte-order mark within the text", False, "\ufeff" in body))
    return check


def column_of(rows, columns, column):
    """Each row's cell in the column, None for a row too short."""
    index = columns.index(column)
    return [row[index] if len(row) > index else None for row in rows]


def named_cells(rows, columns, expected):
    """Problems of rows (lists of texts by columns) against {port: {column: text}}."""
    name = columns.index("Name")
    found = {row[name]: dict(zip(columns, row)) for row in rows if len(row) > name}
    return first_problem(*[equal("%s %s" % (port, column), text, found.get(port, {}).get(column))
                           for port, cells in sorted(expected.items()) for column, text in sorted(cells.items())])


def python_csv(encoding, columns, names):
    """The CSV as Python's csv module reads it, opened as a user opens it."""
    def check(r):
        import csv
        try:
            with open(out_path(r), encoding=PYTHON_ENCODINGS[encoding], newline="") as f:
                rows = list(csv.reader(f))
        except (OSError, UnicodeError, csv.Error) as e:
            return "Python's csv module cannot read the /out file as %s: %s" % (PYTHON_ENCODINGS[encoding], e)
        return first_problem(equal("header", columns, rows[0] if rows else None),
                             equal("ports of the rows", names, column_of(rows[1:], columns, "Name")),
                             named_cells(rows[1:], columns, {n: NAMES_CSV.get(n, {}) for n in names}))
    return check


def calc_csv(encoding, columns, names):
    """The CSV as LibreOffice Calc imports it with the character set its reader
    picks: rows and columns as written, every letter, no formula."""
    def check(r):
        import shutil
        if shutil.which("soffice") is None:
            raise Skip("soffice is missing (Debian's libreoffice-calc-nogui, see scripts/setup.sh)")
        home = os.path.join(r.workdir, "calc")
        os.makedirs(home, exist_ok=True)
        path = os.path.join(home, "export.csv")
        with open(path, "wb") as f:
            f.write(r.out_raw or b"")
        rows = calcread.sheet(path, CALC_CHARSETS[encoding], home)
        formulas = [c for row in rows for c in row if c.formula]
        texts = [[c.text for c in row] for row in rows]
        return first_problem(
            equal("formula cells", [], formulas),
            equal("header", columns, texts[0] if texts else None),
            equal("cells per row", [len(columns)] * len(texts), [len(row) for row in texts]),
            equal("ports of the rows", names, column_of(texts[1:], columns, "Name")),
            named_cells(texts[1:], columns, {n: NAMES_CSV.get(n, {}) for n in names}))
    return check


def python_json(encoding):
    """The JSON file as json.load reads it, opened as a user opens it: the names as they are."""
    def check(r):
        try:
            with open(out_path(r), encoding=PYTHON_ENCODINGS[encoding]) as f:
                ports = json.load(f)
        except (OSError, UnicodeError, ValueError) as e:
            return "json.load cannot read the /out file as %s: %s" % (PYTHON_ENCODINGS[encoding], e)
        raw = {port: {column: text[1:] if text.startswith("'") else text for column, text in cells.items()}
               for port, cells in NAMES_CSV.items()}
        raw["COM1"] = {"Username": None}
        return first_problem(
            equal("ports", NAMES_PORTS, [p["Name"] for p in ports]),
            *[equal("%s %s" % (port, column), text, by_name(ports).get(port, {}).get(column))
              for port, cells in sorted(raw.items()) for column, text in sorted(cells.items())])
    return check


def old_watch_log(encoding):
    """A watch log made before: its header and one event, in the encoding."""
    row = ["2026-01-01T00:00:00+00:00", "present", "OLD", "1", "OLD1"] + ["x"] * (len(COLUMNS) - 3)
    text = "%s\r\n%s\r\n" % (",".join(["Time", "Event"] + COLUMNS), ",".join(row))
    return MARKS[encoding] + text.encode("utf-16-le" if encoding == "utf-16" else "utf-8")


EVENT_HEADER = ["Time", "Event"] + COLUMNS
EXPORT_CASES = [
    # Each encoding of a listing, read back by Python as its users open it and by the spreadsheet.
    Case("export-csv-" + name, ["/format:csv", "/out:{out}"] + args, 0,
         [encoded_as(encoding), python_csv(encoding, COLUMNS, NAMES_PORTS)] +
         ([calc_csv(encoding, COLUMNS, NAMES_PORTS)] if calc else []), fixture="names.txt")
    for name, args, encoding, calc in [
        ("default", [], "utf-8-bom", True),
        ("utf-8-bom", ["/encoding:UTF-8-BOM"], "utf-8-bom", False),
        ("utf-8", ["/encoding:utf-8"], "utf-8", True),
        ("utf-16", ["/encoding:utf-16"], "utf-16", True),
    ]
] + [
    Case("export-json-" + name, ["/format:json", "/out:{out}"] + args, 0,
         [encoded_as(encoding), python_json(encoding)], fixture="names.txt")
    for name, args, encoding in [("default", [], "utf-8"), ("utf-16", ["/encoding:utf-16"], "utf-16")]
] + [
    # A watch log goes on in the encoding it was begun in, whatever the default.
    Case("export-watch-appends-" + encoding, ["/watch:0", "/count:1", "/format:csv", "/out:{out}"], 0,
         [encoded_as(encoding), python_csv(encoding, EVENT_HEADER, ["OLD1"] + NAMES_CONNECTED),
          calc_csv(encoding, EVENT_HEADER, ["OLD1"] + NAMES_CONNECTED)],
         fixture="names.txt", files={"out.txt": old_watch_log(encoding)})
    for encoding in ["utf-16", "utf-8-bom", "utf-8"]
] + [
    Case("export-watch-new", ["/watch:0", "/count:1", "/format:csv", "/out:{out}"], 0,
         [encoded_as("utf-8-bom"), python_csv("utf-8-bom", EVENT_HEADER, NAMES_CONNECTED)], fixture="names.txt"),
    # Negative control: cells left as the server gave them are formulas to the spreadsheet.
    Case("export-control-raw-cells", ["/format:csv", "/rawcsv", "/out:{out}"], 0,
         [fails(calc_csv("utf-8-bom", COLUMNS, NAMES_PORTS))], fixture="names.txt"),
]

# A host whose ANSI code page is a multi-byte one (Japanese) cannot write
# UTF-8: it says so and what to choose before any server is asked; UTF-16 works.
MULTI_BYTE = "ja_JP.UTF-8"
CANNOT_WRITE_UTF8 = (r"rasadmin: cannot write .*out\.txt in UTF-8: this script host writes files only in UTF-16 "
                     r"and in a multi-byte ANSI code page \(use /encoding:utf-16\)")
EXPORT_CASES += [
    Case("export-multi-byte-refuses-" + name, args + ["/out:{out}"], 1,
         [said_once(CANNOT_WRITE_UTF8), nothing_done, lambda r: equal("files written", [], r.out_dir)],
         fixture="names.txt", locale=MULTI_BYTE)
    for name, args in [("csv", ["/format:csv"]), ("json", ["/format:json"]),
                       ("utf-8", ["/format:csv", "/encoding:utf-8"]),
                       ("new-watch-log", ["/watch:0", "/count:1", "/format:csv"])]
] + [
    Case("export-multi-byte-utf-16", ["/format:csv", "/encoding:utf-16", "/out:{out}"], 0,
         [encoded_as("utf-16"), python_csv("utf-16", COLUMNS, NAMES_PORTS)], fixture="names.txt", locale=MULTI_BYTE),
    # An existing UTF-16 log goes on there without /encoding.
    Case("export-multi-byte-watch-appends-utf-16", ["/watch:0", "/count:1", "/format:csv", "/out:{out}"], 0,
         [encoded_as("utf-16"), python_csv("utf-16", EVENT_HEADER, ["OLD1"] + NAMES_CONNECTED)],
         fixture="names.txt", files={"out.txt": old_watch_log("utf-16")}, locale=MULTI_BYTE),
]
CASES += EXPORT_CASES


SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these cases


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(case.name for case in CASES))
        return 0
    name = argv[1]
    tool = argv[argv.index("--tool") + 1]
    work = argv[argv.index("--work") + 1]
    wine = argv[argv.index("--wine") + 1:]
    case = next(c for c in CASES if c.name == name)
    result = toolrun.run(tool, os.path.join(work, name), wine, case.args, case.fixture_text,
                         case.password, case.append_to_tool, case.runs, case.out_before, case.files,
                         read_only=case.read_only, locale=case.locale, environment=case.environment,
                         meanwhile=case.meanwhile)
    problems = [equal("exit code of rasadmin.js %s" % " ".join(case.args), case.code, result.code),
                None if result.ended else "the script did not run to its end (a syntax error, or a "
                "script error outside the tool's guard, ends Wine's cscript with 0 and no message)",
                equal("temporary files and processes left behind", [], result.left_behind)]
    try:
        problems += [check(result) for check in case.checks]
    except Skip as skip:
        print(result.output)
        print("SKIP: %s" % skip)
        return SKIPPED
    if case.same_as is not None:
        reference = toolrun.run(tool, os.path.join(work, name + "-reference"), wine, case.same_as,
                                case.fixture_text, case.password, case.append_to_tool, case.runs,
                                case.out_before, case.files, read_only=case.read_only, locale=case.locale,
                                environment=case.environment)
        problems.append(same_output(case.same_as, reference, result))
        problems.append(equal("temporary files and processes left behind by the reference run", [],
                              reference.left_behind))
    problems = [p for p in problems if p]
    print(result.output)
    for problem in problems:
        print("FAIL: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
