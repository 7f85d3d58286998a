// Assertions for client test scripts; run-script.sh puts this text in front of
// each JScript test.
//   check(cond, msg)              fails with msg unless cond is true
//   equal(expected, actual, msg)  fails unless expected === actual
//   simLog()                      the simulator's call log of this test so far
//   finish()                      prints ALL OK and quits 0, or quits 1
// A failure prints "FAIL: msg: expected X, got Y" and is counted.
var assertFailures = 0, assertChecks = 0;

function assertShow(value) {
  if (typeof value == "string") return "\"" + value + "\"";
  if (value === null) return "null";
  if (typeof value == "undefined") return "undefined";
  return String(value) + " (" + typeof value + ")";
}

function assertFail(msg) {
  assertFailures++;
  WScript.Echo("FAIL: " + msg);
}

function check(cond, msg) {
  assertChecks++;
  if (!cond) assertFail(msg);
}

function equal(expected, actual, msg) {
  assertChecks++;
  if (expected !== actual) assertFail(msg + ": expected " + assertShow(expected) + ", got " + assertShow(actual));
}

function simLog() {
  var fso = new ActiveXObject("Scripting.FileSystemObject");
  var path = new ActiveXObject("WScript.Shell").Environment("PROCESS")("ORVANTIS_SIM_LOG");
  if (!path || !fso.FileExists(path) || fso.GetFile(path).Size == 0) return "";
  return fso.OpenTextFile(path, 1).ReadAll();
}

function finish() {
  if (assertFailures == 0) {
    WScript.Echo("ALL OK");
    WScript.Quit(0);
  }
  WScript.Echo(assertFailures + " of " + assertChecks + " checks failed");
  WScript.Quit(1);
}

