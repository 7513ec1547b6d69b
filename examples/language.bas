' The language on its own, without the plugin: routines with ByRef and
' Optional parameters, arrays, For Each, Select Case, Do loops, numbers of
' several widths, text functions and exceptions of the program's own.
'
'   build/i386/hostrun examples/language.bas

Const kText = "the quick brown fox jumps over the lazy dog; The dog sleeps"

// The words of a text, in small letters, without punctuation.
Function Words(text As String) As String()
  Dim found() As String
  Dim cleaned As String = Lowercase(ReplaceAll(text, ";", " "))
  For i As Integer = 1 To CountFields(cleaned, " ")
    Dim word As String = Trim(NthField(cleaned, " ", i))
    If word <> "" Then found.Append word
  Next
  Return found
End Function

// How often each word comes, in the order first seen.
Sub Tally(words() As String, ByRef distinct() As String, ByRef counts() As Integer)
  For Each w As String In words
    Dim at As Integer = distinct.IndexOf(w)
    If at < 0 Then
      distinct.Append w
      counts.Append 1
    Else
      counts(at) += 1
    End If
  Next
End Sub

Function Kind(word As String) As String
  Select Case Len(word)
  Case 1 To 3
    Return "short"
  Case 4, 5
    Return "medium"
  Case Else
    Return "long"
  End Select
End Function

Function Pad(s As String, Optional width As Integer = 8) As String
  Do While Len(s) < width
    s += " "
  Loop
  Return s
End Function

Dim all() As String = Words(kText)
Dim distinct() As String
Dim counts() As Integer
Tally(all, distinct, counts)
Print Str(all.Count) + " words, " + Str(distinct.Count) + " of them different"
For i As Integer = 0 To distinct.Ubound
  If counts(i) > 1 Then Print Pad(distinct(i)) + Str(counts(i)) + "x, " + Kind(distinct(i))
Next

// Numbers of several widths.
Dim checksum As UInt16
For Each w As String In all
  For c As Integer = 1 To Len(w)
    checksum = checksum * 31 + Asc(Mid(w, c, 1))
  Next
Next
Dim share As Double = distinct.Count / all.Count
Print "checksum &h" + Hex(checksum) + ", distinct share " + Format(share, "0.0%")

// An exception of the program's own, raised deep down and caught here.
Function Checked(n As Int64) As Int64
  If n < 0 Then Raise New InvalidArgumentException("no negative lengths: " + Str(n), 22)
  Return n
End Function
Try
  Call Checked(-5)
Catch e As InvalidArgumentException
  Print "Caught " + e.Message + " (error " + Str(e.ErrorNumber) + ")"
End Try
