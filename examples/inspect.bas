' Shows the sizes and the first bytes of both forks of a file, and its type
' and creator.
'
'   build/i386/hostrun examples/inspect.bas -- PATH

If Args.Count <> 1 Then
  Print "usage: hostrun inspect.bas -- PATH"
Else
  Dim f As FolderItem = GetFolderItem(Args(0))
  If Not f.Exists Then
    Print "There is no " + f.NativePath
  Else
    Print f.Name + ": type """ + f.MacType + """, creator """ + f.MacCreator + """"
    For fork As Integer = 0 To 1
      Dim label As String
      Dim s As LargeBinaryStreamQZT
      If fork = 0 Then
        label = "Data fork"
        s = f.OpenAsLargeBinaryStreamQZT(False)
      Else
        label = "Resource fork"
        s = f.OpenAsResStreamQZT(False)
      End If
      If s Is Nil Then
        Print label + ": cannot be opened"
      Else
        Dim shown As String
        Dim first As MemoryBlock = s.ReadBlock(16)
        If first <> Nil Then
          For i As Integer = 0 To first.Size - 1
            shown = shown + " " + Right("0" + Hex(first.Byte(i)), 2)
          Next
        End If
        Print label + ": " + Str(s.Length) + " bytes, first bytes:" + shown
        s.Close
      End If
    Next
  End If
End If
