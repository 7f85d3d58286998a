' Soak through the registered DLL under cscript: cycles of create, connect,
' refresh, walk with For Each, port control, disconnect and release, each
' checking what it reads. The calls never end a connection, so every cycle
' sees the same four ports. ORVANTIS_VBS_SOAK_CYCLES sets another count.
Dim cycles, n, srv, port, walked, seen, started, problem, kept
cycles = 3000
If CreateObject("WScript.Shell").Environment("PROCESS")("ORVANTIS_VBS_SOAK_CYCLES") <> "" Then
  cycles = CLng(CreateObject("WScript.Shell").Environment("PROCESS")("ORVANTIS_VBS_SOAK_CYCLES"))
End If

' One cycle; returns what went wrong, or "".
Function Cycle()
  Cycle = ""
  Set srv = CreateObject("Orvantis.RRASServer")
  srv.Connect
  If srv.IsConnected <> 1 Then Cycle = "not connected: " & srv.Diagnostic : Exit Function
  If srv.Count <> 4 Then Cycle = "Count is " & srv.Count : Exit Function
  srv.Refresh
  walked = 0
  seen = ""
  For Each port In srv
    walked = walked + 1
    seen = seen & port.Name & "/" & port.Username & "/" & port.IP & "/" & port.BytesIn & " "
  Next
  If walked <> 4 Then Cycle = "For Each walked " & walked & " ports" : Exit Function
  If seen <> "P1/Not connected//0 P2/dana/10.9.0.2/1000 P3/Not connected//0 P4/erik/10.9.0.3/10 " Then
    Cycle = "the walk read " & seen : Exit Function
  End If
  Set kept = srv("p4")
  srv.HangUpPort 1
  srv.ResetPort "P3"
  If srv.HangUpUser("nobody") <> 0 Then Cycle = "HangUpUser(nobody) hung up ports" : Exit Function
  srv.Disconnect
  If srv.Count <> 0 Then Cycle = "ports left after Disconnect" : Exit Function
  Set srv = Nothing
  If kept.Username <> "erik" Then Cycle = "a port held past its server reads " & kept.Username
  Set kept = Nothing
End Function

started = Timer
For n = 1 To cycles
  ' An error raised in a cycle is told with its number, not left to end the
  ' script silently (cscript then prints nothing).
  On Error Resume Next
  problem = Cycle()
  If Err.Number <> 0 Then problem = "error &H" & Hex(Err.Number) & " (" & Err.Description & ")"
  On Error GoTo 0
  If problem <> "" Then Exit For
Next
equal "", problem, "cycle " & n
WScript.Echo "VBScript soak: " & (n - 1) & " cycles in " & FormatNumber(Timer - started, 1) & " s"
finish
