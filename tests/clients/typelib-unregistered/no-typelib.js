// With the classes registered and the type library not, new ActiveXObject
// still makes the objects, but no member can be called by name: every call
// throws the type library's load error, TYPE_E_LIBNOTREGISTERED (0x8002801D).
var TYPE_E_LIBNOTREGISTERED = -2147319779;

function thrown(call) {
  try { call(); } catch (ex) { return ex.number; }
  return 0;
}

var srv = new ActiveXObject("Orvantis.RRASServer");
equal("object", typeof srv, "new ActiveXObject(\"Orvantis.RRASServer\") without the type library");
var port = new ActiveXObject("Orvantis.RASPort.1");
equal("object", typeof port, "new ActiveXObject(\"Orvantis.RASPort.1\") without the type library");

var calls = [
  ["srv.Server = \"BRANCH\"", function () { srv.Server = "BRANCH"; }],
  ["srv.Server", function () { return srv.Server; }],
  ["srv.Connect()", function () { srv.Connect(); }],
  ["srv.CONNECT()", function () { srv.CONNECT(); }],
  ["srv.IsConnected", function () { return srv.IsConnected; }],
  ["srv.count", function () { return srv.count; }],
  ["srv.Item(1)", function () { return srv.Item(1); }],
  ["srv(1)", function () { return srv(1); }],
  ["srv.Refresh()", function () { srv.Refresh(); }],
  ["srv.HangUpPort(1)", function () { srv.HangUpPort(1); }],
  ["srv.HangUpUser(\"lee\")", function () { return srv.HangUpUser("lee"); }],
  ["srv.Diagnostic", function () { return srv.Diagnostic; }],
  ["srv.Whoami", function () { return srv.Whoami; }],
  ["srv.Disconnect()", function () { srv.Disconnect(); }],
  ["port.Name", function () { return port.Name; }]];
for (var k = 0; k < calls.length; k++)
  equal(TYPE_E_LIBNOTREGISTERED, thrown(calls[k][1]), calls[k][0]);

// The enumeration goes by dispatch id; it fails too, though Wine 8's
// Enumerator reports its own error rather than the load error.
var enumerated = thrown(function () { new Enumerator(srv); });
check(enumerated != 0, "new Enumerator(srv) fails (error " + enumerated + ")");

finish();
