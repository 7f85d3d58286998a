// rasadmin.js - lists, exports, checks, watches and controls the dial-in ports
// of remote-access servers through Orvantis.RRASServer.
//
//   cscript //nologo rasadmin.js [/server:NAME[,NAME...]] [/user:ACCOUNT] [options] [action]
//
// `cscript //nologo rasadmin.js /?` prints every option, format and exit code
// (from OPTIONS, the one table of the options, and the texts around it).
//
// The component reports failures through Diagnostic and IsConnected, never as
// errors, and keeps a port's last values when a status query fails; this tool
// reads them and turns each into a message and an exit code. Every look at a
// server is a fresh session, whose new port records read an empty
// ConditionName until a status query has succeeded: so a port without one
// after Refresh is a port whose status could not be read. Every unexpected
// script error ends with a message and exit code 6 (3 with /check).
//
// Texts from the remote side (user, domain and machine names, port names) are
// untrusted: text output shows their control characters escaped, CSV output
// neutralises cells that a spreadsheet would take for a formula.
//
// Written for Windows Script Host's JScript (ECMAScript 3: no JSON object, no
// Array.prototype.forEach) and kept to ASCII, since the host reads a script in
// the system's ANSI code page. Hosts without WScript.StdErr, StdIn or Sleep
// (Wine's) get messages on the output, the password only from the environment,
// and /watch:0 only.

var EXIT_OK = 0, EXIT_USAGE = 1, EXIT_CONNECT = 2, EXIT_NO_PORT = 3, EXIT_ACCOUNT = 4,
    EXIT_NO_EFFECT = 5, EXIT_UNEXPECTED = 6, EXIT_NO_COMPONENT = 7;
var CHECK_OK = 0, CHECK_WARNING = 1, CHECK_CRITICAL = 2, CHECK_UNKNOWN = 3;
var CHECK_NAMES = ["OK", "WARNING", "CRITICAL", "UNKNOWN"];

// The one list of exit codes; the help prints it, and the manual shows the same.
var EXIT_CODES = [
  [EXIT_OK, "done"],
  [EXIT_USAGE, "usage error: an unknown, repeated, empty or out-of-range option, an option " +
               "that does not belong to the action, no password for /user, an /out file that " +
               "cannot be written, an /audit file that cannot be written (at the start, or later: " +
               "the run then stops before its next action)"],
  [EXIT_CONNECT, "cannot connect to a server (or it gave no answer within /timeout), cannot " +
                 "list its ports, or cannot read the status of a port or the user of a connection"],
  [EXIT_NO_PORT, "no such port"],
  [EXIT_ACCOUNT, "the account of /user cannot be used (nothing is done then)"],
  [EXIT_NO_EFFECT, "an action did not take effect: after acting the tool looks again, and a " +
                   "port that still carries the connection it hung up counts"],
  [EXIT_UNEXPECTED, "unexpected error (every script error ends with a message and 6)"],
  [EXIT_NO_COMPONENT, "the component cannot be created: Orvantis.dll is not registered for this " +
                      "script host's architecture, or cannot be loaded (rasadmin.js /diagnose tells which)"]
];
var CHECK_CODES = "With /check the codes are the monitoring ones: 0 OK, 1 WARNING, 2 CRITICAL, " +
    "3 UNKNOWN (cannot connect, no answer in time, cannot list, cannot read a port's status, the account cannot be " +
    "used, bad options, any other error); with several servers CRITICAL outranks UNKNOWN, " +
    "which outranks WARNING.";

// What /? prints around the options: how the tool is called, and the notes
// that belong to no single option. The options come from OPTIONS, the exit
// codes from EXIT_CODES.
var HELP_INTRO = [
  "rasadmin.js - list, export, check, watch and control the dial-in ports of",
  "remote-access servers.",
  "",
  "  cscript //nologo rasadmin.js [/server:NAME[,NAME...]] [/user:ACCOUNT] [options] [action]",
  "",
  "Without an action the ports are listed. Options are /name or /name:value, in",
  "any letter case. The manual is rasadmin.md beside this script (docs\\rasadmin.md",
  "in the zip).",
  ""
];
var HELP_NOTES = [
  "With several servers a line per finished server tells the progress, such as",
  "[3/40] RAS07: 212 ports, 31 in use, 0.8 s, on standard error (without one, on",
  "the output when the data goes to /out; /watch: its first poll only). A check",
  "of every server in fleet.txt, eight at a time, 30 s at most each:",
  "  cscript //nologo rasadmin.js /server:@fleet.txt /parallel:8 /timeout:30 /check",
  "",
  "Ports that could not be read: a value that could not be read is null in JSON",
  "and an empty cell in CSV and in the table, whose Condition and User columns",
  "show <not read>: for a port whose status the server would not give, all but",
  "its Server, Number, Name, MediaName, DeviceName and DeviceType; for a",
  "connection whose user could not be read, Username, Domain, RemoteMachine and",
  "ConnectDuration. The listing and the actions",
  "then name the server and how many ports could not be read and end with 2 (an",
  "action acts on the ports it could read, never decides that there is nothing",
  "to do); /check gives UNKNOWN; /watch logs an unread event and ends with 2.",
  "",
  "CSV columns and JSON keys are the component's property names: Server, Number,",
  "Name, MediaName, DeviceName, DeviceType, Condition, ConditionName, Username,",
  "Domain, RemoteMachine, IP, ConnectDuration (seconds), BytesIn, BytesOut, Speed;",
  "/watch puts Time and Event first. A port without a connection has an empty",
  "Username (JSON null). Counters are unsigned. The table and the text lines show",
  "control characters of the server's texts escaped (\\x0D), and the line and",
  "paragraph separators and the byte-order mark too (\\u2028); JSON escapes them.",
  ""
];

// The groups of options, in the order /? lists them (and the manual too).
var OPTION_GROUPS = [
  { name: "servers", title: "Servers and account:" },
  { name: "listing", title: "Listing and files:" },
  { name: "actions", title: "Actions (at most one):" },
  { name: "monitoring", title: "Monitoring:" },
  { name: "other", title: "Diagnosis and help:" }
];

// Every option: how it is written (a flag, a value, or a value that may be left
// out), the modes it belongs to (every mode when none are given), and its help:
// its group, how /? writes it and what it does (an example shown verbatim).
// The group "internal" is not listed.
var OPTIONS = {
  server: { kind: "value", group: "servers", syntax: "/server:A,B",
    help: "the servers, each once in any letter case (default: the local one, named by " +
          "COMPUTERNAME); @FILE among them stands for the names in FILE, one a line (blank " +
          "lines and # comments ignored): /server:@fleet.txt,RAS09" },
  user: { kind: "value", group: "servers", syntax: "/user:ACCOUNT",
    help: "make every administrative call as ACCOUNT, written DOMAIN\\user or user@domain. " +
          "For a named server the component logs on keeping the credentials, so that its " +
          "calls reach the remote server as that account; for the local server it makes a " +
          "plain network logon. The password is read from RASADMIN_PASSWORD, else from " +
          "standard input (never from the command line; at a console, set the variable)" },
  format: { kind: "value", modes: ["list", "watch"], group: "listing", syntax: "/format:FORMAT",
    help: "table (default), csv (RFC 4180, header row), json (one array of objects; with " +
          "/watch one object per line) or prom (the listing as Prometheus metrics in the " +
          "text format, for the text-file collector of a metrics exporter: per server " +
          "rras_up (0 when it could not be listed or a port could not be read), rras_ports, " +
          "rras_ports_in_use; per port (labels server, port and number, which tells apart " +
          "ports of one name) its condition, line speed, bytes received and sent, and " +
          "the connection's duration. With /out the file is UTF-8 without a byte-order " +
          "mark, written under a temporary name and renamed, so that the collector never " +
          "reads half a file; it is written also when a server fails (rras_up 0))" },
  connected: { kind: "flag", modes: ["list"], group: "listing", syntax: "/connected",
    help: "list only the ports that carry a connection" },
  foruser: { kind: "value", modes: ["list", "watch"], group: "listing", syntax: "/foruser:[DOMAIN\\]USER",
    help: "list or watch only the connections of USER (of DOMAIN too, if given)" },
  rawcsv: { kind: "flag", modes: ["list", "watch"], group: "listing", syntax: "/rawcsv",
    help: "CSV cells as the server gave them: without it a cell that begins with = + - @ " +
          "TAB or CR gets a leading ' so that a spreadsheet shows it as text, not as a formula" },
  out: { kind: "value", modes: ["list", "watch"], group: "listing", syntax: "/out:FILE",
    help: "write the listing or the watch log to FILE, keeping every letter (in the " +
          "encoding of /encoding); a FILE that cannot be written stops the run before any " +
          "server is asked; a listing replaces FILE only when the run succeeds (a failed " +
          "run leaves it as it was), /watch appends to it in the encoding it has" },
  hangup: { kind: "value", action: true, group: "actions", syntax: "/hangup:PORT",
    help: "hang up one port, by number or by name: PORT all digits is a number; " +
          "name:PORT is always a name (/hangup:name:42 is the port named 42)" },
  reset: { kind: "value", action: true, group: "actions", syntax: "/reset:PORT",
    help: "reset one port, by number or by name, PORT as for /hangup" },
  hangupuser: { kind: "value", action: true, group: "actions", syntax: "/hangupuser:[DOMAIN\\]USER",
    help: "hang up every connection of USER (of DOMAIN too, if given)" },
  hangupolder: { kind: "value", action: true, group: "actions", syntax: "/hangupolder:TIME",
    help: "hang up every connection older than TIME: a number and s, m, h or d (3600s, " +
          "90m, 8h, 1d)" },
  whatif: { kind: "flag", modes: ["action"], group: "actions", syntax: "/whatif",
    help: "with an action: print what it would do, do nothing. An action looks again " +
          "after acting and prints each outcome once: what was asked and what the new " +
          "look found." },
  check: { kind: "flag", group: "monitoring", syntax: "/check",
    help: "monitoring check of the ports in use (with a connection): WARNING or CRITICAL " +
          "when more than /warn or /crit ports are in use, such as",
    example: "                RAS OK - 4 of 6 ports in use on RAS01 | ports_in_use=4;;;0;6",
    more: "With several servers the first line is the worst status, the count of servers " +
          "in each state, worst first, naming those not OK (2 UNKNOWN (RAS03, RAS07), 38 OK), " +
          "and every server's figures under labels of their own ('RAS01 ports_in_use'=4;;;0;6); " +
          "then one line per server." },
  warn: { kind: "value", modes: ["check"], group: "monitoring", syntax: "/warn:N|N%",
    help: "with /check: WARNING when more than N ports (N percent of them) are in use" },
  crit: { kind: "value", modes: ["check"], group: "monitoring", syntax: "/crit:N|N%",
    help: "with /check: CRITICAL when more than N ports (N percent of them) are in use" },
  watch: { kind: "optional", group: "monitoring", syntax: "/watch[:SECONDS]",
    help: "poll every SECONDS (default 10) and print one line per event with its time: " +
          "present (each connection found at the first poll), connected, disconnected " +
          "(with the connection that ended; a connection replaced by another on the same " +
          "port is one disconnected and one connected), changed (the same connection in " +
          "another condition), unread (a port, or a whole server, that this poll could " +
          "not read)" },
  count: { kind: "value", modes: ["watch"], group: "monitoring", syntax: "/count:N",
    help: "with /watch: end after N polls" },
  parallel: { kind: "value", group: "servers", syntax: "/parallel:N",
    help: "serve up to N servers at once (1 to 64; default 1), each by a copy of this " +
          "script; the output is the same as one after another, in the order of the servers" },
  timeout: { kind: "value", group: "servers", syntax: "/timeout:SECONDS",
    help: "give up on a server not done within SECONDS (its copy of the script is " +
          "ended): \"no answer within S s\", exit 2 (UNKNOWN with /check); the other " +
          "servers go on" },
  // How the tool runs a copy of itself for a fleet (below); not for people.
  worker: { kind: "value", group: "internal", syntax: "/worker:ID:RUN",
    help: "run as a copy of the tool that serves servers for the tool that started it" },
  help: { kind: "flag", group: "other", syntax: "/help", help: "this text" },
  "?": { kind: "flag", group: "other", syntax: "/?", help: "this text" },
  encoding: { kind: "value", modes: ["list", "watch"], group: "listing", syntax: "/encoding:utf-8-bom|utf-8|utf-16",
    help: "with /out: the file's encoding. utf-8-bom, UTF-8 with a byte-order mark " +
          "(default for CSV), for a spreadsheet; utf-8, without one (default for JSON), " +
          "for programs; utf-16 with one (default for the table); /format:prom is always " +
          "utf-8" },
  audit: { kind: "value", modes: ["action", "watch"], group: "actions", syntax: "/audit:FILE",
    help: "with an action or /watch: append one JSON object per line to FILE for each " +
          "hang-up or reset made, asked with /whatif, not found or that could not start " +
          "(time, computer, RunAs account, /user, action, server, port, the connection, " +
          "Outcome: done, not effective, not found, what-if, failed, not verified; Record: " +
          "action). A hang-up or reset is on record (Outcome: started) before it is asked; " +
          "its outcome follows with the same Attempt. /watch appends its events (Record: " +
          "watch). FILE is never truncated; one that cannot be written stops the run before " +
          "its next action. Every action also goes to the Application event log where the " +
          "script host can write it" },
  diagnose: { kind: "flag", group: "other", syntax: "/diagnose",
    help: "why it does not work here: the script host and the other architecture's, " +
          "whether an Orvantis package is installed (then its repair is the advice), the " +
          "registration of both ProgIDs, classes and the type library in both registry " +
          "views (the DLL each names, whether it exists, its version), a mprapi.dll beside " +
          "Orvantis.dll, a folder ordinary users can write, the local Routing and Remote " +
          "Access service, and a test Connect to each server within /timeout (default 30 " +
          "s here). One line per check, printed as it is made: OK, " +
          "WARNING or FAILED with what to do (INFO where it cannot judge); exit 0 all well, " +
          "1 a warning, 2 a failure. Works also when Orvantis.RRASServer cannot be created" }
};
var ACTIONS = ["hangup", "reset", "hangupuser", "hangupolder"];
var MODE_NAMES = { list: "the listing", watch: "/watch", action: "an action", check: "/check",
                   diagnose: "/diagnose" };

// The Username the component gives a port without a connection.
var NO_CONNECTION = "Not connected";
// What the table and the text lines show for a text that could not be read.
var NOT_READ = "<not read>";
var COLUMNS = ["Server", "Number", "Name", "MediaName", "DeviceName", "DeviceType", "Condition",
               "ConditionName", "Username", "Domain", "RemoteMachine", "IP", "ConnectDuration",
               "BytesIn", "BytesOut", "Speed"];
var EVENT_COLUMNS = ["Time", "Event"].concat(COLUMNS);
// The COLUMNS that hold whole numbers (the counters up to 2^32 - 1); the
// others hold texts. Either may hold null.
var NUMBER_COLUMNS = { Number: true, Condition: true, ConnectDuration: true, BytesIn: true, BytesOut: true,
                       Speed: true };

// The Win32 numbers that remote-access administration commonly returns.
var ERROR_TEXTS = {
  5: "access is denied",
  6: "the handle is invalid",
  8: "not enough memory",
  53: "the network path was not found",
  87: "the parameter is incorrect",
  120: "the call is not supported on this system",
  124: "the call level is not correct",
  1058: "the service is disabled",
  1062: "the service has not been started",
  1311: "no logon server is available",
  1326: "the user name or password is incorrect",
  1327: "account restrictions prevent this logon",
  1330: "the password has expired",
  1331: "the account is disabled",
  1385: "the account has not been granted this logon type",
  1722: "the RPC server is unavailable",
  1726: "the remote procedure call failed",
  1753: "no more endpoints are available from the endpoint mapper",
  1909: "the account is locked out"
};

// The errors of the script host's file objects, for hosts whose errors carry
// no text (the number alone, as an HRESULT).
var SCRIPT_ERROR_TEXTS = {
  "800A0034": "bad file name", "800A0035": "file not found", "800A0039": "device I/O error",
  "800A003A": "the file already exists", "800A003D": "the disk is full",
  "800A0046": "permission denied", "800A0047": "the disk is not ready",
  "800A004B": "path/file access error", "800A004C": "path not found",
  "80070003": "path not found", "80070005": "access is denied",
  "80070020": "the file is in use by another process", "80070070": "the disk is full"
};

// An expected way for a run to fail: its exit code and message. A fatal one
// ends the whole run, not only the server at hand.
function Failure(code, message) {
  this.code = code;
  this.message = message;
  this.fatal = false;
}

function usage(message) {
  return new Failure(EXIT_USAGE, message + " (rasadmin.js /? lists the options)");
}

var host = {
  stderr: probe(function () { return WScript.StdErr; }),
  stdin: probe(function () { return WScript.StdIn; }),
  canSleep: probe(function () { WScript.Sleep(0); return true; }) === true
};

function main() {
  var checkMode = false;
  try {
    var args = argumentList(), worker = workerOption(args);
    if (worker !== null) return runWorker(worker);
    checkMode = isCheck(args);
    return runTool(args, checkMode);
  } catch (e) {
    // A failure while reporting a failure: the plainest message there is.
    try { WScript.Echo("rasadmin: unexpected error: " + describeError(e)); } catch (ignored) {}
    return checkMode ? CHECK_UNKNOWN : EXIT_UNEXPECTED;
  }
}

function runTool(args, checkMode) {
  try {
    var options = parseOptions(args);
    if (options.help) return printHelp();
    var run = new Run(options, passwordOf(options));
    if (options.mode == "check") return runCheck(run);
    if (options.mode == "watch") return runWatch(run);
    if (options.mode == "action") return runAction(run);
    if (options.mode == "diagnose") return runDiagnose(run);
    return runList(run);
  } catch (e) {
    return fail(asFailure(e), checkMode);
  }
}

// A failure as a Failure: an unexpected error becomes one with code 6.
function asFailure(e) {
  return e instanceof Failure ? e : new Failure(EXIT_UNEXPECTED, "unexpected error: " + describeError(e));
}

// Reports a failure of the whole run as the mode does (/check prints its
// UNKNOWN line) and gives the exit code.
function fail(failure, checkMode) {
  if (!checkMode) return reported(failure);
  say("RAS UNKNOWN - " + failure.message);
  return CHECK_UNKNOWN;
}

// Runs work(); an expected failure (not one that ends the run) goes to
// failed(failure), which reports it and gives the code.
function attempt(work, failed) {
  try {
    return work();
  } catch (e) {
    if (endsTheRun(e)) throw e;
    return failed(e);
  }
}

// Whether an error ends the whole run rather than one server's part: an
// unexpected one, a component that cannot be created (which no other server
// would change), or a fatal failure: an output or audit record that cannot be
// written (which no later server could be written to).
function endsTheRun(e) {
  return !(e instanceof Failure) || e.code == EXIT_UNEXPECTED || e.code == EXIT_NO_COMPONENT || e.fatal;
}

function reported(failure) {
  report(failure.message);
  return failure.code;
}

// The worst of several codes: the highest, or with /check CRITICAL over
// UNKNOWN over WARNING over OK.
function Worst(checkMode) {
  this.code = 0;
  this.rank = checkMode ? function (code) { return [0, 1, 3, 2][code]; }
      : function (code) { return code; };
}

Worst.prototype.add = function (code) {
  if (this.rank(code) > this.rank(this.code)) this.code = code;
  return this.code;
};

function printHelp() {
  var lines = HELP_INTRO.concat(optionsHelp(), HELP_NOTES, ["Exit codes (with several servers, the worst one):"]);
  for (var i = 0; i < EXIT_CODES.length; i++) {
    lines = lines.concat(wrap(EXIT_CODES[i][1], 72, "  " + EXIT_CODES[i][0] + "  ", "     "));
  }
  lines = lines.concat(wrap(CHECK_CODES, 78, "", ""));
  for (var j = 0; j < lines.length; j++) writer.line(lines[j]);
  return EXIT_OK;
}

// The options of OPTIONS group by group; one of no known group comes last,
// under no heading, so that none is left out.
function optionsHelp() {
  var lines = [], known = { internal: true };
  for (var g = 0; g < OPTION_GROUPS.length; g++) {
    var group = OPTION_GROUPS[g].name;
    known[group] = true;
    lines = lines.concat([OPTION_GROUPS[g].title], optionLines(function (o) { return o.group == group; }), [""]);
  }
  var others = optionLines(function (o) { return !has(known, o.group); });
  return others.length ? lines.concat(others, [""]) : lines;
}

// The help of every option that belongs(option), in the table's order.
function optionLines(belongs) {
  var lines = [];
  for (var name in OPTIONS) {
    if (has(OPTIONS, name) && belongs(OPTIONS[name])) lines = lines.concat(optionHelp(name));
  }
  return lines;
}

// An option as /? shows it: its syntax, and its help beside it from column 23
// (below it when the syntax is longer), then its example and further text. An
// option without them still shows, as /NAME with no help, for the test that
// compares /? with the manual to point out.
var HELP_INDENT = "                      ";

