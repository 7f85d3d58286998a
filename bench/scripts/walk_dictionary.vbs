' Figure 6, the platform's side: the same walk over a Scripting.Dictionary
' holding the same port objects, keyed by name. Connecting and filling the
' dictionary are not timed. The walk over Items is the comparison; the walk
' over the keys, fetching each item, is shown beside it.
' The Report step (report.vbs) follows this text in the copy the build makes.
' Usage: cscript //nologo walk_dictionary.vbs ROUNDS
Option Explicit
Dim rounds, srv, ports, started, round, port, key, a, b, c
rounds = CInt(WScript.Arguments(0))

Set srv = CreateObject("Orvantis.RRASServer")
srv.Connect
srv.Refresh
Set ports = CreateObject("Scripting.Dictionary")
For Each port In srv
  ports.Add port.Name, port
Next
For round = 1 To rounds
  started = Timer
  For Each port In ports.Items
    a = port.Name
    b = port.ConditionName
    c = port.Username
  Next
  Report "walk", started
  started = Timer
  For Each key In ports
    Set port = ports(key)
    a = port.Name
    b = port.ConditionName
    c = port.Username
  Next
  Report "walk-keys", started
Next
WScript.Echo "ports " & ports.Count
WScript.Echo "done"
