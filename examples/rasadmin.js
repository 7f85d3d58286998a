// rasadmin.js - lists, exports, checks, watches and controls the dial-in ports
// of remote-access servers through Orvantis.RRASServer.
//
//   cscript //nologo rasadmin.js [/server:NAME[,NAME...]] [/user:ACCOUNT] [options] [action]
//
// `cscript //nologo rasadmin.js /?` prints every option, format and exit code
// (the text is HELP below).
//
// The component reports failures through Diagnostic and IsConnected, never as
// errors; this tool reads them and turns each into a message and an exit code.
// Every unexpected script error ends with a message and exit code 6.
//
// Written for Windows Script Host's JScript (ECMAScript 3: no JSON object, no
// Array.prototype.forEach) and kept to ASCII, since the host reads a script in
// the system's ANSI code page. Hosts without WScript.StdErr, StdIn or Sleep
// (Wine's) get messages on the output, the password only from the environment,
// and /watch:0 only.

var EXIT_OK = 0, EXIT_USAGE = 1, EXIT_CONNECT = 2, EXIT_NO_PORT = 3, EXIT_ACCOUNT = 4,
    EXIT_NO_EFFECT = 5, EXIT_UNEXPECTED = 6;
var CHECK_OK = 0, CHECK_WARNING = 1, CHECK_CRITICAL = 2, CHECK_UNKNOWN = 3;

var HELP = [
  "rasadmin.js - list, export, check, watch and control the dial-in ports of",
  "remote-access servers.",
  "",
  "  cscript //nologo rasadmin.js [/server:NAME[,NAME...]] [/user:ACCOUNT] [options] [action]",
  "",
  "Without an action the ports are listed. Options are /name or /name:value, in",
  "any letter case.",
  "",
  "  /server:A,B         the servers, one after another (default: the local one,",
  "                      named by COMPUTERNAME)",
  "  /user:ACCOUNT       make every administrative call as ACCOUNT; its password is",
  "                      read from RASADMIN_PASSWORD, else from standard input",
  "                      (never from the command line; at a console, set the variable)",
  "  /format:FORMAT      table (default), csv (RFC 4180, header row) or json (one",
  "                      array of objects; with /watch one object per line)",
  "  /connected          list only the ports that carry a connection",
  "  /out:FILE           write the listing or the watch log to FILE as Unicode",
  "                      text (UTF-16 with byte-order mark), keeping every letter;",
  "                      a listing replaces FILE, /watch appends to it",
  "",
  "Actions (at most one):",
  "  /hangup:PORT        hang up one port, by number or by name",
  "  /reset:PORT         reset one port, by number or by name",
  "                      PORT all digits is a number; name:PORT is always a name",
  "                      (/hangup:name:42 is the port named 42)",
  "  /hangupuser:[DOMAIN\\]USER",
  "                      hang up every connection of USER (of DOMAIN too, if given)",
  "  /hangupolder:TIME   hang up every connection older than TIME: a number and",
  "                      s, m, h or d (3600s, 90m, 8h, 1d)",
  "  /whatif             with an action: print what it would do, do nothing",
  "",
  "  /check [/warn:N|N%] [/crit:N|N%]",
  "                      monitoring check of the ports in use (with a connection):",
  "                      WARNING or CRITICAL when more than N ports (N percent of",
  "                      them) are in use; one line per server, such as",
  "                      RAS OK - 4 of 6 ports in use on RAS01 | ports_in_use=4;;;0;6",
  "                      exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (cannot",
  "                      connect, cannot list, account unusable, bad options)",
  "  /watch[:SECONDS] [/count:N]",
  "                      poll every SECONDS (default 10) and print one line per",
  "                      event with its time: present (each connection found at",
  "                      the first poll), connected, disconnected, changed (another",
  "                      user, domain or condition, or a new connection); /count:N",
  "                      ends after N polls",
  "  /?, /help           this text",
  "",
  "Metrics, audit trail, diagnosis:",
  "  /format:prom        the listing as Prometheus metrics (text format) for the",
  "                      text-file collector of a metrics exporter: per server",
  "                      rras_up (0 when it could not be listed), rras_ports,",
  "                      rras_ports_in_use; per port (labels server, port) its",
  "                      condition, line speed, bytes received and sent, and the",
  "                      connection's duration. With /out the file is UTF-8 without",
  "                      a byte-order mark, written under a temporary name and",
  "                      renamed, so that the collector never reads half a file;",
  "                      it is written also when a server fails (rras_up 0)",
  "  /encoding:utf-8|utf-16",
  "                      with /out: the file's encoding (default utf-16; utf-8 has",
  "                      no byte-order mark; /format:prom is always utf-8)",
  "  /audit:FILE         with an action or /watch: append one JSON object per line",
  "                      to FILE for each hang-up or reset made, asked with /whatif",
  "                      or not found (time, computer, RunAs account, /user,",
  "                      action, server, port, the connection, Outcome: done, not",
  "                      effective, not found, what-if, failed, not verified);",
  "                      /watch appends its events. FILE is never truncated; one",
  "                      that cannot be written stops the run before anything is",
  "                      done. Every action also goes to the Application event",
  "                      log where the script host can write it",
  "  /diagnose           why it does not work here: the script host and the other",
  "                      architecture's, the registration of both ProgIDs, classes",
  "                      and the type library in both registry views (the DLL each",
  "                      names, whether it exists, its version), a mprapi.dll",
  "                      beside Orvantis.dll, a folder ordinary users can write,",
  "                      the local Routing and Remote Access service, and a test",
  "                      Connect to each server. One line per check: OK, WARNING",
  "                      or FAILED with what to do (INFO where it cannot judge);",
  "                      exit 0 all well, 1 a warning, 2 a failure. Works also",
  "                      when Orvantis.RRASServer cannot be created",
  "",
  "CSV columns and JSON keys are the component's property names: Server, Number,",
  "Name, MediaName, DeviceName, DeviceType, Condition, ConditionName, Username,",
  "Domain, RemoteMachine, IP, ConnectDuration (seconds), BytesIn, BytesOut, Speed;",
  "/watch puts Time and Event first. A port without a connection has an empty",
  "Username (JSON null). Counters are unsigned.",
  "",
  "Exit codes (with several servers, the worst one):",
  "  0  done",
  "  1  usage error (an unknown, empty or out-of-range option, no password,",
  "     an /out file that cannot be written)",
  "  2  cannot connect to a server, or cannot list its ports",
  "  3  no such port",
  "  4  the account of /user cannot be used (nothing is done then)",
  "  5  an action did not take effect",
  "  6  unexpected error",
  "With /check: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (6 for an unexpected error)."
];