function optionHelp(name) {
  var option = OPTIONS[name], syntax = "  " + (option.syntax || "/" + name);
  var lines = wrap(option.help || "", 56, HELP_INDENT, HELP_INDENT);
  if (syntax.length < HELP_INDENT.length) lines[0] = syntax + lines[0].substring(syntax.length);
  else lines.unshift(syntax);
  if (option.example) lines.push(option.example);
  return option.more ? lines.concat(wrap(option.more, 56, HELP_INDENT, HELP_INDENT)) : lines;
}

// Words in lines of at most width characters after the prefix.
function wrap(text, width, first, rest) {
  var words = text.split(" "), lines = [], current = "";
  for (var i = 0; i < words.length; i++) {
    if (current !== "" && current.length + 1 + words[i].length > width) {
      lines.push((lines.length ? rest : first) + current);
      current = words[i];
    } else {
      current = current === "" ? words[i] : current + " " + words[i];
    }
  }
  lines.push((lines.length ? rest : first) + current);
  return lines;
}

// --- Host --------------------------------------------------------------------

function probe(get) {
  try { return get(); } catch (e) { return null; }
}

function argumentList() {
  var list = [];
  for (var i = 0; i < WScript.Arguments.length; i++) list.push(String(WScript.Arguments(i)));
  return list;
}

// A line of text output, its control characters escaped.
function say(line) {
  writer.line(escapeControls(line));
}

// A message of the tool, its control characters escaped.
function report(message) {
  writer.message("rasadmin: " + escapeControls(message));
}

// --- Writer: where every text of the run goes ------------------------------------
//
// Every text the run writes goes through the one writer: lines of the output,
// messages, progress, records appended to the audit file and the note told
// once for the run. Here they leave the process; a worker's writer hands them
// back to its parent (HandingBack, in the fleet below), whose writer writes them.

// Lines to the standard output; messages and progress to standard error where
// the host has one, else to the output.
function HostWriter() {}

HostWriter.prototype.line = function (text) {
  WScript.Echo(text);
};

// Lines go to the standard output in blocks of many, one Echo each (a call
// per line costs more than the line); Echo ends a block as it ends a line.
var LINES_PER_WRITE = 1000;

HostWriter.prototype.lines = function (lines) {
  for (var i = 0; i < lines.length; i += LINES_PER_WRITE) {
    WScript.Echo(lines.slice(i, i + LINES_PER_WRITE).join("\r\n"));
  }
};

HostWriter.prototype.message = function (text) {
  if (host.stderr) host.stderr.WriteLine(text);
  else WScript.Echo(text);
};

HostWriter.prototype.progress = HostWriter.prototype.message;

// Appends ASCII text (JSON escapes every other character) to the audit file,
// made if missing when create says so. A file that cannot be written ends the
// whole run, not only the server at hand.
HostWriter.prototype.audit = function (text, path, create) {
  var ForAppending = 8, Ascii = 0;
  try {
    var file = fileSystem().OpenTextFile(path, ForAppending, create, Ascii);
    try { file.Write(text); } finally { file.Close(); }
  } catch (e) {
    var failure = new Failure(EXIT_USAGE, "cannot write the audit log " + path + ": " + describeFileError(e) +
                              "; the run stops before its next action");
    failure.fatal = true;
    throw failure;
  }
};

// A note that holds for the whole run (the audit log tells it once).
HostWriter.prototype.note = function (text) {
  report(text);
};

// The run's writer: the host's, or in a worker the one that hands its
// server's entries back.
var writer = new HostWriter();

// Control characters (C0, DEL, C1) as \xHH, and the line and paragraph
// separators and the byte-order mark as \uHHHH, so that no text can break a
// line (readers that take U+2028 and U+2029 for line ends), hide in one, or
// steer a terminal.
var CONTROLS = /[\u0000-\u001f\u007f-\u009f\u2028\u2029\ufeff]/;
var EVERY_CONTROL = new RegExp(CONTROLS.source, "g");

function escapeControls(text) {
  return String(text).replace(EVERY_CONTROL, function (c) {
    var code = c.charCodeAt(0).toString(16).toUpperCase();
    return code.length <= 2 ? "\\x" + ("0" + code).slice(-2) : "\\u" + code;
  });
}

function describeError(e) {
  var text = e && (e.message || e.description) ? (e.message || e.description) : "";
  var number = e && typeof e.number == "number" && e.number != 0 ? hex8(e.number) : null;
  if (text === "") {
    text = number !== null && has(SCRIPT_ERROR_TEXTS, number) ? SCRIPT_ERROR_TEXTS[number]
        : number !== null ? "error" : String(e);
  }
  return number !== null ? text + " (0x" + number + ")" : text;
}

function hex8(number) {
  var text = (number >>> 0).toString(16).toUpperCase();
  while (text.length < 8) text = "0" + text;
  return text;
}

function shell() {
  return new ActiveXObject("WScript.Shell");
}

// The name the local server goes by in rows and messages.
function localServerName() {
  var name = shell().Environment("PROCESS")("COMPUTERNAME");
  return name !== "" ? name : "localhost";
}

function readPassword() {
  var fromEnvironment = shell().Environment("PROCESS")("RASADMIN_PASSWORD");
  if (fromEnvironment !== "") return fromEnvironment;
  if (!host.stdin) {
    throw new Failure(EXIT_USAGE, "/user needs a password: set RASADMIN_PASSWORD (this script host has no standard input)");
  }
  if (host.stdin.AtEndOfStream) {
    throw new Failure(EXIT_USAGE, "/user needs a password: set RASADMIN_PASSWORD or give it on standard input");
  }
  return host.stdin.ReadLine();
}

// --- Options -----------------------------------------------------------------

// What /worker: gives (ID:RUN, with which the tool runs as a worker), or null.
function workerOption(args) {
  for (var i = 0; i < args.length; i++) {
    if (/^\/worker:./i.test(args[i])) return unquote(args[i].substring(8));
  }
  return null;
}

function isCheck(args) {
  for (var i = 0; i < args.length; i++) {
    if (args[i].toLowerCase() == "/check") return true;
  }
  return false;
}

// Wine's host keeps the quotes around an argument's value; Windows' removes them.
function unquote(text) {
  return text.length >= 2 && text.charAt(0) == "\"" && text.charAt(text.length - 1) == "\""
      ? text.substring(1, text.length - 1) : text;
}

function has(object, key) {
  return Object.prototype.hasOwnProperty.call(object, key);
}

// The options as given: name (lower case) to value, null for a flag.
function readArguments(args) {
  var given = {};
  for (var i = 0; i < args.length; i++) {
    var text = args[i];
    if (text.charAt(0) != "/") throw usage("unexpected argument " + text + " (options begin with /)");
    var colon = text.indexOf(":");
    var name = (colon < 0 ? text.substring(1) : text.substring(1, colon)).toLowerCase();
    var value = colon < 0 ? null : unquote(text.substring(colon + 1));
    if (!has(OPTIONS, name)) throw usage("unknown option /" + name);
    if (has(given, name)) throw usage("/" + name + " is given twice");
    var kind = OPTIONS[name].kind;
    if (kind == "flag" && value !== null) throw usage("/" + name + " takes no value");
    if (kind == "value" && value === null) throw usage("/" + name + " needs a value: /" + name + ":VALUE");
    if (value === "") throw usage("/" + name + ": has an empty value");
    given[name] = value;
  }
  return given;
}

function parseOptions(args) {
  return parseGiven(readArguments(args));
}

// The options of a run from the options as given (a worker's from its job).
function parseGiven(given) {
  var options = { help: has(given, "help") || has(given, "?") };
  if (options.help) return options;

  options.action = null;
  for (var i = 0; i < ACTIONS.length; i++) {
    if (!has(given, ACTIONS[i])) continue;
    if (options.action) throw usage("give at most one action (/" + options.action + " and /" + ACTIONS[i] + ")");
    options.action = ACTIONS[i];
  }
  var modes = [];
  if (options.action) modes.push("action");
  if (has(given, "check")) modes.push("check");
  if (has(given, "watch")) modes.push("watch");
  if (has(given, "diagnose")) modes.push("diagnose");
  if (modes.length > 1) throw usage("give only one of an action, /check, /watch and /diagnose");
  options.mode = modes.length ? modes[0] : "list";
  for (var option in given) {
    var belongs = OPTIONS[option].modes;
    if (belongs && !contains(belongs, options.mode)) {
      throw usage("/" + option + " works only with " + modeNames(belongs));
    }
  }

  parseFleetOptions(given, options);
  options.user = has(given, "user") ? given.user : null;
  options.format = has(given, "format") ? given.format.toLowerCase() : "table";
  if (!contains(["table", "csv", "json", "prom"], options.format)) {
    throw usage("/format is table, csv, json or prom, not " + given.format);
  }
  options.rawCsv = has(given, "rawcsv");
  if (options.rawCsv && options.format != "csv") throw usage("/rawcsv works only with /format:csv");
  options.connectedOnly = has(given, "connected");
  options.forUser = has(given, "foruser") ? parseAccount("foruser", given.foruser) : null;
  options.out = has(given, "out") ? given.out : null;
  parseRecordOptions(given, options);
  options.whatIf = has(given, "whatif");
  if (options.action) options.target = parseTarget(options.action, given[options.action]);
  options.warn = has(given, "warn") ? parseThreshold("warn", given.warn) : null;
  options.crit = has(given, "crit") ? parseThreshold("crit", given.crit) : null;
  options.interval = has(given, "watch") && given.watch !== null
      ? parseNumber(given.watch, 0, 86400, "/watch:SECONDS") : 10;
  options.count = has(given, "count") ? parseNumber(given.count, 1, 2147483647, "/count:N") : null;
  return options;
}

// The password of /user, read once all options are known to be good.
function passwordOf(options) {
  return options.user !== null ? readPassword() : null;
}

function contains(list, item) {
  for (var i = 0; i < list.length; i++) {
    if (list[i] === item) return true;
  }
  return false;
}

function modeNames(modes) {
  var names = [];
  for (var i = 0; i < modes.length; i++) names.push(MODE_NAMES[modes[i]]);
  return names.join(" or ");
}

// A whole number from min to max, else a usage error naming the option.
function parseNumber(text, min, max, what) {
  var value = /^[0-9]+$/.test(text) ? Number(text) : NaN;
  if (!(value >= min && value <= max)) {
    throw usage(what + " is a whole number from " + min + " to " + max + ", not " + text);
  }
  return value;
}

// [DOMAIN\]USER: the user and the domain (null when not given).
function parseAccount(option, text) {
  var slash = text.indexOf("\\");
  var account = { domain: slash < 0 ? null : text.substring(0, slash), name: text.substring(slash + 1) };
  if (account.name === "" || account.domain === "") throw usage("/" + option + " is [DOMAIN\\]USER, not " + text);
  account.text = text;
  return account;
}

// What an action acts on: a port selector, a user, or an age in seconds.
function parseTarget(action, text) {
  if (action == "hangup" || action == "reset") {
    if (/^name:/i.test(text)) {
      if (text.length == 5) throw usage("/" + action + ":name: needs a port name after name:");
      return text.substring(5);
    }
    return /^[0-9]+$/.test(text) ? parseNumber(text, 1, 2147483647, "a port number") : text;
  }
  if (action == "hangupuser") return parseAccount("hangupuser", text);
  var match = /^([0-9]+)([smhd])$/i.exec(text);
  if (!match) throw usage("/hangupolder is a number and s, m, h or d (3600s, 90m, 8h, 1d), not " + text);
  var unit = { s: 1, m: 60, h: 3600, d: 86400 }[match[2].toLowerCase()];
  var seconds = Number(match[1]) * unit;
  if (seconds > 4294967295) throw usage("/hangupolder:" + text + " is longer than 4294967295 seconds");
  return { seconds: seconds, text: text };
}

// N ports or N percent of the ports.
function parseThreshold(name, text) {
  var match = /^([0-9]+)(%?)$/.exec(text);
  var percent = match && match[2] == "%";
  var value = match ? Number(match[1]) : NaN;
  if (!(value <= (percent ? 100 : 2147483647))) {
    throw usage("/" + name + " is a number of ports or a percentage (4 or 50%), from 0 to 2147483647 or 100%, not " + text);
  }
  return { value: value, percent: percent };
}

// The encodings of an /out file: each value of /encoding, whether it is
// UTF-8, the byte-order mark the tool writes at the start of a file (the host
// writes UTF-16's itself) and the mark's size in the file.
var ENCODINGS = {
  "utf-8-bom": { utf8: true, mark: "\ufeff", markSize: 3 },
  "utf-8": { utf8: true, mark: "", markSize: 0 },
  "utf-16": { utf8: false, mark: "", markSize: 2 }
};
// Each format's encoding when /encoding is not given: CSV with UTF-8's mark,
// by which a spreadsheet opened by double-click knows UTF-8; JSON and metrics
// in plain UTF-8, as their readers expect; the table and the watch log's text
// lines in UTF-16, which the console's type shows with every letter.
var DEFAULT_ENCODINGS = { csv: "utf-8-bom", json: "utf-8", prom: "utf-8", table: "utf-16" };

// /encoding and /audit, once the mode and the format are known.
function parseRecordOptions(given, options) {
  options.encodingChosen = has(given, "encoding");
  options.encoding = options.encodingChosen ? given.encoding.toLowerCase() : DEFAULT_ENCODINGS[options.format];
  if (!has(ENCODINGS, options.encoding)) {
    throw usage("/encoding is utf-8-bom, utf-8 or utf-16, not " + given.encoding);
  }
  if (options.encodingChosen && options.out === null) throw usage("/encoding works only with /out");
  if (options.format == "prom") {
    if (options.mode != "list") throw usage("/format:prom works only with the listing");
    if (options.encoding != "utf-8") throw usage("/format:prom is written in UTF-8 only");
  }
  options.audit = has(given, "audit") ? given.audit : null;
  options.asked = options.mode == "action" ? "/" + options.action + ":" + given[options.action] : null;
}

// --- Run: the options as asked and what the run sets as it goes -------------------

// One run of the tool: its options, parsed once and never changed, and what
// the run sets as it goes: the password of /user until the run is done with
// it, the audit log of an action, and whether progress is quiet (a watch's
// polls after its first).
function Run(options, password) {
  this.options = options;
  this.password = password;
  this.audit = null;
  this.quietProgress = false;
}

// --- Files in UTF-8 --------------------------------------------------------------

// Windows Script Host writes text files only in UTF-16 or in the ANSI code
// page. UTF-8 goes through the ANSI code page: where that is a single-byte
// one, each byte value 0-255 has one character that the host writes as exactly
// that byte. The table of those characters is learned from the host itself:
// a probe file holding the byte values (as UTF-16 code units 0x20XX, whose
// low byte is XX) is read back in the ANSI code page. Every file written is
// checked for its size; where the host cannot write UTF-8 it says so.
var ansiCharOfByte = null;

function learnAnsiBytes(probePath) {
  var files = fileSystem(), Ascii = 0, Unicode = -1, codes = "", k;
  for (k = 0; k < 256; k++) codes += String.fromCharCode(0x2000 | k);
  try {
    var text = probeFile(probePath, codes, Unicode, 514);
    if (text.length != 514) return null;  // a multi-byte code page
    var table = [], seen = {};
    for (k = 0; k < 256; k++) {
      var c = text.charAt(2 + 2 * k);
      if (has(seen, c)) return null;
      seen[c] = true;
      table.push(c);
    }
    // And back: the 256 characters must be written as 256 bytes that read back the same.
    var chars = table.join("");
    if (probeFile(probePath, chars, Ascii, 256) !== chars || files.GetFile(probePath).Size != 256) return null;
    return table;
  } finally {
    if (files.FileExists(probePath)) files.DeleteFile(probePath, true);
  }
}

// Writes text to the probe file in a format, and reads `count` characters of it back in the ANSI code page.
function probeFile(path, text, format, count) {
  var files = fileSystem(), ForReading = 1, ForWriting = 2, Ascii = 0, file;
  file = files.OpenTextFile(path, ForWriting, true, format);
  try { file.Write(text); } finally { file.Close(); }
  file = files.OpenTextFile(path, ForReading, false, Ascii);
  try { return file.Read(count); } finally { file.Close(); }
}

function utf8Bytes(text) {
  var bytes = [];
  for (var i = 0; i < text.length; i++) {
    var c = text.charCodeAt(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.length &&
        text.charCodeAt(i + 1) >= 0xDC00 && text.charCodeAt(i + 1) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text.charCodeAt(++i) - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // half a surrogate pair has no UTF-8 form
    }
    if (c < 0x80) bytes.push(c);
    else if (c < 0x800) bytes.push(0xC0 | c >> 6, 0x80 | c & 63);
    else if (c < 0x10000) bytes.push(0xE0 | c >> 12, 0x80 | c >> 6 & 63, 0x80 | c & 63);
    else bytes.push(0xF0 | c >> 18, 0x80 | c >> 12 & 63, 0x80 | c >> 6 & 63, 0x80 | c & 63);
  }
  return bytes;
}

// The text that the host writes in the ANSI code page as the UTF-8 bytes of
// `text`, and their count. Where the code page keeps ASCII as its own bytes
// (as the single-byte ones do), one search passes over it and only the other
// characters go byte by byte through the table, a small part of a listing.
function utf8ThroughAnsi(text) {
  var table = ansiCharOfByte, size = text.length;
  var converted = text.replace(keepsAscii(table) ? NON_ASCII_RUNS : WHOLE_TEXT, function (run) {
    var bytes = utf8Bytes(run), chars = [];
    for (var i = 0; i < bytes.length; i++) chars.push(table[bytes[i]]);
    size += bytes.length - run.length;
    return chars.join("");
  });
  return { text: converted, size: size };
}

var NON_ASCII_RUNS = /[^\u0000-\u007f]+/g, WHOLE_TEXT = /[\s\S]+/g;

function keepsAscii(table) {
  for (var k = 0; k < 0x80; k++) {
    if (table[k] !== String.fromCharCode(k)) return false;
  }
  return true;
}

function ansiByteTable(path) {
  if (ansiCharOfByte === null) ansiCharOfByte = learnAnsiBytes(pathBeside(path)) || false;
  return ansiCharOfByte;
}

// The encoding of an existing file and whether it holds no more than its
// byte-order mark; null for a missing or empty file.
function fileEncoding(path) {
  var files = fileSystem(), size = files.FileExists(path) ? files.GetFile(path).Size : 0;
  if (size == 0) return null;
  var table = ansiByteTable(path);
  var encoding = table === false ? encodingByFirstUnit(path) : encodingByMark(path, table);
  return { encoding: encoding, empty: size <= ENCODINGS[encoding].markSize };
}

// The encoding by the file's byte-order mark (UTF-8 without one), its first
// bytes read through the ANSI code page's table.
function encodingByMark(path, table) {
  var ForReading = 1, Ascii = 0, file = fileSystem().OpenTextFile(path, ForReading, false, Ascii), start;
  try { start = file.Read(3); } finally { file.Close(); }
  if (start.substring(0, 2) == table[0xFF] + table[0xFE]) return "utf-16";
  return start == table[0xEF] + table[0xBB] + table[0xBF] ? "utf-8-bom" : "utf-8";
}

// Where the ANSI code page cannot show single bytes (a multi-byte one), the
// first character read as UTF-16 tells: the tool's files begin with ASCII,
// which UTF-16 reads as itself (after the mark, which a host may skip or
// show) and UTF-8 as two bytes in one code unit.
function encodingByFirstUnit(path) {
  var ForReading = 1, Unicode = -1, file = fileSystem().OpenTextFile(path, ForReading, false, Unicode), unit;
  try { unit = file.AtEndOfStream ? NaN : file.Read(1).charCodeAt(0); } finally { file.Close(); }
  if (unit == 0xFEFF || unit < 0x80) return "utf-16";
  return unit == 0xBBEF ? "utf-8-bom" : "utf-8";
}

// Writes text to path in an encoding: appended, or as a new file beginning
// with the encoding's byte-order mark; fails naming the file (shownAs) and
// the reason. UTF-8 is written only where the host can (ansiByteTable).
function writeText(path, text, encoding, append, shownAs) {
  var name = shownAs || path;
  var files = fileSystem(), ForWriting = 2, ForAppending = 8, Ascii = 0, Unicode = -1;
  try {
    var content = text, format = Unicode, expected = null;
    if (ENCODINGS[encoding].utf8) {
      var utf8 = utf8ThroughAnsi(append ? text : ENCODINGS[encoding].mark + text);
      content = utf8.text;
      format = Ascii;
      expected = utf8.size + (append && files.FileExists(path) ? files.GetFile(path).Size : 0);
    }
    var file = files.OpenTextFile(path, append ? ForAppending : ForWriting, true, format);
    try { file.Write(content); } finally { file.Close(); }
    if (expected !== null && files.GetFile(path).Size != expected) {
      throw outputFailure("cannot write " + name + " in UTF-8: the script host wrote " +
                          files.GetFile(path).Size + " bytes where " + expected + " were due");
    }
  } catch (e) {
    if (e instanceof Failure) throw e;
    throw outputFailure("cannot write " + name + ": " + describeError(e));
  }
}

