' Late binding from VBScript over the three-port fixture: members by name, the
' default member, For Each, variables as selectors, and how failures arrive.
Dim srv, p, i, names
Set srv = CreateObject("Orvantis.RRASServer")
srv.Connect
equal 3, srv.Count, "Count of the fixture's local server"
check Left(srv.Diagnostic, 14) = "Connected OK: ", "Diagnostic after Connect: """ & srv.Diagnostic & """"

' Item is the default member; a selector is a number or a port name.
equal "P1", srv(1).Name, "srv(1)"
equal "P3", srv.Item(3).Name, "srv.Item(3)"
equal "P2", srv("p2").Name, "a name in another letter case"
check srv(2) Is srv("P2"), "two selectors of one port give the same object"
For Each p In Array(0, 4, -1, "nope", "2")
  check IsEmpty(srv(p)), "srv(" & assertShow(p) & ") names no port and gives Empty"
Next

' Script variables arrive by reference; they select like their values.
names = ""
For i = 1 To srv.Count
  names = names & srv(i).Name & " "
Next
equal "P1 P2 P3 ", names, "srv(i) for i = 1 to Count"
names = ""
For Each p In srv
  names = names & p.Name & " "
Next
equal "P1 P2 P3 ", names, "For Each over the server"

srv.Refresh
equal "dana", srv(2).Username, "P2's user after Refresh"
equal 5, srv(2).Condition, "P2's condition"
equal "Authenticated", srv(2).ConditionName, "P2's condition name"
equal "Not connected", srv(1).Username, "an idle port's user"

srv.HangUpPort "P2"
equal "Type=8,Value=2", srv.Diagnostic, "HangUpPort by name"
check InStr(simLog(), "MprAdminPortDisconnect port=P2") > 0, "the simulator was asked to hang up P2"
equal "dana", srv(2).Username, "a hang-up shows only after the next Refresh"
srv.Refresh
equal "Not connected", srv(2).Username, "P2 after the hang-up and a Refresh"

' Failures: E_INVALIDARG is VBScript's error 5; members the type library does
' not offer for that access are error 438.
On Error Resume Next
CreateObject("Orvantis.RRASServer").Refresh
equal 5, Err.Number, "Refresh without a session"
Err.Clear
p = srv.Password
equal 438, Err.Number, "reading Password"
Err.Clear
srv.Count = 7
equal 438, Err.Number, "setting Count"
Err.Clear
On Error GoTo 0

' A failed Connect reports the platform's number and keeps the old ports.
srv.Server = "NOSUCH"
srv.Connect
check Left(srv.Diagnostic, 15) = "Not connected: ", "Diagnostic after a failed Connect: """ & srv.Diagnostic & """"
equal 0, srv.IsConnected, "IsConnected after a failed Connect"
equal 3, srv.Count, "the earlier ports stay after a failed Connect"

finish
