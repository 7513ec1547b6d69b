' Prints the size of a file's resource fork: of a file named on the command
' line, or of one this program makes (and removes) in the temporary folder.
'
'   build/i386/hostrun examples/resfork.bas
'   build/i386/hostrun examples/resfork.bas -- /path/to/a/file

Function Describe(bytes As Int64) As String
  Select Case bytes
  Case 0
    Return "empty"
  Case 1 To 1023
    Return Str(bytes) + " bytes"
  Case Else
    Return Format(bytes / 1024, "#,##0.0") + " KiB (" + Format(bytes, "#,##0") + " bytes)"
  End Select
End Function

Sub Show(f As FolderItem)
  Print f.Name + ": resource fork " + Describe(f.LogicalFileResLengthQZT) + _
    ", data fork " + Describe(f.LogicalFileDataLengthQZT)
End Sub

If Args.Count = 1 Then
  Dim named As FolderItem = GetFolderItem(Args(0))
  If named Is Nil Or Not named.Exists Then
    Print "There is no " + Args(0)
    Quit 1
  End If
  Show(named)
  Return
End If

Dim f As FolderItem = SpecialFolder.Temporary.Child("hostrun-resfork.dat")
Dim data As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT("TEXT", "ttxt")
data.Write("some text")
data.Close
Show(f)

// Resources of 5000 bytes: a little header, then a pattern.
Dim fork As ResStreamQZT = f.OpenAsResStreamQZT(True)
Dim block As New MemoryBlock(5000)
block.LittleEndian = False
block.UInt32Value(0) = 256
For i As Integer = 4 To block.Size - 1
  block.Byte(i) = i Mod 256
Next
fork.WriteBlock(block, block.Size)
fork.Close
Show(f)

// By a stream: its Length is the fork's size too.
fork = f.OpenAsResStreamQZT(False)
Print "The stream on it has Length " + Str(fork.Length) + "; it starts with " + Str(fork.ReadLong)
fork.Close
f.Delete