// How each option is written: a flag, a value, or a value that may be left out.
var OPTION_KINDS = {
  server: "value", user: "value", format: "value", connected: "flag", out: "value",
  hangup: "value", reset: "value", hangupuser: "value", hangupolder: "value", whatif: "flag",
  check: "flag", warn: "value", crit: "value", watch: "optional", count: "value",
  help: "flag", "?": "flag",
  encoding: "value", audit: "value", diagnose: "flag"
};
var ACTIONS = ["hangup", "reset", "hangupuser", "hangupolder"];
// Options that belong to some modes only.
var MODES_OF_OPTION = {
  format: ["list", "watch"], connected: ["list"], out: ["list", "watch"],
  whatif: ["action"], warn: ["check"], crit: ["check"], count: ["watch"],
  encoding: ["list", "watch"], audit: ["action", "watch"]
};
var MODE_NAMES = { list: "the listing", watch: "/watch", action: "an action", check: "/check",
                   diagnose: "/diagnose" };

// The Username the component gives a port without a connection.
var NO_CONNECTION = "Not connected";
var COLUMNS = ["Server", "Number", "Name", "MediaName", "DeviceName", "DeviceType", "Condition",
               "ConditionName", "Username", "Domain", "RemoteMachine", "IP", "ConnectDuration",
               "BytesIn", "BytesOut", "Speed"];
var EVENT_COLUMNS = ["Time", "Event"].concat(COLUMNS);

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

// An expected way for a run to fail: its exit code and message.
function Failure(code, message) {
  this.code = code;
  this.message = message;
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
  try {
    return run(argumentList());
  } catch (e) {
    // A failure while reporting a failure: the plainest message there is.
    try { WScript.Echo("rasadmin: unexpected error: " + describeError(e)); } catch (ignored) {}
    return EXIT_UNEXPECTED;
  }
}

function run(args) {
  var checkMode = isCheck(args);
  try {
    var options = parseOptions(args);
    if (options.help) {
      for (var i = 0; i < HELP.length; i++) WScript.Echo(HELP[i]);
      return EXIT_OK;
    }
    if (options.mode == "check") return runCheck(options);
    if (options.mode == "watch") return runWatch(options);
    if (options.mode == "action") return runAction(options);
    if (options.mode == "diagnose") return runDiagnose(options);
    return runList(options);
  } catch (e) {
    return fail(e instanceof Failure ? e
        : new Failure(EXIT_UNEXPECTED, "unexpected error: " + describeError(e)), checkMode);
  }
}

// Reports a failure as the mode does (/check prints its UNKNOWN line) and
// gives the exit code.
function fail(failure, checkMode) {
  if (!checkMode) {
    report(failure.message);
    return failure.code;
  }
  WScript.Echo("RAS UNKNOWN - " + failure.message);
  return failure.code == EXIT_UNEXPECTED ? EXIT_UNEXPECTED : CHECK_UNKNOWN;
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

// Messages go to standard error where the host has one.
function report(message) {
  var text = "rasadmin: " + message;
  if (host.stderr) host.stderr.WriteLine(text);
  else WScript.Echo(text);
}

function describeError(e) {
  var text = e && (e.message || e.description) ? (e.message || e.description) : String(e);
  if (e && typeof e.number == "number" && e.number != 0) text += " (0x" + hex8(e.number) + ")";
  return text;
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
    if (!has(OPTION_KINDS, name)) throw usage("unknown option /" + name);
    if (has(given, name)) throw usage("/" + name + " is given twice");
    var kind = OPTION_KINDS[name];
    if (kind == "flag" && value !== null) throw usage("/" + name + " takes no value");
    if (kind == "value" && value === null) throw usage("/" + name + " needs a value: /" + name + ":VALUE");
    if (value === "") throw usage("/" + name + ": has an empty value");
    given[name] = value;
  }
  return given;
}

