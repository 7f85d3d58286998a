' The timing step of the figure 6 scripts, which the build appends to each:
' prints "step microseconds" for the time since `since`.
' Timer counts seconds since midnight.
Sub Report(stepName, since)
  Dim took
  took = Timer - since
  If took < 0 Then took = took + 86400
  WScript.Echo stepName & " " & CLng(took * 1000000)
End Sub
