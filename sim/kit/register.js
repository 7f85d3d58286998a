// register.js - registers a development copy of Orvantis.dll for the current
// user alone, and removes that registration again.
//
//   cscript //nologo register.js PATH\Orvantis.dll    registers that copy
//   cscript //nologo register.js /u [x86|x64]         removes it (both by default)
//
// The entries go below HKEY_CURRENT_USER\Software\Classes, which Windows reads
// before the machine's classes for this user's programs that run without
// elevation. Nothing of the machine changes and no administrator is needed:
// an installed Orvantis keeps serving every other account and every elevated
// program, and serves this account again once the copy is removed.
//
// Registering never takes over entries it did not make: when this account
// already has Orvantis entries of its own (written by hand or by another
// tool), it names them and changes nothing. It keeps a record of what it made
// in HKEY_CURRENT_USER\Software\Orvantis\UserRegistration, so that removing
// takes out exactly that and leaves the registry as it was before.
//
// Exit codes: 0 done, 1 usage error, 2 refused (nothing changed), 3 a registry
// operation failed (what had been written is removed again).
//
// The entries are those of the component's own registration, written into the
// kit when it was made. Registry work goes through reg.exe, which every
// Windows has, with /reg:32 or /reg:64 for the registry view of the copy's
// architecture.

var EXIT_OK = 0, EXIT_USAGE = 1, EXIT_REFUSED = 2, EXIT_FAILED = 3;

// The registration: rows [key below Software\Classes, value name (null: the
// default value, "*": the key alone), value]; the keys it owns, those one for
// both registry views and those of each view; the folders of classes they go
// into. In keys and values %MODULE% and %MODULE_LONG% stand for the DLL's path,
// %MODULE_DIR% for its folder and %TYPELIB_PLATFORM% for win32 or win64.
var REGISTRATION = /*@REGISTRATION@*/null;

var USAGE = [
  "register.js - registers a development copy of Orvantis.dll for you alone.",
  "",
  "  cscript //nologo register.js PATH\\Orvantis.dll    registers that copy",
  "  cscript //nologo register.js /u [x86|x64]         removes it again",
  "",
  "PATH\\Orvantis.dll must have the kit's mprapi.dll of the same architecture",
  "beside it. The copy serves your programs that run without elevation; an",
  "installed Orvantis serves everything else and serves you again after /u.",
  "Exit codes: 0 done, 1 usage error, 2 refused (nothing changed), 3 failed."
].join("\n");

var CLASSES = "HKCU\\Software\\Classes";
var RECORD = "HKCU\\Software\\Orvantis\\UserRegistration";
var RECORD_PARENTS = ["HKCU\\Software\\Orvantis", RECORD];
var ARCHITECTURES = ["x86", "x64"];
var MACHINE_TYPES = { 332: "x86", 34404: "x64" };  // IMAGE_FILE_MACHINE_I386, _AMD64

var shell = new ActiveXObject("WScript.Shell");
var files = new ActiveXObject("Scripting.FileSystemObject");

function say(text) { WScript.Echo(text); }

function quit(code, text) {
  if (text) say(text);
  WScript.Quit(code);
}

// ---------------------------------------------------------------- the system

function environment(name) {
  return shell.Environment("PROCESS")(name);
}

function windowsIs64Bit() {
  return environment("PROCESSOR_ARCHITECTURE").toLowerCase() !== "x86" ||
         environment("PROCESSOR_ARCHITEW6432") !== "";
}

// The registry view switch of reg.exe for an architecture: none on 32-bit
// Windows, which has one view.
function viewSwitch(architecture) {
  if (!windowsIs64Bit()) return "";
  return architecture === "x64" ? " /reg:64" : " /reg:32";
}

function quoted(text) { return "\"" + text + "\""; }

function temporaryFile() {
  return files.BuildPath(files.GetSpecialFolder(2).Path, files.GetTempName());
}

// reg.exe with ARGUMENTS: its exit code (0 success).
function reg(argumentsText) {
  return shell.Run("reg " + argumentsText, 0, true);
}

function exists(key, architecture) {
  return reg("query " + quoted(key) + viewSwitch(architecture)) === 0;
}