function parseOptions(args) {
  var given = readArguments(args);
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
  for (var option in MODES_OF_OPTION) {
    if (has(given, option) && !contains(MODES_OF_OPTION[option], options.mode)) {
      throw usage("/" + option + " works only with " + modeNames(MODES_OF_OPTION[option]));
    }
  }

  options.servers = has(given, "server") ? splitServers(given.server) : [null];
  options.user = has(given, "user") ? given.user : null;
  options.format = has(given, "format") ? given.format.toLowerCase() : "table";
  if (!contains(["table", "csv", "json", "prom"], options.format)) {
    throw usage("/format is table, csv, json or prom, not " + given.format);
  }
  options.connectedOnly = has(given, "connected");
  options.out = has(given, "out") ? given.out : null;
  parseRecordOptions(given, options);
  options.whatIf = has(given, "whatif");
  if (options.action) options.target = parseTarget(options.action, given[options.action]);
  options.warn = has(given, "warn") ? parseThreshold("warn", given.warn) : null;
  options.crit = has(given, "crit") ? parseThreshold("crit", given.crit) : null;
  options.interval = has(given, "watch") && given.watch !== null
      ? parseNumber(given.watch, 0, 86400, "/watch:SECONDS") : 10;
  options.count = has(given, "count") ? parseNumber(given.count, 1, 2147483647, "/count:N") : null;
  // Read last, once all options are known to be good.
  options.password = options.user !== null ? readPassword() : null;
  return options;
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

function splitServers(text) {
  var names = text.split(",");
  for (var i = 0; i < names.length; i++) {
    if (names[i] === "") throw usage("/server:" + text + " has an empty server name");
  }
  return names;
}

// A whole number from min to max, else a usage error naming the option.
function parseNumber(text, min, max, what) {
  var value = /^[0-9]+$/.test(text) ? Number(text) : NaN;
  if (!(value >= min && value <= max)) {
    throw usage(what + " is a whole number from " + min + " to " + max + ", not " + text);
  }
  return value;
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
  if (action == "hangupuser") {
    var slash = text.indexOf("\\");
    var user = { domain: slash < 0 ? null : text.substring(0, slash), name: text.substring(slash + 1) };
    if (user.name === "" || user.domain === "") throw usage("/hangupuser is [DOMAIN\\]USER, not " + text);
    user.text = text;
    return user;
  }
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

// --- Server sessions -----------------------------------------------------------

// One server object for one server.
function Session(name, options) {
  this.label = name === null ? localServerName() : name;
  this.user = options.user;
  try {
    this.server = new ActiveXObject("Orvantis.RRASServer");
  } catch (e) {
    throw new Failure(EXIT_UNEXPECTED, "cannot create Orvantis.RRASServer (is Orvantis.dll " +
                      "registered for this script host's 32-bit or 64-bit architecture?): " + describeError(e));
  }
  if (name !== null) this.server.Server = name;
  if (options.user !== null) {
    this.server.Username = options.user;
    this.server.Password = options.password;
  }
}

// Connects and refreshes the ports; fails when the server cannot be reached,
// its ports cannot be listed or the account of /user cannot be used.
Session.prototype.open = function () {
  this.server.Connect();
  var diagnostic = this.server.Diagnostic;
  if (!this.server.IsConnected) throw this.failure(EXIT_CONNECT, "cannot connect", diagnostic);
  if (/^Can't enum ports: /.test(diagnostic)) {
    throw this.failure(EXIT_CONNECT, "cannot list the ports", diagnostic);
  }
  this.refresh();
};

// Refreshes the ports; with /user, fails unless the refresh ran as that account.
Session.prototype.refresh = function () {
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

function portRecord(server, number, port) {
  var record = {
    Server: server, Number: number, Name: port.Name, MediaName: port.MediaName,
    DeviceName: port.DeviceName, DeviceType: port.DeviceType, Condition: port.Condition,
    ConditionName: port.ConditionName, Username: port.Username, Domain: port.Domain,
    RemoteMachine: port.RemoteMachine, IP: port.IP, ConnectDuration: unsigned(port.ConnectDuration),
    BytesIn: unsigned(port.BytesIn), BytesOut: unsigned(port.BytesOut), Speed: unsigned(port.Speed)
  };
  // A refresh that finds no connection writes this pattern and nothing else.
  record.connected = !(record.Username == NO_CONNECTION && record.Domain === "" &&
      record.RemoteMachine === "" && record.IP === "" && record.ConnectDuration === 0 &&
      record.BytesIn === 0 && record.BytesOut === 0);
  if (!record.connected) record.Username = null;
  return record;
}

// The component hands out 32-bit signed numbers; the platform's are unsigned.
function unsigned(number) {
  return number < 0 ? number + 4294967296 : number;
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

// Runs work(session) for each server, going on past a failing one; ends with
// the worst code (rank orders the codes, worst last).
function forEachServer(options, work, rank) {
  var worst = 0, worstRank = rank(0);
  for (var i = 0; i < options.servers.length; i++) {
    var code = serverRun(options.servers[i], options, work);
    if (rank(code) > worstRank) {
      worst = code;
      worstRank = rank(code);
    }
  }
  options.password = null;
  return worst;
}

// A failure of one server is reported and gives its code; an unexpected one
// ends the run.
function serverRun(name, options, work) {
  var session = null;
  try {
    session = new Session(name, options);
    session.open();
    return work(session);
  } catch (e) {
    if (!(e instanceof Failure) || e.code == EXIT_UNEXPECTED) throw e;
    return fail(e, options.mode == "check");
  } finally {
    if (session) session.close();
  }
}

function byNumber(code) {
  return code;
}

// --- Output --------------------------------------------------------------------

// The standard output, or the /out file as Unicode text.
function Output(path, append, encoding) {
  this.path = path;
  this.encoding = encoding;
  this.append = append;
  this.fresh = true;  // nothing written yet by this run
}

// Whether the output already holds text (a watch log appended to).
Output.prototype.isEmpty = function () {
  if (this.path === null || !this.append) return true;
  var files = new ActiveXObject("Scripting.FileSystemObject");
  return !files.FileExists(this.path) || files.GetFile(this.path).Size <= 2;  // a byte-order mark
};

Output.prototype.write = function (lines) {
  if (this.path === null) {
    for (var i = 0; i < lines.length; i++) WScript.Echo(lines[i]);
    return;
  }
  writeText(this.path, lines.join("\r\n") + "\r\n", this.encoding, this.append || !this.fresh);
  this.fresh = false;
};

function csvLine(values) {
  var cells = [];
  for (var i = 0; i < values.length; i++) {
    var value = values[i];
    var text = value === null ? "" : String(value);
    if (/[",\r\n]/.test(text) || /^\s|\s$/.test(text)) text = "\"" + text.replace(/"/g, "\"\"") + "\"";
    cells.push(text);
  }
  return cells.join(",");
}

// JSON text of a string, number or null; every character outside printable
// ASCII escaped, so that no code page can change it.
function jsonValue(value) {
  if (value === null) return "null";
  if (typeof value == "number") return String(value);
  return "\"" + String(value).replace(/[\\"\u0000-\u001f\u007f-\uffff]/g, function (c) {
    if (c == "\"") return "\\\"";
    if (c == "\\") return "\\\\";
    return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
  }) + "\"";
}

function jsonObject(keys, values) {
  var members = [];
  for (var i = 0; i < keys.length; i++) members.push(jsonValue(keys[i]) + ":" + jsonValue(values[i]));
  return "{" + members.join(",") + "}";
}

function fields(record, keys) {
  var values = [];
  for (var i = 0; i < keys.length; i++) values.push(record[keys[i]]);
  return values;
}

function hms(seconds) {
  var minutes = Math.floor(seconds / 60) % 60, rest = seconds % 60;
  return Math.floor(seconds / 3600) + ":" + (minutes < 10 ? "0" : "") + minutes + ":" +
      (rest < 10 ? "0" : "") + rest;
}

function accountOf(record) {
  return record.Domain ? record.Domain + "\\" + record.Username : record.Username;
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

// --- Listing -------------------------------------------------------------------

var TABLE_COLUMNS = [
  { title: "Server", value: function (r) { return r.Server; } },
  { title: "#", value: function (r) { return r.Number; }, right: true },
  { title: "Port", value: function (r) { return r.Name; } },
  { title: "Device", value: function (r) { return r.DeviceName; } },
  { title: "Condition", value: function (r) { return r.ConditionName; } },
  { title: "User", value: function (r) { return r.connected ? r.Username : NO_CONNECTION; } },
  { title: "Domain", value: function (r) { return r.Domain; } },
  { title: "Remote", value: function (r) { return r.RemoteMachine; } },
  { title: "IP", value: function (r) { return r.IP; } },
  { title: "Speed", value: function (r) { return r.Speed; }, right: true },
  { title: "Connected", value: function (r) { return hms(r.ConnectDuration); }, right: true },
  { title: "Bytes in", value: function (r) { return r.BytesIn; }, right: true },
  { title: "Bytes out", value: function (r) { return r.BytesOut; }, right: true }
];

function runList(options) {
  if (options.format == "prom") return runProm(options);
  var records = [], totals = [];
  var code = forEachServer(options, function (session) {
    var ports = session.ports(), inUse = 0;
    for (var i = 0; i < ports.length; i++) {
      if (ports[i].connected) inUse++;
      if (ports[i].connected || !options.connectedOnly) records.push(ports[i]);
    }
    totals.push(session.label + ": " + ports.length + " port(s), " + inUse + " in use.");
    return EXIT_OK;
  }, byNumber);
  var output = new Output(options.out, false, options.encoding);
  if (options.format == "csv") output.write(csvRows(records, COLUMNS));
  else if (options.format == "json") output.write(jsonArray(records));
  else output.write(table(records).concat(totals));
  return code;
}

function csvRows(records, keys) {
  var lines = [csvLine(keys)];
  for (var i = 0; i < records.length; i++) lines.push(csvLine(fields(records[i], keys)));
  return lines;
}

function jsonArray(records) {
  if (records.length == 0) return ["[]"];
  var lines = ["["];
  for (var i = 0; i < records.length; i++) {
    lines.push(jsonObject(COLUMNS, fields(records[i], COLUMNS)) + (i + 1 < records.length ? "," : ""));
  }
  lines.push("]");
  return lines;
}

function table(records) {
  var rows = [[]], widths = [], c, r;
  for (c = 0; c < TABLE_COLUMNS.length; c++) {
    rows[0].push(TABLE_COLUMNS[c].title);
    widths.push(TABLE_COLUMNS[c].title.length);
  }
  for (r = 0; r < records.length; r++) {
    var row = [];
    for (c = 0; c < TABLE_COLUMNS.length; c++) {
      row.push(String(TABLE_COLUMNS[c].value(records[r])));
      widths[c] = Math.max(widths[c], row[c].length);
    }
    rows.push(row);
  }
  var lines = [];
  for (r = 0; r < rows.length; r++) {
    var cells = [];
    for (c = 0; c < TABLE_COLUMNS.length; c++) {
      var pad = new Array(widths[c] - rows[r][c].length + 1).join(" ");
      cells.push(TABLE_COLUMNS[c].right ? pad + rows[r][c] : rows[r][c] + pad);
    }
    lines.push(cells.join("  ").replace(/\s+$/, ""));
  }
  return lines;
}

// --- Actions -------------------------------------------------------------------

function runAction(options) {
  var audit = options.auditLog = new AuditLog(options);
  return forEachServer(options, function (session) {
    var targets = selectTargets(session, session.ports(), options);
    if (targets.length == 0) return EXIT_OK;
    var verb = options.action == "reset" ? "reset" : "hang up";
    if (options.whatIf) {
      for (var i = 0; i < targets.length; i++) {
        WScript.Echo("What if: " + verb + " port " + describePort(targets[i]) + ".");
        audit.record(session, targets[i], "what-if");
      }
      return EXIT_OK;
    }
    for (var j = 0; j < targets.length; j++) {
      try {
        if (options.action == "reset") session.server.ResetPort(targets[j].Number);
        else session.server.HangUpPort(targets[j].Number);
        session.checkAccount();
      } catch (e) {
        audit.record(session, targets[j], "failed", e instanceof Failure ? e.message : describeError(e));
        throw e;
      }
      WScript.Echo((options.action == "reset" ? "Reset" : "Hung up") + " port " + describePort(targets[j]) + ".");
    }
    var code;
    try {
      code = verify(session, targets, verb);
    } catch (e) {
      for (var t = 0; t < targets.length; t++) {
        audit.record(session, targets[t], "not verified", "the re-check failed: " +
                     (e instanceof Failure ? e.message : describeError(e)));
      }
      throw e;
    }
    for (var k = 0; k < targets.length; k++) {
      audit.record(session, targets[k], targets[k].effective === false ? "not effective" : "done", targets[k].effect);
    }
    return code;
  }, byNumber);
}

// The ports the action acts on; a usage of a port that does not exist fails.
function selectTargets(session, ports, options) {
  var target = options.target, chosen = [], i;
  if (options.action == "hangup" || options.action == "reset") {
    var port = findPort(session, ports, target);
    if (!port) {
      options.auditLog.record(session, { Name: String(target) }, "not found", "no port " + target);
      throw new Failure(EXIT_NO_PORT, session.label + ": no port " + target);
    }
    if (options.action == "hangup" && !port.connected) {
      WScript.Echo("Port " + describePort(port) + " has no connection; nothing to hang up.");
      options.auditLog.record(session, port, "not found", "the port has no connection");
      return [];
    }
    return [port];
  }
  for (i = 0; i < ports.length; i++) {
    var p = ports[i];
    if (!p.connected) continue;
    if (options.action == "hangupolder" ? p.ConnectDuration > target.seconds
        : sameName(p.Username, target.name) && (target.domain === null || sameName(p.Domain, target.domain))) {
      chosen.push(p);
    }
  }
  if (chosen.length == 0) {
    var none = options.action == "hangupolder" ? "No connection older than " + target.text
        : "No connection of " + target.text;
    WScript.Echo(none + " on " + session.label + "; nothing to hang up.");
    options.auditLog.record(session, null, "not found", "n" + none.substring(1));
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

function sameName(a, b) {
  return a !== null && a.toLowerCase() == b.toLowerCase();
}

function describePort(record) {
  var text = record.Name + " (#" + record.Number + ") on " + record.Server;
  if (record.connected) text += ", " + accountOf(record) + " connected for " + hms(record.ConnectDuration);
  return text;
}

// After acting: a fresh look shows each connection the action ended gone.
function verify(session, targets, verb) {
  session.refresh();
  var ports = session.ports(), code = EXIT_OK;
  for (var i = 0; i < targets.length; i++) {
    var before = targets[i], after = ports[before.Number - 1];
    if (before.connected && after.connected && after.Username === before.Username &&
        after.Domain === before.Domain && after.ConnectDuration >= before.ConnectDuration) {
      before.effective = false;
      before.effect = "port " + before.Name + " still carries the connection of " + accountOf(before) +
          " after the " + (verb == "reset" ? "reset" : "hang-up");
      report(session.label + ": " + before.effect);
      code = EXIT_NO_EFFECT;
    }
  }
  return code;
}

// --- Check ---------------------------------------------------------------------

// WARNING and CRITICAL when more ports than the threshold are in use.
function runCheck(options) {
  return forEachServer(options, function (session) {
    var ports = session.ports(), inUse = 0;
    for (var i = 0; i < ports.length; i++) {
      if (ports[i].connected) inUse++;
    }
    var warn = thresholdPorts(options.warn, ports.length);
    var crit = thresholdPorts(options.crit, ports.length);
    if (warn !== null && crit !== null && warn > crit) {
      throw new Failure(CHECK_UNKNOWN, session.label + ": the warning threshold (" + warn +
                        " ports) lies above the critical one (" + crit + ")");
    }
    var code = crit !== null && inUse > crit ? CHECK_CRITICAL
        : warn !== null && inUse > warn ? CHECK_WARNING : CHECK_OK;
    WScript.Echo("RAS " + ["OK", "WARNING", "CRITICAL"][code] + " - " + inUse + " of " + ports.length +
                 " ports in use on " + session.label + " | ports_in_use=" + inUse + ";" +
                 (warn === null ? "" : warn) + ";" + (crit === null ? "" : crit) + ";0;" + ports.length);
    return code;
  }, function (code) {
    return [0, 1, 3, 2][code];  // OK, WARNING, UNKNOWN, CRITICAL
  });
}

function thresholdPorts(threshold, total) {
  if (threshold === null) return null;
  return threshold.percent ? Math.floor(total * threshold.value / 100) : threshold.value;
}

// --- Watch ---------------------------------------------------------------------

function runWatch(options) {
  if (options.interval > 0 && options.count !== 1 && !host.canSleep) {
    throw usage("this script host cannot wait (it has no WScript.Sleep): use /watch:0");
  }
  var sessions = [], worst = EXIT_OK, i;
  try {
    for (i = 0; i < options.servers.length; i++) {
      var session = new Session(options.servers[i], options);
      sessions.push({ session: session, ports: null });
      try {
        session.open();
      } catch (e) {
        if (!(e instanceof Failure) || e.code == EXIT_UNEXPECTED) throw e;
        report(e.message);
        worst = Math.max(worst, e.code);
        sessions.pop().session.close();
      }
    }
    options.password = null;
    if (options.audit !== null) appendAscii(options.audit, "");
    var output = new Output(options.out, true, options.encoding);
    if (output.isEmpty() && options.format == "csv") output.write([csvLine(EVENT_COLUMNS)]);
    for (var poll = 1; sessions.length > 0 && (options.count === null || poll <= options.count); poll++) {
      if (poll > 1 && options.interval > 0) WScript.Sleep(options.interval * 1000);
      var lines = [], time = timestamp(new Date());
      for (i = 0; i < sessions.length; i++) {
        var watched = sessions[i];
        try {
          if (poll > 1) watched.session.refresh();
          var ports = watched.session.ports();
          events(watched.ports, ports, time, options.format, lines);
          auditWatch(options, watched.ports, ports, time);
          watched.ports = ports;
        } catch (e) {
          if (!(e instanceof Failure)) throw e;
          report(e.message);
          worst = Math.max(worst, e.code);
          watched.session.close();
          sessions.splice(i--, 1);
        }
      }
      output.write(lines);
    }
  } finally {
    for (i = 0; i < sessions.length; i++) sessions[i].session.close();
  }
  return worst;
}

// The events between two looks at the same ports, as lines in the format.
function events(before, after, time, format, lines) {
  for (var i = 0; i < after.length; i++) {
    var old = before ? before[i] : null, now = after[i], event = null, record = now;
    if (!before) event = now.connected ? "present" : null;
    else if (!old.connected && now.connected) event = "connected";
    else if (old.connected && !now.connected) { event = "disconnected"; record = old; }
    else if (old.connected && (!sameName(now.Username, old.Username) || !sameName(now.Domain, old.Domain) ||
             now.Condition != old.Condition || now.ConnectDuration < old.ConnectDuration)) event = "changed";
    if (event) lines.push(eventLine(time, event, record, format));
  }
}

function eventLine(time, event, record, format) {
  var values = [time, event].concat(fields(record, COLUMNS));
  if (format == "csv") return csvLine(values);
  if (format == "json") return jsonObject(EVENT_COLUMNS, values);
  var text = time + " " + event + " " + record.Server + " " + record.Name;
  if (record.connected) {
    text += " " + accountOf(record) + " from " + (record.RemoteMachine || "?") + " " +
        (record.IP || "?") + ", " + record.ConditionName + ", connected for " + hms(record.ConnectDuration);
  }
  return text;
}

// --- Output encodings and the audit log: options ---------------------------------

// /encoding and /audit, once the mode and the format are known.
function parseRecordOptions(given, options) {
  var defaultEncoding = options.format == "prom" ? "utf-8" : "utf-16";
  options.encoding = has(given, "encoding") ? given.encoding.toLowerCase() : defaultEncoding;
  if (!contains(["utf-8", "utf-16"], options.encoding)) {
    throw usage("/encoding is utf-8 or utf-16, not " + given.encoding);
  }
  if (has(given, "encoding") && options.out === null) throw usage("/encoding works only with /out");
  if (options.format == "prom") {
    if (options.mode != "list") throw usage("/format:prom works only with the listing");
    if (options.encoding != "utf-8") throw usage("/format:prom is written in UTF-8 only");
  }
  options.audit = has(given, "audit") ? given.audit : null;
  options.asked = options.mode == "action" ? "/" + options.action + ":" + given[options.action] : null;
}

// --- Audit trail -------------------------------------------------------------------

// Every hang-up and reset, made or only asked with /whatif, is recorded with
// who asked, what it touched and the outcome the re-check found: one JSON
// object per line appended to the /audit file (never truncated), and an entry
// in the Application event log where the host can write one (information for
// an outcome as asked, warning otherwise). A host without it is named once.
var AUDIT_KEYS = ["Time", "Computer", "RunAs", "User", "Action", "Server", "Number", "Name", "Username",
                  "Domain", "RemoteMachine", "ConnectDuration", "Outcome", "Detail"];
var EVENT_INFORMATION = 4, EVENT_WARNING = 2;

// Opens the /audit file for appending first, so that a file that cannot be
// written stops the run before anything is done.
function AuditLog(options) {
  this.path = options.audit;
  this.user = options.user;
  this.asked = options.asked;
  this.eventLog = true;
  if (this.path !== null) appendAscii(this.path, "");
}

AuditLog.prototype.record = function (session, port, outcome, detail) {
  var connected = port !== null && port.connected === true;
  var entry = {
    Time: timestamp(new Date()), Computer: localServerName(), RunAs: processAccount(session), User: this.user,
    Action: this.asked, Server: session.label, Number: port && port.Number ? port.Number : null,
    Name: port ? port.Name : null, Username: connected ? port.Username : null,
    Domain: connected ? port.Domain : null, RemoteMachine: connected ? port.RemoteMachine : null,
    ConnectDuration: connected ? port.ConnectDuration : null, Outcome: outcome, Detail: detail || null
  };
  if (this.path !== null) appendAscii(this.path, jsonObject(AUDIT_KEYS, fields(entry, AUDIT_KEYS)) + "\r\n");
  this.logEvent(entry, outcome == "done" || outcome == "what-if" ? EVENT_INFORMATION : EVENT_WARNING);
};

AuditLog.prototype.logEvent = function (entry, type) {
  if (!this.eventLog) return;
  var text = "rasadmin " + entry.Action + " on " + entry.Server + (entry.Name === null ? "" : ", port " +
      entry.Name + (entry.Number === null ? "" : " (#" + entry.Number + ")")) +
      (entry.Username === null ? "" : ", " + accountOf(entry) + " from " + entry.RemoteMachine + " connected for " +
       hms(entry.ConnectDuration)) + ": " + entry.Outcome + (entry.Detail ? " (" + entry.Detail + ")" : "") +
      "; run as " + entry.RunAs + (entry.User === null ? "" : " with /user:" + entry.User);
  try {
    shell().LogEvent(type, printable(text));
  } catch (e) {
    this.eventLog = false;
    var reason = (e.number >>> 0) == 0x80004001 ? "LogEvent is not implemented" : describeError(e);
    report("the event log is not available on this script host (" + reason + "); " +
           (this.path !== null ? "the audit goes to " + this.path + " only" : "give /audit:FILE to keep a record"));
  }
};

// /watch with /audit: its events, as JSON lines, appended to the audit file.
function auditWatch(options, before, after, time) {
  if (options.audit === null) return;
  var lines = [];
  events(before, after, time, "json", lines);
  if (lines.length) appendAscii(options.audit, lines.join("\r\n") + "\r\n");
}

// The account the tool runs as, as the component reads the process's token.
function processAccount(session) {
  try {
    return String(session.server.WhoamiProcess);
  } catch (e) {
    return null;
  }
}

// Appends ASCII text (JSON escapes every other character) to a file, made if missing.
function appendAscii(path, text) {
  var ForAppending = 8, Ascii = 0;
  try {
    var file = fileSystem().OpenTextFile(path, ForAppending, true, Ascii);
    try { file.Write(text); } finally { file.Close(); }
  } catch (e) {
    throw new Failure(EXIT_USAGE, "cannot write the audit log " + path + ": " + describeError(e));
  }
}

// --- Prometheus metrics --------------------------------------------------------

// The text exposition format, as the text-file collector of a metrics exporter
// reads it from a .prom file: every metric with # HELP and # TYPE, names and
// units by the Prometheus conventions, the server and the port's name as
// labels (never a user name: labels are for what stays, not for who dials in).
var PROM_SERVER_METRICS = [
  { name: "rras_up", type: "gauge",
    help: "1 when the ports of the server were listed, 0 when they could not be.",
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
function runProm(options) {
  var listed = {};
  var code = forEachServer(options, function (session) {
    listed[session.label.toLowerCase()] = session.ports();
    return EXIT_OK;
  }, byNumber);
  var servers = [];
  for (var i = 0; i < options.servers.length; i++) {
    var label = options.servers[i] === null ? localServerName() : options.servers[i];
    var ports = has(listed, label.toLowerCase()) ? listed[label.toLowerCase()] : null;
    servers.push({ label: label, ports: ports, inUse: ports ? countInUse(ports) : 0 });
  }
  var lines = promLines(servers, options.connectedOnly);
  if (options.out === null) {
    for (var j = 0; j < lines.length; j++) WScript.Echo(lines[j]);
  } else {
    replaceFile(options.out, lines.join("\n") + "\n", "utf-8");
  }
  return code;
}

function countInUse(ports) {
  var inUse = 0;
  for (var i = 0; i < ports.length; i++) {
    if (ports[i].connected) inUse++;
  }
  return inUse;
}

// Each metric's samples together below its HELP and TYPE, as the format asks.
function promLines(servers, connectedOnly) {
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
        if (connectedOnly && !ports[p].connected) continue;
        lines.push(promSample(portMetric.name, [["server", servers[s].label], ["port", ports[p].Name]],
                              portMetric.value(ports[p])));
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

// --- Files in UTF-8 --------------------------------------------------------------

// Windows Script Host writes text files only in UTF-16 or in the ANSI code
// page. UTF-8 goes through the ANSI code page: where that is a single-byte
// one, each byte value 0-255 has one character that the host writes as exactly
// that byte. The table of those characters is learned from the host itself:
// a probe file holding the byte values (as UTF-16 code units 0x20XX, whose
// low byte is XX) is read back in the ANSI code page. Every file written is
// checked for its size; where the host cannot write UTF-8 it says so.
var ansiCharOfByte = null;

function fileSystem() {
  return new ActiveXObject("Scripting.FileSystemObject");
}

// A name for a file beside `path`, in the same folder (so that a rename
// replaces the target in one step), not ending in the target's extension.
function pathBeside(path) {
  var files = fileSystem();
  return files.BuildPath(files.GetParentFolderName(path), "~" + files.GetFileName(path) + "." + files.GetTempName());
}

function learnAnsiBytes(probePath) {
  var files = fileSystem(), ForReading = 1, ForWriting = 2, Ascii = 0, Unicode = -1;
  var codes = "", k, text, file;
  for (k = 0; k < 256; k++) codes += String.fromCharCode(0x2000 | k);
  file = files.OpenTextFile(probePath, ForWriting, true, Unicode);
  try { file.Write(codes); } finally { file.Close(); }
  file = files.OpenTextFile(probePath, ForReading, false, Ascii);
  try { text = file.Read(514); } finally { file.Close(); }
  files.DeleteFile(probePath, true);
  var table = [], seen = {};
  if (text.length != 514) return null;  // a multi-byte code page
  for (k = 0; k < 256; k++) {
    var c = text.charAt(2 + 2 * k);
    if (has(seen, c)) return null;
    seen[c] = true;
    table.push(c);
  }
  return table;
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

function ansiByteTable(path) {
  if (ansiCharOfByte === null) ansiCharOfByte = learnAnsiBytes(pathBeside(path)) || false;
  return ansiCharOfByte;
}

// Whether the file begins with UTF-16's byte-order mark (FF FE); null where
// the host cannot tell (a multi-byte ANSI code page).
function beginsWithUtf16Mark(path) {
  var table = ansiByteTable(path), ForReading = 1, Ascii = 0;
  if (table === false) return null;
  var file = fileSystem().OpenTextFile(path, ForReading, false, Ascii), start;
  try { start = file.Read(2); } finally { file.Close(); }
  return start == table[0xFF] + table[0xFE];
}

// Writes (or appends) text to path in UTF-8 without a byte-order mark, or in
// UTF-16 with one; fails naming the file and the reason.
function writeText(path, text, encoding, append, shownAs) {
  var name = shownAs || path;
  var files = fileSystem(), ForWriting = 2, ForAppending = 8, Ascii = 0, Unicode = -1;
  try {
    var content = text, format = Unicode, expected = null;
    if (append && files.FileExists(path) && files.GetFile(path).Size > 0 &&
        beginsWithUtf16Mark(path) === (encoding == "utf-8")) {
      throw new Failure(EXIT_USAGE, name + " is " + (encoding == "utf-8" ? "UTF-16" : "not UTF-16") +
                        ": append to it with /encoding:" + (encoding == "utf-8" ? "utf-16" : "utf-8") +
                        ", or give another file");
    }
    if (encoding == "utf-8") {
      if (ansiByteTable(path) === false) {
        throw new Failure(EXIT_USAGE, "cannot write " + name + " in UTF-8: this script host writes " +
                          "files only in UTF-16 and in a multi-byte ANSI code page (use /encoding:utf-16)");
      }
      var bytes = utf8Bytes(text), chars = [];
      for (var i = 0; i < bytes.length; i++) chars.push(ansiCharOfByte[bytes[i]]);
      content = chars.join("");
      format = Ascii;
      expected = bytes.length + (append && files.FileExists(path) ? files.GetFile(path).Size : 0);
    }
    var file = files.OpenTextFile(path, append ? ForAppending : ForWriting, true, format);
    try { file.Write(content); } finally { file.Close(); }
    if (expected !== null && files.GetFile(path).Size != expected) {
      throw new Failure(EXIT_USAGE, "cannot write " + name + " in UTF-8: the script host wrote " +
                        files.GetFile(path).Size + " bytes where " + expected + " were due");
    }
  } catch (e) {
    if (e instanceof Failure) throw e;
    throw new Failure(EXIT_USAGE, "cannot write " + name + ": " + describeError(e));
  }
}

// Writes the whole file under a temporary name beside it and then renames it
// over path, so that a reader never sees half a file.
function replaceFile(path, text, encoding) {
  var files = fileSystem(), temporary = pathBeside(path);
  try {
    writeText(temporary, text, encoding, false, path);
    try {
      if (files.FileExists(path)) files.DeleteFile(path, true);
      files.MoveFile(temporary, path);
    } catch (e) {
      throw new Failure(EXIT_USAGE, "cannot replace " + path + ": " + describeError(e));
    }
  } finally {
    if (files.FileExists(temporary)) files.DeleteFile(temporary, true);
  }
}

// --- Diagnosis ---------------------------------------------------------------------

// /diagnose answers "why does it not work here" without a server object, so
// that it works when CreateObject fails: it reads the host, the registry and
// the files itself, has the host of the other architecture read its own
// registry view, and only then tries a Connect to each server. One line per
// check: OK, WARNING or FAILED with what to do (INFO where nothing could be
// judged); the exit code is that of the worst finding.
var PRODUCT_CLASSES = [
  { progId: "Orvantis.RRASServer", clsid: "{3E7AABC1-DF45-414F-8A48-FDAFB04F26AA}" },
  { progId: "Orvantis.RASPort", clsid: "{9301CC6E-3191-46C7-A2B0-35B6B08E0E33}" }
];
var PRODUCT_TYPELIB = "{212CC192-68DF-43B9-902F-9122CA885457}\\1.0\\0";
var FINDING_CODES = { OK: 0, INFO: 0, WARNING: 1, FAILED: 2 };
// Set for the host of the other architecture: the file it reports its view to.
var DIAGNOSE_VIEW_VARIABLE = "RASADMIN_DIAGNOSE_VIEW";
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

function Findings() {
  this.list = [];
}

Findings.prototype.add = function (level, what, text) {
  this.list.push({ level: level, what: what, text: text });
};

Findings.prototype.worst = function () {
  var code = 0;
  for (var i = 0; i < this.list.length; i++) code = Math.max(code, FINDING_CODES[this.list[i].level]);
  return code;
};

function runDiagnose(options) {
  var scriptHost = hostArchitecture();
  var viewFile = shell().Environment("PROCESS")(DIAGNOSE_VIEW_VARIABLE);
  if (viewFile !== "") return reportView(scriptHost, viewFile);
  var findings = new Findings();
  findings.add("OK", "script host", describeHost(scriptHost));
  var created = viewFindings(scriptHost, findings);
  otherViewFindings(scriptHost, findings, created);
  if (contains(options.servers, null)) serviceFindings(findings);
  connectFindings(options, findings);
  for (var i = 0; i < findings.list.length; i++) {
    var finding = findings.list[i];
    WScript.Echo((finding.level + "        ").substring(0, 8) + finding.what + ": " + printable(finding.text));
  }
  return findings.worst();
}

// Remote and registry texts as one line: characters below 0x20 and 0x7F escaped.
function printable(text) {
  return String(text).replace(/[\u0000-\u001f\u007f]/g, function (c) {
    return "\\x" + ("0" + c.charCodeAt(0).toString(16)).slice(-2);
  });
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

function registerHint(scriptHost) {
  var regsvr32 = !scriptHost.onWindows64 ? "regsvr32"
      : scriptHost.root + (scriptHost.bits == 64 ? "\\System32" : "\\SysWOW64") + "\\regsvr32";
  return "install the package, or register the " + scriptHost.bits + "-bit Orvantis.dll with " +
      regsvr32 + " \"PATH\\Orvantis.dll\"";
}

// A path from the registry with its environment variables expanded (Wine's
// host counts the terminating NUL of the result as one of its characters).
function expandedPath(text) {
  var path = String(shell().ExpandEnvironmentStrings(text.replace(/^"(.*)"$/, "$1")));
  for (var end = 0; end < path.length && path.charCodeAt(end) !== 0; end++) {}
  return path.substring(0, end);
}

function registryValue(key) {
  try {
    return String(shell().RegRead(key));
  } catch (e) {
    return null;
  }
}

// The registration as this host's registry view has it, and a CreateObject;
// true when the server object could be created.
function viewFindings(scriptHost, findings) {
  var view = scriptHost.bits + "-bit ", files = fileSystem(), dlls = [], i;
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
    dll = expandedPath(dll);
    if (!files.FileExists(dll)) {
      findings.add("FAILED", view + product.progId, "class " + clsid + " names " + dll + ", which does not " +
                   "exist (moved or deleted): register Orvantis.dll again where it lies, or reinstall the package");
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
  try {
    new ActiveXObject("Orvantis.RRASServer");
    findings.add("OK", view + "CreateObject", "Orvantis.RRASServer created");
    return true;
  } catch (e) {
    findings.add("FAILED", view + "CreateObject", "cannot create Orvantis.RRASServer: " + describeError(e));
    return false;
  }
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
  var Unicode = -1;
  var text = commandOutput(function (saved) {
    return "cmd /c icacls \"" + folder + "\" /save \"" + saved + "\" >nul 2>&1";
  }, Unicode);
  var match = text === null ? null : /D:[^\r\n]*/.exec(text);
  return match ? match[0] : null;
}

// Runs the command line that commandLine(path) makes, which writes into the
// temporary file path (a host without Exec's output has no other way), and
// gives the file's text in that format, or null when it made none.
function commandOutput(commandLine, format) {
  var files = fileSystem(), saved = files.BuildPath(files.GetSpecialFolder(2), files.GetTempName());
  try {
    shell().Run(commandLine(saved), 0, true);
    if (!files.FileExists(saved)) return null;
    var file = files.OpenTextFile(saved, 1, false, format);
    try { return file.AtEndOfStream ? "" : file.ReadAll(); } finally { file.Close(); }
  } catch (e) {
    return null;
  } finally {
    if (files.FileExists(saved)) files.DeleteFile(saved, true);
  }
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
  var findings = new Findings(), lines = [];
  viewFindings(scriptHost, findings);
  for (var i = 0; i < findings.list.length; i++) {
    var f = findings.list[i];
    lines.push(f.level + "\t" + f.what + "\t" + f.text.replace(/[\t\r\n]/g, " "));
  }
  replaceFile(path, lines.join("\r\n") + "\r\n", "utf-16");
  return EXIT_OK;
}

// The other architecture's view, as its host reads it. Its failures are
// warnings here (this host runs the tool), unless this host cannot create the
// server object and that one can: then the tool runs in the wrong host.
function otherViewFindings(scriptHost, findings, created) {
  if (!scriptHost.other) return;
  var other = scriptHost.other, what = other.bits + "-bit host";
  var files = fileSystem(), report = files.BuildPath(files.GetSpecialFolder(2), files.GetTempName());
  var code;
  // The variable is set by cmd for the child alone (not every host can set one).
  try {
    code = "exit code " + shell().Run("cmd /c \"set " + DIAGNOSE_VIEW_VARIABLE + "=" + report + "&& \"" + other.run +
                                      "\" //nologo \"" + WScript.ScriptFullName + "\" /diagnose\"", 0, true);
  } catch (e) {
    code = describeError(e);
  }
  if (!files.FileExists(report)) {
    findings.add("WARNING", what, other.path + " did not report its registry view (" + code + "): run " +
                 "rasadmin.js /diagnose under it");
    return;
  }
  var file = files.OpenTextFile(report, 1, false, -1), otherCreated = false;
  try {
    while (!file.AtEndOfStream) {
      var parts = file.ReadLine().split("\t");
      if (parts.length != 3) continue;
      if (/CreateObject$/.test(parts[1]) && parts[0] == "OK") otherCreated = true;
      findings.add(parts[0] == "FAILED" ? "WARNING" : parts[0], parts[1], parts[2]);
    }
  } finally {
    file.Close();
    files.DeleteFile(report, true);
  }
  if (!created && otherCreated) {
    findings.add("FAILED", "architecture", "Orvantis.dll is registered for " + other.bits + "-bit hosts only: run " +
                 "the tool with " + other.path + ", or register the " + scriptHost.bits + "-bit build too");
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
    return "cmd /c sc query " + name + " >\"" + saved + "\" 2>&1";
  }, Ascii);
  var match = text === null ? null : /STATE\s*:\s*([1-7])\b/.exec(text);
  return match ? Number(match[1]) : null;
}

// A test Connect to each server, with its error explained.
function connectFindings(options, findings) {
  for (var i = 0; i < options.servers.length; i++) {
    var name = options.servers[i], label = name === null ? localServerName() : name, session = null;
    try {
      session = new Session(name, options);
      session.open();
      var ports = session.ports();
      findings.add("OK", "Connect " + label, "connected, " + ports.length + " port(s), " + countInUse(ports) + " in use");
    } catch (e) {
      if (!(e instanceof Failure)) throw e;
      var number = /error (\d+)/.exec(e.message);
      var advice = number && has(CONNECT_ADVICE, number[1]) ? ": " + CONNECT_ADVICE[number[1]] : "";
      findings.add("FAILED", "Connect " + label, e.message.replace(label + ": ", "") + advice);
    } finally {
      if (session) session.close();
    }
  }
  options.password = null;
}

// Last, once every method and table above is in place.
WScript.Quit(main());
