' Copies both forks of a file, block by block, with Yield on: while each
' block transfers, the host keeps running (run with --progress on a terminal
' to watch the progress line).
'
'   build/i386/hostrun --progress examples/copy.bas
'
' It first makes a source file of its own in the temporary folder ($TMPDIR,
' else /tmp), then copies it, checks the copy byte for byte, and removes both.

Dim blockSize As Integer = 65536
Dim folder As FolderItem = SpecialFolder.Temporary
Dim source As FolderItem = folder.Child("hostrun-copy-source.dat")
Dim target As FolderItem = folder.Child("hostrun-copy-target.dat")

// The source: a data fork of 1 MiB and a resource fork of 100 KiB, filled
// with a pattern that repeats every 251 bytes.
Dim pattern As New MemoryBlock(4096)
For i As Integer = 0 To pattern.Size - 1
  pattern.Byte(i) = i Mod 251
Next
Dim maker As LargeBinaryStreamQZT = source.CreateLargeBinaryStreamQZT("BINA", "hRun")
For i As Integer = 1 To 256
  maker.WriteBlock(pattern, pattern.Size)
Next
maker.Close
maker = source.OpenAsResStreamQZT(True)
For i As Integer = 1 To 25
  maker.WriteBlock(pattern, pattern.Size)
Next
maker.Close
Print "Source " + source.Name + ": data fork " + Str(source.LogicalFileDataLengthQZT) + " bytes, resource fork " + Str(source.LogicalFileResLengthQZT) + " bytes"

// The copy: fork 0 is the data fork, fork 1 the resource fork. Creating the
// target gives it the source's type and creator.
For fork As Integer = 0 To 1
  Dim input As LargeBinaryStreamQZT
  Dim output As LargeBinaryStreamQZT
  Dim label As String
  If fork = 0 Then
    label = "data fork"
    input = source.OpenAsLargeBinaryStreamQZT(False)
    output = target.CreateLargeBinaryStreamQZT(source.MacType, source.MacCreator)
  Else
    label = "resource fork"
    input = source.OpenAsResStreamQZT(False)
    output = target.OpenAsResStreamQZT(True)
  End If
  input.Yield = True
  output.Yield = True
  Dim blocks As Integer
  While True
    Dim block As MemoryBlock = input.ReadBlock(blockSize)
    If block Is Nil Then Exit While
    output.WriteBlock(block, block.Size)
    If output.Lasterror <> 0 Then
      Print "Writing the " + label + " failed with Lasterror " + Str(output.Lasterror)
      Exit While
    End If
    blocks = blocks + 1
  Wend
  Print "Copied the " + label + ": " + Str(output.Length) + " bytes in " + Str(blocks) + " blocks"
  input.Close
  output.Close
Next

// The check: both forks again, side by side.
Dim same As Boolean = source.MacType = target.MacType And source.MacCreator = target.MacCreator
For fork As Integer = 0 To 1
  Dim a As LargeBinaryStreamQZT
  Dim b As LargeBinaryStreamQZT
  If fork = 0 Then
    a = source.OpenAsLargeBinaryStreamQZT(False)
    b = target.OpenAsLargeBinaryStreamQZT(False)
  Else
    a = source.OpenAsResStreamQZT(False)
    b = target.OpenAsResStreamQZT(False)
  End If
  same = same And a.Length = b.Length
  While same And Not a.EOF
    same = StrComp(a.Read(blockSize), b.Read(blockSize), 0) = 0
  Wend
  a.Close
  b.Close
Next
Print "The copy " + target.Name + " matches its source:", same

source.Delete
target.Delete
