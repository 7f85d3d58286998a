' The road of a typical use from VBScript, over road-ports.txt: create, connect,
' walk the ports, refresh, hang up and reset, read the identities, disconnect,
' and what the simulated server was asked along the way.
' VBScript passes a plain variable by reference (VT_BYREF|VT_VARIANT, 16396)
' and a literal by value (small whole numbers as VT_I2, larger ones as VT_I4).
Dim fields, kinds, rows, idle
fields = Array("Name", "MediaName", "DeviceName", "DeviceType", "Condition", "ConditionName", _
               "ConnectDuration", "Username", "Domain", "RemoteMachine", "IP", "BytesIn", "BytesOut", "Speed")
kinds = Array(vbString, vbString, vbString, vbString, vbLong, vbString, _
              vbLong, vbString, vbString, vbString, vbString, vbLong, vbLong, vbLong)
' Every port after the first Refresh, in the fixture's order.
rows = Array( _
  Array("VPN1-0", "PPTP", "WAN Miniport (PPTP)", "vpn", 5, "Authenticated", 3600, "grace", "CORP", "GRACE-LT", "10.20.0.5", -2147483648, -1, 10000000), _
  Array("VPN1-1", "PPTP", "WAN Miniport (PPTP)", "vpn", 3, "Waiting for call", 0, "Not connected", "", "", "", 0, 0, 10000000), _
  Array("VPN2-0", "PPTP", "WAN Miniport (PPTP)", "vpn", 5, "Authenticated", 600, "dana", "CORP", "DANA-PC", "10.20.0.7", 1000, 2000, 10000000), _
  Array("L2TP-0", "L2TP", "WAN Miniport (L2TP)", "vpn", 4, "Authenticating", 12, "Grace", "CORP-LAB", "LAB7", "10.20.0.9", 64, 32, 10000000), _
  Array("L2TP-1", "L2TP", "WAN Miniport (L2TP)", "vpn", 6, "Initializing", 0, "Not connected", "", "", "", 0, 0, 10000000), _
  Array("COM1", "rastapi", "Standard Modem", "modem", 1, "Disconnected", 0, "Not connected", "", "", "", 0, 0, 56000), _
  Array("COM2", "rastapi", "Standard Modem", "modem", 2, "Calling back", 90, "ravi", "BRANCH", "RAVI-HOME", "10.20.0.11", 300, 400, 33600), _
  Array("ISDN1", "isdn", "ISDN Channel", "isdn", 0, "Non operational", 0, "Not connected", "", "", "", 0, 0, 64000), _
  Array("ISDN2", "isdn", "ISDN Channel", "isdn", 9, "Unknown", -2147483648, "svc-backup", "CORP", "BACKUP1", "10.20.0.12", -294967296, 5, 128000))
' A port after a hang-up or reset and a Refresh: listening, without a call.
idle = Array(Empty, Empty, Empty, Empty, 3, "Waiting for call", 0, "Not connected", "", "", "", 0, 0, Empty)

' The 14 properties of a port, in the order of fields.
Function portValues(p)
  portValues = Array(p.Name, p.MediaName, p.DeviceName, p.DeviceType, p.Condition, p.ConditionName, _
                     p.ConnectDuration, p.Username, p.Domain, p.RemoteMachine, p.IP, p.BytesIn, p.BytesOut, p.Speed)
End Function

' Compares values (from portValues) with a row of expectations; Empty in the
' row means "as in base", another row.
Sub checkPort(label, values, row, base)
  Dim c, want
  For c = 0 To UBound(fields)
    want = row(c)
    If IsEmpty(want) Then want = base(c)
    equal want, values(c), label & "." & fields(c)
    equal kinds(c), VarType(values(c)), label & "." & fields(c) & " variant type"
  Next
End Sub

' The call log written since mark (a length of the log read earlier).
Function logSince(mark)
  logSince = Mid(simLog(), mark + 1)