// --- Output --------------------------------------------------------------------

// The standard output, or the /out file in its encoding: appended to (a watch
// log), or replaced at the end of a run that succeeded (a listing), through a
// temporary file in the same folder, so that a failed run leaves the last
// good file as it was. The file is opened before any server is asked, so that
// a target that cannot be written stops the run before it begins; a write
// that fails stops it at once.
function Output(path, append, encoding, chosen) {
  this.path = path;
  this.append = append;
  this.encoding = encoding || "utf-16";
  this.chosen = chosen === true;  // the encoding was asked for, not the format's default
  this.lineEnd = "\r\n";
  this.temporary = null;
  this.opened = false;
  this.empty = true;              // nothing written to the file yet (a watch log's header is due)
}

// Checks the target and makes the file written to: a new temporary file
// beside a replaced one, or the watch log (made if missing), whose encoding
// an existing one keeps.
Output.prototype.open = function () {
  if (this.opened || this.path === null) return;
  this.opened = true;
  var output = this;
  this.tryFile(function () {
    output.path = absolutePath(output.path);  // relative to the current folder, not the root
    if (output.append) output.adoptEncoding(fileEncoding(output.path));
    if (ENCODINGS[output.encoding].utf8 && ansiByteTable(output.path) === false) {
      throw outputFailure("cannot write " + output.path + " in UTF-8: this script host writes files only in " +
                          "UTF-16 and in a multi-byte ANSI code page (use /encoding:utf-16)");
    }
    if (fileSystem().FileExists(output.path)) refuseReadOnly(output.path);
    if (output.append) {
      writeText(output.path, "", output.encoding, !output.empty, output.path);
      return;
    }
    output.temporary = pathBeside(output.path);
    writeText(output.temporary, "", output.encoding, false, output.path);
  });
};

// A watch log that holds text goes on in its own encoding; one asked for
// that is not of its kind (UTF-8 or UTF-16) is refused.
Output.prototype.adoptEncoding = function (found) {
  if (found === null) return;  // no file, or an empty one
  this.empty = found.empty;
  if (this.chosen && ENCODINGS[found.encoding].utf8 != ENCODINGS[this.encoding].utf8) {
    var utf16 = found.encoding == "utf-16";
    throw outputFailure(this.path + " is " + (utf16 ? "UTF-16" : "not UTF-16") + ": append to it with " +
                        "/encoding:" + (utf16 ? "utf-16" : "utf-8") + ", or give another file");
  }
  this.encoding = found.encoding;
};

// Whether the output already holds text (a watch log appended to).
Output.prototype.isEmpty = function () {
  this.open();
  return this.empty;
};

Output.prototype.write = function (lines) {
  if (this.path === null) return writer.lines(lines);
  this.open();
  if (lines.length == 0) return;
  var text = lines.join(this.lineEnd) + this.lineEnd;
  writeText(this.append ? this.path : this.temporary, text, this.encoding, true, this.path);
  this.empty = false;
};

// Ends a replacing output: the new file takes the place of the old one when
// the run succeeded, else it goes and the old one stays.
Output.prototype.finish = function (code) {
  if (this.path === null || this.append) return code;
  var files = fileSystem(), path = this.path;
  if (code != EXIT_OK) {
    this.discard();
    report(path + (files.FileExists(path) ? " is left as it was" : " is not written") +
           ": the run did not succeed");
    return code;
  }
  this.open();
  var temporary = this.temporary;
  this.tryFile(function () {
    if (!files.FileExists(path)) {
      files.MoveFile(temporary, path);
      return;
    }
    refuseReadOnly(path);
    // The file objects cannot move over a file: the old one steps aside first
    // and comes back, the new one going back to its temporary name, if the new
    // one cannot take its place or the old one cannot be removed.
    var aside = temporary + ".old";
    files.MoveFile(path, aside);
    var moved = false;
    try {
      files.MoveFile(temporary, path);
      moved = true;
      files.DeleteFile(aside);
    } catch (e) {
      if (moved) files.MoveFile(path, temporary);
      files.MoveFile(aside, path);
      throw e;
    }
  });
  return code;
};

// Writes what produce() writes and ends the output with the code it gives;
// the output is opened first, and a produce() that throws takes its
// temporary file with it.
Output.prototype.produce = function (produce) {
  try {
    this.open();
    return this.finish(produce());
  } catch (e) {
    this.discard();
    throw e;
  }
};

// The temporary file of a replacing output goes, if there is one.
Output.prototype.discard = function () {
  var files = fileSystem();
  if (this.temporary !== null && files.FileExists(this.temporary)) files.DeleteFile(this.temporary, true);
  this.temporary = null;
};

Output.prototype.tryFile = function (work) {
  try {
    return work();
  } catch (e) {
    if (e instanceof Failure) throw e;
    throw outputFailure("cannot write " + this.path + ": " + describeError(e));
  }
};

// A path resolved against the current folder (the file objects would build a
// relative one's neighbours in the root). Its folder must exist: Wine's
// GetAbsolutePathName drops the last part of a path into a missing folder.
function absolutePath(path) {
  var files = fileSystem(), folder = files.GetParentFolderName(path);
  if (folder !== "" && !files.FolderExists(folder)) throw outputFailure("cannot write " + path + ": path not found");
  return files.GetAbsolutePathName(path);
}

// A file that cannot be written: it ends the run, whichever server is being
// served, since no later one could be written either.
function outputFailure(message) {
  var failure = new Failure(EXIT_USAGE, message);
  failure.fatal = true;
  return failure;
}

// A read-only file is never written to nor replaced (its folder may still let
// it be renamed, and Wine lets an administrator write it).
function refuseReadOnly(path) {
  var ReadOnly = 1;
  if (fileSystem().GetFile(path).Attributes & ReadOnly) {
    throw outputFailure("cannot write " + path + ": the file is read-only");
  }
}

function fileSystem() {
  return new ActiveXObject("Scripting.FileSystemObject");
}

// The whole text of a file read in a format (0 the ANSI code page, -1
// Unicode); an empty file reads as "" (ReadAll fails on one).
function readWholeFile(path, format) {
  var ForReading = 1, file = fileSystem().OpenTextFile(path, ForReading, false, format);
  try {
    return file.AtEndOfStream ? "" : file.ReadAll();
  } finally {
    file.Close();
  }
}

// The user's temporary folder.
function temporaryFolder() {
  var TemporaryFolder = 2;
  return String(fileSystem().GetSpecialFolder(TemporaryFolder));
}

// A name for a file beside `path`, in the same folder (so that a rename
// replaces the target in one step), not ending in the target's extension.
function pathBeside(path) {
  var files = fileSystem();
  return files.BuildPath(files.GetParentFolderName(path), "~" + files.GetFileName(path) + "." + files.GetTempName());
}

