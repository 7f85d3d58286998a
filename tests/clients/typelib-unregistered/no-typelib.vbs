' With the classes registered and the type library not, CreateObject still
' makes the objects, but no member can be called by name: every lookup fails
' with the type library's load error, TYPE_E_LIBNOTREGISTERED (0x8002801D),
' which VBScript passes on as the error number itself.
Const TYPE_E_LIBNOTREGISTERED = -2147319779
Dim srv, port, x

' After each call by name: the call raised the load error.
Sub refused(what)
  equal TYPE_E_LIBNOTREGISTERED, Err.Number, what
  Err.Clear
End Sub

Set srv = CreateObject("Orvantis.RRASServer")
check IsObject(srv), "CreateObject(""Orvantis.RRASServer"") without the type library"
Set port = CreateObject("Orvantis.RASPort.1")
check IsObject(port), "CreateObject(""Orvantis.RASPort.1"") without the type library"

On Error Resume Next
srv.Server = "BRANCH" : refused "srv.Server = ""BRANCH"""
x = srv.Server : refused "srv.Server"
srv.Connect : refused "srv.Connect"
SRV.CONNECT : refused "SRV.CONNECT"
x = srv.IsConnected : refused "srv.IsConnected"
x = srv.count : refused "srv.count"
x = srv.Item(1) : refused "srv.Item(1)"
srv.Refresh : refused "srv.Refresh"
srv.HangUpPort 1 : refused "srv.HangUpPort 1"
x = srv.HangUpUser("lee") : refused "srv.HangUpUser(""lee"")"
x = srv.Diagnostic : refused "srv.Diagnostic"
x = srv.Whoami : refused "srv.Whoami"
srv.Disconnect : refused "srv.Disconnect"
x = port.Name : refused "port.Name"

' The default member and For Each go by dispatch id, without a name; they
' fail too, though not with the load error itself. Wine 8's VBScript lets a
' failed srv(1) pass silently as Empty, so only Set shows it; and a failed
' For Each under On Error Resume Next still runs its body once.
Dim visited
Set x = Nothing
Set x = srv(1)
check Err.Number <> 0 And x Is Nothing, "Set x = srv(1) gives no port (error " & Err.Number & ")"
Err.Clear
visited = 0
For Each x In srv
  If Err.Number = 0 Then visited = visited + 1
Next
check Err.Number <> 0, "For Each over the server fails (error " & Err.Number & ")"
equal 0, visited, "ports For Each visited"
Err.Clear
On Error GoTo 0

finish
