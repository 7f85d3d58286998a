"""Runs rasadmin/rasadmin.js under Wine's cscript in a directory of its own and
collects what it did: exit code, output, the /out file and the simulator's
call log, with readers for its CSV and JSON."""

import csv
import io
import json
import os
import shutil
import subprocess
import time


# Wine's cscript ends with 0 and prints nothing after a syntax error or an
# uncaught script error, so with this variable set the tool prints its exit
# code as its last line; a run without that line did not reach its end.
END_VARIABLE = "RASADMIN_TEST_END"
MARKER = "rasadmin test: the script ended with "


class _Any:
    """Equal to anything: a field a case does not decide (the local server's name)."""
    def __eq__(self, other):
        return True

    def __repr__(self):
        return "ANY"


ANY = _Any()


def windows_path(path):
    """Drive Z: of a Wine prefix is the host's root."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class Result:
    def __init__(self, code, ended, raw, output, out_file, log, out_raw=None, out_dir=(), left_behind=(),
                 workdir=None):
        self.code = code
        self.ended = ended          # every run printed the marker with its exit code
        self.raw = raw              # the last run's output as bytes
        self.output = output        # standard output and error, without CRs
        self.out_file = out_file    # the /out file's text, or None
        self.log = log              # the simulator's call log
        self.out_raw = out_raw      # the /out file's bytes, or None
        self.out_dir = out_dir      # the names of the files beside the /out file
        self.left_behind = left_behind  # temporary files and processes the run left
        self.workdir = workdir          # the run's directory (the /out file is out.txt in it)

    def lines(self):
        return self.output.splitlines()


def read_text(data):
    """A file's text by its byte-order mark: UTF-16, or UTF-8 with or without
    a mark; None for bytes that are neither. CRLF line ends read as LF."""
    try:
        text = data.decode("utf-16") if data.startswith(b"\xff\xfe") else data.decode("utf-8-sig")
    except UnicodeDecodeError:
        return None
    return text.replace("\r\n", "\n")


def read_csv(text):
    """Rows as dicts, by a real CSV reader (RFC 4180 quoting)."""
    return list(csv.DictReader(io.StringIO(text, newline="")))


def read_json_lines(text):
    return [json.loads(line) for line in text.splitlines() if line.strip()]


def script_processes(temp):
    """The script hosts running with this temporary folder (each case has its
    own): the tool and its workers, which inherit its environment."""
    found = []
    mark = ("RASADMIN_TEMP=" + windows_path(temp)).encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                args = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue  # ended meanwhile, or not ours to read
        if "script" in args.lower() and mark in environment:
            found.append(args.strip())
    return found


def left_behind(temp):
    """Files in the tool's temporary folder and its script processes still
    running, once those ending have had a moment to end: up to 15 s, as a
    serial run's own script host was once seen in /proc 5 s after its run had
    returned on a loaded machine (a worker left running stays far longer)."""
    for _ in range(150):
        left = sorted(os.listdir(temp)) + script_processes(temp)
        if not left:
            break
        time.sleep(0.1)
    return left


def call_meanwhile(command, log, meanwhile, **popen):
    """Runs the command; once the simulator's call log holds the fragment of
    meanwhile (fragment, act), calls act() while the run goes on (a delayed
    call's log line tells that the call is being held)."""
    process = subprocess.Popen(command, **popen)
    fragment, act = meanwhile
    while process.poll() is None:
        if fragment is not None and os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                if fragment in f.read():
                    act()
                    fragment = None
        time.sleep(0.02)
    return process.returncode


def run(tool, workdir, wine, args, fixture_text=None, password=None, append_to_tool="",
        runs=1, out_before=None, files=None, read_only=(), locale=None, environment=None, meanwhile=None):
    """Runs the tool `runs` times with `args` ("{out}" stands for the /out file,
    which holds `out_before` as Unicode text when that is given), in a
    directory that holds `files` (name to bytes, or to text written as UTF-8
    with CRLF line ends) first, those named in `read_only` made read-only;
    "{dir}" stands for that directory. `locale` (such as ru_RU.UTF-8) sets the
    Wine process's locale, and so its ANSI code page; `environment` adds
    variables. meanwhile: (fragment of the call log, act(out_path)), act called
    once the log holds the fragment. After every run nothing may be left in the
    tool's temporary folder and no process of it may be running."""
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    for name, data in (files or {}).items():
        if isinstance(data, str):
            data = data.replace("\n", "\r\n").encode("utf-8")
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(data)
    # The tool's temporary files (those of its workers) go to a folder of the
    # case's own, beside its directory (whose files some cases count).
    temp = workdir + ".temp"
    shutil.rmtree(temp, ignore_errors=True)
    os.makedirs(temp)
    # cscript opens its script without sharing: each case has its own copy,
    # the file as shipped, with a case's own code appended where it has some.
    copy = os.path.join(workdir, "rasadmin.js")
    shutil.copyfile(tool, copy)
    if append_to_tool:
        with open(copy, "a", encoding="ascii", newline="\r\n") as appended:
            appended.write(append_to_tool)

    env = dict(os.environ)
    env.pop("RASADMIN_PASSWORD", None)
    env.pop("ORVANTIS_SIM_FIXTURE", None)
    env[END_VARIABLE] = "1"
    if fixture_text is not None:
        fixture = os.path.join(workdir, "fixture.txt")
        with open(fixture, "w", encoding="utf-8") as f:
            f.write(fixture_text)
        env["ORVANTIS_SIM_FIXTURE"] = windows_path(fixture)
    log = os.path.join(workdir, "sim.log")
    env["ORVANTIS_SIM_LOG"] = windows_path(log)
    env["RASADMIN_TEMP"] = windows_path(temp)
    if password is not None:
        env["RASADMIN_PASSWORD"] = password
    if locale is not None:
        env["LANG"] = env["LC_ALL"] = locale
    env.update(environment or {})

    out_path = os.path.join(workdir, "out.txt")
    if out_before is not None:
        with open(out_path, "wb") as f:
            f.write(b"\xff\xfe" + out_before.replace("\n", "\r\n").encode("utf-16-le"))
    for name in read_only:
        os.chmod(os.path.join(workdir, name), 0o444)  # Wine's read-only attribute
    argv = [a.replace("{out}", windows_path(out_path)).replace("{dir}", windows_path(workdir) + "\\")
            for a in args]
    raw_path = os.path.join(workdir, "output.raw")
    output = ""
    code = None
    data = b""
    ended = True
    left = []
    for _ in range(runs):
        # Output goes to a file, not a pipe: a Wine helper process would
        # inherit a pipe and hold the run open until the prefix's server stops.
        with open(raw_path, "wb") as raw:
            act = (meanwhile[0], lambda: meanwhile[1](out_path)) if meanwhile else (None, None)
            code = call_meanwhile(wine + ["cscript", "//nologo", "rasadmin.js"] + argv, log, act,
                                  cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                                  stdout=raw, stderr=subprocess.STDOUT)
        with open(raw_path, "rb") as raw:
            data = raw.read()
        marker = ("%s%d\r\n" % (MARKER, code)).encode("ascii")
        ended = ended and data.endswith(marker)
        if data.endswith(marker):
            data = data[:-len(marker)]
        output += data.decode("cp437").replace("\r", "")
        left += left_behind(temp)
    out_file = out_raw = None
    if os.path.isfile(out_path):
        with open(out_path, "rb") as f:
            out_raw = f.read()
        out_file = read_text(out_raw)
    out_dir = sorted(set(os.listdir(workdir)) - {"rasadmin.js", "fixture.txt", "sim.log", "output.raw"})
    log_text = ""
    if os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            log_text = f.read()
    return Result(code, ended, data, output, out_file, log_text, out_raw, out_dir, left, workdir)