// One CSV line (RFC 4180). Unless raw, a text cell that a spreadsheet would
// run as a formula gets a leading apostrophe, which shows it as text.
function csvLine(values, raw) {
  // null joins as an empty cell
  if (!CSV_SPECIAL_CELL.test("\u0000" + values.join("\u0000") + "\u0000")) return values.join(",");
  var cells = [];
  for (var i = 0; i < values.length; i++) {
    var value = values[i];
    var text = value === null ? "" : String(value);
    if (!raw && typeof value == "string" && /^[=+\-@\t\r]/.test(text)) text = "'" + text;
    if (/[",\r\n]/.test(text) || /^\s|\s$/.test(text)) text = "\"" + text.replace(/"/g, "\"\"") + "\"";
    cells.push(text);
  }
  return cells.join(",");
}

// What shows a cell that csvLine cannot leave as it is (a quote, comma or
// line end in it, white space at its start or end, a formula's first
// character at its start), tested once on the cells joined and framed by
// NUL: one test per line instead of three per cell, with few alternatives
// (each costs a pass over the line). A NUL within a text only adds edges
// that are not a cell's, so it can send a line the long way, never the
// reverse.
var CSV_SPECIAL_CELL = /[",\r\n]|\u0000[\s=+\-@]|\s\u0000/;

// JSON text of a string, number or null; every character outside printable
// ASCII escaped, so that no code page can change it.
function jsonValue(value) {
  if (value === null) return "null";
  if (typeof value == "number" || typeof value == "boolean") return String(value);
  return "\"" + String(value).replace(JSON_ESCAPED, function (c) {
    if (c == "\"") return "\\\"";
    if (c == "\\") return "\\\\";
    return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
  }) + "\"";
}

var JSON_ESCAPED = /[\\"\u0000-\u001f\u007f-\uffff]/g;
// Searching for one such character takes half the time of matching a text of none.
var JSON_ESCAPE_NEEDED = /[\\"\u0000-\u001f\u007f-\uffff]/;

// One object on one line. When no value holds a character to escape (the
// common case, found by one test of them all), one expression made for the
// keys writes the object, with the keys' texts made once; else each value
// is escaped as it needs.
function jsonObject(keys, values) {
  var form = jsonForm(keys);
  if (!JSON_ESCAPE_NEEDED.test(values.join(""))) return form.plain(values);
  var members = [];
  for (var i = 0; i < keys.length; i++) members.push(form.names[i] + jsonValue(values[i]));
  return "{" + members.join(",") + "}";
}

var JSON_FORMS = [];  // { keys, names, plain } for each list of keys seen

// The expression of a member with the value v, after the separator, for a
// value of a kind ("text", "number" or null: either, by its type), with
// no escape needed: the member's fixed texts are each one literal (the
// engine's cost is in the pieces joined, not in their length). jsonValue of
// a text is a script literal too.
function jsonMemberCode(separator, key, v, kind) {
  var name = separator + jsonValue(key) + ":";
  var number = jsonValue(name) + " + " + (kind == "number" ? bigNumberCode(v) : "String(" + v + ")");
  var text = jsonValue(name + "\"") + " + " + v + " + \"\\\"\"";
  var value = kind == "number" ? number : kind == "text" ? text
      : "typeof " + v + " == \"string\" ? " + text + " : " + number;
  return "(" + v + " === null ? " + jsonValue(name + "null") + " : " + value + ")";
}

// The expression of the value v with a number beyond 2^31 (a port's
// counters) as its decimal text: Wine's script engine takes several times as
// long for the text of such a number (String, a join, a concatenation) as for
// toFixed(0), which gives a whole number the same digits.
function bigNumberCode(v) {
  return "(" + v + " >= 2147483648 ? " + v + ".toFixed(0) : " + v + ")";
}

function jsonForm(keys) {
  for (var k = 0; k < JSON_FORMS.length; k++) {
    if (JSON_FORMS[k].keys === keys) return JSON_FORMS[k];
  }
  var names = [], parts = [];
  for (var i = 0; i < keys.length; i++) {
    names.push(jsonValue(keys[i]) + ":");
    parts.push(jsonMemberCode(i > 0 ? "," : "", keys[i], "v[" + i + "]", null));
  }
  var form = { keys: keys, names: names,
               plain: new Function("v", "return \"{\" + " + parts.join(" + ") + " + \"}\";") };
  JSON_FORMS.push(form);
  return form;
}

// The values of the COLUMNS of a record, in their order: one expression made
// from COLUMNS, which costs a third of the loop of fields() per row.
var columnValues = new Function("r", "return [r." + COLUMNS.join(", r.") + "];");

// The values of the COLUMNS of a record with every number beyond 2^31 as its
// decimal text (bigNumberCode), as the CSV listing writes them.
var columnTexts = new Function("r", "return [" + columnTextsCode() + "];");

function columnTextsCode() {
  var values = [];
  for (var i = 0; i < COLUMNS.length; i++) {
    var v = "r." + COLUMNS[i];
    values.push(has(NUMBER_COLUMNS, COLUMNS[i]) ? bigNumberCode(v) : v);
  }
  return values.join(", ");
}

// The listing's JSON line of a record, made once from COLUMNS as one
// expression that reads the record's properties straight into the line:
// Wine's script engine pays for every array made, element read and call far
// more than for a property. A record with a text to escape goes the general
// way (jsonObject).
var jsonRecordLine = new Function("r", "return JSON_ESCAPE_NEEDED.test(" + recordTextsCode("r.", " + ") +
                                  ")\n    ? jsonObject(COLUMNS, columnValues(r)) : " + recordJsonCode("r.") + ";");

// The texts of a record (prefix "r.") or of the locals named as the COLUMNS
// (prefix ""), one after the other (numbers need no escape).
function recordTextsCode(prefix, separator) {
  var texts = [];
  for (var i = 0; i < COLUMNS.length; i++) {
    if (!has(NUMBER_COLUMNS, COLUMNS[i])) texts.push(prefix + COLUMNS[i]);
  }
  return texts.join(separator);
}

function recordJsonCode(prefix) {
  var members = [];
  for (var i = 0; i < COLUMNS.length; i++) {
    var kind = has(NUMBER_COLUMNS, COLUMNS[i]) ? "number" : "text";
    members.push(jsonMemberCode(i > 0 ? "," : "", COLUMNS[i], prefix + COLUMNS[i], kind));
  }
  return "\"{\" + " + members.join(" + ") + " + \"}\"";
}

function fields(record, keys) {
  var values = [];
  for (var i = 0; i < keys.length; i++) values.push(record[keys[i]]);
  return values;
}

// "h:mm:ss" of whole seconds.
var hms = new Function("seconds", "var minutes, rest;\nreturn " + hmsCode("seconds", "minutes", "rest") + ";");

// The code of hms(v), with two locals of the caller for its minutes and
// seconds (the listing's walks write it where they need it, without a call).
// `| 0` is Math.floor for whole seconds below 2^32, at half the cost.
function hmsCode(v, minutes, rest) {
  return "((" + v + " / 3600) | 0) + ((" + minutes + " = ((" + v + " / 60) | 0) % 60) < 10 ? \":0\" : \":\") + " +
      minutes + " + ((" + rest + " = " + v + " % 60) < 10 ? \":0\" : \":\") + " + rest;
}

// "connected for 0:16:00", or without the time where it could not be read.
function connectedFor(record) {
  return record.ConnectDuration === null ? "connected" : "connected for " + hms(record.ConnectDuration);
}

function accountOf(record) {
  if (record.unread == "user") return NOT_READ;
  return record.Domain ? record.Domain + "\\" + record.Username : record.Username;
}

function sameName(a, b) {
  return a !== null && a.toLowerCase() == b.toLowerCase();
}

// Whether a record's connection is one of the account ([DOMAIN\]USER).
function ofAccount(record, account) {
  return record.connected === true && record.unread === null && sameName(record.Username, account.name) &&
      (account.domain === null || sameName(record.Domain, account.domain));
}

// Local time in ISO 8601 with the offset from UTC.
function timestamp(date) {
  function two(n) { return (n < 10 ? "0" : "") + n; }
  var offset = -date.getTimezoneOffset(), sign = offset < 0 ? "-" : "+";
  offset = Math.abs(offset);
  return date.getFullYear() + "-" + two(date.getMonth() + 1) + "-" + two(date.getDate()) + "T" +
      two(date.getHours()) + ":" + two(date.getMinutes()) + ":" + two(date.getSeconds()) +
      sign + two(Math.floor(offset / 60)) + ":" + two(offset % 60);
}

// --- Audit trail -------------------------------------------------------------------

// Every hang-up and reset, made or only asked with /whatif, is recorded with
// who asked, what it touched and its outcome: one JSON object per line
// appended to the /audit file (never truncated), and an entry in the
// Application event log where the host can write one (information for an
// outcome as asked, warning otherwise). A host without an event log is named
// once when /audit asks for a record, and the file is kept all the same.
//
// The file is a write-ahead record: before the tool asks a server to hang up
// or reset a port, a "started" record of that attempt is appended and the
// file closed; the attempt's outcome follows as a second record with the same
// Attempt. An attempt left without an outcome (its worker ended at the
// deadline, an unexpected error) gets "not verified" from whoever sees it
// end. A record that cannot be written ends the run before the next action
// is asked.
var AUDIT_KEYS = ["Time", "Computer", "RunAs", "User", "Action", "Server", "Number", "Name", "Username",
                  "Domain", "RemoteMachine", "ConnectDuration", "Outcome", "Detail", "Record", "Attempt"];
var EVENT_INFORMATION = 4, EVENT_WARNING = 2;

// Opens the /audit file for appending first, so that a file that cannot be
// written stops the run before anything is done.
function AuditLog(options) {
  this.path = options.audit;
  this.user = options.user;
  this.asked = options.asked;
  this.eventLog = true;
  this.noted = false;
  this.account = undefined;
  this.open = [];       // the records of attempts started and without an outcome
  this.broken = false;  // a record could not be written
  // Attempts are named by the run (its start and a random part) and a count.
  this.run = new Date().getTime().toString(36) + "-" + Math.floor(Math.random() * 1e9).toString(36);
  this.attempts = 0;
  if (this.path !== null) openAudit(this.path);
}

// The record of an attempt about to be made, on disk before it is made; gives
// the attempt, whose outcome ended() records.
AuditLog.prototype.started = function (session, port) {
  var entry = this.entry(session, port, "started", null);
  this.write(entry);
  this.open.push(entry);
  return { entry: entry, port: port };
};

// The outcome of a started attempt: its record again, with the outcome.
AuditLog.prototype.ended = function (attempt, outcome, detail) {
  this.forget(attempt.entry.Attempt);
  var entry = {};
  for (var key in attempt.entry) {
    if (has(attempt.entry, key)) entry[key] = attempt.entry[key];
  }
  entry.Time = timestamp(new Date());
  entry.Outcome = outcome;
  entry.Detail = detail || null;
  this.finish(entry);
};

// An action that asks nothing of the server (what-if, not found) or that
// could not start: one record, its outcome.
AuditLog.prototype.record = function (session, port, outcome, detail) {
  this.finish(this.entry(session, port, outcome, detail));
};

AuditLog.prototype.entry = function (session, port, outcome, detail) {
  var connected = port !== null && port.connected === true;
  return {
    Time: timestamp(new Date()), Computer: localServerName(), RunAs: this.runAs(), User: this.user,
    Action: this.asked, Server: session.label, Number: port && port.Number ? port.Number : null,
    Name: port ? port.Name : null, Username: connected ? port.Username : null,
    Domain: connected ? port.Domain : null, RemoteMachine: connected ? port.RemoteMachine : null,
    ConnectDuration: connected ? port.ConnectDuration : null, Outcome: outcome, Detail: detail || null,
    Record: "action", Attempt: this.run + "-" + (++this.attempts)
  };
};

AuditLog.prototype.finish = function (entry) {
  this.write(entry);
  this.logEvent(entry, entry.Outcome == "done" || entry.Outcome == "what-if" ? EVENT_INFORMATION : EVENT_WARNING);
};

AuditLog.prototype.write = function (entry) {
  if (this.path !== null) this.append(jsonObject(AUDIT_KEYS, fields(entry, AUDIT_KEYS)) + "\r\n");
};

AuditLog.prototype.append = function (text) {
  try {
    appendAudit(this.path, text);
  } catch (e) {
    this.broken = true;
    throw e;
  }
};

// A record a worker made, appended here; its attempts are followed as ours.
AuditLog.prototype.replayed = function (text) {
  this.append(text);
  var entry = jsonObjectOf(text);
  if (!entry || entry.Record != "action") return;
  if (entry.Outcome == "started") this.open.push(entry);
  else this.forget(entry.Attempt);
};

AuditLog.prototype.forget = function (attempt) {
  for (var i = 0; i < this.open.length; i++) {
    if (this.open[i].Attempt === attempt) this.open.splice(i--, 1);
  }
};

// Gives every started attempt of the server (of any, for null) that has no
// outcome the outcome "not verified": it was asked, and nobody saw what came
// of it. Not once the file has failed, which ends the run.
AuditLog.prototype.closeOpen = function (label, detail) {
  if (this.broken) return;
  var open = this.open.slice(0);
  for (var i = 0; i < open.length; i++) {
    if (label === null || open[i].Server === label) this.ended({ entry: open[i] }, "not verified", detail);
  }
};

// The account the tool runs as, as the component reads the process's token:
// the same for every record of the run, so read once.
AuditLog.prototype.runAs = function () {
  if (this.account === undefined) this.account = processAccount();
  return this.account;
};

AuditLog.prototype.logEvent = function (entry, type) {
  if (!this.eventLog) return;
  var text = "rasadmin " + entry.Action + " on " + entry.Server + (entry.Name === null ? "" : ", port " +
      entry.Name + (entry.Number === null ? "" : " (#" + entry.Number + ")")) +
      (entry.Username === null ? "" : ", " + accountOf(entry) + " from " + entry.RemoteMachine + " connected for " +
       hms(entry.ConnectDuration)) + ": " + entry.Outcome + (entry.Detail ? " (" + entry.Detail + ")" : "") +
      "; run as " + entry.RunAs + (entry.User === null ? "" : " with /user:" + entry.User);
  try {
    shell().LogEvent(type, escapeControls(text));
  } catch (e) {
    this.eventLog = false;
    var reason = (e.number >>> 0) == 0x80004001 ? "LogEvent is not implemented" : describeError(e);
    if (this.path !== null) {
      this.note("the event log is not available on this script host (" + reason + "); the audit goes to " +
                this.path + " only");
    }
  }
};

// A note told once for the run: the parent tells it once for all workers and
// its own records.
AuditLog.prototype.note = function (text) {
  if (this.noted) return;
  this.noted = true;
  writer.note(text);
};

// /watch with /audit: each event, as a JSON line of its own schema, appended
// to the audit file.
var WATCH_AUDIT_KEYS = EVENT_COLUMNS.concat(["Record"]);

function auditWatch(options, time, event, record) {
  if (options.audit === null) return;
  var values = [time, event].concat(columnValues(record), ["watch"]);
  appendAudit(options.audit, jsonObject(WATCH_AUDIT_KEYS, values) + "\r\n");
}

// The account the tool runs as, as the component reads the process's token.
function processAccount() {
  try {
    return String(new ActiveXObject("Orvantis.RRASServer").WhoamiProcess);
  } catch (e) {
    return null;
  }
}

// The audit file is made when the run opens it, and only then: one that is
// gone later (removed, or replaced by a folder) ends the run, which must not
// go on acting as if its earlier records were kept.
function openAudit(path) {
  writer.audit("", path, true);
}

function appendAudit(path, text) {
  writer.audit(text, path, false);
}

// --- Server sessions -----------------------------------------------------------

// The name a server goes by in rows and messages (null: the local one).
function labelOf(name) {
  return name === null ? localServerName() : name;
}

// One server object for one server.
function Session(name, run) {
  var options = run.options;
  this.label = labelOf(name);
  this.user = options.user;
  this.opened = false;
  try {
    this.server = new ActiveXObject("Orvantis.RRASServer");
  } catch (e) {
    throw new Failure(EXIT_NO_COMPONENT, "cannot create Orvantis.RRASServer (is Orvantis.dll " +
                      "registered for this script host's 32-bit or 64-bit architecture? rasadmin.js " +
                      "/diagnose tells why not): " + describeError(e));
  }
  if (name !== null) this.server.Server = name;
  if (options.user !== null) {
    this.server.Username = options.user;
    this.server.Password = run.password;
  }
}

// A fresh look at the ports: a new session (the object keeps its logon), new
// port records, one refresh. Fails when the server cannot be reached, its
// ports cannot be listed or the account of /user cannot be used.
Session.prototype.look = function () {
  this.open();
  return this.ports();
};

// The session and refresh of a look, without the records.
Session.prototype.open = function () {
  if (this.opened) this.server.Disconnect();
  this.opened = true;
  this.server.Connect();
  var diagnostic = this.server.Diagnostic;
  if (!this.server.IsConnected) throw this.failure(EXIT_CONNECT, "cannot connect", diagnostic);
  if (/^Can't enum ports: /.test(diagnostic)) {
    throw this.failure(EXIT_CONNECT, "cannot list the ports", diagnostic);
  }
  this.server.Refresh();
  this.checkAccount();
};

// After a call with /user: the component reports the impersonation it made.
Session.prototype.checkAccount = function () {
  if (this.user === null) return;
  var diagnostic = this.server.Diagnostic;
  if (diagnostic != "Impersonation OK") {
    throw this.failure(EXIT_ACCOUNT, "cannot act as " + this.user, diagnostic);
  }
};

Session.prototype.failure = function (code, what, diagnostic) {
  return new Failure(code, this.label + ": " + what + ": " + explain(diagnostic));
};

Session.prototype.close = function () {
  this.server.Disconnect();
};

// Every port as a record with the component's property names, counters unsigned.
Session.prototype.ports = function () {
  var records = [];
  for (var e = new Enumerator(this.server); !e.atEnd(); e.moveNext()) {
    records.push(portRecord(this.label, records.length + 1, e.item()));
  }
  return records;
};

// The record of a port, with what the tool knows of it: connected (true,
// false, or null when its status could not be read) and unread ("status",
// "user" for a connection whose user could not be read, or null). A value
// that could not be read is null, never the 0 or empty text that a fresh
// session's port holds in its place.
function portRecord(server, number, port) {
  var record = portValues(server, number, port), idle = !record.connected;
  if (record.ConditionName === "") {
    record.connected = null;
    record.unread = "status";
  } else {
    record.unread = record.connected && record.Username === "" ? "user" : null;
  }
  if (idle) record.Username = null;
  if (record.unread) forget(record, UNREAD_VALUES[record.unread]);
  return record;
}

// A port's value of a column, as code: the component hands out 32-bit signed
// numbers, the platform's counters are unsigned (`>>> 0`).
function portValueCode(column) {
  return "p." + column + (has(UNSIGNED_COLUMNS, column) ? " >>> 0" : "");
}

var UNSIGNED_COLUMNS = { ConnectDuration: true, BytesIn: true, BytesOut: true, Speed: true };
var PORT_COLUMNS = COLUMNS.slice(2);  // those read from the port; Server and Number are the tool's

// A refresh that finds no connection writes this pattern and nothing else.
var IDLE_VALUES = [["Username", NO_CONNECTION], ["Domain", ""], ["RemoteMachine", ""], ["IP", ""],
                   ["ConnectDuration", 0], ["BytesIn", 0], ["BytesOut", 0]];

function idleCode(prefix) {
  var tests = [];
  for (var i = 0; i < IDLE_VALUES.length; i++) {
    var value = IDLE_VALUES[i][1];
    tests.push(prefix + IDLE_VALUES[i][0] + " === " + (typeof value == "string" ? "\"" + value + "\"" : value));
  }
  return tests.join(" && ");
}

// The COLUMNS of a port as a record, read in one expression, and connected
// when its values are not the pattern of a port without a connection.
var portValues = new Function("server", "number", "p", "var r = { Server: server, Number: number, " +
                              portColumnsCode(": ", ", ") + " };\nr.connected = !(" + idleCode("r.") + ");\n" +
                              "return r;");

function portColumnsCode(between, separator, columns) {
  var values = [];
  for (var i = 0; i < PORT_COLUMNS.length; i++) {
    if (!columns || contains(columns, PORT_COLUMNS[i])) {
      values.push(PORT_COLUMNS[i] + between + portValueCode(PORT_COLUMNS[i]));
    }
  }
  return values.join(separator);
}

// The one value that a port of the listing's quick way (below) may lack: the
// user of a port without a connection, null as in its record.
var QUICK_NULLABLE = { Username: true };

// The values that one failed query leaves unknown: the port's status (its
// condition, its connection and the line speed), or the connection's user
// query (user, domain, remote machine and the connection's duration).
var UNREAD_VALUES = {
  status: ["Condition", "ConditionName", "Username", "Domain", "RemoteMachine", "IP", "ConnectDuration",
           "BytesIn", "BytesOut", "Speed"],
  user: ["Username", "Domain", "RemoteMachine", "ConnectDuration"]
};

function forget(record, keys) {
  for (var i = 0; i < keys.length; i++) record[keys[i]] = null;
}

// The component hands out 32-bit signed numbers; the platform's are unsigned.
// (A port's values are read with `>>> 0`, the same in one operator: a call
// costs the script engine about as much as two reads of the component's
// properties.)
function unsigned(number) {
  return number < 0 ? number + 4294967296 : number;
}

// The failure of a look in which some ports could not be read, or null.
function unreadFailure(label, ports) {
  var tally = tallyOf(ports), parts = [];
  if (tally.unknown) parts.push("the status of " + tally.unknown + " of " + tally.ports + " port(s)");
  if (tally.usersUnread) parts.push("the user of " + tally.usersUnread + " connection(s)");
  return parts.length ? new Failure(EXIT_CONNECT, label + ": cannot read " + parts.join(" and ")) : null;
}

// What a look found, counted: its ports, those in use, those whose status
// could not be read (whether they are in use is unknown) and the
// connections whose user could not be read.
function Tally() {
  this.ports = 0;
  this.inUse = 0;
  this.unknown = 0;
  this.usersUnread = 0;
}

Tally.prototype.add = function (record) {
  this.ports++;
  if (record.connected === true) this.inUse++;
  else if (record.connected === null) this.unknown++;
  if (record.unread == "user") this.usersUnread++;
};

// The tally of a look's port records (or the tally a reader made of them).
function tallyOf(ports) {
  if (ports instanceof Tally) return ports;
  var tally = new Tally();
  for (var i = 0; i < ports.length; i++) tally.add(ports[i]);
  return tally;
}

// A Diagnostic text as a message: what failed and the Win32 number's meaning.
function explain(diagnostic) {
  var match = /^(.*): (-?[0-9]+)$/.exec(diagnostic);
  if (!match) return diagnostic === "" ? "no report from the component" : diagnostic;
  var error = errorText(Number(match[2]));
  if (match[1] == "LogonUser Err") return "the logon failed with " + error;
  if (match[1] == "Impersonation Err") return "the impersonation failed with " + error;
  return error;
}

function errorText(number) {
  var text = "error " + unsigned(number);
  return has(ERROR_TEXTS, number) ? text + " (" + ERROR_TEXTS[number] + ")" : text;
}

// Runs work(session, ports) on a fresh look at each server, going on past a
// failing one, whose failure goes to failed(failure, label) (default:
// reported); ends with the worst code. The servers are served one after
// another here, or by workers (the fleet, below). How they are served, as a
// mode needs (how, each optional):
//   reader: makes what work takes of each server's ports (PORT_RECORDS by
//     default).
//   kept: the KeptSessions of a run that serves its servers again and again
//     (a watch's polls): their servers are served, with their sessions, and
//     the password stays theirs until they are closed.
//   bounded: each server in a sweep of workers of its own, so that /timeout
//     bounds it even alone, and whatever ends that sweep is only that
//     server's failure.
function forEachServer(run, work, failed, how) {
  var options = run.options, worst = new Worst(options.mode == "check");
  how = how || {};
  var reader = how.reader || PORT_RECORDS;
  failed = failed || reported;
  var names = how.kept ? how.kept.names : options.servers, i;
  if (how.bounded) {
    for (i = 0; i < names.length; i++) worst.add(boundedRun(names[i], run, work, failed, reader));
  } else if (usesWorkers(options)) {
    workerSweep(run, names, function (i, result) {
      worst.add(remoteRun(names[i], run, work, failed, result, reader));
    });
  } else {
    for (i = 0; i < names.length; i++) {
      var started = new Date().getTime(), seen = null;
      var seeing = function (session, ports) {
        seen = options.mode == "action" ? null : ports;
        return work(session, ports);
      };
      var code = how.kept ? sessionRun(how.kept.sessions[i], reader, seeing, failed)
          : serverRun(names[i], run, seeing, failed, reader);
      worst.add(code);
      progress(run, i + 1, names.length, names[i], started, { code: code, ports: seen });
    }
  }
  if (!how.kept) run.password = null;
  return worst.code;
}

// What forEachServer hands each server's work by default: the records of a
// fresh look, read here or handed back by a worker.
var PORT_RECORDS = {
  read: function (session) { return session.look(); },
  readRecords: function (records) { return records; }
};

function serverRun(name, run, work, failed, reader) {
  var session = new Session(name, run);  // one that cannot be made ends the run
  try {
    return sessionRun(session, reader, work, failed);
  } finally {
    session.close();
  }
}

// work(session, ports) on a fresh look through the session (ports as the
// reader makes them), or its failure to failed(failure, label).
function sessionRun(session, reader, work, failed) {
  return attempt(function () {
    return work(session, reader.read(session));
  }, function (failure) {
    return failed(failure, session.label);
  });
}

// --- Listing -------------------------------------------------------------------

// The table's columns, each a record's value: shown as it is (a text), as
// whole digits (a number), or as h:mm:ss. A column with a key is empty where
// that value could not be read; one with unread shows NOT_READ where that
// part of the port could not be read.
var TABLE_COLUMNS = [
  { title: "Server", value: "Server" }, { title: "#", value: "Number", right: true },
  { title: "Port", value: "Name" }, { title: "Device", value: "DeviceName" },
  { title: "Condition", value: "ConditionName", unread: "status" },
  { title: "User", value: "Username", unread: "user" }, { title: "Domain", value: "Domain", key: "Domain" },
  { title: "Remote", value: "RemoteMachine", key: "RemoteMachine" }, { title: "IP", value: "IP", key: "IP" },
  { title: "Speed", value: "Speed", right: true, key: "Speed" },
  { title: "Connected", value: "ConnectDuration", right: true, key: "ConnectDuration", hms: true },
  { title: "Bytes in", value: "BytesIn", right: true, key: "BytesIn" },
  { title: "Bytes out", value: "BytesOut", right: true, key: "BytesOut" }
];

// The code of a column's cell from a record (prefix "r.") or from the locals
// named as the COLUMNS (prefix "", a port of the quick way, all of it read):
// the counters as bigNumberCode writes them.
function tableCellCode(column, prefix) {
  var v = prefix + column.value;
  var code = column.hms ? (prefix ? "hms(" + v + ")" : "(" + hmsCode(v, "minutes", "rest") + ")")
      : has(NUMBER_COLUMNS, column.value) ? "(" + v + " >= 2147483648 ? " + v + ".toFixed(0) : \"\" + " + v + ")"
      : prefix || has(QUICK_NULLABLE, column.value) ? "(" + v + " || \"\")" : v;
  return column.unread && prefix ? "(" + prefix + "unread == \"" + column.unread + "\" ? NOT_READ : " + code + ")"
      : code;
}

var tableRowCells = new Function("r", "return [" + tableCellsCode("r.", ", ") + "];");

function tableCellsCode(prefix, separator, names) {
  var cells = [];
  for (var c = 0; c < TABLE_COLUMNS.length; c++) {
    cells.push((names ? names[c] + " = " : "") + tableCellCode(TABLE_COLUMNS[c], prefix));
  }
  return cells.join(separator);
}

// A record's cells, their control characters escaped.
function tableCells(r) {
  var cells = tableRowCells(r);
  if (r.unread) emptyUnreadCells(r, cells);
  if (CONTROLS.test(cells.join(""))) {
    for (var c = 0; c < cells.length; c++) cells[c] = escapeControls(cells[c]);
  }
  return cells;
}

function emptyUnreadCells(record, cells) {
  for (var c = 0; c < TABLE_COLUMNS.length; c++) {
    var key = TABLE_COLUMNS[c].key;
    if (key && record[key] === null) cells[c] = "";
  }
}

function runList(run) {
  var options = run.options;
  if (options.format == "prom") return runProm(run);
  var output = new Output(options.out, false, options.encoding), listing = new Listing(options, output);
  var totals = [];
  return output.produce(function () {
    var code = forEachServer(run, function (session, tally) {
      var failure = unreadFailure(session.label, tally);
      totals.push(session.label + ": " + tally.ports + " port(s), " + inUseText(tally) +
                  (failure ? ", some not read." : "."));
      return failure ? reported(failure) : EXIT_OK;
    }, null, { reader: listing });
    listing.finish(escapeLines(totals));
    return code;
  });
}

// Whether the listing shows a port: /connected and /foruser leave out the
// ports that are not known to qualify.
function listed(record, options) {
  if (options.forUser) return ofAccount(record, options.forUser);
  return !options.connectedOnly || record.connected === true;
}

function escapeLines(lines) {
  var escaped = [];
  for (var i = 0; i < lines.length; i++) escaped.push(escapeControls(lines[i]));
  return escaped;
}

// The listing as it is written: CSV and JSON lines server by server, as soon
// as each server is done; the table, whose columns fit all rows, at the end.
//
// Each port's line is made as the port is read. Wine's script engine pays for
// every object, array and call far more than for a local variable, so a port
// of the quick way (every value read, no text that the format must quote or
// escape, no /foruser) goes from the component's properties, held in locals
// named as the COLUMNS, straight into its line; any other port goes the
// general way, through its record. The walks that do it are made for the
// format from one body (listingWalks): one over a server's ports, one over
// the records a worker handed back, which all go the general way.
//
// The table lays each row out as it comes, against the widths of the rows
// so far; a row with a wider cell widens its columns for the rows after it.
// The rows before keep the widths they were laid out with (an "epoch"), and
// at the end each epoch's rows are widened to the final widths at once.
function Listing(options, output) {
  this.format = options.format;
  this.options = options;
  this.raw = options.rawCsv;
  this.output = output;
  this.walks = listingWalks(LISTING_LINES[this.format]);
  this.lines = [];     // the table's rows, or a server's CSV and JSON lines until written
  this.begun = false;  // the CSV header written
  this.held = null;    // the last JSON object: a comma follows unless it ends the array
  this.widths = [];    // the table's widths so far
  this.epochs = [];    // { end, widths }: the rows before end laid out with widths
  this.trims = [];     // the rows to end without their trailing white space
  if (this.format == "table") this.beginTable();
}

// The header is the first row: laid out with its titles' widths, it is the
// titles parted by two blanks.
Listing.prototype.beginTable = function () {
  var titles = [];
  for (var c = 0; c < TABLE_COLUMNS.length; c++) titles.push(TABLE_COLUMNS[c].title);
  this.lines.push(titles.join(blanks(2)));
  for (c = 0; c < titles.length; c++) this.widths.push(titles[c].length);
};

// As forEachServer's reader: the ports of a fresh look, listed as they are
// read; gives their tally.
Listing.prototype.read = function (session) {
  session.open();
  if (this.options.forUser) return this.readRecords(session.ports());
  return this.wrote(this.walks.ports(session.server, session.label, this));
};

// The records a worker handed back, listed; gives their tally.
Listing.prototype.readRecords = function (records) {
  return this.wrote(this.walks.records(records, this));
};

// CSV and JSON lines go out with each server.
Listing.prototype.wrote = function (tally) {
  if (this.format != "table" && this.lines.length > 0) {
    this.output.write(this.lines);
    this.lines = [];
  }
  return tally;
};

// The table only when some server was listed (its totals line says so):
// after a run in which none could be, the messages are all there is to say.
Listing.prototype.finish = function (totals) {
  if (this.format == "table") this.output.write(totals.length ? this.tableBlocks().concat(totals) : []);
  else if (this.format == "csv") this.output.write(this.begun ? [] : [csvLine(COLUMNS, this.raw)]);
  else this.output.write(this.held !== null ? [this.held, "]"] : ["[]"]);
};

// The table's rows as blocks of lines, an epoch each, widened to the final
// widths: written as they are, each block one text (no line of its own).
Listing.prototype.tableBlocks = function () {
  var blocks = [], start = 0, trim = 0;
  for (var e = 0; e <= this.epochs.length; e++) {
    var epoch = this.epochs[e] || { end: this.lines.length, widths: this.widths };
    if (epoch.end == start) continue;
    var block = widened(this.lines.slice(start, epoch.end).join("\r\n"), epoch.widths, this.widths);
    var trims = [];
    for (; trim < this.trims.length && this.trims[trim] < epoch.end; trim++) trims.push(this.trims[trim] - start);
    blocks.push(trims.length ? trimmed(block, trims) : block);
    start = epoch.end;
  }
  return blocks;
};

// A block with the rows of these numbers cut before their trailing white space.
function trimmed(block, rows) {
  var lines = block.split("\r\n");
  for (var i = 0; i < rows.length; i++) lines[rows[i]] = lines[rows[i]].replace(TRAILING_BLANKS, "");
  return lines.join("\r\n");
}

// Lines laid out with the widths from, as they are with the widths to (no
// narrower): each column's field starts at the same place on every line, so
// that one replacement inserts the blanks of the widened columns in all of
// them.
function widened(text, from, to) {
  var places = [], grown = [], at = 0;
  for (var c = 0; c < from.length; c++) {
    // A field's blanks are before its cell (right-aligned) or after it; the
    // last column, left-aligned, would have none.
    var right = TABLE_COLUMNS[c].right;
    if (to[c] > from[c] && (right || c < from.length - 1)) {
      places.push(right ? at : at + from[c]);
      grown.push(to[c] - from[c]);
    }
    at += from[c] + 2;
  }
  // From the right, so that a pass leaves the places of the next where they are.
  for (var end = places.length; end > 0; end -= MOST_GROUPS) {
    var first = Math.max(0, end - MOST_GROUPS), groups = [], insertions = [], last = 0;
    for (var i = first; i < end; i++) {
      groups.push("(.{" + (places[i] - last) + "})");
      insertions.push("$" + (i - first + 1) + blanks(grown[i]));
      last = places[i];
    }
    text = text.replace(new RegExp("^" + groups.join(""), "gm"), insertions.join(""));
  }
  return text;
}

// Wine's script engine misreads $10 and above in a replacement text (and can
// crash on them): nine groups at most in one pass.
var MOST_GROUPS = 9;

var TRAILING_BLANKS = /\s+$/, WHITE_SPACE = /\s/;
var BLANKS = [""];

// A run of n blanks, each length made once.
function blanks(n) {
  while (BLANKS.length <= n) BLANKS.push(BLANKS[BLANKS.length - 1] + " ");
  return BLANKS[n];
}

// Used only in the code that listingWalks makes:
/* exported columnTexts, jsonRecordLine, tableCells, WHITE_SPACE */

// What each format adds to a walk (see listingWalks), as code: load and
// store keep its state in the listing between walks, in locals during one;
// quick is the line of a port of the quick way, from the locals named as the
// COLUMNS, or null when a text needs what only the general way does (quoting,
// escaping); general is the line of `record`; emit takes `line`.
var LISTING_LINES = {
  csv: {
    load: function () {
      return "var raw = listing.raw;\n" +
          "if (!listing.begun) lines.push(csvLine(COLUMNS, raw));\n" +
          "listing.begun = true;";
    },
    quick: function () {
      return "CSV_SPECIAL_CELL.test(\"\\u0000\" + " + recordTextsCode("", " + \"\\u0000\" + ") +
          " + \"\\u0000\") ? null : " + csvQuickLineCode();
    },
    general: function () { return "csvLine(columnTexts(record), raw)"; },
    emit: function () { return "lines.push(line);"; },
    store: function () { return ""; }
  },
  json: {
    load: function () { return "var held = listing.held;"; },
    quick: function () {
      return "JSON_ESCAPE_NEEDED.test(" + recordTextsCode("", " + ") + ") ? null : " + recordJsonCode("");
    },
    general: function () { return "jsonRecordLine(record)"; },
    emit: function () { return "lines.push(held === null ? \"[\" : held + \",\");\nheld = line;"; },
    store: function () { return "listing.held = held;"; }
  },
  // The table's "line" is its cells, in c0, c1...: emit lays them out.
  table: {
    load: function () {
      var widths = [], w = tableNames("w");
      for (var c = 0; c < w.length; c++) widths.push(w[c] + " = listing.widths[" + c + "]");
      return "var B = BLANKS, epochs = listing.epochs, trims = listing.trims, cells, minutes, rest, " +
          widths.join(", ") +
          ", " + tableNames("c").join(", ") + ", " + tableNames("l").join(", ") + ";";
    },
    quick: function () { return "(" + tableCellsCode("", ", ", tableNames("c")) + ", true)"; },
    general: tableGeneralCellsCode,
    emit: tableEmitCode,
    store: function () { return "listing.widths = [" + tableNames("w").join(", ") + "];"; },
    // The values it shows (the media, the type and the condition's number it does not).
    shown: function () {
      var values = [];
      for (var c = 0; c < TABLE_COLUMNS.length; c++) values.push(TABLE_COLUMNS[c].value);
      return values;
    }
  }
};

// The CSV line of a port of the quick way: its cells as they are.
function csvQuickLineCode() {
  var values = [];
  for (var i = 0; i < COLUMNS.length; i++) {
    var column = COLUMNS[i];
    values.push(has(NUMBER_COLUMNS, column) ? bigNumberCode(column)
                : has(QUICK_NULLABLE, column) ? "(" + column + " || \"\")" : column);
  }
  return values.join(" + \",\" + ");
}

function tableNames(letter) {
  var names = [];
  for (var c = 0; c < TABLE_COLUMNS.length; c++) names.push(letter + c);
  return names;
}

// The cells of a record in c0, c1... ("line" is true: they are in place).
function tableGeneralCellsCode() {
  var cells = [], c = tableNames("c");
  for (var i = 0; i < c.length; i++) cells.push(c[i] + " = cells[" + i + "]");
  return "(cells = tableCells(record), " + cells.join(", ") + ", true)";
}

// A row's cells c0, c1... laid out. A port of the quick way whose line holds a
// control character (its cells are not escaped) is laid out again the
// general way: its escaped cells are no shorter, so the widths its first
// layout gave are no wider than the row needs. A row whose last cell is empty
// or ends in white space loses its trailing white space at the end (a number's
// cell, as the quick way makes it, never does).
function tableEmitCode() {
  var last = "c" + (TABLE_COLUMNS.length - 1);
  var numberLast = has(NUMBER_COLUMNS, TABLE_COLUMNS[TABLE_COLUMNS.length - 1].value);
  return [
    tableRowCode(),
    "if (record === null && CONTROLS.test(line)) {",
    "  record = portRecord(Server, Number, p);",
    "  " + tableGeneralCellsCode() + ";",
    "  " + tableRowCode().split("\n").join("\n  "),
    "}",
    "if (" + (numberLast ? "record !== null && " : "") + "(" + last + " === \"\" || WHITE_SPACE.test(" + last +
        ".charAt(" + last + ".length - 1)))) trims.push(lines.length);",
    "lines.push(line);"
  ].join("\n");
}

// The cells c0, c1... measured (l0, l1...) and laid out in `line` against the
// widths w0, w1...: a wider cell first ends the epoch and widens its column.
function tableRowCode() {
  var c = tableNames("c"), l = tableNames("l"), w = tableNames("w");
  var measures = [], wider = [], widen = [];
  for (var i = 0; i < c.length; i++) {
    measures.push(l[i] + " = " + c[i] + ".length");
    wider.push(l[i] + " > " + w[i]);
    widen.push("if (" + l[i] + " > " + w[i] + ") " + w[i] + " = " + l[i] + ";");
  }
  return [
    measures.join(", ") + ";",
    "if (" + wider.join(" || ") + ") {",
    "  epochs.push({ end: lines.length, widths: [" + w.join(", ") + "] });",
    "  " + widen.join("\n  "),
    "  blanks(2 * Math.max(" + w.join(", ") + ") + 2);",
    "}",
    "line = " + tableLayoutCode() + ";"
  ].join("\n");
}

// The row laid out as one expression: the script engine's cost is in the
// pieces joined, not in their length, so the blanks between two cells (the
// first one's padding, the two that part the columns, the second one's
// padding) are one piece, one lookup in B (BLANKS).
function tableLayoutCode() {
  var parts = [], run = [];
  for (var i = 0; i < TABLE_COLUMNS.length; i++) {
    var pad = "w" + i + " - l" + i, right = TABLE_COLUMNS[i].right;
    if (right) run.push(pad);
    if (run.length > 0) parts.push("B[" + run.join(" + ") + "]");
    parts.push("c" + i);
    run = right ? ["2"] : ["2", pad];
  }
  return parts.join(" + ");
}

// The two walks of a format: over a server object's ports (source), and over
// the records a worker handed back (all of the general way). In the first,
// each port's values are read into locals named as the COLUMNS (Server is
// the label given, Number the port's place): those the format shows and
// those that tell whether the port is read and in use. A port whose status or
// user could not be read goes the general way from the start.
function listingWalks(format) {
  var read = null;
  if (format.shown) {
    read = format.shown().concat(["ConditionName"]);
    for (var i = 0; i < IDLE_VALUES.length; i++) read.push(IDLE_VALUES[i][0]);
  }
  var take = [
    "var p = e.item(), record = null;",
    "Number++;",
    "var " + portColumnsCode(" = ", ", ", read) + ";",
    "var idle = " + idleCode("") + ";",
    "if (ConditionName === \"\" || (!idle && Username === \"\")) {",
    "  record = portRecord(Server, Number, p);",
    "  tally.add(record);",
    "  if (!listed(record, listing.options)) continue;",
    "} else {",
    "  quickPorts++;",
    "  if (idle) Username = null;",
    "  else quickInUse++;",
    "  if (connectedOnly && idle) continue;",
    "}",
    "var line = record === null ? " + format.quick() + " : null;",
    "if (line === null) {",
    "  if (record === null) record = portRecord(Server, Number, p);",
    "  line = " + format.general() + ";",
    "}"
  ];
  var ports = walkCode(format, "var Number = 0, quickPorts = 0, quickInUse = 0, " +
                       "connectedOnly = listing.options.connectedOnly;",
                       "for (var e = new Enumerator(source); !e.atEnd(); e.moveNext())", take,
                       "tally.ports += quickPorts;\ntally.inUse += quickInUse;");
  var records = walkCode(format, "var record;", "for (var i = 0; i < source.length; i++)", [
    "record = source[i];",
    "tally.add(record);",
    "if (!listed(record, listing.options)) continue;",
    "var line = " + format.general() + ";"
  ], "");
  return { ports: new Function("source", "Server", "listing", ports),
           records: new Function("source", "listing", records) };
}

function walkCode(format, locals, loop, take, counted) {
  return ["var tally = new Tally(), lines = listing.lines;", locals, format.load(), loop + " {",
          "  " + take.concat(format.emit().split("\n")).join("\n  "), "}", counted, format.store(),
          "return tally;"].join("\n");
}

// --- Prometheus metrics --------------------------------------------------------

// The text exposition format, as the text-file collector of a metrics exporter
// reads it from a .prom file: every metric with # HELP and # TYPE, names and
// units by the Prometheus conventions, the server, the port's name and its
// number as labels (never a user name: labels are for what stays, not for who
// dials in). The number tells apart ports of one name, which the component
// allows: a collector drops a repeated series without a word.
var PROM_SERVER_METRICS = [
  { name: "rras_up", type: "gauge",
    help: "1 when the ports of the server were listed and read, 0 when they could not be listed or " +
          "some port could not be read (the server's other series are left out then).",
    value: function (s) { return s.ports ? 1 : 0; } },
  { name: "rras_ports", type: "gauge", help: "Ports of the server.",
    value: function (s) { return s.ports.length; } },
  { name: "rras_ports_in_use", type: "gauge", help: "Ports of the server that carry a connection.",
    value: function (s) { return s.inUse; } }
];
var PROM_PORT_METRICS = [
  { name: "rras_port_condition", type: "gauge",
    help: "Condition code of the port: 0 non operational, 1 disconnected, 2 calling back, " +
          "3 waiting for call, 4 authenticating, 5 authenticated, 6 initializing.",
    value: function (r) { return r.Condition; } },
  { name: "rras_port_line_speed_bytes_per_second", type: "gauge", help: "Line speed of the port.",
    value: function (r) { return r.Speed / 8; } },
  { name: "rras_port_received_bytes_total", type: "counter",
    help: "Bytes received over the port's connection (0 without one).",
    value: function (r) { return r.BytesIn; } },
  { name: "rras_port_sent_bytes_total", type: "counter",
    help: "Bytes sent over the port's connection (0 without one).",
    value: function (r) { return r.BytesOut; } },
  { name: "rras_port_connection_duration_seconds", type: "gauge",
    help: "Time the port's connection has lasted (0 without one).",
    value: function (r) { return r.ConnectDuration; } }
];

// Lists every server's ports as metrics. A server that cannot be listed is
// reported as usual and appears as rras_up 0, so the file is written all the
// same: a scrape must see the server down, not its last good numbers.
function runProm(run) {
  var options = run.options, listed = {}, code;
  var output = new Output(options.out, false, "utf-8");
  output.lineEnd = "\n";
  output.produce(function () {
    code = forEachServer(run, function (session, ports) {
      var failure = unreadFailure(session.label, ports);
      if (failure) throw failure;
      listed[session.label.toLowerCase()] = ports;
      return EXIT_OK;
    });
    var servers = [];
    for (var i = 0; i < options.servers.length; i++) {
      var label = labelOf(options.servers[i]);
      var ports = has(listed, label.toLowerCase()) ? listed[label.toLowerCase()] : null;
      servers.push({ label: label, ports: ports, inUse: ports ? countInUse(ports) : 0 });
    }
    output.write(promLines(servers, options));
    return EXIT_OK;
  });
  return code;
}

function countInUse(ports) {
  return tallyOf(ports).inUse;
}

// The ports in use as far as a look tells: "3 in use", or where the status of
// some ports could not be read "at least 2 in use", or "in use: unknown".
function inUseText(ports) {
  var tally = tallyOf(ports), inUse = tally.inUse;
  return !tally.unknown ? inUse + " in use" : inUse ? "at least " + inUse + " in use" : "in use: unknown";
}

// "1 port", "2 ports".
function counted(count, noun) {
  return count + " " + noun + (count == 1 ? "" : "s");
}

// Each metric's samples together below its HELP and TYPE, as the format asks.
function promLines(servers, options) {
  var lines = [], m, s, p;
  for (m = 0; m < PROM_SERVER_METRICS.length; m++) {
    var serverMetric = PROM_SERVER_METRICS[m];
    promHeader(serverMetric, lines);
    for (s = 0; s < servers.length; s++) {
      if (!servers[s].ports && serverMetric.name != "rras_up") continue;
      lines.push(promSample(serverMetric.name, [["server", servers[s].label]], serverMetric.value(servers[s])));
    }
  }
  for (m = 0; m < PROM_PORT_METRICS.length; m++) {
    var portMetric = PROM_PORT_METRICS[m];
    promHeader(portMetric, lines);
    for (s = 0; s < servers.length; s++) {
      var ports = servers[s].ports || [];
      for (p = 0; p < ports.length; p++) {
        if (!listed(ports[p], options)) continue;
        lines.push(promSample(portMetric.name, [["server", servers[s].label], ["port", ports[p].Name],
                                                ["number", ports[p].Number]], portMetric.value(ports[p])));
      }
    }
  }
  return lines;
}

function promHeader(metric, lines) {
  lines.push("# HELP " + metric.name + " " + metric.help.replace(/\\/g, "\\\\").replace(/\n/g, "\\n"));
  lines.push("# TYPE " + metric.name + " " + metric.type);
}

function promSample(name, labels, value) {
  var pairs = [];
  for (var i = 0; i < labels.length; i++) pairs.push(labels[i][0] + "=\"" + promLabelValue(labels[i][1]) + "\"");
  return name + "{" + pairs.join(",") + "} " + String(value);
}

// A label value as the format escapes it: backslash, double quote, line feed.
function promLabelValue(text) {
  return String(text).replace(/[\\"\n]/g, function (c) {
    return c == "\n" ? "\\n" : "\\" + c;
  });
}

// --- Actions -------------------------------------------------------------------

var VERBS = {
  hangup: { verb: "hang up", done: "Hung up" },
  reset: { verb: "reset", done: "Reset" }
};

function runAction(run) {
  var options = run.options, words = VERBS[options.action == "reset" ? "reset" : "hangup"];
  var audit = run.audit = new AuditLog(options);
  try {
    return actOnServers(run, words, audit);
  } finally {
    // An attempt started and left without an outcome by an unexpected error.
    audit.closeOpen(null, "the run ended before the outcome was known");
  }
}

function actOnServers(run, words, audit) {
  var options = run.options;
  return forEachServer(run, function (session, ports) {
    var worst = new Worst(false);
    var targets = selectTargets(session, ports, options, worst, audit);
    if (targets.length == 0) return worst.code;
    if (options.whatIf) {
      for (var i = 0; i < targets.length; i++) {
        say("What if: " + words.verb + " port " + describePort(targets[i]) + ".");
        audit.record(session, targets[i], "what-if");
      }
      return worst.code;
    }
    var acted = actOn(session, targets, options, audit);
    worst.add(recheck(session, acted.attempts, words, audit));
    return acted.failure ? worst.add(reported(acted.failure)) : worst.code;
  }, function (failure, label) {
    // A server that could not be looked at: the action could not start.
    audit.record({ label: label }, askedPort(options), "failed", failure.message);
    return reported(failure);
  });
}

// Asks the server to act on each target, each attempt on record first. A
// call that fails stops the others: its failure is given back for the caller
// to report once the attempts made before it are re-checked.
function actOn(session, targets, options, audit) {
  var attempts = [];
  for (var j = 0; j < targets.length; j++) {
    var made = audit.started(session, targets[j]);
    try {
      if (options.action == "reset") session.server.ResetPort(targets[j].Number);
      else session.server.HangUpPort(targets[j].Number);
      session.checkAccount();
    } catch (e) {
      audit.ended(made, "failed", asFailure(e).message);
      if (endsTheRun(e)) throw e;
      return { attempts: attempts, failure: e };
    }
    attempts.push(made);
  }
  return { attempts: attempts, failure: null };
}

// The port an action names (/hangup, /reset), as asked, or null.
function askedPort(options) {
  return typeof options.target == "number" ? { Number: options.target, Name: null }
      : typeof options.target == "string" ? { Name: options.target } : null;
}

// The ports the action acts on. A port that does not exist fails; ports whose
// status or user could not be read are reported (code 2), and never make the
// action decide that there is nothing to do.
function selectTargets(session, ports, options, worst, audit) {
  var target = options.target, chosen = [], i;
  if (options.action == "hangup" || options.action == "reset") {
    var port = findPort(session, ports, target);
    if (!port) {
      audit.record(session, { Name: String(target) }, "not found", "no port " + target);
      worst.add(reported(new Failure(EXIT_NO_PORT, session.label + ": no port " + target)));
      return [];
    }
    if (options.action == "hangup" && port.connected === false) {
      say("Port " + describePort(port) + " has no connection; nothing to hang up.");
      audit.record(session, port, "not found", "the port has no connection");
      return [];
    }
    return [port];
  }
  for (i = 0; i < ports.length; i++) {
    var p = ports[i];
    if (!p.unread && p.connected && (options.action == "hangupolder" ? p.ConnectDuration > target.seconds
                                                                     : ofAccount(p, target))) chosen.push(p);
  }
  var failure = unreadFailure(session.label, ports);
  for (i = 0; i < ports.length; i++) {
    if (!ports[i].unread) continue;
    audit.record(session, ports[i], "failed", ports[i].unread == "status"
        ? "the port's status could not be read" : "the user of the port's connection could not be read");
  }
  if (failure) worst.add(reported(failure));
  else if (chosen.length == 0) {
    var none = options.action == "hangupolder" ? "No connection older than " + target.text
        : "No connection of " + target.text;
    say(none + " on " + session.label + "; nothing to hang up.");
    audit.record(session, null, "not found", "n" + none.substring(1));
  }
  return chosen;
}

// A port by number or by name; a name as the component finds it, whose number
// is then that of the first port bearing exactly the name it found.
function findPort(session, ports, selector) {
  if (typeof selector == "number") return selector <= ports.length ? ports[selector - 1] : null;
  var found = session.server.Item(selector);
  if (found === undefined || found === null) return null;
  var name = found.Name;
  for (var i = 0; i < ports.length; i++) {
    if (ports[i].Name === name) return ports[i];
  }
  return null;
}

function describePort(record) {
  var text = record.Name + " (#" + record.Number + ") on " + record.Server;
  if (record.unread == "status") text += ", status not read";
  else if (record.connected) text += ", " + accountOf(record) + " " + connectedFor(record);
  return text;
}

// After acting: a fresh look, then each attempt's outcome once, what was
// asked and what the look found, also into the audit. A connection the
// action ended must be gone.
function recheck(session, attempts, words, audit) {
  var ports = null, lookFailure = null, worst = new Worst(false);
  if (attempts.length == 0) return worst.code;
  attempt(function () { ports = session.look(); }, function (failure) { lookFailure = failure; });
  for (var i = 0; i < attempts.length; i++) {
    var before = attempts[i].port, asked = "asked to " + words.verb + " port " + describePort(before) + "; ";
    var after = ports && before.Number <= ports.length && ports[before.Number - 1].Name === before.Name
        ? ports[before.Number - 1] : null;
    var failure = null;
    if (lookFailure || !after || after.unread) {
      failure = new Failure(EXIT_CONNECT, "the re-check cannot read the port" +
                            (lookFailure ? " (" + lookFailure.message + ")" : ""));
      audit.ended(attempts[i], "not verified", failure.message);
    } else if (after.connected && (before.unread || sameConnection(before, after))) {
      failure = new Failure(EXIT_NO_EFFECT, "the re-check finds " + accountOf(after) + " still connected");
      audit.ended(attempts[i], "not effective", failure.message);
    } else {
      say(words.done + " port " + describePort(before) + ".");
      audit.ended(attempts[i], "done");
    }
    if (failure) worst.add(reported(new Failure(failure.code, asked + failure.message)));
  }
  return worst.code;
}

// Whether two looks at a port show the same connection: the same user and
// domain, and no younger (a new connection starts its time again).
function sameConnection(before, after) {
  return before.connected && after.connected && before.unread === null && after.unread === null &&
      sameName(after.Username, before.Username) && sameName(after.Domain, before.Domain) &&
      after.ConnectDuration >= before.ConnectDuration;
}

// --- Check ---------------------------------------------------------------------

// WARNING and CRITICAL when more ports than the threshold are in use. One
// server: its line. Several: the worst status, how many servers are in each
// state (naming those not OK) and every server's figures, then each server's
// line.
function runCheck(run) {
  var options = run.options, results = [];
  var code = forEachServer(run, function (session, ports) {
    var tally = tallyOf(ports), failure = unreadFailure(session.label, tally);
    if (failure) throw failure;
    var inUse = tally.inUse;
    var warn = thresholdPorts(options.warn, ports.length);
    var crit = thresholdPorts(options.crit, ports.length);
    if (warn !== null && crit !== null && warn > crit) {
      throw new Failure(CHECK_UNKNOWN, session.label + ": the warning threshold (" + warn +
                        " ports) lies above the critical one (" + crit + ")");
    }
    var status = crit !== null && inUse > crit ? CHECK_CRITICAL
        : warn !== null && inUse > warn ? CHECK_WARNING : CHECK_OK;
    results.push({ code: status, label: session.label,
                   text: inUse + " of " + ports.length + " ports in use on " + session.label,
                   figures: "=" + inUse + ";" + (warn === null ? "" : warn) + ";" +
                            (crit === null ? "" : crit) + ";0;" + ports.length });
    return status;
  }, function (failure, label) {
    results.push({ code: CHECK_UNKNOWN, label: label, text: failure.message, figures: null });
    return CHECK_UNKNOWN;
  });
  var lines = [];
  if (results.length == 1) {
    var only = results[0];
    lines.push(checkLine(only.code, only.text) + (only.figures ? " | ports_in_use" + only.figures : ""));
  } else {
    var figures = [];
    for (var i = 0; i < results.length; i++) {
      if (results[i].figures) {
        figures.push("'" + results[i].label.replace(/'/g, "''") + " ports_in_use'" + results[i].figures);
      }
    }
    lines.push(checkLine(code, results.length + " servers: " + checkSummary(results)) +
               (figures.length ? " | " + figures.join(" ") : ""));
    for (var j = 0; j < results.length; j++) lines.push(checkLine(results[j].code, results[j].text));
  }
  for (var k = 0; k < lines.length; k++) say(lines[k]);
  return code;
}

// The states of the first line, the worst first, each with its count and the
// servers in it unless it is OK: "1 CRITICAL (RAS07), 2 UNKNOWN (NOPE, GONE),
// 37 OK". A monitoring system shows this line as the check's status, which it
// may cut short: servers are named while the summary stays within
// CHECK_SUMMARY_ROOM characters, the rest counted.
var CHECK_SUMMARY_ROOM = 200;
var CHECK_STATES_WORST_FIRST = [CHECK_CRITICAL, CHECK_UNKNOWN, CHECK_WARNING, CHECK_OK];

function checkSummary(results) {
  var parts = [], room = CHECK_SUMMARY_ROOM;
  for (var s = 0; s < CHECK_STATES_WORST_FIRST.length; s++) {
    var state = CHECK_STATES_WORST_FIRST[s], names = [];
    for (var i = 0; i < results.length; i++) {
      if (results[i].code == state) names.push(results[i].label);
    }
    if (!names.length) continue;
    var part = names.length + " " + CHECK_NAMES[state];
    if (state != CHECK_OK) part += namesWithin(names, room - part.length);
    parts.push(part);
    room -= part.length + 2;
  }
  return parts.join(", ");
}

// " (A, B and 3 more)": as many of the names as fit in room characters with
// the count of the rest; "" when none fits.
var ROOM_FOR_THE_REST = " and 9999 more)".length;

function namesWithin(names, room) {
  var shown = [], length = " (".length;
  for (var i = 0; i < names.length && length + names[i].length + ROOM_FOR_THE_REST <= room; i++) {
    shown.push(names[i]);
    length += names[i].length + ", ".length;
  }
  if (!shown.length) return "";
  var rest = names.length - shown.length;
  return " (" + shown.join(", ") + (rest ? " and " + rest + " more" : "") + ")";
}

function checkLine(code, text) {
  return "RAS " + CHECK_NAMES[code] + " - " + text;
}

function thresholdPorts(threshold, total) {
  if (threshold === null) return null;
  return threshold.percent ? Math.floor(total * threshold.value / 100) : threshold.value;
}

// --- Watch ---------------------------------------------------------------------

// Polls every server with a fresh look each time, so that a poll which cannot
// read a port or a server is seen: it becomes an unread event and counts in
// the exit code, and the port's last known state stays the one events are
// told against. A server whose account cannot be used is watched no more.
function runWatch(run) {
  var options = run.options;
  if (options.interval > 0 && options.count !== 1 && !host.canSleep) {
    throw usage("this script host cannot wait (it has no WScript.Sleep): use /watch:0");
  }
  // The last known state of each server's ports, by the server's label.
  var kept = new KeptSessions(run), known = {}, worst = new Worst(false);
  var output = new Output(options.out, true, options.encoding, options.encodingChosen);
  try {
    output.open();  // before any server is asked
    kept.open();
    if (options.audit !== null) openAudit(options.audit);
    if (output.isEmpty() && options.format == "csv") output.write([csvLine(EVENT_COLUMNS, options.rawCsv)]);
    for (var poll = 1; kept.names.length > 0 && (options.count === null || poll <= options.count); poll++) {
      if (poll > 1 && options.interval > 0) WScript.Sleep(options.interval * 1000);
      run.quietProgress = poll > 1;
      var lines = [];
      worst.add(pollServers(run, kept, known, lines));
      output.write(lines);
    }
  } finally {
    kept.close();
  }
  return worst.code;
}

// One poll of the watched servers: their events appended to lines; gives the
// worst code. A server whose account cannot be used is watched no more.
function pollServers(run, kept, known, lines) {
  var options = run.options, time = timestamp(new Date()), unusable = [];
  var code = forEachServer(run, function (session, ports) {
    var key = "=" + session.label;
    if (!has(known, key)) known[key] = {};
    portEvents(known[key], ports, function (event, record) {
      if (event == "unread" || !options.forUser || ofAccount(record, options.forUser)) {
        lines.push(eventLine(time, event, record, options));
        auditWatch(options, time, event, record);
      }
    });
    var failure = unreadFailure(session.label, ports);
    return failure ? reported(failure) : EXIT_OK;
  }, function (failure, label) {
    var record = { Server: label, connected: false, unread: "server", reason: failure.message };
    for (var c = 0; c < COLUMNS.length; c++) if (!has(record, COLUMNS[c])) record[COLUMNS[c]] = null;
    lines.push(eventLine(time, "unread", record, options));
    auditWatch(options, time, "unread", record);
    if (failure.code == EXIT_ACCOUNT) unusable.push(label);
    return reported(failure);
  }, { kept: kept });
  for (var i = unusable.length - 1; i >= 0; i--) kept.drop(unusable[i]);
  return code;
}

// The events of a look against the last known state of each port (by name and
// its place among ports of that name), which it updates. A port that could not
// be read is an unread event and keeps its last known state.
function portEvents(known, ports, emit) {
  var seen = {}, occurrences = {}, key;
  for (var i = 0; i < ports.length; i++) {
    var now = ports[i], name = "=" + now.Name;
    occurrences[name] = (occurrences[name] || 0) + 1;
    key = name + "#" + occurrences[name];
    seen[key] = true;
    if (now.unread) {
      emit("unread", now);
      continue;
    }
    var old = has(known, key) ? known[key] : null;
    known[key] = now;
    if (old === null) {
      if (now.connected) emit("present", now);
    } else if (sameConnection(old, now)) {
      if (now.Condition != old.Condition) emit("changed", now);
    } else {
      if (old.connected) emit("disconnected", old);
      if (now.connected) emit("connected", now);
    }
  }
  var gone = [];
  for (key in known) {
    if (!has(seen, key)) gone.push(key);
  }
  for (var g = 0; g < gone.length; g++) {
    if (known[gone[g]].connected) emit("disconnected", known[gone[g]]);
    delete known[gone[g]];
  }
}

function eventLine(time, event, record, options) {
  var values = [time, event].concat(columnValues(record));
  if (options.format == "csv") return csvLine(values, options.rawCsv);
  if (options.format == "json") return jsonObject(EVENT_COLUMNS, values);
  var text = time + " " + event + " ";
  if (record.unread == "server") text += record.reason;
  else {
    text += record.Server + " " + record.Name;
    if (record.unread == "status") text += ": its status could not be read";
    else if (record.connected) {
      text += " " + accountOf(record) + " from " + (record.RemoteMachine || "?") + " " +
          (record.IP || "?") + ", " + record.ConditionName + ", " + connectedFor(record);
    }
  }
  return escapeControls(text);
}

// --- Diagnosis ---------------------------------------------------------------------

// /diagnose answers "why does it not work here" without a server object, so
// that it works when CreateObject fails: it reads the host, the registry and
// the files itself, has the host of the other architecture read its own
// registry view, and only then tries a Connect to each server, within
// /timeout. One line per check, printed as soon as it is made: OK, WARNING or
// FAILED with what to do (INFO where nothing could be judged); the exit code
// is that of the worst finding.
var PRODUCT_CLASSES = [
  { progId: "Orvantis.RRASServer", clsid: "{3E7AABC1-DF45-414F-8A48-FDAFB04F26AA}" },
  { progId: "Orvantis.RASPort", clsid: "{9301CC6E-3191-46C7-A2B0-35B6B08E0E33}" }
];
var PRODUCT_TYPELIB = "{212CC192-68DF-43B9-902F-9122CA885457}\\1.0\\0";
var FINDING_CODES = { OK: 0, INFO: 0, WARNING: 1, FAILED: 2 };
// Set for the host of the other architecture: the file it reports its view to.
var DIAGNOSE_VIEW_VARIABLE = "RASADMIN_DIAGNOSE_VIEW";
// The upgrade codes of the two packages (packaging/wxs.py), by which Windows
// Installer finds any installed version of the product.
var PACKAGE_UPGRADE_CODES = ["{5A1F2E0B-7C4D-4E8A-9B3F-2D6C8E1A4F70}", "{C3B8D9E2-1F6A-4B7C-8D5E-9A0F1B2C3D41}"];
// How long a test Connect may take without /timeout.
var DIAGNOSE_TIMEOUT_SECONDS = 30;
var NO_ANSWER_ADVICE = "the server, or the network to it, does not answer in time (a firewall that drops RPC?): " +
    "check the server and the network, or give a longer /timeout";
var CONNECT_ADVICE = {
  5: "run the tool as an administrator of that server, or give /user",
  53: "no computer answers to that name: check the name and its name resolution",
  1058: "its Routing and Remote Access service is disabled: enable and start it",
  1062: "its Routing and Remote Access service is not started: start it",
  1326: "the name or password of /user is wrong",
  1722: "the server is off or unreachable, or its Routing and Remote Access service is stopped: " +
        "check the name, the network and the firewall (RPC)",
  1753: "its Routing and Remote Access service is not running: start it"
};
// Groups that every ordinary user of a computer belongs to, as a security
// descriptor names them, and the access rights that let them change a folder.
var ORDINARY_USERS = { WD: "Everyone", BU: "Users", AU: "Authenticated Users", IU: "Interactive", DU: "Domain Users",
                       "S-1-1-0": "Everyone", "S-1-5-32-545": "Users", "S-1-5-11": "Authenticated Users",
                       "S-1-5-4": "Interactive" };
var RIGHT_BITS = { GA: 0x10000000, GW: 0x40000000, GR: 0x80000000, GX: 0x20000000, FA: 0x1F01FF, FW: 0x120116,
                   FR: 0x120089, FX: 0x1200A0, SD: 0x10000, RC: 0x20000, WD: 0x40000, WO: 0x80000,
                   CC: 0x1, DC: 0x2, LC: 0x4, SW: 0x8, RP: 0x10, WP: 0x20, DT: 0x40, LO: 0x80, CR: 0x100 };
// Add a file, add a folder, delete children, delete, change permissions or owner, write, all.
var CHANGING_RIGHTS = 0x2 | 0x4 | 0x40 | 0x10000 | 0x40000 | 0x80000 | 0x40000000 | 0x10000000;

// Shown findings are printed as they are made, so that a slow step later
// (a Connect) or a failing one loses none before it; the other host's are
// only kept, for its report.
function Findings(shown) {
  this.list = [];
  this.shown = shown;
}

Findings.prototype.add = function (level, what, text) {
  this.list.push({ level: level, what: what, text: text });
  if (this.shown) say((level + "        ").substring(0, 8) + what + ": " + text);
};

Findings.prototype.worst = function () {
  var code = 0;
  for (var i = 0; i < this.list.length; i++) code = Math.max(code, FINDING_CODES[this.list[i].level]);
  return code;
};

function runDiagnose(run) {
  var options = run.options;
  var scriptHost = hostArchitecture();
  scriptHost.installed = installedPackage();
  var viewFile = shell().Environment("PROCESS")(DIAGNOSE_VIEW_VARIABLE);
  if (viewFile !== "") return reportView(scriptHost, viewFile);
  var findings = new Findings(true);
  findings.add("OK", "script host", describeHost(scriptHost));
  packageFinding(scriptHost.installed, findings);
  var view = viewFindings(scriptHost, findings);
  otherViewFindings(scriptHost, findings, view);
  if (contains(options.servers, null)) serviceFindings(findings);
  connectFindings(run, findings);
  return findings.worst();
}

// The host's architecture and the host of the other one, if Windows has one.
function hostArchitecture() {
  var environment = shell().Environment("PROCESS");
  var bits = /64/.test(environment("PROCESSOR_ARCHITECTURE")) ? 64 : 32;
  var onWindows64 = bits == 64 || environment("PROCESSOR_ARCHITEW6432") !== "";
  var root = environment("SystemRoot") || "C:\\Windows";
  var other = null;
  if (onWindows64 && bits == 64) other = { bits: 32, path: root + "\\SysWOW64\\cscript.exe", run: root + "\\SysWOW64\\cscript.exe" };
  // A 32-bit program reaches the 64-bit System32 through Sysnative.
  if (onWindows64 && bits == 32) other = { bits: 64, path: root + "\\System32\\cscript.exe", run: root + "\\Sysnative\\cscript.exe" };
  return { bits: bits, onWindows64: onWindows64, path: WScript.FullName, root: root, other: other };
}

function describeHost(scriptHost) {
  var text = scriptHost.bits + "-bit " + scriptHost.path + " on " + (scriptHost.onWindows64 ? 64 : 32) + "-bit Windows";
  return scriptHost.other ? text + "; the " + scriptHost.other.bits + "-bit host is " + scriptHost.other.path
      : text + ", which has no other host";
}

// The installed product as Windows Installer records it (any version of
// either package): { code, version }, or null.
function installedPackage() {
  var installer, Installed = 5;
  try {
    installer = new ActiveXObject("WindowsInstaller.Installer");
  } catch (e) {
    return null;
  }
  for (var i = 0; i < PACKAGE_UPGRADE_CODES.length; i++) {
    try {
      var related = installer.RelatedProducts(PACKAGE_UPGRADE_CODES[i]);
      for (var j = 0; j < related.Count; j++) {
        var code = String(related.Item(j));
        // The code goes into advice to type: a product code and nothing else.
        if (/^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$/i.test(code) && installer.ProductState(code) == Installed) {
          return { code: code, version: String(installer.ProductInfo(code, "VersionString")) };
        }
      }
    } catch (e) {
      // This installer cannot tell: as if not installed.
    }
  }
  return null;
}

function packageFinding(installed, findings) {
  if (installed) {
    findings.add("OK", "package", "Orvantis " + installed.version + " is installed (product code " + installed.code + ")");
  } else {
    findings.add("INFO", "package", "no Orvantis package is installed: Orvantis.dll is registered by hand, if at all");
  }
}

// The repair of the installed package: its files and its registry entries.
function repairHint(installed) {
  return "repair the installed package: msiexec /famus " + installed.code + ", or Repair Orvantis in " +
      "Programs and Features";
}

function registerHint(scriptHost) {
  if (scriptHost.installed) return repairHint(scriptHost.installed);
  var regsvr32 = !scriptHost.onWindows64 ? "regsvr32"
      : scriptHost.root + (scriptHost.bits == 64 ? "\\System32" : "\\SysWOW64") + "\\regsvr32";
  return "install the package, or register the " + scriptHost.bits + "-bit Orvantis.dll with " +
      regsvr32 + " \"PATH\\Orvantis.dll\"";
}

// A path from the registry with its environment variables expanded.
function expandedPath(text) {
  return expandedText(text.replace(/^"(.*)"$/, "$1"));
}

// A text with its environment variables expanded (Wine's host counts the
// terminating NUL of the result as one of its characters).
function expandedText(text) {
  var expanded = String(shell().ExpandEnvironmentStrings(text));
  for (var end = 0; end < expanded.length && expanded.charCodeAt(end) !== 0; end++) {}
  return expanded.substring(0, end);
}

function registryValue(key) {
  try {
    return String(shell().RegRead(key));
  } catch (e) {
    return null;
  }
}

// The registration as this host's registry view has it, and a CreateObject:
// whether a class is registered for this view at all (registered) and
// whether the server object could be created (created).
function viewFindings(scriptHost, findings) {
  var view = scriptHost.bits + "-bit ", files = fileSystem(), dlls = [], registered = false, i;
  for (i = 0; i < PRODUCT_CLASSES.length; i++) {
    var product = PRODUCT_CLASSES[i];
    var clsid = registryValue("HKCR\\" + product.progId + "\\CLSID\\");
    if (clsid === null) {
      findings.add("FAILED", view + product.progId, "not registered: " + registerHint(scriptHost));
      continue;
    }
    if (clsid.toUpperCase() != product.clsid) {
      findings.add("FAILED", view + product.progId, "names the class " + clsid + ", not " + product.clsid +
                   ": " + registerHint(scriptHost));
      continue;
    }
    var dll = registryValue("HKCR\\CLSID\\" + product.clsid + "\\InprocServer32\\");
    if (dll === null) {
      findings.add("FAILED", view + product.progId, "class " + clsid + " is not registered for " + view +
                   "hosts: " + registerHint(scriptHost));
      continue;
    }
    registered = true;
    dll = expandedPath(dll);
    if (!files.FileExists(dll)) {
      findings.add("FAILED", view + product.progId, "class " + clsid + " names " + dll + ", which does not " +
                   "exist (moved or deleted): " + (scriptHost.installed ? repairHint(scriptHost.installed)
                   : "register Orvantis.dll again where it lies, or reinstall the package"));
      continue;
    }
    findings.add("OK", view + product.progId, "class " + clsid + " in " + dll + ", version " + fileVersion(dll));
    if (!contains(dlls, dll.toLowerCase())) dlls.push(dll.toLowerCase(), dll);
  }
  var library = "win" + scriptHost.bits, typelib = registryValue("HKCR\\TypeLib\\" + PRODUCT_TYPELIB + "\\" + library + "\\");
  if (typelib === null) {
    findings.add("FAILED", view + "type library", "not registered for " + library + ", so scripts cannot call " +
                 "members by name: " + registerHint(scriptHost));
  } else if (!files.FileExists(expandedPath(typelib))) {
    findings.add("FAILED", view + "type library", typelib + " does not exist: " + registerHint(scriptHost));
  } else {
    findings.add("OK", view + "type library", library + " in " + typelib);
  }
  for (i = 1; i < dlls.length; i += 2) folderFindings(view, files.GetParentFolderName(dlls[i]), findings);
  var created = true;
  try {
    new ActiveXObject("Orvantis.RRASServer");
    findings.add("OK", view + "CreateObject", "Orvantis.RRASServer created");
  } catch (e) {
    findings.add("FAILED", view + "CreateObject", "cannot create Orvantis.RRASServer: " + describeError(e));
    created = false;
  }
  return { registered: registered, created: created };
}

function fileVersion(path) {
  try {
    return fileSystem().GetFileVersion(path) || "unknown";
  } catch (e) {
    return "unknown";
  }
}

// A simulator beside the DLL, and who may write its folder.
function folderFindings(view, folder, findings) {
  var files = fileSystem();
  if (files.FileExists(files.BuildPath(folder, "mprapi.dll"))) {
    findings.add("WARNING", view + "mprapi.dll", "a mprapi.dll lies beside Orvantis.dll in " + folder +
                 " (a simulator?): Orvantis.dll uses it instead of the system's; remove it on a server");
  } else {
    findings.add("OK", view + "mprapi.dll", "none beside Orvantis.dll in " + folder);
  }
  var descriptor = folderSecurity(folder);
  if (descriptor === null) {
    findings.add("INFO", view + "folder", "cannot tell who may write " + folder + " (this host cannot read its " +
                 "permissions): only administrators should");
    return;
  }
  var writers = ordinaryWriters(descriptor);
  if (writers.length) {
    findings.add("WARNING", view + "folder", writers.join(", ") + " can write " + folder + ", so any user could " +
                 "replace Orvantis.dll: keep it in a folder only administrators can write, such as the package's");
  } else {
    findings.add("OK", view + "folder", "ordinary users cannot write " + folder);
  }
}

// The folder's security descriptor as icacls saves it (SDDL), or null.
function folderSecurity(folder) {
  var Unicode = -1, quoted = quotedPath(folder, false);
  if (quoted === null) return null;
  var text = commandOutput(function (saved) {
    return "icacls " + quoted + " /save " + saved;
  }, Unicode).text;
  var match = text === null ? null : /D:[^\r\n]*/.exec(text);
  return match ? match[0] : null;
}

// Runs the command line that commandLine(name) makes, which writes the file
// of that name (a host without Exec's output has no other way): { text: the
// file's text in that format, or null when it made none; how: how the
// command ended }. It runs in the temporary folder, so that the name needs no
// folder: no path of the temporary folder is on the command line.
function commandOutput(commandLine, format) {
  var files = fileSystem(), folder = temporaryFolder(), name = files.GetTempName();
  var saved = files.BuildPath(folder, name), outcome = { text: null, how: null };
  try {
    outcome.how = "exit code " + runInFolder(folder, commandLine(name));
    if (files.FileExists(saved)) outcome.text = readWholeFile(saved, format);
  } catch (e) {
    outcome.how = describeError(e);
  } finally {
    if (files.FileExists(saved)) files.DeleteFile(saved, true);
  }
  return outcome;
}

// Runs a command line, hidden, in a folder (the current one of the process
// for the while), and gives its exit code.
function runInFolder(folder, commandLine) {
  var host = shell(), previous = host.CurrentDirectory;
  host.CurrentDirectory = folder;
  try {
    return host.Run(commandLine, 0, true);
  } finally {
    host.CurrentDirectory = previous;
  }
}

// A path as one quoted part of a command line for WScript.Shell's Run, which
// expands every %NAME% it knows in it; through cmd, which expands any %...%
// once more, a path must hold no % at all. Null for a path that would change
// so or that holds a quote: it is never passed.
function quotedPath(path, throughCmd) {
  var changes = throughCmd ? path.indexOf("%") >= 0 : expandedText(path) != path;
  return changes || path.indexOf("\"") >= 0 ? null : "\"" + path + "\"";
}

// The ordinary users' groups that an allowing entry lets change the folder
// itself (entries only inherited by its contents left aside).
function ordinaryWriters(descriptor) {
  var writers = [], entry, pattern = /\(([^;)]*);([^;)]*);([^;)]*);[^;)]*;[^;)]*;([^;)]*)[^)]*\)/g;
  var dacl = descriptor.replace(/S:.*$/, "");
  while ((entry = pattern.exec(dacl)) !== null) {
    var name = ORDINARY_USERS[entry[4].toUpperCase()] ||
        (/^S-1-5-21-.*-513$/i.test(entry[4]) ? "Domain Users" : null);
    if (entry[1] != "A" || !name || /IO/.test(entry[2]) || !(accessMask(entry[3]) & CHANGING_RIGHTS)) continue;
    if (!contains(writers, name)) writers.push(name);
  }
  return writers;
}

