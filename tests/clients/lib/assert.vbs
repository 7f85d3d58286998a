' Assertions for client test scripts; run-script.sh puts this text in front of
' each VBScript test, so the test itself must not say Option Explicit.
'   check cond, msg             fails with msg unless cond is True
'   equal expected, actual, msg fails unless both are the same kind (text,
'                               number, Empty, Null, object) and equal
'   simLog()                    the simulator's call log of this test so far
'   finish                      prints ALL OK and quits 0, or quits 1
' A failure prints "FAIL: msg: expected X, got Y" and is counted.
Option Explicit
Dim assertFailures, assertChecks
assertFailures = 0
assertChecks = 0

Function assertShow(value)
  If IsObject(value) Then
    If value Is Nothing Then assertShow = "Nothing" Else assertShow = "object " & TypeName(value)
  ElseIf IsEmpty(value) Then
    assertShow = "Empty"
  ElseIf IsNull(value) Then
    assertShow = "Null"
  ElseIf VarType(value) = vbString Then
    assertShow = """" & value & """"
  Else
    assertShow = CStr(value) & " (" & TypeName(value) & ")"
  End If
End Function

Function assertKind(value)
  If IsObject(value) Then
    assertKind = "object"
  ElseIf IsEmpty(value) Then
    assertKind = "empty"
  ElseIf IsNull(value) Then
    assertKind = "null"
  ElseIf VarType(value) = vbString Then
    assertKind = "text"
  ElseIf IsNumeric(value) Then
    assertKind = "number"
  Else
    assertKind = TypeName(value)
  End If
End Function

Sub assertFail(msg)
  assertFailures = assertFailures + 1
  WScript.Echo "FAIL: " & msg
End Sub

Sub check(cond, msg)
  assertChecks = assertChecks + 1
  If Not cond Then assertFail msg
End Sub

Sub equal(expected, actual, msg)
  Dim same
  assertChecks = assertChecks + 1
  If assertKind(expected) <> assertKind(actual) Then
    same = False
  ElseIf IsObject(expected) Then
    same = expected Is actual
  ElseIf IsEmpty(expected) Or IsNull(expected) Then
    same = True
  Else
    same = (expected = actual)
  End If
  If Not same Then assertFail msg & ": expected " & assertShow(expected) & ", got " & assertShow(actual)
End Sub

Function simLog()
  Dim fso, path
  Set fso = CreateObject("Scripting.FileSystemObject")
  path = CreateObject("WScript.Shell").Environment("PROCESS")("ORVANTIS_SIM_LOG")
  simLog = ""
  If path <> "" Then
    If fso.FileExists(path) Then
      If fso.GetFile(path).Size > 0 Then simLog = fso.OpenTextFile(path, 1).ReadAll()
    End If
  End If
End Function

Sub finish()
  If assertFailures = 0 Then
    WScript.Echo "ALL OK"
    WScript.Quit 0
  End If
  WScript.Echo assertFailures & " of " & assertChecks & " checks failed"
  WScript.Quit 1
End Sub

