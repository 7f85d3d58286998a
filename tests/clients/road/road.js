// The road of a typical use from JScript, over road-ports.txt: create, connect,
// walk the ports, refresh, hang up and reset, read the identities, disconnect,
// and what the simulated server was asked along the way.
// JScript passes every value by value: whole numbers as VT_I4 (3), texts as
// VT_BSTR (8); failures arrive as exceptions carrying the HRESULT.
var fields = ["Name", "MediaName", "DeviceName", "DeviceType", "Condition", "ConditionName",
              "ConnectDuration", "Username", "Domain", "RemoteMachine", "IP", "BytesIn", "BytesOut", "Speed"];
// Every port after the first Refresh, in the fixture's order.
var rows = [
  ["VPN1-0", "PPTP", "WAN Miniport (PPTP)", "vpn", 5, "Authenticated", 3600, "grace", "CORP", "GRACE-LT", "10.20.0.5", -2147483648, -1, 10000000],
  ["VPN1-1", "PPTP", "WAN Miniport (PPTP)", "vpn", 3, "Waiting for call", 0, "Not connected", "", "", "", 0, 0, 10000000],
  ["VPN2-0", "PPTP", "WAN Miniport (PPTP)", "vpn", 5, "Authenticated", 600, "dana", "CORP", "DANA-PC", "10.20.0.7", 1000, 2000, 10000000],
  ["L2TP-0", "L2TP", "WAN Miniport (L2TP)", "vpn", 4, "Authenticating", 12, "Grace", "CORP-LAB", "LAB7", "10.20.0.9", 64, 32, 10000000],
  ["L2TP-1", "L2TP", "WAN Miniport (L2TP)", "vpn", 6, "Initializing", 0, "Not connected", "", "", "", 0, 0, 10000000],
  ["COM1", "rastapi", "Standard Modem", "modem", 1, "Disconnected", 0, "Not connected", "", "", "", 0, 0, 56000],
  ["COM2", "rastapi", "Standard Modem", "modem", 2, "Calling back", 90, "ravi", "BRANCH", "RAVI-HOME", "10.20.0.11", 300, 400, 33600],
  ["ISDN1", "isdn", "ISDN Channel", "isdn", 0, "Non operational", 0, "Not connected", "", "", "", 0, 0, 64000],
  ["ISDN2", "isdn", "ISDN Channel", "isdn", 9, "Unknown", -2147483648, "svc-backup", "CORP", "BACKUP1", "10.20.0.12", -294967296, 5, 128000]];
// A port after a hang-up or reset and a Refresh: listening, without a call.
var idle = [, , , , 3, "Waiting for call", 0, "Not connected", "", "", "", 0, 0, ];
// Before the first Refresh: the identity only.
var blank = [, , , , 0, "", 0, "", "", "", "", 0, 0, 0];
var E_INVALIDARG = -2147024809;

// The 14 properties of a port, read by name, in the order of fields.
function portValues(p) {
  var values = [];
  for (var c = 0; c < fields.length; c++) values.push(p[fields[c]]);
  return values;
}

// Compares values (from portValues) with a row of expectations; a hole in
// the row means "as in base", another row. === also tells numbers from texts.
function checkPort(label, values, row, base) {
  for (var c = 0; c < fields.length; c++)
    equal(row[c] === undefined ? base[c] : row[c], values[c], label + "." + fields[c]);
}

// The call log written since mark (a length of the log read earlier).
function logSince(mark) { return simLog().substring(mark); }
function occurrences(text, part) { return text.split(part).length - 1; }
function portNames(list) {
  var names = [];
  for (var i = 0; i < list.length; i++) names.push(list[i][0]);
  return names.join(" ");
}
var connectedText = /^Connected OK: -?\d+$/;

check(simLog().indexOf("fixture error") < 0, "the simulator read road-ports.txt: " + simLog());

// Both ProgIDs reach the class and connect to the local server.
var progIds = ["Orvantis.RRASServer.1", "Orvantis.RRASServer"];
for (var k = 0; k < progIds.length; k++) {
  var other = new ActiveXObject(progIds[k]);
  other.Connect();
  equal(1, other.IsConnected, progIds[k] + ": IsConnected after Connect");
  check(connectedText.test(other.Diagnostic), progIds[k] + ": Diagnostic after Connect reads \"Connected OK: n\", got \"" + other.Diagnostic + "\"");
  equal(9, other.Count, progIds[k] + ": Count");
  other.Disconnect();
}