function accessMask(rights) {
  if (/^0x[0-9a-f]+$/i.test(rights)) return parseInt(rights, 16);
  var mask = 0;
  for (var i = 0; i + 1 < rights.length; i += 2) mask |= RIGHT_BITS[rights.substring(i, i + 2).toUpperCase()] || 0;
  return mask;
}

// As the host of the other architecture: its view's findings into the file.
function reportView(scriptHost, path) {
  var findings = new Findings(false), lines = [];
  viewFindings(scriptHost, findings);
  for (var i = 0; i < findings.list.length; i++) {
    var f = findings.list[i];
    lines.push(f.level + "\t" + f.what + "\t" + f.text.replace(/[\t\r\n]/g, " "));
  }
  // The name is one in the current folder, which its parent chose.
  var output = new Output(fileSystem().GetAbsolutePathName(path), false, "utf-16");
  output.write(lines);
  return output.finish(EXIT_OK);
}

// The other architecture's view, as its host reads it. Its failures are
// warnings here (this host runs the tool), unless this host has no
// registration and that one can create the server object: then the tool runs
// in the wrong host.
function otherViewFindings(scriptHost, findings, view) {
  if (!scriptHost.other) return;
  var other = scriptHost.other, what = other.bits + "-bit host";
  var host = quotedPath(other.run, true);
  if (host === null) {
    findings.add("WARNING", what, "cannot start " + other.path + " safely (its path holds a % or a quote): run " +
                 "rasadmin.js /diagnose under it");
    return;
  }
  var report = otherHostReport(host);
  if (report.text === null) {
    findings.add("WARNING", what, other.path + " did not report its registry view (" + report.how + "): run " +
                 "rasadmin.js /diagnose under it");
    return;
  }
  var lines = report.text.split("\r\n"), otherCreated = false;
  for (var i = 0; i < lines.length; i++) {
    var parts = lines[i].split("\t");
    if (parts.length != 3) continue;
    if (/CreateObject$/.test(parts[1]) && parts[0] == "OK") otherCreated = true;
    findings.add(parts[0] == "FAILED" ? "WARNING" : parts[0], parts[1], parts[2]);
  }
  if (!view.registered && !view.created && otherCreated) {
    findings.add("FAILED", "architecture", "Orvantis.dll is registered for " + other.bits + "-bit hosts only: run " +
                 "the tool with " + other.path + ", or " + (scriptHost.installed ? repairHint(scriptHost.installed)
                 : "register the " + scriptHost.bits + "-bit build too"));
  }
}

