' Files whose names have accents and emoji, made and opened by folderitem
' and by path. A name may be written composed (é as one character) or
' decomposed (e and a combining accent): both name the one file.
'
'   build/i386/hostrun examples/names.bas
'
' The files go in the temporary folder ($TMPDIR, else /tmp) and are removed
' at the end.

Dim folder As FolderItem = SpecialFolder.Temporary
Dim names() As String
names.Append "café.txt"
names.Append "naïve résumé.txt"
names.Append "😀 smile.txt"
names.Append "日本語.txt"

// Made by folderitem: Child of the folder.
For Each name As String In names
  Dim f As FolderItem = folder.Child(name)
  Dim s As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT("TEXT", "ttxt")
  s.Write("in " + name)
  s.Close
  Print "Made " + f.Name + " (" + Str(Len(f.Name)) + " characters, " + Str(LenB(f.Name)) + " bytes)"
Next

// Opened by path: the shared Open takes the file's native path.
For i As Integer = 0 To names.Ubound
  Dim path As String = folder.NativePath + "/" + names(i)
  Dim s As LargeBinaryStreamQZT = LargeBinaryStreamQZT.Open(path, False)
  If s Is Nil Then
    Print "Cannot open " + names(i) + " by its path"
  Else
    Print "By path: " + s.Read(s.Length)
    s.Close
  End If
Next

// The decomposed spelling of café.txt finds the same file.
Dim decomposed As String = "cafe" + Chr(&h301) + ".txt"
Print "Decomposed spelling: " + Str(Len(decomposed)) + " characters; exists:", folder.Child(decomposed).Exists
Dim again As LargeBinaryStreamQZT = folder.Child(decomposed).OpenAsLargeBinaryStreamQZT(False)
If again <> Nil Then
  Print "It reads: " + again.Read(again.Length)
  again.Close
End If

For Each name As String In names
  folder.Child(name).Delete
Next
Print "Removed them all:", Not folder.Child(names(0)).Exists And Not folder.Child(names(2)).Exists
