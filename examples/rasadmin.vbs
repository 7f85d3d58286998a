' rasadmin.vbs - list and control the dial-in ports of a remote-access server.
'
' Usage:
'   cscript //nologo rasadmin.vbs [/server:NAME] [/user:ACCOUNT] [action]
'
' Actions (at most one; without one the ports are listed):
'   /hangupuser:USER   hang up every port on which USER is connected
'   /hangup:PORT       hang up one port, by number (1, 2, ...) or by name
'   /reset:PORT        reset one port, by number or by name
'
' /user runs every administrative call under that account. Its password is taken
' from the environment variable RASADMIN_PASSWORD when set, else read from
' standard input; never from the command line, where other users could see it.
'
' Exit codes: 0 done, 1 usage error, 2 cannot connect, 3 no such port.
Option Explicit

Const EXIT_OK = 0, EXIT_USAGE = 1, EXIT_CONNECT = 2, EXIT_NO_PORT = 3

Dim args : Set args = CreateObject("Scripting.Dictionary")
ParseArguments args
If args.Exists("?") Then Usage ""

Dim actions, action, a, count
actions = Array("hangupuser", "hangup", "reset")
count = 0
For Each a In actions
    If args.Exists(a) Then count = count + 1 : action = a
Next
If count > 1 Then Usage "give at most one action"
For Each a In args.Keys
    Select Case a
        Case "server", "user", "hangupuser", "hangup", "reset"
        Case Else : Usage "unknown option /" & a
    End Select
Next

Dim srv : Set srv = CreateObject("Orvantis.RRASServer")
If args.Exists("server") Then srv.Server = args("server")
If args.Exists("user") Then
    srv.Username = args("user")
    srv.Password = ReadPassword()
End If

srv.Connect
If srv.IsConnected = 0 Then
    Fail "Cannot connect to " & ServerLabel() & ": " & srv.Diagnostic, EXIT_CONNECT
End If

Select Case action
    Case "hangupuser"
        srv.Refresh
        WScript.Echo "Hung up " & srv.HangUpUser(args("hangupuser")) & " port(s) of " & args("hangupuser") & "."
    Case "hangup", "reset"
        Dim selector, port
        selector = PortSelector(args(action))
        Set port = Nothing
        If Not IsEmpty(srv(selector)) Then Set port = srv(selector)
        If port Is Nothing Then
            srv.Disconnect
            Fail "No port " & args(action) & " on " & ServerLabel() & ".", EXIT_NO_PORT
        End If
        If action = "hangup" Then
            srv.HangUpPort selector
            WScript.Echo "Hung up port " & port.Name & "."
        Else
            srv.ResetPort selector
            WScript.Echo "Reset port " & port.Name & "."
        End If
    Case Else
        srv.Refresh
        ListPorts
End Select

srv.Disconnect
WScript.Quit EXIT_OK

' --- helpers ---------------------------------------------------------------

' Fills `named` with the options, /name:value or /name, keyed by lower-case name.
Sub ParseArguments(named)
    Dim i, text, colon
    For i = 0 To WScript.Arguments.Count - 1
        text = WScript.Arguments(i)
        If Left(text, 1) <> "/" Then Usage "unexpected argument " & text
        colon = InStr(text, ":")
        If colon = 0 Then
            named(LCase(Mid(text, 2))) = ""
        Else
            named(LCase(Mid(text, 2, colon - 2))) = Mid(text, colon + 1)
        End If
    Next
End Sub

Sub Fail(message, code)
    WScript.Echo "rasadmin: " & message
    WScript.Quit code
End Sub

Sub Usage(problem)
    If problem <> "" Then WScript.Echo "rasadmin: " & problem
    Fail "usage: cscript //nologo rasadmin.vbs [/server:NAME] [/user:ACCOUNT]" & _
         " [/hangupuser:USER | /hangup:PORT | /reset:PORT]", EXIT_USAGE
End Sub

Function ServerLabel()
    If args.Exists("server") Then ServerLabel = args("server") Else ServerLabel = "the local server"
End Function

Function ReadPassword()
    ReadPassword = CreateObject("WScript.Shell").Environment("PROCESS")("RASADMIN_PASSWORD")
    If ReadPassword = "" Then ReadPassword = WScript.StdIn.ReadLine
End Function

' A port number when the text is all digits, else a port name.
Function PortSelector(text)
    Dim re : Set re = New RegExp
    re.Pattern = "^[0-9]+$"
    If re.Test(text) Then PortSelector = CLng(text) Else PortSelector = CStr(text)
End Function

Function Duration(seconds)
    Duration = (seconds \ 3600) & ":" & Right("0" & ((seconds \ 60) Mod 60), 2) & ":" & Right("0" & (seconds Mod 60), 2)
End Function

Sub ListPorts()
    Dim headers, numeric, rows, widths, row, c, p, line, cell
    headers = Array("Port", "Device", "Condition", "User", "Domain", "Remote", "IP", _
                    "Speed", "Connected", "Bytes in", "Bytes out")
    numeric = Array(False, False, False, False, False, False, False, True, True, True, True)
    widths = Array(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    Set rows = CreateObject("Scripting.Dictionary")
    rows.Add 0, headers
    For Each p In srv
        rows.Add rows.Count, Array(p.Name, p.DeviceName, p.ConditionName, p.Username, p.Domain, _
                                   p.RemoteMachine, p.IP, p.Speed, Duration(p.ConnectDuration), _
                                   p.BytesIn, p.BytesOut)
    Next
    For Each row In rows.Items
        For c = 0 To UBound(headers)
            If Len(row(c)) > widths(c) Then widths(c) = Len(row(c))
        Next
    Next
    For Each row In rows.Items
        line = ""
        For c = 0 To UBound(headers)
            cell = CStr(row(c))
            If numeric(c) Then cell = Space(widths(c) - Len(cell)) & cell Else cell = cell & Space(widths(c) - Len(cell))
            If c > 0 Then line = line & "  "
            line = line & cell
        Next
        WScript.Echo RTrim(line)
    Next
    WScript.Echo srv.Count & " port(s) on " & ServerLabel() & "."
End Sub