// The other host's report of its view (commandOutput's outcome). It runs a
// copy of this script in the temporary folder, as does the report it writes,
// so that its command line holds no path but the host's (quoted, checked),
// and names of this tool's own; cmd sets the variable for the child alone.
function otherHostReport(host) {
  var files = fileSystem(), Unicode = -1, copy = files.GetTempName().replace(/\.tmp$/, ".js");
  var folder = temporaryFolder();
  try {
    files.CopyFile(WScript.ScriptFullName, files.BuildPath(folder, copy), true);
    return commandOutput(function (report) {
      return "cmd /d /v:off /s /c \"set " + DIAGNOSE_VIEW_VARIABLE + "=" + report + "&& " + host + " //nologo " +
          copy + " /diagnose\"";
    }, Unicode);
  } catch (e) {
    return { text: null, how: describeError(e) };
  } finally {
    var path = files.BuildPath(folder, copy);
    if (files.FileExists(path)) files.DeleteFile(path, true);
  }
}

// The local Routing and Remote Access service, when the local server is asked.
function serviceFindings(findings) {
  var what = "Routing and Remote Access service";
  var start = registryValue("HKLM\\SYSTEM\\CurrentControlSet\\Services\\RemoteAccess\\Start");
  if (start === null) {
    findings.add("FAILED", what, "not installed on this computer: install the Remote Access role " +
                 "(Routing), or name the server with /server");
    return;
  }
  if (start == "4") {
    findings.add("FAILED", what, "disabled: sc config RemoteAccess start= auto, then net start RemoteAccess");
    return;
  }
  var state = serviceState("RemoteAccess");
  if (state === null) findings.add("INFO", what, "installed; its state cannot be read here (sc query gave nothing)");
  else if (state == 4) findings.add("OK", what, "running");
  else if (state == 1) findings.add("FAILED", what, "stopped: net start RemoteAccess");
  else findings.add("WARNING", what, ["", "", "starting", "stopping", "", "resuming", "pausing", "paused"][state] +
                    ": wait, then run /diagnose again");
}