End Function

Function occurrences(text, part)
  occurrences = UBound(Split(text, part))
  If occurrences < 0 Then occurrences = 0
End Function

Dim connectedText
Set connectedText = New RegExp
connectedText.Pattern = "^Connected OK: -?\d+$"

check InStr(simLog(), "fixture error") = 0, "the simulator read road-ports.txt: " & simLog()

' Both ProgIDs reach the class and connect to the local server.
Dim progId, srv, mark
For Each progId In Array("Orvantis.RRASServer.1", "Orvantis.RRASServer")
  Set srv = CreateObject(progId)
  srv.Connect
  equal 1, srv.IsConnected, progId & ": IsConnected after Connect"
  check connectedText.Test(srv.Diagnostic), progId & ": Diagnostic after Connect reads ""Connected OK: n"", got """ & srv.Diagnostic & """"
  equal 9, srv.Count, progId & ": Count"
  srv.Disconnect
Next

' Connect: one session, then the ports one per enumeration call until the
' resume handle stays put, each buffer released.
Set srv = CreateObject("Orvantis.RRASServer")
equal "", srv.Server, "Server of a new object"
mark = Len(simLog())
SRV.CONNECT
Dim connectLog
connectLog = logSince(mark)
equal 1, srv.IsConnected, "IsConnected"
check connectedText.Test(srv.DIAGNOSTIC), "Diagnostic after Connect: """ & srv.Diagnostic & """"
equal 9, srv.count, "srv.count"
equal 1, occurrences(connectLog, "MprAdminServerConnect server=(local) -> 0"), "Connect opens one session with the local server: " & connectLog
' The preferred length is one port record of the host's (and so the DLL's)
' architecture: 380 bytes on 32-bit Windows, 392 on 64-bit.
Dim portRecord
portRecord = 380
If CreateObject("WScript.Shell").Environment("PROCESS")("PROCESSOR_ARCHITECTURE") = "AMD64" Then portRecord = 392
equal 10, occurrences(connectLog, "MprAdminPortEnum level=0 pref=" & portRecord & " "), "nine ports and a last empty answer, one enumeration call each: " & connectLog
equal 9, occurrences(connectLog, "MprAdminBufferFree -> 0"), "every buffer of the enumeration released: " & connectLog

' Item by number (a literal and a loop variable, through Item and the
' default member), by name in another letter case; For Each in order.
Dim i, p, row, names, expectedNames
expectedNames = ""
For i = 0 To UBound(rows)
  row = rows(i)
  expectedNames = expectedNames & row(0) & " "
Next
equal "VPN1-0", srv.Item(1).Name, "srv.Item(1)"
equal "ISDN2", srv(9).Name, "srv(9)"
equal "COM2", srv.item("com2").name, "srv.item(""com2"")"
check IsEmpty(srv(0)) And IsEmpty(srv(10)) And IsEmpty(srv("nope")), "srv(0), srv(10), srv(""nope"") name no port and give Empty"
names = ""
For i = 1 To srv.Count
  names = names & srv.Item(i).Name & " "
Next
equal expectedNames, names, "srv.Item(i) for i = 1 To Count"
names = ""
For i = 1 To srv.Count
  names = names & srv(i).Name & " "
Next
equal expectedNames, names, "srv(i) for i = 1 To Count"
names = ""
For Each p In srv
  names = names & p.Name & " "
Next
equal expectedNames, names, "For Each p In srv"

' Before the first Refresh the identity is there and the status is blank.
Dim blank
blank = Array(Empty, Empty, Empty, Empty, 0, "", 0, "", "", "", "", 0, 0, 0)
For i = 0 To UBound(rows)
  row = rows(i)
  checkPort "before Refresh: " & row(0), portValues(srv(i + 1)), blank, row
Next

' Refresh fills every port in place: a port held from before shows it too.
Dim held
Set held = srv("VPN1-0")
mark = Len(simLog())
srv.Refresh
Dim refreshLog
refreshLog = logSince(mark)
For i = 0 To UBound(rows)
  row = rows(i)
  checkPort row(0), portValues(srv(i + 1)), row, row
Next
row = rows(0)
checkPort "a port held from before Refresh", portValues(held), row, row
check held Is srv(1), "the held port and srv(1) are one object"
equal 9, occurrences(refreshLog, "MprAdminPortGetInfo level=0 "), "Refresh asks each port for its condition: " & refreshLog
equal 9, occurrences(refreshLog, "MprAdminPortGetInfo level=1 "), "Refresh asks each port for its line speed: " & refreshLog
For Each p In Array("VPN1-0", "VPN2-0", "L2TP-0", "COM2", "ISDN2")
  equal 1, occurrences(refreshLog, "MprAdminConnectionGetInfo level=0 port=" & p & " -> 0"), "Refresh reads the call on " & p
  equal 1, occurrences(refreshLog, "MprAdminConnectionGetInfo level=1 port=" & p & " -> 0"), "Refresh reads the counters on " & p
Next
equal 10, occurrences(refreshLog, "MprAdminConnectionGetInfo"), "no connection query for idle or initializing ports: " & refreshLog
equal 28, occurrences(refreshLog, "MprAdminBufferFree -> 0"), "every buffer of the refresh released"

' HangUpPort: the Diagnostic text names the selector's variant type and the
' port number; one disconnect for a selector that names a port.
Dim sel
sel = 3
mark = Len(simLog())
srv.HangUpPort sel
equal "Type=16396,Value=3", srv.Diagnostic, "HangUpPort with a variable holding 3"
equal "MprAdminPortDisconnect port=VPN2-0 -> 0" & vbLf, logSince(mark), "the call log of HangUpPort sel"
mark = Len(simLog())
srv.hangupport "Com2"
equal "Type=8,Value=7", srv.Diagnostic, "HangUpPort ""Com2"""
equal "MprAdminPortDisconnect port=COM2 -> 0" & vbLf, logSince(mark), "the call log of HangUpPort ""Com2"""
equal "dana", srv(3).Username, "a hung-up port keeps its values until the next Refresh"

