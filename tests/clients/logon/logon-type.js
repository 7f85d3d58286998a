// The logon the registered DLL asks the system for, as Wine's LogonUserW
// reports it on its debug channel (the test's output, matched by ctest): a
// network logon for the local server, one that keeps the credentials for a
// named server, the default provider for both, and a new logon whenever the
// calls reach the other kind of server. The password itself never appears.
var server = new ActiveXObject("Orvantis.RRASServer");
server.Username = "alice";
server.Password = "Pw-9f3c-never-shown";

WScript.Echo("step: local");
server.Connect();
equal(1, server.IsConnected, "Connect to the local server");
WScript.Echo("step: RAS02");
server.Server = "RAS02";
server.Connect();
equal(1, server.IsConnected, "Connect to RAS02");
server.Refresh();
WScript.Echo("step: local again");
server.Server = "";
server.Disconnect();
server.Disconnect();
equal(0, server.IsConnected, "after Disconnect");
finish();