// The state number sc query reports (1 stopped ... 4 running), or null.
function serviceState(name) {
  var Ascii = 0;
  var text = commandOutput(function (saved) {
    return "cmd /d /c sc query " + name + " >" + saved + " 2>&1";
  }, Ascii).text;
  var match = text === null ? null : /STATE\s*:\s*([1-7])\b/.exec(text);
  return match ? Number(match[1]) : null;
}

// A test Connect to each server, with its error explained. Each is made by a
// worker so that /timeout bounds it (a call that does not answer can only be
// given up with its process); whatever fails is a finding, never the end of
// the run.
function connectFindings(run, findings) {
  forEachServer(run, function (session, ports) {
    var failure = unreadFailure(session.label, ports);
    return connectFinding(findings, session.label, failure ? failedConnect(failure)
        : { level: "OK", text: "connected, " + ports.length + " port(s), " + countInUse(ports) + " in use" });
  }, function (failure, label) {
    return connectFinding(findings, label, failedConnect(failure));
  }, { bounded: true });
}

function connectFinding(findings, label, outcome) {
  findings.add(outcome.level, "Connect " + label, outcome.text.replace(label + ": ", ""));
  return FINDING_CODES[outcome.level];
}

// A failed test Connect: its message, and for a failure of the server's own
// (not one that would end a run) what to do.
function failedConnect(failure) {
  var number = /error (\d+)/.exec(failure.message);
  var advice = endsTheRun(failure) ? "" : failure.timedOut ? ": " + NO_ANSWER_ADVICE
      : number && has(CONNECT_ADVICE, number[1]) ? ": " + CONNECT_ADVICE[number[1]] : "";
  return { level: "FAILED", text: failure.message + advice };
}

// --- Fleet: servers from files, in parallel, with a deadline -------------------
//
// Windows Script Host runs one script thread, so a sweep that serves several
// servers at once, or gives up on one after a deadline, runs copies of this
// script: up to N workers, started through WScript.Shell in the workers'
// folder with a command line of names the tool made itself:
// HOST //nologo RUNwID.js /worker:ID:RUN. Nothing a user typed reaches a
// command line (where the shell would expand %NAME% and a backslash before a
// quote would swallow the rest): the options and the server list go through
// RUNjob, which the parent writes in Unicode and each worker reads once.
// Each worker takes the next server of the list that no other has taken: it
// claims server k by making the folder RUNk, which only one can make, and in
// it the file wID, which names it as the holder. It serves the server,
// handing back what it prints, reports and audits entry by entry in
// RUNk\entries as it goes, writes its result to RUNk\result.part and renames
// that to RUNk\result when complete, and goes on to the next. The parent
// reads the results in the order of the list and carries on exactly as for a
// server it served itself. (Files, because Wine's script host gives no
// child's output or exit code; a rename, so that a result is never read half
// written; names, not contents, for the claims, so that no file is read while
// another process may hold it open.) A server not done in time after its
// claim is given up: its worker is ended and another takes the servers left.
// Workers that end without taking a server are replaced a few times only;
// then the servers nobody took fail.
//
// For the modes that only read ports (listing, /check, /watch) a worker takes
// one look at its server and reports the port records or the failure, and the
// parent does the rest; for an action the worker acts and reports what it
// printed and its exit code.

var WORKER_PAUSE_MS = 20;  // between looks at the running workers (WScript.Sleep)
var IDLE_WORKERS_ALLOWED = 3;  // workers that may end without taking a server
var SERVER_NAME_LENGTH = 255;  // the longest DNS name

// The servers and how they are served: /server, /parallel, /timeout; and
// /worker:ID:RUN, with which the tool runs itself as a worker of a sweep.
function parseFleetOptions(given, options) {
  options.servers = has(given, "server") ? serverNames(given.server) : [null];
  options.parallel = has(given, "parallel") ? parseNumber(given.parallel, 1, 64, "/parallel:N") : 1;
  options.timeout = has(given, "timeout") ? parseNumber(given.timeout, 1, 86400, "/timeout:SECONDS")
      : options.mode == "diagnose" ? DIAGNOSE_TIMEOUT_SECONDS : null;
  options.worker = has(given, "worker") ? given.worker : null;
  options.given = given;
}

// The server names of /server: names and @FILE lists, separated by commas;
// the same name in any letter case is served once, in its first place.
function serverNames(text) {
  var items = text.split(","), names = [], seen = {};
  for (var i = 0; i < items.length; i++) {
    if (items[i] === "") throw usage("/server:" + text + " has an empty server name");
    var found = items[i].charAt(0) == "@" ? namesInFile(items[i].substring(1)) : [givenName(items[i])];
    for (var j = 0; j < found.length; j++) {
      var key = "=" + found[j].toLowerCase();
      if (has(seen, key)) continue;
      seen[key] = true;
      names.push(found[j]);
    }
  }
  return names;
}

function givenName(name) {
  var fault = serverNameFault(name);
  if (fault) throw usage("/server: " + shownName(name) + " is not a server name: " + fault);
  return name;
}

// What makes a text no server name, or null: every name is checked before
// any server is asked, so that no text can break a line of the output.
function serverNameFault(name) {
  if (name.length > SERVER_NAME_LENGTH) return "it is longer than " + SERVER_NAME_LENGTH + " characters";
  if (CONTROLS.test(name)) return "it holds a control character";
  if (name.indexOf("\"") >= 0) return "it holds a quote";
  return null;
}

// A name as a message shows it: at most 64 characters.
function shownName(name) {
  return name.length > 64 ? name.substring(0, 64) + "..." : name;
}