' Selectors that name no port: the text, and no platform call at all.
Dim before
mark = Len(simLog())
srv.HangUpPort 0
equal "Type=2,Value=0", srv.Diagnostic, "HangUpPort 0"
srv.HangUpPort (-1)
equal "Type=2,Value=-1", srv.Diagnostic, "HangUpPort -1"
srv.HangUpPort 100000
equal "Type=3,Value=100000", srv.Diagnostic, "HangUpPort 100000"
srv.HangUpPort "nope"
equal "Type=8,Value=0", srv.Diagnostic, "HangUpPort ""nope"""
srv.HangUpPort "3"
equal "Type=8,Value=0", srv.Diagnostic, "HangUpPort ""3"" (a text is a name, never a number)"
srv.HangUpPort Empty
equal "Type=0,Value=0", srv.Diagnostic, "HangUpPort Empty"
srv.HangUpPort Null
equal "Type=1,Value=0", srv.Diagnostic, "HangUpPort Null"
srv.HangUpPort True
equal "Type=11,Value=0", srv.Diagnostic, "HangUpPort True"
before = srv.Diagnostic
srv.ResetPort 10
srv.ResetPort "nope"
equal before, srv.Diagnostic, "ResetPort writes no Diagnostic"
equal "", logSince(mark), "selectors that name no port make no platform call"

' ResetPort by a literal number.
mark = Len(simLog())
srv.ResetPort 9
equal "MprAdminPortReset port=ISDN2 -> 0" & vbLf, logSince(mark), "the call log of ResetPort 9"
equal before, srv.Diagnostic, "ResetPort 9 leaves Diagnostic as it was"

