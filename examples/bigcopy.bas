' Copies a file of 100 MB in chunks of 1 MiB, with a line of progress at
' every quarter, then checks the copy and removes both files.
'
'   build/i386/hostrun examples/bigcopy.bas          (100 MB)
'   build/i386/hostrun examples/bigcopy.bas -- 3     (3 MiB, as the tests run it)
'
' The files go in the temporary folder ($TMPDIR, else /tmp).

Const kChunk As Integer = 1048576  ' 1 MiB
Const kDefaultTotal As Int64 = 104857600

Function Megabytes(bytes As Int64) As String
  Return Format(bytes / kChunk, "0.0") + " MiB"
End Function

' A source of `total` bytes, each chunk filled with its own number.
Sub MakeSource(f As FolderItem, total As Int64)
  Dim chunk As New MemoryBlock(kChunk)
  Dim out As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT("BINA", "hRun")
  Dim written As Int64
  Dim n As Integer
  While written < total
    n += 1
    For i As Integer = 0 To kChunk - 1 Step 4096
      chunk.Int32Value(i) = n
    Next
    Dim size As Integer = Min(kChunk, total - written)
    out.WriteBlock(chunk, size)
    written += size
  Wend
  out.Close
End Sub

Var total As Int64 = kDefaultTotal
If Args.Count > 0 Then total = Val(Args(0)) * kChunk

Dim folder As FolderItem = SpecialFolder.Temporary
Dim source As FolderItem = folder.Child("hostrun-bigcopy-source.dat")
Dim target As FolderItem = folder.Child("hostrun-bigcopy-target.dat")
MakeSource(source, total)
Print "Copying " + Megabytes(total) + " in chunks of " + Megabytes(kChunk)

Dim input As LargeBinaryStreamQZT = source.OpenAsLargeBinaryStreamQZT(False)
Dim output As LargeBinaryStreamQZT = target.CreateLargeBinaryStreamQZT(source.MacType, source.MacCreator)
Dim copied As Int64
Dim nextQuarter As Integer = 25
Do
  Dim chunk As MemoryBlock = input.ReadBlock(kChunk)
  If chunk Is Nil Then Exit Do
  output.WriteBlock(chunk, chunk.Size)
  copied += chunk.Size
  Dim percent As Integer = copied * 100 \ total
  If percent >= nextQuarter Then
    Print "  " + Megabytes(copied) + " of " + Megabytes(total) + " (" + Str(percent) + "%)"
    While nextQuarter <= percent
      nextQuarter += 25
    Wend
  End If
Loop
input.Close
output.Close

' The check: the same length, and each chunk's number where it belongs.
Dim check As LargeBinaryStreamQZT = target.OpenAsLargeBinaryStreamQZT(False)
Dim same As Boolean = check.Length = total
Dim chunkNumber As Integer
While same And Not check.EOF
  chunkNumber += 1
  Dim back As MemoryBlock = check.ReadBlock(kChunk)
  same = back.Int32Value(0) = chunkNumber And back.Int32Value(back.Size - 4096) = chunkNumber
Wend
check.Close
Print "The copy has " + Str(target.LogicalFileDataLengthQZT) + " bytes and matches its source:", same

source.Delete
target.Delete