// Connect: one session, then the ports one per enumeration call until the
// resume handle stays put, each buffer released.
var srv = new ActiveXObject("Orvantis.RRASServer");
equal("", srv.Server, "Server of a new object");
var mark = simLog().length;
srv.CONNECT();
var connectLog = logSince(mark);
equal(1, srv.IsConnected, "IsConnected");
check(connectedText.test(srv.DIAGNOSTIC), "Diagnostic after Connect: \"" + srv.Diagnostic + "\"");
equal(9, srv.count, "srv.count");
equal(1, occurrences(connectLog, "MprAdminServerConnect server=(local) -> 0"), "Connect opens one session with the local server: " + connectLog);
// The preferred length is one port record of the host's (and so the DLL's)
// architecture: 380 bytes on 32-bit Windows, 392 on 64-bit.
var portRecord = new ActiveXObject("WScript.Shell").Environment("PROCESS")("PROCESSOR_ARCHITECTURE") == "AMD64" ? 392 : 380;
equal(10, occurrences(connectLog, "MprAdminPortEnum level=0 pref=" + portRecord + " "), "nine ports and a last empty answer, one enumeration call each: " + connectLog);
equal(9, occurrences(connectLog, "MprAdminBufferFree -> 0"), "every buffer of the enumeration released: " + connectLog);

// Item by number (a literal and a loop variable, through Item and the
// default member), by name in another letter case; Enumerator in order.
var expectedNames = portNames(rows);
equal("VPN1-0", srv.Item(1).Name, "srv.Item(1)");
equal("ISDN2", srv(9).Name, "srv(9)");
equal("COM2", srv.item("com2").name, "srv.item(\"com2\")");
equal(undefined, srv(0), "srv(0)");
equal(undefined, srv(10), "srv(10)");
equal(undefined, srv("nope"), "srv(\"nope\")");
var names = [];
for (var i = 1; i <= srv.Count; i++) names.push(srv.Item(i).Name);
equal(expectedNames, names.join(" "), "srv.Item(i) for i from 1 to Count");
names = [];
for (i = 1; i <= srv.Count; i++) names.push(srv(i).Name);
equal(expectedNames, names.join(" "), "srv(i) for i from 1 to Count");
names = [];
for (var e = new Enumerator(srv); !e.atEnd(); e.moveNext()) names.push(e.item().Name);
equal(expectedNames, names.join(" "), "new Enumerator(srv)");

// Before the first Refresh the identity is there and the status is blank.
for (i = 0; i < rows.length; i++)
  checkPort("before Refresh: " + rows[i][0], portValues(srv(i + 1)), blank, rows[i]);

// Refresh fills every port in place: a port held from before shows it too.
var held = srv("VPN1-0");
mark = simLog().length;
srv.Refresh();
var refreshLog = logSince(mark);
for (i = 0; i < rows.length; i++)
  checkPort(rows[i][0], portValues(srv(i + 1)), rows[i], rows[i]);
checkPort("a port held from before Refresh", portValues(held), rows[0], rows[0]);
equal(9, occurrences(refreshLog, "MprAdminPortGetInfo level=0 "), "Refresh asks each port for its condition: " + refreshLog);
equal(9, occurrences(refreshLog, "MprAdminPortGetInfo level=1 "), "Refresh asks each port for its line speed: " + refreshLog);
var calls = ["VPN1-0", "VPN2-0", "L2TP-0", "COM2", "ISDN2"];
for (k = 0; k < calls.length; k++) {
  equal(1, occurrences(refreshLog, "MprAdminConnectionGetInfo level=0 port=" + calls[k] + " -> 0"), "Refresh reads the call on " + calls[k]);
  equal(1, occurrences(refreshLog, "MprAdminConnectionGetInfo level=1 port=" + calls[k] + " -> 0"), "Refresh reads the counters on " + calls[k]);
}
equal(10, occurrences(refreshLog, "MprAdminConnectionGetInfo"), "no connection query for idle or initializing ports: " + refreshLog);
equal(28, occurrences(refreshLog, "MprAdminBufferFree -> 0"), "every buffer of the refresh released");

// HangUpPort: the Diagnostic text names the selector's variant type and the
// port number; one disconnect for a selector that names a port.
mark = simLog().length;
var sel = 3;
srv.HangUpPort(sel);
equal("Type=3,Value=3", srv.Diagnostic, "HangUpPort(sel) with sel = 3");
equal("MprAdminPortDisconnect port=VPN2-0 -> 0\n", logSince(mark), "the call log of HangUpPort(sel)");
mark = simLog().length;
srv.hangupport("Com2");
equal("Type=8,Value=7", srv.Diagnostic, "HangUpPort(\"Com2\")");
equal("MprAdminPortDisconnect port=COM2 -> 0\n", logSince(mark), "the call log of HangUpPort(\"Com2\")");
equal("dana", srv(3).Username, "a hung-up port keeps its values until the next Refresh");

// Selectors that name no port: the text, and no platform call at all.
var noPort = [[0, "Type=3,Value=0"], [-1, "Type=3,Value=-1"], [10, "Type=3,Value=10"],
              [0.4, "Type=5,Value=0"], ["nope", "Type=8,Value=0"], ["3", "Type=8,Value=0"],
              [undefined, "Type=0,Value=0"], [null, "Type=1,Value=0"], [true, "Type=11,Value=0"]];
