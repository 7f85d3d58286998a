' Smoke test through the registered DLL: both ProgIDs create a server object,
' late-bound calls reach its members by name, and a Connect to the local
' server of the simulator's built-in fixture loads the simulated mprapi.dll
' beside Orvantis.dll.
Dim progId, srv
For Each progId In Array("Orvantis.RRASServer", "Orvantis.RRASServer.1")
  Set srv = CreateObject(progId)
  equal "", srv.Diagnostic, progId & ": Diagnostic of a new object"
  equal 0, srv.IsConnected, progId & ": IsConnected of a new object"
  equal vbLong, VarType(srv.IsConnected), progId & ": IsConnected is a Long"
  equal "", srv.Server, progId & ": Server of a new object"
  srv.Server = "RAS02"
  equal "RAS02", srv.Server, progId & ": Server after it was set"
  equal 0, srv.Count, progId & ": Count of a new object"
Next

Set srv = CreateObject("Orvantis.RRASServer")
srv.Connect
equal 1, srv.IsConnected, "IsConnected after Connect to the local server"
check Left(srv.Diagnostic, 14) = "Connected OK: ", "Diagnostic after Connect reads Connected OK: n, got """ & srv.Diagnostic & """"
check srv.Count > 0, "the built-in fixture's local server has ports, Count is " & srv.Count
WScript.Echo "Count: " & srv.Count
check InStr(simLog(), "MprAdminServerConnect") > 0, "the simulator's log names MprAdminServerConnect: """ & simLog() & """"
srv.Disconnect
equal 0, srv.IsConnected, "IsConnected after Disconnect"

finish
