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
  parallel: "value", timeout: "value", worker: "value",
  help: "flag", "?": "flag"
};
var ACTIONS = ["hangup", "reset", "hangupuser", "hangupolder"];
// Options that belong to some modes only.
var MODES_OF_OPTION = {
  format: ["list", "watch"], connected: ["list"], out: ["list", "watch"],
  whatif: ["action"], warn: ["check"], crit: ["check"], count: ["watch"]
};
var MODE_NAMES = { list: "the listing", watch: "/watch", action: "an action", check: "/check" };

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
  var args = argumentList(), worker = workerResultPath(args), code;
  if (worker !== null) captured = [];
  try {
    code = run(args);
  } catch (e) {
    // A failure while reporting a failure: the plainest message there is.
    try { reportLine("rasadmin: unexpected error: " + describeError(e)); } catch (ignored) {}
    code = EXIT_UNEXPECTED;
  }
  if (worker !== null) writeWorkerResult(worker, code);
  return code;
}

function run(args) {
  var checkMode = isCheck(args);
  try {
    var options = parseOptions(args);
    if (options.help) {
      for (var i = 0; i < HELP.length; i++) WScript.Echo(HELP[i]);
      return EXIT_OK;
    }
    // A worker of a fleet run only reads its server's ports, unless it acts.
    if (options.worker !== null && options.mode != "action") return forEachServer(options, null, byNumber);
    if (options.mode == "check") return runCheck(options);
    if (options.mode == "watch") return runWatch(options);
    if (options.mode == "action") return runAction(options);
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
  say("RAS UNKNOWN - " + failure.message);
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
  reportLine("rasadmin: " + message);
}

function reportLine(text) {
  if (captured) captured.push("m" + text);
  else if (host.stderr) host.stderr.WriteLine(text);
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
  if (modes.length > 1) throw usage("give only one of an action, /check and /watch");
  options.mode = modes.length ? modes[0] : "list";
  for (var option in MODES_OF_OPTION) {
    if (has(given, option) && !contains(MODES_OF_OPTION[option], options.mode)) {
      throw usage("/" + option + " works only with " + modeNames(MODES_OF_OPTION[option]));
    }
  }

  parseFleetOptions(given, options);
  options.user = has(given, "user") ? given.user : null;
  options.format = has(given, "format") ? given.format.toLowerCase() : "table";
  if (!contains(["table", "csv", "json"], options.format)) {
    throw usage("/format is table, csv or json, not " + given.format);
  }
  options.connectedOnly = has(given, "connected");
  options.out = has(given, "out") ? given.out : null;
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
  this.name = name;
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
  this.records = records;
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
// the worst code (rank orders the codes, worst last). Work that acts on a
// server (`inWorker`) runs where the server is served; other work is given
// the server's ports, read here or by a worker.
function forEachServer(options, work, rank, inWorker) {
  var worst = 0, worstRank = rank(0);
  function account(code) {
    if (rank(code) > worstRank) {
      worst = code;
      worstRank = rank(code);
    }
  }
  if (options.worker !== null) account(workerServe(options, work, inWorker));
  else if (usesWorkers(options)) workerSweep(options, work, inWorker, account);
  else serialSweep(options, work, account);
  options.password = null;
  return worst;
}

// The servers one after another, in this process.
function serialSweep(options, work, account) {
  var names = options.servers;
  for (var i = 0; i < names.length; i++) {
    var started = new Date().getTime(), seen = null;
    var code = serverRun(names[i], options, function (session) {
      seen = session;
      return work(session);
    });
    account(code);
    progress(options, i + 1, names.length, { name: names[i], started: started },
             { code: code, ports: seen && seen.records });
  }
}

// A failure of one server is reported and gives its code; an unexpected one
// ends the run. `remote` is a server already served by a worker.
function serverRun(name, options, work, remote) {
  var session = null;
  try {
    session = remote || new Session(name, options);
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
function Output(path, append) {
  this.path = path;
  this.append = append;
  this.fresh = true;  // nothing written yet by this run
}

// Whether the output already holds text (a watch log appended to).
Output.prototype.isEmpty = function () {
  if (this.path === null || !this.append) return true;
  var files = new ActiveXObject("Scripting.FileSystemObject");
  return !files.FileExists(this.path) || files.GetFile(this.path).Size <= 2;  // a byte-order mark
};

// Lines go out in blocks of many, one host call each: a call per line costs
// more than the line. Echo and WriteLine end each block as they end a line.
var LINES_PER_WRITE = 1000;

Output.prototype.write = function (lines) {
  if (this.path === null) {
    for (var i = 0; i < lines.length; i += LINES_PER_WRITE) {
      WScript.Echo(lines.slice(i, i + LINES_PER_WRITE).join("\r\n"));
    }
    return;
  }
  var ForWriting = 2, ForAppending = 8, Unicode = -1;
  var mode = this.append || !this.fresh ? ForAppending : ForWriting;
  var file;
  try {
    file = new ActiveXObject("Scripting.FileSystemObject").OpenTextFile(this.path, mode, true, Unicode);
  } catch (e) {
    throw new Failure(EXIT_USAGE, "cannot write " + this.path + ": " + describeError(e));
  }
  try {
    for (var j = 0; j < lines.length; j += LINES_PER_WRITE) {
      file.WriteLine(lines.slice(j, j + LINES_PER_WRITE).join("\r\n"));
    }
  } finally {
    file.Close();
  }
  this.fresh = false;
};

// A cell is quoted when it holds a quote, comma or line end, or begins or
// ends with white space; numbers never need it.
var CSV_QUOTED = /[",\r\n]|^\s|\s$/;
// A line none of whose cells needs quoting: no quote or line end, no white
// space at its ends or beside a comma, and (checked apart) no cell with a comma.
var CSV_PLAIN = /["\r\n]|^\s|\s$|\s,|,\s/;

function csvLine(values) {
  var line = values.join(",");  // null joins as an empty cell
  if (!CSV_PLAIN.test(line) && line.split(",").length == values.length) return line;
  var cells = [];
  for (var i = 0; i < values.length; i++) {
    var value = values[i];
    var text = value === null ? "" : typeof value == "number" ? String(value) : csvCell(String(value));
    cells.push(text);
  }
  return cells.join(",");
}

function csvCell(text) {
  return CSV_QUOTED.test(text) ? "\"" + text.replace(/"/g, "\"\"") + "\"" : text;
}

var JSON_ESCAPED = /[\\"\u0000-\u001f\u007f-\uffff]/;

function jsonValue(value) {
  if (value === null) return "null";
  if (typeof value == "number") return String(value);
  var text = String(value);
  if (!JSON_ESCAPED.test(text)) return "\"" + text + "\"";  // the common case, without a replace
  return "\"" + text.replace(/[\\"\u0000-\u001f\u007f-\uffff]/g, function (c) {
    if (c == "\"") return "\\\"";
    if (c == "\\") return "\\\\";
    return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
  }) + "\"";
}

// One object on one line. The keys' texts are made once per list of keys;
// values without a character to escape go in as they are.
function jsonObject(keys, values) {
  var names = jsonNames(keys), plain = !JSON_ESCAPED.test(values.join("")), members = [];
  for (var i = 0; i < keys.length; i++) {
    var value = values[i];
    members.push(names[i] + (value === null ? "null" : typeof value == "number" ? String(value)
        : plain ? "\"" + value + "\"" : jsonValue(value)));
  }
  return "{" + members.join(",") + "}";
}

var JSON_NAMES = [];  // [keys, their texts] for each list of keys seen

function jsonNames(keys) {
  for (var k = 0; k < JSON_NAMES.length; k++) {
    if (JSON_NAMES[k][0] === keys) return JSON_NAMES[k][1];
  }
  var names = [];
  for (var i = 0; i < keys.length; i++) names.push(jsonValue(keys[i]) + ":");
  JSON_NAMES.push([keys, names]);
  return names;
}

// The values of the COLUMNS of a record, in their order: one expression made
// from COLUMNS, a third of what the loop of fields() costs per row.
var columnValues = new Function("r", "return [r." + COLUMNS.join(", r.") + "];");

// The values of a record's keys, in their order.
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

// The table's columns; tableCells gives a record's cells in this order.
var TABLE_COLUMNS = [
  { title: "Server" }, { title: "#", right: true }, { title: "Port" }, { title: "Device" },
  { title: "Condition" }, { title: "User" }, { title: "Domain" }, { title: "Remote" }, { title: "IP" },
  { title: "Speed", right: true }, { title: "Connected", right: true }, { title: "Bytes in", right: true },
  { title: "Bytes out", right: true }
];

// One function for all cells of a row: a call per cell costs more than the cell.
function tableCells(r) {
  return ["" + r.Server, "" + r.Number, "" + r.Name, "" + r.DeviceName, "" + r.ConditionName,
          "" + (r.connected ? r.Username : NO_CONNECTION), "" + r.Domain, "" + r.RemoteMachine, "" + r.IP,
          "" + r.Speed, hms(r.ConnectDuration), "" + r.BytesIn, "" + r.BytesOut];
}

function runList(options) {
  var listing = new Listing(options.format, new Output(options.out, false)), totals = [];
  var code = forEachServer(options, function (session) {
    var ports = session.ports(), shown = [], inUse = 0;
    for (var i = 0; i < ports.length; i++) {
      if (ports[i].connected) inUse++;
      if (ports[i].connected || !options.connectedOnly) shown.push(ports[i]);
    }
    listing.add(shown);
    totals.push(session.label + ": " + ports.length + " port(s), " + inUse + " in use.");
    return EXIT_OK;
  }, byNumber);
  listing.finish(totals);
  return code;
}

// The listing as it is written: CSV and JSON rows server by server, as soon
// as each server is done; the table, whose columns fit all rows, at the end.
function Listing(format, output) {
  this.format = format;
  this.output = output;
  this.records = [];      // the table's
  this.begun = false;     // the CSV header or the JSON array's opening written
  this.held = null;       // the last JSON object: a comma follows unless it ends the array
}

Listing.prototype.add = function (records) {
  if (this.format == "table") {
    this.records = this.records.concat(records);
    return;
  }
  var lines = [], i;
  if (this.format == "csv") {
    if (!this.begun) lines.push(csvLine(COLUMNS));
    for (i = 0; i < records.length; i++) lines.push(csvLine(columnValues(records[i])));
    this.begun = true;
  } else {
    for (i = 0; i < records.length; i++) {
      if (!this.begun) lines.push("[");
      else lines.push(this.held + ",");
      this.begun = true;
      this.held = jsonObject(COLUMNS, columnValues(records[i]));
    }
  }
  if (lines.length > 0) this.output.write(lines);
};

Listing.prototype.finish = function (totals) {
  if (this.format == "table") this.output.write(table(this.records).concat(totals));
  else if (this.format == "csv") this.output.write(this.begun ? [] : [csvLine(COLUMNS)]);
  else this.output.write(this.begun ? [this.held, "]"] : ["[]"]);
};

function table(records) {
  var rows = [[]], widths = [], count = TABLE_COLUMNS.length, c, r;
  for (c = 0; c < count; c++) {
    rows[0].push(TABLE_COLUMNS[c].title);
    widths.push(TABLE_COLUMNS[c].title.length);
  }
  for (r = 0; r < records.length; r++) {
    var row = tableCells(records[r]);
    for (c = 0; c < count; c++) {
      if (row[c].length > widths[c]) widths[c] = row[c].length;
    }
    rows.push(row);
  }
  var lines = [], last = count - 1, right = [];
  for (c = 0; c < count; c++) right.push(TABLE_COLUMNS[c].right === true);
  blanks(Math.max.apply(Math, widths));  // every pad below is then in BLANKS
  for (r = 0; r < rows.length; r++) {
    var cells = rows[r];
    for (c = 0; c < count; c++) {
      var pad = BLANKS[widths[c] - cells[c].length];
      if (right[c]) cells[c] = pad + cells[c];
      else if (c < last) cells[c] += pad;
    }
    var text = cells.join("  ");
    // Only a line that ends in white space is searched for it (a costly search).
    lines.push(WHITE_SPACE.test(text.charAt(text.length - 1)) ? text.replace(TRAILING_BLANKS, "") : text);
  }
  return lines;
}

var TRAILING_BLANKS = /\s+$/, WHITE_SPACE = /\s/;
var BLANKS = [""];

// A run of n blanks, each length made once.
function blanks(n) {
  while (BLANKS.length <= n) BLANKS.push(BLANKS[BLANKS.length - 1] + " ");
  return BLANKS[n];
}

// --- Actions -------------------------------------------------------------------

function runAction(options) {
  return forEachServer(options, function (session) {
    var targets = selectTargets(session, session.ports(), options);
    if (targets.length == 0) return EXIT_OK;
    var verb = options.action == "reset" ? "reset" : "hang up";
    if (options.whatIf) {
      for (var i = 0; i < targets.length; i++) {
        say("What if: " + verb + " port " + describePort(targets[i]) + ".");
      }
      return EXIT_OK;
    }
    for (var j = 0; j < targets.length; j++) {
      if (options.action == "reset") session.server.ResetPort(targets[j].Number);
      else session.server.HangUpPort(targets[j].Number);
      session.checkAccount();
      say((options.action == "reset" ? "Reset" : "Hung up") + " port " + describePort(targets[j]) + ".");
    }
    return verify(session, targets, verb);
  }, byNumber, true);
}

// The ports the action acts on; a usage of a port that does not exist fails.
function selectTargets(session, ports, options) {
  var target = options.target, chosen = [], i;
  if (options.action == "hangup" || options.action == "reset") {
    var port = findPort(session, ports, target);
    if (!port) throw new Failure(EXIT_NO_PORT, session.label + ": no port " + target);
    if (options.action == "hangup" && !port.connected) {
      say("Port " + describePort(port) + " has no connection; nothing to hang up.");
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
    say((options.action == "hangupolder" ? "No connection older than " + target.text
        : "No connection of " + target.text) + " on " + session.label + "; nothing to hang up.");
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
      report(session.label + ": port " + before.Name + " still carries the connection of " +
             accountOf(before) + " after the " + (verb == "reset" ? "reset" : "hang-up"));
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
    say("RAS " + ["OK", "WARNING", "CRITICAL"][code] + " - " + inUse + " of " + ports.length +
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
  if (usesWorkers(options)) return watchSweeps(options);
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
    var output = new Output(options.out, true);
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
  var values = [time, event].concat(columnValues(record));
  if (format == "csv") return csvLine(values);
  if (format == "json") return jsonObject(EVENT_COLUMNS, values);
  var text = time + " " + event + " " + record.Server + " " + record.Name;
  if (record.connected) {
    text += " " + accountOf(record) + " from " + (record.RemoteMachine || "?") + " " +
        (record.IP || "?") + ", " + record.ConditionName + ", connected for " + hms(record.ConnectDuration);
  }
  return text;
}

// --- Fleet: servers from files, in parallel, with a deadline -------------------
//
// Windows Script Host runs one script thread, so a sweep that serves several
// servers at once, or gives up on one after a deadline, runs a copy of this
// script for each server: a worker, started through WScript.Shell with the
// options of the run, /server:NAME and /worker:FILE. A worker serves its one
// server and writes what it found into FILE.part, which it renames to FILE
// when complete; the parent reads the finished files in the order of the
// server list and carries on exactly as for a server it served itself. (A
// file, because Wine's script host gives no child's output or exit code; a
// rename, so that a file is never read half written.) A worker past the
// deadline is ended and its files removed.
//
// What a worker reports: the lines it printed and its messages, its exit code,
// and, for the modes that only read ports (listing, /check, /watch), the port
// records, which the parent then treats as a session of its own would.

var WORKER_PAUSE_MS = 20;   // between looks at the running workers

// The servers and how they are served: /server, /parallel, /timeout; and
// /worker:FILE, with which the tool runs itself for one server of a sweep.
function parseFleetOptions(given, options) {
  options.servers = has(given, "server") ? serverNames(given.server) : [null];
  options.parallel = has(given, "parallel") ? parseNumber(given.parallel, 1, 64, "/parallel:N") : 1;
  options.timeout = has(given, "timeout") ? parseNumber(given.timeout, 1, 86400, "/timeout:SECONDS") : null;
  options.worker = has(given, "worker") ? given.worker : null;
  options.given = [];
  for (var name in given) {
    if (has(given, name)) options.given.push({ name: name, value: given[name] });
  }
}

// The result file of a worker (/worker:FILE), or null.
function workerResultPath(args) {
  for (var i = 0; i < args.length; i++) {
    if (/^\/worker:/i.test(args[i])) return unquote(args[i].substring(8));
  }
  return null;
}

// The server names of /server: names and @FILE lists, separated by commas;
// the same name in any letter case is served once, in its first place.
function serverNames(text) {
  var items = text.split(","), names = [], seen = {};
  for (var i = 0; i < items.length; i++) {
    if (items[i] === "") throw usage("/server:" + text + " has an empty server name");
    var found = items[i].charAt(0) == "@" ? namesInFile(items[i].substring(1)) : [items[i]];
    for (var j = 0; j < found.length; j++) {
      var key = found[j].toLowerCase();
      if (has(seen, key)) continue;
      seen[key] = true;
      names.push(found[j]);
    }
  }
  return names;
}

// One server name a line; blank lines and # comments are ignored.
function namesInFile(path) {
  if (path === "") throw usage("/server:@ needs a file name: /server:@FILE");
  var text;
  try {
    text = readTextFile(path);
  } catch (e) {
    throw usage("cannot read the server list " + path + ": " + describeFileError(e));
  }
  var lines = text.split(/\r\n|\r|\n/), names = [];
  for (var i = 0; i < lines.length; i++) {
    var name = lines[i].replace(/#.*$/, "").replace(/^\s+|\s+$/g, "");
    if (name !== "") names.push(name);
  }
  if (names.length == 0) throw usage("the server list " + path + " names no server");
  return names;
}

// A text file in the system's code page or as Unicode with a byte-order mark.
function readTextFile(path) {
  var files = new ActiveXObject("Scripting.FileSystemObject");
  var ForReading = 1, Ascii = 0, Unicode = -1;
  var size = files.GetFile(path).Size;
  if (size == 0) return "";
  var file = files.OpenTextFile(path, ForReading, false, Ascii);
  var start = file.Read(Math.min(size, 2));
  file.Close();
  var unicode = start == "\u00ff\u00fe" || start == "\u00fe\u00ff";
  file = files.OpenTextFile(path, ForReading, false, unicode ? Unicode : Ascii);
  try {
    return file.AtEndOfStream ? "" : file.ReadAll().replace(/^\u00ef\u00bb\u00bf/, "");
  } finally {
    file.Close();
  }
}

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

// --- The worker's side

// In a worker, what the run printed, in order: "o" lines for the output and
// "m" lines for messages; null elsewhere.
var captured = null;

// A line of the run's output: the standard output, or the worker's result.
function say(line) {
  if (captured) captured.push("o" + line);
  else WScript.Echo(line);
}

// Serves the worker's one server. `inWorker` work runs here; otherwise only
// the port records are taken, and the parent does the work.
function workerServe(options, work, inWorker) {
  var name = options.servers[0];
  if (inWorker) return serverRun(name, options, work);
  return serverRun(name, options, function (session) {
    workerResult.ports = session.ports();
    return EXIT_OK;
  });
}

var workerResult = { ports: null };

// Writes the worker's result: FILE.part, renamed to FILE when complete.
function writeWorkerResult(path, code) {
  var files = new ActiveXObject("Scripting.FileSystemObject");
  var lines = ["rasadmin worker result", "c" + code];
  for (var i = 0; i < captured.length; i++) lines.push(encodeField(captured[i]));
  var ports = workerResult.ports;
  if (ports !== null) {
    var keys = recordKeys(ports);
    lines.push("k" + encodeFields(keys));
    for (var r = 0; r < ports.length; r++) lines.push("r" + encodeFields(fields(ports[r], keys)));
  }
  lines.push("end");
  var part = path + ".part";
  var file = files.CreateTextFile(part, true, true);
  try {
    file.Write(lines.join("\r\n") + "\r\n");
  } finally {
    file.Close();
  }
  files.MoveFile(part, path);
}

function recordKeys(records) {
  var keys = [];
  if (records.length > 0) {
    for (var key in records[0]) {
      if (has(records[0], key)) keys.push(key);
    }
  }
  return keys;
}

// A value as text: a type letter, then the value; backslash, tab and line
// ends escaped, so that a field holds no tab and a line no line end.
function encodeField(value) {
  if (value === null || value === undefined) return "z";
  if (typeof value == "number") return "n" + value;
  if (typeof value == "boolean") return value ? "t" : "f";
  var text = String(value);
  return "s" + (/[\\\t\r\n]/.test(text) ? text.replace(/[\\\t\r\n]/g, function (c) {
    return { "\\": "\\\\", "\t": "\\t", "\r": "\\r", "\n": "\\n" }[c];
  }) : text);
}

function encodeFields(values) {
  var cells = [];
  for (var i = 0; i < values.length; i++) cells.push(encodeField(values[i]));
  return cells.join("\t");
}

function decodeField(text) {
  var type = text.charAt(0), value = text.substring(1);
  if (type == "z") return null;
  if (type == "n") return Number(value);
  if (type == "t" || type == "f") return type == "t";
  return value.indexOf("\\") < 0 ? value : value.replace(/\\(.)/g, function (all, c) {
    return { "\\": "\\", t: "\t", r: "\r", n: "\n" }[c];
  });
}

// The result a worker wrote, or null when it is not a complete one.
function readWorkerResult(path) {
  var files = new ActiveXObject("Scripting.FileSystemObject");
  var file = files.OpenTextFile(path, 1, false, -1);
  var text;
  try {
    text = file.ReadAll();
  } finally {
    file.Close();
  }
  var lines = text.split("\r\n");
  if (lines[0] != "rasadmin worker result" || lines[lines.length - 2] != "end") return null;
  var result = { code: Number(lines[1].substring(1)), printed: [], ports: null }, keys = null;
  for (var i = 2; i < lines.length - 2; i++) {
    var kind = lines[i].charAt(0), rest = lines[i].substring(1);
    if (kind == "k") {
      keys = rest === "" ? [] : decodeFields(rest);
      result.ports = [];
    } else if (kind == "r") {
      var values = decodeFields(rest), record = {};
      for (var k = 0; k < keys.length; k++) record[keys[k]] = values[k];
      result.ports.push(record);
    } else {
      result.printed.push(decodeField(lines[i]));
    }
  }
  return result;
}

function decodeFields(text) {
  var cells = text.split("\t"), values = [];
  for (var i = 0; i < cells.length; i++) values.push(decodeField(cells[i]));
  return values;
}

// --- The parent's side

// A server the parent serves through a worker's result: its ports as read.
function RemoteSession(name, label, ports) {
  this.name = name;
  this.label = label;
  this.records = ports;
}
RemoteSession.prototype.open = function () {};
RemoteSession.prototype.close = function () {};
RemoteSession.prototype.ports = function () { return this.records; };

// Runs the servers through workers, at most options.parallel at once; calls
// done(code, index) for each in the order of the list, as soon as it and all
// before it are finished.
function workerSweep(options, work, inWorker, done) {
  var names = options.servers, running = [], finished = [], next = 0, delivered = 0;
  var run = new WorkerRun(options);
  try {
    while (delivered < names.length) {
      while (running.length < options.parallel && next < names.length) {
        running.push(run.start(names[next], next));
        next++;
      }
      var changed = false;
      for (var i = 0; i < running.length; i++) {
        var result = run.poll(running[i]);
        if (result === null) continue;
        finished[running[i].index] = result;
        progress(options, ++run.count, names.length, running[i], result);
        running.splice(i--, 1);
        changed = true;
      }
      while (delivered < names.length && finished[delivered]) {
        done(deliverResult(names[delivered], finished[delivered], options, work, inWorker), delivered);
        finished[delivered++] = null;
      }
      if (!changed) pause(WORKER_PAUSE_MS);
    }
  } finally {
    for (var j = 0; j < running.length; j++) run.end(running[j]);
    run.finish();
  }
}

// Replays what the worker printed, then goes on as for a server of our own.
// A worker's unexpected error ends the run, as it would have here.
function deliverResult(name, result, options, work, inWorker) {
  if (result.code == EXIT_UNEXPECTED) {
    var last = result.printed.length ? result.printed[result.printed.length - 1] : "m";
    throw new Failure(EXIT_UNEXPECTED, last.substring(1).replace(/^rasadmin: /, ""));
  }
  for (var i = 0; i < result.printed.length; i++) {
    var line = result.printed[i];
    if (line.charAt(0) == "m") reportLine(line.substring(1));
    else say(line.substring(1));
  }
  if (inWorker || result.ports === null) return result.code;
  return serverRun(name, options, work, new RemoteSession(name, labelOf(name), result.ports));
}

// The workers of one sweep: their command line, result files and deadline.
function WorkerRun(options) {
  this.options = options;
  this.count = 0;
  this.shell = shell();
  this.files = new ActiveXObject("Scripting.FileSystemObject");
  this.folder = workerFolder(this.shell);
  this.stem = "rasadmin-" + new Date().getTime() + "-" + Math.floor(Math.random() * 1e9) + "-";
  this.leftovers = [];
  this.command = quoteArgument(WScript.FullName) + " //nologo " + quoteArgument(WScript.ScriptFullName) +
      workerArguments(options);
  // A password read from standard input reaches the workers through their
  // environment, never their command line.
  this.environment = this.shell.Environment("PROCESS");
  this.setPassword = options.user !== null && this.environment("RASADMIN_PASSWORD") === "";
  if (this.setPassword) this.environment("RASADMIN_PASSWORD") = options.password;
}

WorkerRun.prototype.start = function (name, index) {
  var path = this.folder + "\\" + this.stem + index + ".result";
  var command = this.command + (name === null ? "" : " " + quoteArgument("/server:" + name)) +
      " " + quoteArgument("/worker:" + path);
  var started = new Date().getTime();
  return { name: name, index: index, path: path, started: started, process: this.shell.Exec(command) };
};

// The worker's result once it has one; a result of our own when it ended
// without one or ran past the deadline; else null.
WorkerRun.prototype.poll = function (worker) {
  var elapsed = new Date().getTime() - worker.started, label = labelOf(worker.name);
  if (this.files.FileExists(worker.path)) {
    var result = readWorkerResult(worker.path);
    this.remove(worker.path);
    return result || this.failure(label + ": the worker's result is incomplete", EXIT_UNEXPECTED);
  }
  if (worker.process.Status != 0) {
    if (this.files.FileExists(worker.path)) return this.poll(worker);  // renamed as it ended
    this.remove(worker.path + ".part");
    return this.failure(label + ": the worker ended without a result", EXIT_UNEXPECTED);
  }
  if (this.options.timeout !== null && elapsed >= this.options.timeout * 1000) {
    this.end(worker);
    var late = this.failure(label + ": no answer within " + this.options.timeout + " s");
    late.timedOut = true;
    return late;
  }
  return null;
};

// A result of the parent's own for a worker that gave none: the failure as
// the mode reports it.
WorkerRun.prototype.failure = function (message, code) {
  var check = this.options.mode == "check";
  code = code || (check ? CHECK_UNKNOWN : EXIT_CONNECT);
  var line = check && code == CHECK_UNKNOWN ? "oRAS UNKNOWN - " + message : "mrasadmin: " + message;
  return { code: code, printed: [line],
           ports: null };
};

// Ends a worker and removes what it may have written.
WorkerRun.prototype.end = function (worker) {
  try { worker.process.Terminate(); } catch (ignored) {}
  this.remove(worker.path + ".part");
  this.remove(worker.path);
};

// A file of a worker that was just ended may still be open for a moment: what
// cannot be removed now is tried again at the end of the sweep.
WorkerRun.prototype.remove = function (path) {
  if (!this.files.FileExists(path)) return;
  try {
    this.files.DeleteFile(path, true);
  } catch (e) {
    this.leftovers.push(path);
  }
};

WorkerRun.prototype.finish = function () {
  for (var attempt = 0; attempt < 50 && this.leftovers.length > 0; attempt++) {
    var left = this.leftovers;
    this.leftovers = [];
    for (var i = 0; i < left.length; i++) this.remove(left[i]);
    if (this.leftovers.length > 0) pause(100);
  }
  if (this.setPassword) this.environment.Remove("RASADMIN_PASSWORD");
};

// The folder of the workers' result files: RASADMIN_TEMP, else TEMP.
function workerFolder(shell) {
  var environment = shell.Environment("PROCESS");
  var folder = environment("RASADMIN_TEMP") || environment("TEMP") || environment("TMP");
  if (!folder) throw new Failure(EXIT_UNEXPECTED, "no folder for temporary files: set TEMP");
  return folder.replace(/\\$/, "");
}

// The options of the run that a worker needs, without the fleet's own.
function workerArguments(options) {
  var text = "";
  for (var i = 0; i < options.given.length; i++) {
    var name = options.given[i].name;
    if (contains(["server", "parallel", "timeout", "worker", "out", "format", "connected"], name)) continue;
    var value = options.given[i].value;
    text += " " + quoteArgument("/" + name + (value === null ? "" : ":" + value));
  }
  return text;
}

// An argument as the command line carries it: quoted when it holds a blank.
function quoteArgument(text) {
  if (text.indexOf("\"") >= 0) throw usage("a value with a quote cannot be passed on: " + text);
  return /[\s&|<>^]/.test(text) ? "\"" + text + "\"" : text;
}

function labelOf(name) {
  return name === null ? localServerName() : name;
}

// /watch through workers: each poll a sweep of the servers, each worker with
// a session of its own. As in a watch of one process, a server that fails is
// reported and left out of the polls after, and the lines of a poll follow
// its messages.
function watchSweeps(options) {
  var output = new Output(options.out, true), before = {}, worst = EXIT_OK;
  var servers = options.servers, csvHeader = output.isEmpty() && options.format == "csv";
  for (var poll = 1; servers.length > 0 && (options.count === null || poll <= options.count); poll++) {
    if (poll > 1 && options.interval > 0) WScript.Sleep(options.interval * 1000);
    var lines = [], time = timestamp(new Date()), answered = [];
    var sweep = copyOf(options);
    sweep.servers = servers;
    sweep.quietProgress = poll > 1;
    worst = Math.max(worst, forEachServer(sweep, function (session) {
      var key = session.label.toLowerCase(), ports = session.ports();
      events(has(before, key) ? before[key] : null, ports, time, options.format, lines);
      before[key] = ports;
      answered.push(session.name);
      return EXIT_OK;
    }, byNumber));
    if (csvHeader) output.write([csvLine(EVENT_COLUMNS)]);
    csvHeader = false;
    output.write(lines);
    servers = answered;
  }
  return worst;
}

function copyOf(object) {
  var copy = {};
  for (var key in object) {
    if (has(object, key)) copy[key] = object[key];
  }
  return copy;
}

// Waits; a host without WScript.Sleep (Wine's) waits for a short process.
function pause(ms) {
  if (host.canSleep) WScript.Sleep(ms);
  else shell().Run("cmd /c exit", 0, true);
}

// "[3/40] RAS07: 212 ports, 31 in use, 0.8 s", where it cannot mix with the
// data: on standard error, or on the output when the data goes to /out.
function progress(options, count, total, worker, result) {
  if (total < 2 || !(host.stderr || options.out !== null) || options.quietProgress) return;
  var text = "[" + count + "/" + total + "] " + labelOf(worker.name) + ": ";
  if (result.ports) {
    var inUse = 0;
    for (var i = 0; i < result.ports.length; i++) {
      if (result.ports[i].connected) inUse++;
    }
    text += result.ports.length + " ports, " + inUse + " in use";
  } else if (result.timedOut) {
    text += "no answer";
  } else {
    text += result.code == 0 ? "done" : "exit " + result.code;
  }
  text += ", " + ((new Date().getTime() - worker.started) / 1000).toFixed(1) + " s";
  if (host.stderr) host.stderr.WriteLine(text);
  else WScript.Echo(text);
}

// Last, once every method and table above is in place.
WScript.Quit(main());