// One server name a line; blank lines and # comments are ignored. A bad
// name is named by its line, counted as an editor counts them.
function namesInFile(path) {
  if (path === "") throw usage("/server:@ needs a file name: /server:@FILE");
  var text;
  try {
    text = readListFile(path);
  } catch (e) {
    if (e instanceof Failure) throw e;
    throw usage("cannot read the server list " + path + ": " + describeFileError(e));
  }
  // (This engine's split by a pattern drops empty lines: split by a string.)
  var lines = text.replace(/\r\n?/g, "\n").split("\n"), names = [];
  for (var i = 0; i < lines.length; i++) {
    var name = lines[i].replace(/#.*$/, "").replace(/^\s+|\s+$/g, "");
    var fault = /[,\s]/.test(name) ? "it holds a comma or a blank" : /^@/.test(name) ? "it begins with @"
        : serverNameFault(name);
    if (fault) {
      throw usage("the server list " + path + ", line " + (i + 1) + ": " + shownName(name) +
                  " is not a server name: " + fault);
    }
    if (name !== "") names.push(name);
  }
  if (names.length == 0) throw usage("the server list " + path + " names no server");
  return names;
}

// A list file's text, decoded by its bytes whatever the ANSI code page:
// UTF-16 (little or big endian) with its byte-order mark, UTF-8 with or
// without one, UTF-16 without a mark told by its NUL bytes; a file that is
// none of these is read in the ANSI code page.
function readListFile(path) {
  var bytes = fileBytes(path), at = function (i, value) { return bytes[i] === value; };
  if (at(0, 0xFF) && at(1, 0xFE)) return utf16Text(bytes, 2, false);
  if (at(0, 0xFE) && at(1, 0xFF)) return utf16Text(bytes, 2, true);
  if (at(0, 0xEF) && at(1, 0xBB) && at(2, 0xBF)) {
    var marked = utf8Text(bytes, 3);
    return marked !== null ? marked : refuseList(path, "it begins as UTF-8 but is not UTF-8");
  }
  var nuls = [0, 0];
  for (var i = 0; i < bytes.length; i++) if (bytes[i] === 0) nuls[i % 2]++;
  if (nuls[0] || nuls[1]) {
    // UTF-16 of names: a NUL in every other byte, for the letters of ASCII.
    if (nuls[0] && nuls[1] || bytes.length % 2 || (nuls[0] + nuls[1]) * 4 < bytes.length) {
      refuseList(path, "it holds NUL bytes but is no UTF-16 text");
    }
    return utf16Text(bytes, 0, nuls[0] > 0);
  }
  var text = utf8Text(bytes, 0);
  return text !== null ? text : readWholeFile(path, 0);
}

function refuseList(path, why) {
  throw usage("cannot read the server list " + path + ": " + why +
              "; save it as UTF-8, or as UTF-16 with a byte-order mark");
}

// The bytes of a file, whatever the code page: read as UTF-16 code units,
// which take two bytes each as they are. A file of an odd size is read from
// a copy with one byte more; a reader that leaves out a leading FF FE as a
// byte-order mark gets it back.
function fileBytes(path) {
  var files = fileSystem(), size = files.GetFile(path).Size, read = size + size % 2, source = path, Unicode = -1;
  if (size % 2) {
    source = workerFolder(shell()) + "\\" + files.GetTempName();
    files.CopyFile(path, source);
  }
  var units;
  try {
    if (source !== path) appendText(source, "\n", 0);
    units = readWholeFile(source, Unicode);
  } finally {
    if (source !== path && files.FileExists(source)) files.DeleteFile(source, true);
  }
  var bytes = units.length * 2 < read ? [0xFF, 0xFE] : [];
  for (var i = 0; i < units.length; i++) bytes.push(units.charCodeAt(i) & 0xFF, units.charCodeAt(i) >> 8);
  bytes.length = size;
  return bytes;
}

// UTF-16 from bytes[start], big or little endian.
function utf16Text(bytes, start, bigEndian) {
  var units = [], high = bigEndian ? 0 : 1;
  for (var i = start; i + 1 < bytes.length; i += 2) {
    units.push(String.fromCharCode(bytes[i + high] << 8 | bytes[i + 1 - high]));
  }
  return units.join("");
}

// UTF-8 from bytes[start], or null where the bytes are not UTF-8.
function utf8Text(bytes, start) {
  var chars = [];
  for (var i = start; i < bytes.length; ) {
    var b = bytes[i], count = b < 0x80 ? 0 : b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2
        : b >= 0xF0 && b < 0xF5 ? 3 : -1;
    if (count < 0 || i + count >= bytes.length) return null;
    var c = count ? b & (0x3F >> count) : b;
    for (var k = 1; k <= count; k++) {
      if ((bytes[i + k] & 0xC0) != 0x80) return null;
      c = c << 6 | bytes[i + k] & 0x3F;
    }
    if (c < [0, 0x80, 0x800, 0x10000][count] || c > 0x10FFFF || c >= 0xD800 && c <= 0xDFFF) return null;
    chars.push(c < 0x10000 ? String.fromCharCode(c)
        : String.fromCharCode(0xD800 + (c - 0x10000 >> 10), 0xDC00 + (c - 0x10000 & 0x3FF)));
    i += count + 1;
  }
  return chars.join("");
}

// Appends text to a file in a format (0 the ANSI code page, -1 Unicode).
function appendText(path, text, format) {
  var ForAppending = 8, file = fileSystem().OpenTextFile(path, ForAppending, true, format);
  try {
    file.Write(text);
  } finally {
    file.Close();
  }
}

// What a file error means (the host gives JScript no text of its own).
function describeFileError(e) {
  var known = { 53: "the file does not exist", 70: "access is denied", 76: "the path does not exist" };
  var number = e && typeof e.number == "number" ? e.number & 0xFFFF : 0;
  return has(known, number) ? known[number] : describeError(e);
}

// Whether the servers are served by workers: in parallel, or with a deadline
// (a call that does not answer can only be given up with its process).
function usesWorkers(options) {
  return options.worker === null && (options.timeout !== null ||
      (options.parallel > 1 && options.servers.length > 1));
}

// --- The job: what the parent gives its workers

// The job file holds one entry a line (entryLine): the parent's current
// folder ("d"), each option of the run that the workers need ("f" a flag,
// "v" NAME:VALUE) and each server ("s", empty for the local one).
function writeJob(path, given, names) {
  var lines = [entryLine("d" + shell().CurrentDirectory)];
  for (var name in given) {
    if (!has(given, name) || contains(PARENT_OPTIONS, name)) continue;
    lines.push(entryLine(given[name] === null ? "f" + name : "v" + name + ":" + given[name]));
  }
  for (var i = 0; i < names.length; i++) lines.push(entryLine("s" + (names[i] === null ? "" : names[i])));
  var file = fileSystem().CreateTextFile(path, true, true);  // Unicode
  try {
    file.Write(lines.join(""));
  } finally {
    file.Close();
  }
}

// The options of the run that a worker needs: all but the fleet's own and
// those of the output, which stays the parent's.
var PARENT_OPTIONS = ["server", "parallel", "timeout", "worker", "out", "format", "rawcsv", "connected",
                      "foruser", "encoding"];

function readJob(path) {
  var Unicode = -1, entries = entriesOf(readWholeFile(path, Unicode));
  var job = { folder: null, given: {}, names: [] };
  for (var i = 0; i < entries.length; i++) {
    var kind = entries[i].charAt(0), text = entries[i].substring(1), colon = text.indexOf(":");
    if (kind == "d") job.folder = text;
    else if (kind == "f") job.given[text] = null;
    else if (kind == "v") job.given[text.substring(0, colon)] = text.substring(colon + 1);
    else if (kind == "s") job.names.push(text === "" ? null : text);
  }
  return job;
}

// --- The worker's side

// A worker's writer for one server: each text as an entry (its kind letter and
// the text) appended to a file of the parent's naming, which is closed after
// each, so that a worker ended at its deadline loses none of what it had done.
// Progress is the parent's to tell.
function HandingBack(path) {
  this.path = path;
}

// The writer's method for each kind letter of an entry.
var ENTRY_KINDS = { o: "line", m: "message", a: "audit", e: "note" };

for (var kind in ENTRY_KINDS) {
  if (has(ENTRY_KINDS, kind)) HandingBack.prototype[ENTRY_KINDS[kind]] = handingBack(kind);
}

function handingBack(kind) {
  return function (text) {
    appendText(this.path, entryLine(kind + text), 0);
  };
}

HandingBack.prototype.lines = function (lines) {
  for (var i = 0; i < lines.length; i++) this.line(lines[i]);
};

HandingBack.prototype.progress = function () {};

// An entry as one line of printable ASCII: a JSON string, so that no text can
// break the line and no code page can change a letter.
function entryLine(entry) {
  return jsonValue(entry) + "\r\n";
}

// The entries of a file of entryLine()s; a last line cut short (its worker
// ended while writing it) is left out.
function entriesOf(text) {
  var lines = text.split("\r\n"), entries = [];
  for (var i = 0; i < lines.length - 1; i++) {
    var entry = jsonString(lines[i]);
    if (entry !== null) entries.push(entry);
  }
  return entries;
}

// The text of a JSON string as jsonValue() writes it, or null.
function jsonString(text) {
  if (!/^"(?:[^"\\]|\\["\\]|\\u[0-9a-fA-F]{4})*"$/.test(text)) return null;
  return text.slice(1, -1).replace(/\\(["\\])|\\u([0-9a-fA-F]{4})/g, function (all, escaped, hex) {
    return escaped || String.fromCharCode(parseInt(hex, 16));
  });
}

// Runs a worker of /worker:ID:RUN, started in the workers' folder: it reads
// the job RUNjob once, goes to the parent's folder (for the paths of the
// options), takes the servers of the list one by one, each that no other
// worker has claimed yet, and writes each one's result. One that cannot read
// its job takes no server.
function runWorker(worker) {
  var match = /^([0-9]+):(rasadmin-[0-9]+-[0-9]+-)$/.exec(worker);
  if (!match) return reported(usage("/worker is for the tool's own use"));
  var id = match[1], stem = fileSystem().GetAbsolutePathName(match[2]), job = readJob(stem + "job");
  shell().CurrentDirectory = job.folder;
  // The options are read once: a password on standard input is there only once.
  var parsed = null, password = null, problem = null;
  try {
    parsed = parseGiven(job.given);
    password = passwordOf(parsed);
  } catch (e) {
    problem = e;
  }
  for (var k = 0; k < job.names.length; k++) {
    if (claim(stem + k, id)) serveOne(parsed, password, problem, job.names[k], stem + k + "\\");
  }
  password = null;
  return EXIT_OK;
}

// Takes server k by making its folder (which fails when another worker made
// it), then names itself its holder in it.
function claim(folder, id) {
  var files = fileSystem();
  try {
    files.CreateFolder(folder);
  } catch (e) {
    return false;  // another worker's
  }
  files.CreateTextFile(folder + "\\w" + id, false).Close();
  return true;
}

// Serves one server as the run's options say (or fails as reading them
// failed), handing back its entries as they come (FOLDER\entries), and
// writes its result (FOLDER\result). Each server is a run of its own, of
// the options with that one server (a run forgets the password at its end).
function serveOne(parsed, password, problem, name, folder) {
  var result = { code: EXIT_OK, failure: null, unexpected: null, ports: null };
  writer = new HandingBack(folder + "entries");
  try {
    if (problem) throw problem;
    var options = {};
    for (var key in parsed) {
      if (has(parsed, key)) options[key] = parsed[key];
    }
    options.servers = [name];
    var run = new Run(options, password);
    if (options.mode == "action") {
      result.code = runAction(run);
    } else {
      var session = new Session(name, run);
      try {
        result.ports = session.look();
      } catch (e) {
        if (endsTheRun(e)) throw e;
        result.failure = e;
      } finally {
        session.close();
      }
    }
  } catch (e) {
    var failure = asFailure(e);
    result.code = failure.code;
    result.unexpected = failure.message;
  }
  writeWorkerResult(folder + "result", result);
}

// The result file: one JSON object, FILE.part renamed to FILE when complete.
function writeWorkerResult(path, result) {
  var failure = result.failure ? jsonObject(["code", "message"], [result.failure.code, result.failure.message])
      : "null";
  var text = "{\"code\":" + result.code + ",\"failure\":" + failure + ",\"unexpected\":" +
      jsonValue(result.unexpected) + ",\"ports\":";
  var ports = result.ports;
  if (ports === null) {
    text += "null";
  } else {
    var keys = [], lines = [];
    for (var key in ports[0] || {}) {
      if (has(ports[0], key)) keys.push(key);
    }
    for (var r = 0; r < ports.length; r++) lines.push(jsonObject(keys, fields(ports[r], keys)));
    text += "[\r\n" + lines.join(",\r\n") + "\r\n]";
  }
  var files = fileSystem(), part = path + ".part";
  var file = files.CreateTextFile(part, true, true);
  try {
    file.Write(text + "}\r\n");
  } finally {
    file.Close();
  }
  files.MoveFile(part, path);
}

// The result a worker wrote, or null when it is not a complete one.
function readWorkerResult(path) {
  var Unicode = -1, result = jsonObjectOf(readWholeFile(path, Unicode));
  if (result && result.failure) result.failure = new Failure(result.failure.code, result.failure.message);
  return result;
}

// A JSON object (a worker's result, an audit record), or null when the text
// is not a complete one. JSON is what this script engine reads fastest as a
// script literal; a text is read so only when, its strings taken out, nothing
// is left but brackets, commas, colons, blanks, numbers, true, false and null:
// no name to call, no operator to assign.
function jsonObjectOf(text) {
  var rest = text.replace(/"[^"\\\r\n]*(?:\\.[^"\\\r\n]*)*"/g, "0").replace(/true|false|null/g, "0");
  if (!/^\s*\{[\[\]{},:\s\d.\-+eE]*\}\s*$/.test(rest)) return null;
  try {
    return eval("(" + text + ")");
  } catch (e) {
    return null;
  }
}

// --- The parent's side

// A server served by a worker, as the modes see a session: its look is the
// worker's result (the ports, or the failure).
function RemoteSession(name) {
  this.label = labelOf(name);
  this.result = null;
}

RemoteSession.prototype.look = function () {
  if (this.result.failure) throw this.result.failure;
  return this.result.ports;
};

RemoteSession.prototype.close = function () {};

// Serves names[i] through workers, at most options.parallel of them, and
// calls deliver(i, result) in the order of the list, as soon as the server and
// all before it are done. A worker's unexpected error ends the run, as it
// would have here.
function workerSweep(run, names, deliver) {
  var options = run.options, sweep = new WorkerRun(run, names), finished = [], delivered = 0;
  try {
    while (delivered < names.length) {
      sweep.startWorkers();
      var changed = sweep.poll(finished);
      for (; delivered < names.length && finished[delivered]; delivered++) {
        var ready = finished[delivered];
        finished[delivered] = null;
        replay(run, ready.printed);
        if (ready.unexpected !== null) throw new Failure(ready.code, ready.unexpected);
        deliver(delivered, ready);
      }
      if (!changed && delivered < names.length) pause(WORKER_PAUSE_MS);
    }
  } catch (e) {
    // A run ended early keeps the records its workers made (unless the audit
    // file is what failed): the attempts they began are then given outcomes.
    if (options.mode == "action" && !(e instanceof Failure && e.fatal)) sweep.keepRecords(finished, delivered);
    throw e;
  } finally {
    sweep.finish();
  }
}

// What a worker handed back (HandingBack), written here in its order.
function replay(run, printed) {
  for (var i = 0; i < printed.length; i++) {
    var kind = printed[i].charAt(0), text = printed[i].substring(1);
    if (kind == "o") writer.line(text);  // escaped by the worker's say()
    else if (kind == "m") writer.message(text);
    else if (kind == "a") run.audit.replayed(text);
    else if (kind == "e") run.audit.note(text);
  }
}

// The worker's result for a server that a mode handles like one of its own.
function remoteRun(name, run, work, failed, result, reader) {
  var acting = run.options.mode == "action";
  if (acting && !result.failure) return result.code;  // the worker acted and told
  if (acting && result.timedOut) return actionTimedOut(name, run, result);
  var session = new RemoteSession(name);
  session.result = result;
  return attempt(function () {
    return work(session, reader.readRecords(session.look()));
  }, function (failure) {
    return failed(failure, session.label);
  });
}

// An action's server given up at its deadline, on record. Each attempt that
// its worker put on record as started, and not its outcome, is not verified:
// the server was asked and nobody saw what came of it. A worker that had put
// no record of the action at all had asked the server nothing: it failed.
function actionTimedOut(name, run, result) {
  var options = run.options, audit = run.audit, deadline = "no answer within " + options.timeout + " s";
  if (!handedBackRecord(result.printed)) {
    audit.record(new RemoteSession(name), askedPort(options), "failed",
                 labelOf(name) + ": " + deadline + ", before a hang-up or reset was asked");
  }
  audit.closeOpen(labelOf(name), deadline + ": the deadline passed after the server was asked");
  return reported(result.failure);
}

// Whether a worker handed back a record (an "a" entry holding more than the
// opening of the file).
function handedBackRecord(printed) {
  for (var i = 0; i < printed.length; i++) {
    if (printed[i].charAt(0) == "a" && printed[i].length > 1) return true;
  }
  return false;
}

// A server served in a sweep of its own (forEachServer's `bounded`): what
// ends the sweep (a worker's unexpected error, workers that cannot start) is
// this server's failure, not the run's.
function boundedRun(name, run, work, failed, reader) {
  var result = null;
  try {
    workerSweep(run, [name], function (index, delivered) { result = delivered; });
  } catch (e) {
    return failed(asFailure(e), labelOf(name));
  }
  return remoteRun(name, run, work, failed, result, reader);
}

// The sessions of a run that serves its servers again and again (a watch's
// polls), for forEachServer's `kept`: served one after another, one Session
// per server, made once, so that the password is forgotten as soon as they
// are made; through workers, a RemoteSession each (each look is a worker's),
// and the password stays for the workers of each sweep until they are closed.
function KeptSessions(run) {
  this.run = run;
  this.names = [];
  this.sessions = [];
}

KeptSessions.prototype.open = function () {
  var run = this.run, servers = run.options.servers, fleet = usesWorkers(run.options);
  for (var i = 0; i < servers.length; i++) {
    this.sessions.push(fleet ? new RemoteSession(servers[i]) : new Session(servers[i], run));
    this.names.push(servers[i]);
  }
  if (!fleet) run.password = null;
};

// Serves the server of that label no more.
KeptSessions.prototype.drop = function (label) {
  for (var i = 0; i < this.names.length; i++) {
    if (this.sessions[i].label !== label) continue;
    this.names.splice(i, 1);
    this.sessions.splice(i, 1)[0].close();
    return;
  }
};

KeptSessions.prototype.close = function () {
  for (var i = 0; i < this.sessions.length; i++) this.sessions[i].close();
  this.run.password = null;
};

// The workers of one sweep: their command line, the files through which
// they take servers and give results, the deadline.
function WorkerRun(run, names) {
  var options = run.options;
  this.parent = run;
  this.options = options;
  this.names = names;
  this.shell = shell();
  this.files = fileSystem();
  this.folder = workerFolder(this.shell);
  this.run = "rasadmin-" + new Date().getTime() + "-" + Math.floor(Math.random() * 1e9) + "-";
  this.stem = this.folder + "\\" + this.run;
  this.host = "\"" + WScript.FullName + "\" //nologo ";
  this.workers = [];    // { id, process, script, ended }
  this.claimed = [];    // per server: when its claim was first seen
  this.holders = [];    // per server: the worker that took it, once known
  this.done = [];       // per server: its result is in
  this.count = 0;       // servers done
  this.idle = 0;        // workers that ended without taking a server
  this.leftovers = [];
  this.started = new Date().getTime();
  // A password from RASADMIN_PASSWORD reaches the workers in their environment;
  // one read from standard input, on theirs (never on a command line).
  this.passwordOnInput = options.user !== null &&
      this.shell.Environment("PROCESS")("RASADMIN_PASSWORD") === "";
  writeJob(this.stem + "job", options.given, names);
}

// As many workers as may run, and as there are servers nobody has taken.
WorkerRun.prototype.startWorkers = function () {
  var live = 0, open = 0, i;
  if (this.idle >= IDLE_WORKERS_ALLOWED) return;
  for (i = 0; i < this.workers.length; i++) if (!this.workers[i].ended) live++;
  for (i = 0; i < this.names.length; i++) if (!this.done[i] && !this.claimed[i]) open++;
  for (; live < Math.min(this.options.parallel, open); live++) this.startWorker();
};

// Each worker runs a copy of the script of its own: Wine's script host opens
// its script without sharing, so workers starting at the same moment from one
// file would fail to read it. It starts in the workers' folder, where its
// script and its job are.
WorkerRun.prototype.startWorker = function () {
  var id = this.workers.length, script = this.run + "w" + id + ".js";
  var command = this.host + script + " /worker:" + id + ":" + this.run;
  this.files.CopyFile(WScript.ScriptFullName, this.folder + "\\" + script, true);
  var worker = { id: id, script: this.folder + "\\" + script, ended: false, process: null };
  var here = this.shell.CurrentDirectory;
  try {
    this.shell.CurrentDirectory = this.folder;
    worker.process = this.shell.Exec(command);
  } catch (e) {
    this.leftovers.push(worker.script);  // no worker holds the copy: the sweep's end removes it
    throw e;
  } finally {
    this.shell.CurrentDirectory = here;
  }
  // Known before it is given the password, so that the sweep's end ends it
  // whatever happens next.
  this.workers.push(worker);
  if (this.passwordOnInput) {
    worker.process.StdIn.WriteLine(this.parent.password);
    worker.process.StdIn.Close();
  }
};

// Takes in the results that are there, and gives up the servers past their
// deadline, those whose worker ended without a result and, once too many
// workers ended without taking a server, those nobody took; finished[k]
// gets each. Whether anything came. The workers are looked at first: a
// worker writes its result before it ends.
WorkerRun.prototype.poll = function (finished) {
  this.noteEndedWorkers();
  var now = new Date().getTime(), changed = false;
  for (var k = 0; k < this.names.length; k++) {
    if (this.done[k]) continue;
    var result = this.given(k, now);
    if (result) {
      this.finished(finished, k, result);
      changed = true;
    }
  }
  return changed;
};

// Server k's result, or the failure it gets now, or null while it is under way.
WorkerRun.prototype.given = function (k, now) {
  var path = this.stem + k + "\\result", label = labelOf(this.names[k]);
  if (this.files.FileExists(path)) {
    var result = readWorkerResult(path);
    return result || this.failure(null, label + ": the worker's result is incomplete");
  }
  if (!this.claimed[k]) {
    if (this.files.FolderExists(this.stem + k)) this.claimed[k] = now;
    else if (this.idle >= IDLE_WORKERS_ALLOWED) {
      return this.failure(null, label + ": no worker took it (" + this.idle +
                          " workers ended without taking a server)");
    }
    return null;
  }
  var holder = this.holder(k);
  if (this.options.timeout !== null && now - this.claimed[k] >= this.options.timeout * 1000) {
    this.end(holder);
    // An action ended midway may have acted on some ports: the message says so.
    return this.failure(new Failure(EXIT_CONNECT, label + ": no answer within " + this.options.timeout + " s" +
                                    (this.options.mode == "action" ? "; the action may have been done in part" : "")));
  }
  if (holder ? holder.ended : !this.anyLive()) return this.failure(null, label + ": the worker ended without a result");
  return null;
};

// Marks the workers that ended; one that took no server counts as idle.
WorkerRun.prototype.noteEndedWorkers = function () {
  for (var w = 0; w < this.workers.length; w++) {
    var worker = this.workers[w];
    if (worker.ended || worker.process.Status == 0) continue;
    worker.ended = true;
    this.leftovers.push(worker.script);
    if (!this.tookAny(worker)) this.idle++;
  }
};

WorkerRun.prototype.tookAny = function (worker) {
  for (var k = 0; k < this.names.length; k++) {
    if (this.files.FolderExists(this.stem + k) && this.holder(k) === worker) return true;
  }
  return false;
};

WorkerRun.prototype.anyLive = function () {
  for (var w = 0; w < this.workers.length; w++) if (!this.workers[w].ended) return true;
  return false;
};

WorkerRun.prototype.finished = function (finished, k, result) {
  this.done[k] = true;
  result.printed = this.handedBack(k);
  finished[k] = result;
  progress(this.parent, ++this.count, this.names.length, this.names[k], this.claimed[k] || this.started,
           result);
};

// What the worker of server k handed back as it went. Its worker closes the
// file after each entry and has written its result or ended; one just ended
// may hold the file for a moment longer.
WorkerRun.prototype.handedBack = function (k) {
  var path = this.stem + k + "\\entries", Ascii = 0;
  for (var attempts = 1; this.files.FileExists(path); attempts++) {
    try {
      return entriesOf(readWholeFile(path, Ascii));
    } catch (e) {
      if (attempts == 100) throw e;
      pause(WORKER_PAUSE_MS);
    }
  }
  return [];
};

// Ends the workers and appends to the audit what they handed back for the
// servers from `first` on, which the run will not deliver.
WorkerRun.prototype.keepRecords = function (finished, first) {
  for (var w = 0; w < this.workers.length; w++) this.end(this.workers[w]);
  try {
    for (var k = first; k < this.names.length; k++) {
      var printed = finished[k] ? finished[k].printed : this.done[k] ? [] : this.handedBack(k);
      for (var i = 0; i < printed.length; i++) {
        if (printed[i].charAt(0) == "a") this.parent.audit.replayed(printed[i].substring(1));
      }
    }
  } catch (e) {
    report(asFailure(e).message);  // the run's own failure follows
  }
};

// The worker that took server k (the one whose name file is in its folder),
// or null while none is known.
WorkerRun.prototype.holder = function (k) {
  for (var w = 0; !this.holders[k] && w < this.workers.length; w++) {
    if (this.files.FileExists(this.stem + k + "\\w" + w)) this.holders[k] = this.workers[w];
  }
  return this.holders[k] || null;
};

// A result of the parent's own: a failure of the server (its deadline,
// which the failure tells as well), or an unexpected one.
WorkerRun.prototype.failure = function (failure, unexpected) {
  if (failure) failure.timedOut = true;
  return { code: failure ? failure.code : EXIT_UNEXPECTED, failure: failure,
           unexpected: unexpected || null, ports: null, timedOut: !!failure };
};

// Ends a worker (its script copy goes when the sweep ends).
WorkerRun.prototype.end = function (worker) {
  if (!worker || worker.ended) return;
  try { worker.process.Terminate(); } catch (ignored) {}
  // Gone before its files are read: it held them open.
  for (var i = 0; i < 100 && worker.process.Status == 0; i++) pause(WORKER_PAUSE_MS);
  worker.ended = true;
  this.leftovers.push(worker.script);
};

// A file or folder that cannot be removed now (a worker just ended may hold
// it for a moment) is tried again at the end of the sweep.
WorkerRun.prototype.remove = function (path) {
  try {
    if (this.files.FileExists(path)) this.files.DeleteFile(path, true);
    else if (this.files.FolderExists(path)) this.files.DeleteFolder(path, true);
  } catch (e) {
    this.leftovers.push(path);
  }
};

// Ends the workers still running and removes every file of the sweep.
WorkerRun.prototype.finish = function () {
  for (var w = 0; w < this.workers.length; w++) this.end(this.workers[w]);
  this.remove(this.stem + "job");
  for (var k = 0; k < this.names.length; k++) this.remove(this.stem + k);
  for (var attempts = 0; attempts < 100 && this.leftovers.length > 0; attempts++) {
    var left = this.leftovers;
    this.leftovers = [];
    for (var i = 0; i < left.length; i++) this.remove(left[i]);
    if (this.leftovers.length > 0) pause(WORKER_PAUSE_MS);
  }
};

// The folder of the workers' files: RASADMIN_TEMP, else TEMP, as a full path.
function workerFolder(shell) {
  var environment = shell.Environment("PROCESS");
  var folder = environment("RASADMIN_TEMP") || environment("TEMP") || environment("TMP");
  if (!folder) throw new Failure(EXIT_UNEXPECTED, "no folder for temporary files: set TEMP");
  return fileSystem().GetAbsolutePathName(folder).replace(/\\$/, "");
}

// Waits; a host without WScript.Sleep (Wine's) waits for a short process.
function pause(ms) {
  if (host.canSleep) WScript.Sleep(ms);
  else shell().Run("cmd /c exit", 0, true);
}

// "[3/40] RAS07: 212 ports, 31 in use, 0.8 s", where it cannot mix with the
// data: on standard error, or on the output when the data goes to /out; only
// with more than one server, and in /watch for its first poll.
function progress(run, done, total, name, started, result) {
  if (total < 2 || run.quietProgress || !(host.stderr || run.options.out !== null)) return;
  var text = "[" + done + "/" + total + "] " + labelOf(name) + ": ";
  if (result.ports) {
    text += counted(tallyOf(result.ports).ports, "port") + ", " + inUseText(result.ports);
  } else {
    var code = result.failure ? result.failure.code : result.code;
    text += result.timedOut ? "no answer" : code == EXIT_OK ? "done" : "exit " + code;
  }
  text += ", " + ((new Date().getTime() - started) / 1000).toFixed(1) + " s";
  writer.progress(escapeControls(text));
}

// For the tests: with RASADMIN_TEST_END set, the exit code is printed as the
// last line too. Wine's script host exits with 0 and prints nothing after a
// script error, so a run without that line did not reach its end. The
// variable is read through the host's own object, which no other part of the
// tool uses, so that a test that replaces shell() or ActiveXObject still sees it.
var TEST_END_VARIABLE = "RASADMIN_TEST_END", TEST_END_TEXT = "rasadmin test: the script ended with ";

function quit(code) {
  if (WScript.CreateObject("WScript.Shell").Environment("PROCESS")(TEST_END_VARIABLE) !== "") {
    WScript.Echo(TEST_END_TEXT + code);
  }
  WScript.Quit(code);
}

// Last, once every method and table above is in place.
quit(main());