mark = simLog().length;
for (k = 0; k < noPort.length; k++) {
  srv.HangUpPort(noPort[k][0]);
  equal(noPort[k][1], srv.Diagnostic, "HangUpPort(" + assertShow(noPort[k][0]) + ")");
}
var before = srv.Diagnostic;
srv.ResetPort(10);
srv.ResetPort("nope");
equal(before, srv.Diagnostic, "ResetPort writes no Diagnostic");
equal("", logSince(mark), "selectors that name no port make no platform call");

// ResetPort by name in another letter case.
mark = simLog().length;
srv.ResetPort("isdn2");
equal("MprAdminPortReset port=ISDN2 -> 0\n", logSince(mark), "the call log of ResetPort(\"isdn2\")");
equal(before, srv.Diagnostic, "ResetPort(\"isdn2\") leaves Diagnostic as it was");

// Refresh shows the three ports idle; the others are as they were.
srv.Refresh();
for (i = 0; i < rows.length; i++) {
  var hungUp = /^(VPN2-0|COM2|ISDN2)$/.test(rows[i][0]);
  checkPort((hungUp ? "after the hang-up: " : "after the hang-up, untouched: ") + rows[i][0],
            portValues(srv(i + 1)), hungUp ? idle : rows[i], rows[i]);
}

// HangUpUser matches users without regard to letter case and counts them.
mark = simLog().length;
equal(2, srv.hangupuser("GRACE"), "HangUpUser(\"GRACE\") (grace on VPN1-0, Grace on L2TP-0)");
var hangUpLog = logSince(mark);
equal(1, occurrences(hangUpLog, "MprAdminPortDisconnect port=VPN1-0 -> 0"), "HangUpUser hangs up VPN1-0");
equal(1, occurrences(hangUpLog, "MprAdminPortDisconnect port=L2TP-0 -> 0"), "HangUpUser hangs up L2TP-0");
equal(2, occurrences(hangUpLog, "MprAdminPortDisconnect"), "HangUpUser makes two disconnect calls");
srv.Refresh();
checkPort("VPN1-0 after HangUpUser and Refresh", portValues(srv(1)), idle, rows[0]);
checkPort("L2TP-0 after HangUpUser and Refresh", portValues(srv(4)), idle, rows[3]);
equal(0, srv.HangUpUser("grace"), "HangUpUser once the Refresh shows grace gone");

// Identities: the thread does not impersonate; the process names its account,
// which the process environment names too (under Wine: the host and the Unix user).
var env = new ActiveXObject("WScript.Shell").Environment("PROCESS");
before = srv.Diagnostic;
equal("Cannot get thread token: 1008", srv.Whoami, "Whoami on a thread that does not impersonate");
equal(env("USERDOMAIN") + "\\" + env("USERNAME"), srv.WhoamiProcess, "WhoamiProcess names the account of USERDOMAIN and USERNAME");
equal(before, srv.Diagnostic, "Whoami and WhoamiProcess leave Diagnostic as it was");

// Disconnect: the list goes, a held port keeps its last values, and Refresh
// without a session throws E_INVALIDARG (0x80070057).
held = srv(1);
var heldValues = portValues(held);
mark = simLog().length;
srv.Disconnect();
equal("MprAdminServerDisconnect\n", logSince(mark), "the call log of Disconnect");
equal(0, srv.IsConnected, "IsConnected after Disconnect");
equal(0, srv.Count, "Count after Disconnect");
equal(undefined, srv(1), "srv(1) after Disconnect");
checkPort("a port held past Disconnect", portValues(held), heldValues, heldValues);
before = srv.Diagnostic;
var caught = 0;
try { srv.Refresh(); } catch (ex) { caught = ex.number; }
equal(E_INVALIDARG, caught, "Refresh after Disconnect");
equal("80070057", (caught >>> 0).toString(16), "Refresh after Disconnect, as an unsigned HRESULT");
equal(before, srv.Diagnostic, "a refused Refresh leaves Diagnostic as it was");
equal("Cannot get thread token: 1008", srv.Whoami, "Whoami after Disconnect");

// Server: an unknown name fails Connect with the platform's number; a named
// server is found in another letter case.
srv.Server = "NOSUCH";
mark = simLog().length;
srv.Connect();
equal("Not connected: 1722", srv.Diagnostic, "Connect to an unknown server");
equal(0, srv.IsConnected, "IsConnected after a failed Connect");
equal("MprAdminServerConnect server=NOSUCH -> 1722\n", logSince(mark), "the call log of the failed Connect");
srv.Server = "branch";
equal("branch", srv.Server, "Server as set");
srv.Connect();
equal(1, srv.IsConnected, "IsConnected after Connect to branch");
names = [];
for (e = new Enumerator(srv); !e.atEnd(); e.moveNext()) names.push(e.item().Name);
equal("B1 B2", names.join(" "), "the ports of the server BRANCH");
srv.Disconnect();

finish();
