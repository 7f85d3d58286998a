' Run by the 32-bit or the 64-bit cscript of a Wine prefix in which both builds
' of Orvantis may be registered:   cscript reach.vbs DLL
' DLL is the short path of the build of this host's architecture. Prints the
' host's processor architecture, checks that the class registered in this
' host's view of the registry is DLL, then creates a server object, connects to
' the simulated local server and prints its port names, one a line, and ALL OK.
' Exit codes: 0 done, 1 a check failed, 2 no server object could be created.
Option Explicit
Dim shell, clsid, registered, expected, server, port
Set shell = CreateObject("WScript.Shell")
WScript.Echo "host " & shell.Environment("PROCESS")("PROCESSOR_ARCHITECTURE")

On Error Resume Next
Set server = CreateObject("Orvantis.RRASServer")
If Err.Number <> 0 Then
  WScript.Echo "no server object: error " & Err.Number
  WScript.Quit 2
End If
clsid = shell.RegRead("HKCR\Orvantis.RRASServer\CLSID\")
registered = shell.RegRead("HKCR\CLSID\" & clsid & "\InprocServer32\")
On Error GoTo 0
expected = WScript.Arguments(0)
If LCase(registered) <> LCase(expected) Then
  WScript.Echo "FAIL: this host's class entry names " & registered & ", expected " & expected
  WScript.Quit 1
End If

server.Connect
If server.IsConnected = 0 Then
  WScript.Echo "FAIL: not connected: " & server.Diagnostic
  WScript.Quit 1
End If
For Each port In server
  WScript.Echo "port " & port.Name
Next
WScript.Echo "ALL OK"