// A key's contents (the lines reg.exe exports for it, subkeys included), or
// null when it does not exist.
function exported(key, architecture) {
  var file = temporaryFile(), text = null;
  if (reg("export " + quoted(key) + " " + quoted(file) + viewSwitch(architecture) + " /y") === 0 &&
      files.FileExists(file)) {
    var stream = files.OpenTextFile(file, 1, false, -1);
    text = stream.AtEndOfStream ? "" : stream.ReadAll();
    stream.Close();
  }
  if (files.FileExists(file)) files.DeleteFile(file);
  return text;
}

// True when the key exists and holds no value and no subkey.
function isEmptyKey(key, architecture) {
  var text = exported(key, architecture);
  if (text === null) return false;
  var lines = text.split(/\r?\n/), keys = 0, values = 0;
  for (var i = 1; i < lines.length; i++) {  // line 0 names the export format
    if (/^\[/.test(lines[i])) keys++;
    else if (/\S/.test(lines[i])) values++;
  }
  return keys === 1 && values === 0;
}

function deleteKey(key, architecture) {
  return reg("delete " + quoted(key) + " /f" + viewSwitch(architecture)) === 0;
}

// ---------------------------------------------------------------- the record

function readRecord(name) {
  try { return String(shell.RegRead(RECORD + "\\" + name)); } catch (e) { return null; }
}

function recordedPath(architecture) { return readRecord(architecture); }

function createdList(architecture) {
  var text = readRecord(architecture + " created");
  return text ? text.split("|") : [];
}

function writeCreatedList(architecture, list) {
  shell.RegWrite(RECORD + "\\" + architecture + " created", list.join("|"), "REG_SZ");
}

function otherArchitecture(architecture) { return architecture === "x86" ? "x64" : "x86"; }

// ---------------------------------------------------------------- the entries

function platformOf(architecture) { return architecture === "x64" ? "win64" : "win32"; }

// TEXT with the placeholders filled in for the copy at PATH (a function as
// replacement, so that a "$" in the path stays as it is).
function filledIn(text, path, architecture) {
  function shortPath() {
    try { return files.GetFile(path).ShortPath; } catch (e) { return path; }  // the long form serves as well
  }
  return text.replace(/%MODULE_LONG%/g, function () { return path; })
             .replace(/%MODULE_DIR%/g, function () { return files.GetParentFolderName(path) + "\\"; })
             .replace(/%MODULE%/g, shortPath)
             .replace(/%TYPELIB_PLATFORM%/g, platformOf(architecture));
}

function ownedKeys(list, architecture) {
  var keys = [];
  for (var i = 0; i < list.length; i++) keys.push(CLASSES + "\\" + filledIn(list[i], "", architecture));
  return keys;
}

// The folders this registration writes into, parents first, each as
// "VIEW>KEY" (the architecture whose registry view holds it): the classes, the
// folder in which 64-bit Windows keeps the 32-bit view's own classes, the
// folders of classes, then the record's keys.
function containers(architecture) {
  var list = [architecture + ">" + CLASSES];
  if (architecture === "x86" && windowsIs64Bit()) list.push("x64>" + CLASSES + "\\Wow6432Node");
  for (var i = 0; i < REGISTRATION.containers.length; i++) {
    list.push(architecture + ">" + CLASSES + "\\" + REGISTRATION.containers[i]);
  }
  for (var j = 0; j < RECORD_PARENTS.length; j++) list.push(architecture + ">" + RECORD_PARENTS[j]);
  return list;
}

// Whether KEY of this architecture's registration is one of the other
// architecture's, recorded, that this view shows as it is: a registry that
// keeps such a key once for both views (Windows keeps the classes and
// interfaces of each view apart; not every registry does) shares it between the two.
function heldByOther(key, architecture) {
  var other = otherArchitecture(architecture), theirs = ownedKeys(REGISTRATION.perView, other), mine = false;
  for (var i = 0; i < theirs.length; i++) if (theirs[i] === key) mine = true;
  if (!mine || recordedPath(other) === null) return false;
  var text = exported(key, other);
  return text !== null && text === exported(key, architecture);
}

function viewOf(entry) { return entry.split(">")[0]; }
function keyOf(entry) { return entry.split(">")[1]; }

function regText(text) { return "\"" + text.replace(/\\/g, "\\\\").replace(/"/g, "\\\"") + "\""; }

// The registration of the copy at PATH as the text of a .reg file.
function registryFile(path, architecture) {
  var lines = ["Windows Registry Editor Version 5.00"], key = null;
  for (var i = 0; i < REGISTRATION.rows.length; i++) {
    var row = REGISTRATION.rows[i], rowKey = CLASSES + "\\" + filledIn(row[0], path, architecture);
    if (rowKey !== key) {
      lines.push("", "[" + rowKey.replace(/^HKCU\\/, "HKEY_CURRENT_USER\\") + "]");
      key = rowKey;
    }
    if (row[1] === "*") continue;
    lines.push((row[1] === null ? "@" : regText(row[1])) + "=" + regText(filledIn(row[2], path, architecture)));
  }
  return lines.join("\r\n") + "\r\n";
}

// ---------------------------------------------------------------- the work

// The PE machine type of FILE as "x86" or "x64", or null. Read as UTF-16 text,
// each character is one little-endian 16-bit word of the file.
function architectureOf(file) {
  var stream = files.OpenTextFile(file, 1, false, -1), head = "";
  try { head = stream.Read(2048); } catch (e) { head = ""; }
  stream.Close();
  if (head.length < 32 || head.charCodeAt(0) !== 0x5A4D) return null;  // "MZ"
  var header = (head.charCodeAt(30) + head.charCodeAt(31) * 65536) / 2;  // e_lfanew
  if (header % 1 !== 0 || header + 2 >= head.length ||
      head.charCodeAt(header) !== 0x4550 || head.charCodeAt(header + 1) !== 0) return null;  // "PE\0\0"
  return MACHINE_TYPES[head.charCodeAt(header + 2)] || null;
}

// Writes the registration of the copy at PATH into its view; false when reg
// import failed.
function importRegistration(path, architecture) {
  var file = temporaryFile();
  var stream = files.CreateTextFile(file, true, true);
  stream.Write(registryFile(path, architecture));
  stream.Close();
  var code = reg("import " + quoted(file) + viewSwitch(architecture));
  files.DeleteFile(file);
  return code === 0;
}

// Removes the registration of ARCHITECTURE that the record names; the other
// architecture's, if recorded, is written again, so that a key both shared
// is the other's again. Returns false when a registry operation failed.
function unregister(architecture) {
  var path = recordedPath(architecture), ok = true, i;
  if (path === null) return true;
  var other = otherArchitecture(architecture), otherStays = recordedPath(other) !== null;
  var owned = ownedKeys(REGISTRATION.perView, architecture);
  if (!otherStays) owned = owned.concat(ownedKeys(REGISTRATION.shared, architecture));
  for (i = 0; i < owned.length; i++) {
    if (exists(owned[i], architecture) && !deleteKey(owned[i], architecture)) {
      say("register: cannot remove " + owned[i]);
      ok = false;
    }
  }
  if (otherStays && !importRegistration(recordedPath(other), other)) {
    say("register: cannot write the " + other + " registration again");
    ok = false;
  }
  var created = createdList(architecture), handedOver = [];
  reg("delete " + quoted(RECORD) + " /v " + quoted(architecture) + " /f");
  reg("delete " + quoted(RECORD) + " /v " + quoted(architecture + " created") + " /f");
  // A folder the registration made goes when nothing else is in it; one that
  // the other architecture's registration still uses becomes part of that one.
  for (i = created.length - 1; i >= 0; i--) {
    var key = keyOf(created[i]), view = viewOf(created[i]);
    if (isEmptyKey(key, view)) {
      if (!deleteKey(key, view)) ok = false;
    } else if (otherStays && exists(key, view)) {
      handedOver.unshift(created[i]);
    }
  }
  if (otherStays && handedOver.length > 0) writeCreatedList(other, createdList(other).concat(handedOver));
  say("Removed the registration of " + path + " (" + architecture + ") for this account.");
  return ok;
}

function register(path) {
  if (!files.FileExists(path)) quit(EXIT_USAGE, "register: no such file: " + path);
  path = files.GetAbsolutePathName(path);
  if (files.GetFileName(path).toLowerCase() !== "orvantis.dll") {
    quit(EXIT_REFUSED, "register: " + path + " is not named Orvantis.dll");
  }
  var architecture = architectureOf(path);
  if (architecture === null) quit(EXIT_REFUSED, "register: " + path + " is no 32-bit or 64-bit Windows DLL");
  if (architecture === "x64" && !windowsIs64Bit()) {
    quit(EXIT_REFUSED, "register: " + path + " is the 64-bit build; this Windows runs only the 32-bit one");
  }
  if (!files.FileExists(files.BuildPath(files.GetParentFolderName(path), "mprapi.dll"))) {
    quit(EXIT_REFUSED, "register: no mprapi.dll beside " + path + ": copy the kit's " + architecture +
         "\\mprapi.dll there first (without it the copy would administer the real remote-access server)");
  }

  var previous = recordedPath(architecture);
  if (previous !== null) {
    say("Replacing the registration of " + previous + " (" + architecture + ").");
    if (!unregister(architecture)) quit(EXIT_FAILED, "register: cannot remove the previous registration");
  }

  // Entries this account has of its own, that this script did not make.
  var otherRecorded = recordedPath(otherArchitecture(architecture)) !== null;
  var owned = ownedKeys(REGISTRATION.perView, architecture), foreign = [], sharedKeys = 0, i;
  if (!otherRecorded) owned = owned.concat(ownedKeys(REGISTRATION.shared, architecture));
  for (i = 0; i < owned.length; i++) {
    if (!exists(owned[i], architecture)) continue;
    if (heldByOther(owned[i], architecture)) sharedKeys++;
    else foreign.push("  " + owned[i]);
  }
  if (foreign.length > 0) {
    quit(EXIT_REFUSED, "register: this account already has Orvantis entries of its own, which " +
         "register.js did not make; nothing was changed. Remove them first:\n" + foreign.join("\n"));
  }

  var folders = containers(architecture), created = [];
  for (i = 0; i < folders.length; i++) {
    if (!exists(keyOf(folders[i]), viewOf(folders[i]))) created.push(folders[i]);
  }
  // The record first: whatever happens next, /u finds what to remove.
  shell.RegWrite(RECORD + "\\" + architecture, path, "REG_SZ");
  writeCreatedList(architecture, created);

  if (!importRegistration(path, architecture)) {
    unregister(architecture);
    quit(EXIT_FAILED, "register: reg import failed; nothing is registered");
  }
  if (sharedKeys > 0) {
    say("This registry keeps " + sharedKeys + " of these keys once for both architectures: they name this " +
        "copy now, and the " + otherArchitecture(architecture) + " copy again when this one is removed.");
  }
  say("Registered " + path + " (" + architecture + ") for this account: its programs that run " +
      "without elevation now get this copy for Orvantis.RRASServer. Remove it with: " +
      "cscript //nologo register.js /u " + architecture);
}

function main() {
  var args = [];
  for (var i = 0; i < WScript.Arguments.length; i++) args.push(WScript.Arguments(i));
  if (args.length === 0 || /^[\/-](\?|h|help)$/i.test(args[0])) quit(args.length === 0 ? EXIT_USAGE : EXIT_OK, USAGE);
  if (/^[\/-]u$/i.test(args[0])) {
    if (args.length > 2 || (args.length === 2 && !/^x(86|64)$/i.test(args[1]))) quit(EXIT_USAGE, USAGE);
    var chosen = args.length === 2 ? [args[1].toLowerCase()] : ARCHITECTURES, ok = true, any = false;
    for (var k = 0; k < chosen.length; k++) {
      if (recordedPath(chosen[k]) === null) continue;
      any = true;
      if (!unregister(chosen[k])) ok = false;
    }
    if (!any) say("Nothing to remove: register.js has registered no copy for this account.");
    quit(ok ? EXIT_OK : EXIT_FAILED);
  }
  if (args.length !== 1 || /^[\/-]/.test(args[0])) quit(EXIT_USAGE, USAGE);
  register(args[0]);
  quit(EXIT_OK);
}

main();
