// Smoke test through the registered DLL from JScript: both ProgIDs create a
// server object, late-bound calls reach its members by name, and a Connect
// to the simulator's built-in local server lists its ports.
var progIds = ["Orvantis.RRASServer", "Orvantis.RRASServer.1"];
for (var i = 0; i < progIds.length; i++) {
  var srv = new ActiveXObject(progIds[i]);
  equal("", srv.Diagnostic, progIds[i] + ": Diagnostic of a new object");
  equal(0, srv.IsConnected, progIds[i] + ": IsConnected of a new object");
  equal("", srv.Server, progIds[i] + ": Server of a new object");
  srv.Server = "RAS02";
  equal("RAS02", srv.Server, progIds[i] + ": Server after it was set");
  equal(0, srv.Count, progIds[i] + ": Count of a new object");
}

var server = new ActiveXObject("Orvantis.RRASServer");
server.Connect();
equal(1, server.IsConnected, "IsConnected after Connect to the local server");
check(server.Diagnostic.indexOf("Connected OK: ") == 0, "Diagnostic after Connect reads Connected OK: n, got \"" + server.Diagnostic + "\"");
check(server.Count > 0, "the built-in fixture's local server has ports, Count is " + server.Count);
WScript.Echo("Count: " + server.Count);
check(simLog().indexOf("MprAdminServerConnect") >= 0, "the simulator's log names MprAdminServerConnect: \"" + simLog() + "\"");
server.Disconnect();
equal(0, server.IsConnected, "IsConnected after Disconnect");

finish();
