' Figure 6, our side: a VBScript client end to end, several rounds of: a new
' server object, connect, refresh, walk the ports with For Each reading three
' properties of each, release. Each step is timed with Timer and printed as
' "step microseconds". An untimed first round loads the DLL and the fixture.
' The Report step (report.vbs) follows this text in the copy the build makes.
' Usage: cscript //nologo walk_ports.vbs ROUNDS
Option Explicit
Dim rounds, srv, started, round, port, a, b, c
rounds = CInt(WScript.Arguments(0))

Set srv = CreateObject("Orvantis.RRASServer")
srv.Connect
Set srv = Nothing
For round = 1 To rounds
  Set srv = CreateObject("Orvantis.RRASServer")
  started = Timer
  srv.Connect
  Report "connect", started
  started = Timer
  srv.Refresh
  Report "refresh", started
  started = Timer
  For Each port In srv
    a = port.Name
    b = port.ConditionName
    c = port.Username
  Next
  Report "walk", started
  WScript.Echo "ports " & srv.Count
  started = Timer
  Set srv = Nothing
  Report "release", started
Next
WScript.Echo "done"
