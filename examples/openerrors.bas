' Opens a file that is not there and one that may not be written, and
' catches what goes wrong: the plugin gives Nil for a stream it cannot open,
' and OpenStream turns that into an IOException with the File Manager's
' code, as a program that wants exceptions does.
'
'   build/i386/hostrun examples/openerrors.bas -- READ-ONLY-FILE
'
' READ-ONLY-FILE is a file this process may read and not write (for root,
' whom permissions do not stop, it opens).

Const fnfErr = -43
Const wrPermErr = -61

Function OpenStream(f As FolderItem, write As Boolean) As LargeBinaryStreamQZT
  Dim s As LargeBinaryStreamQZT = f.OpenAsLargeBinaryStreamQZT(write)
  If s <> Nil Then Return s
  If Not f.Exists Then Raise New IOException(f.Name + " is not there", fnfErr)
  Dim e As New IOException
  e.Message = f.Name + " cannot be opened for " + If2(write, "writing", "reading")
  e.ErrorNumber = wrPermErr
  Raise e
End Function

Function If2(condition As Boolean, yes As String, no As String) As String
  If condition Then Return yes
  Return no
End Function

Sub Attempt(f As FolderItem, write As Boolean)
  Try
    Dim s As LargeBinaryStreamQZT = OpenStream(f, write)
    Print "Opened " + f.Name + " for " + If2(write, "writing", "reading") + ": " + Str(s.Length) + " bytes"
    s.Close
  Catch e As IOException
    Print "IOException " + Str(e.ErrorNumber) + ": " + e.Message
  Finally
    Print "  (done with " + f.Name + ")"
  End Try
End Sub

If Args.Count <> 1 Then
  Print "usage: hostrun openerrors.bas -- READ-ONLY-FILE"
  Quit 2
End If

Attempt(SpecialFolder.Temporary.Child("hostrun-no-such-file.dat"), False)
Dim readOnly As FolderItem = GetFolderItem(Args(0))
Attempt(readOnly, False)
Attempt(readOnly, True)

// An exception no Try catches would end the program with status 1; this
// one is caught one level up, after the routine that raised it has gone.
Try
  Call OpenStream(readOnly.Parent.Child("hostrun-still-missing.dat"), True)
Catch e As RuntimeException
  Print "Caught as a RuntimeException too:", e IsA IOException, e.ErrorNumber
End Try