' Refresh shows the three ports idle; the others are as they were.
srv.Refresh
For i = 0 To UBound(rows)
  row = rows(i)
  If row(0) = "VPN2-0" Or row(0) = "COM2" Or row(0) = "ISDN2" Then
    checkPort "after the hang-up: " & row(0), portValues(srv(i + 1)), idle, row
  Else
    checkPort "after the hang-up, untouched: " & row(0), portValues(srv(i + 1)), row, row
  End If
Next

' HangUpUser matches users without regard to letter case and counts them.
mark = Len(simLog())
equal 2, srv.hangupuser("GRACE"), "HangUpUser ""GRACE"" (grace on VPN1-0, Grace on L2TP-0)"
equal 1, occurrences(logSince(mark), "MprAdminPortDisconnect port=VPN1-0 -> 0"), "HangUpUser hangs up VPN1-0"
equal 1, occurrences(logSince(mark), "MprAdminPortDisconnect port=L2TP-0 -> 0"), "HangUpUser hangs up L2TP-0"
equal 2, occurrences(logSince(mark), "MprAdminPortDisconnect"), "HangUpUser makes two disconnect calls"
srv.Refresh
row = rows(0)
checkPort "VPN1-0 after HangUpUser and Refresh", portValues(srv(1)), idle, row
row = rows(3)
checkPort "L2TP-0 after HangUpUser and Refresh", portValues(srv(4)), idle, row
equal 0, srv.HangUpUser("grace"), "HangUpUser once the Refresh shows grace gone"

' Identities: the thread does not impersonate; the process names its account,
' which the process environment names too (under Wine: the host and the Unix user).
Dim env
Set env = CreateObject("WScript.Shell").Environment("PROCESS")
before = srv.Diagnostic
equal "Cannot get thread token: 1008", srv.Whoami, "Whoami on a thread that does not impersonate"
equal env("USERDOMAIN") & "\" & env("USERNAME"), srv.WhoamiProcess, "WhoamiProcess names the account of USERDOMAIN and USERNAME"
equal before, srv.Diagnostic, "Whoami and WhoamiProcess leave Diagnostic as it was"

' Disconnect: the list goes, a held port keeps its last values, and Refresh
' without a session is a script error (E_INVALIDARG is VBScript's error 5).
Dim heldValues
Set held = srv(1)
heldValues = portValues(held)
mark = Len(simLog())
srv.Disconnect
equal "MprAdminServerDisconnect" & vbLf, logSince(mark), "the call log of Disconnect"
equal 0, srv.IsConnected, "IsConnected after Disconnect"
equal 0, srv.Count, "Count after Disconnect"
check IsEmpty(srv(1)), "srv(1) after Disconnect gives Empty"
checkPort "a port held past Disconnect", portValues(held), heldValues, heldValues
before = srv.Diagnostic
On Error Resume Next
srv.Refresh
equal 5, Err.Number, "Refresh after Disconnect"
Err.Clear
On Error GoTo 0
equal before, srv.Diagnostic, "a refused Refresh leaves Diagnostic as it was"
equal "Cannot get thread token: 1008", srv.Whoami, "Whoami after Disconnect"

' Server: an unknown name fails Connect with the platform's number; a named
' server is found in another letter case.
srv.Server = "NOSUCH"
mark = Len(simLog())
srv.Connect
equal "Not connected: 1722", srv.Diagnostic, "Connect to an unknown server"
equal 0, srv.IsConnected, "IsConnected after a failed Connect"
equal "MprAdminServerConnect server=NOSUCH -> 1722" & vbLf, logSince(mark), "the call log of the failed Connect"
srv.Server = "branch"
equal "branch", srv.Server, "Server as set"
srv.Connect
equal 1, srv.IsConnected, "IsConnected after Connect to branch"
names = ""
For Each p In srv
  names = names & p.Name & " "
Next
equal "B1 B2 ", names, "the ports of the server BRANCH"
srv.Disconnect

finish
