' A tour of LargeBinaryStreamQZT: a new file with a type and a creator,
' integers in both byte orders, strings and memoryblocks, both forks and
' their sizes, and the exception a Nil folderitem raises.
'
'   build/i386/hostrun examples/tour.bas
'
' The file goes in the temporary folder ($TMPDIR, else /tmp) and is removed
' at the end.

Dim f As FolderItem = SpecialFolder.Temporary.Child("hostrun-tour.dat")

// Create replaces whatever the item names and opens its data fork for
// reading and writing.
Dim s As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT("TEXT", "ttxt")
Print "Created " + f.Name + ", type " + f.MacType + ", creator " + f.MacCreator
Print "New stream of length " + Str(s.Length) + "; can write, little-endian:", s.CanWrite, s.LittleEndian

// Integers: a new stream writes the most significant byte first...
s.WriteLong(&h01020304)
s.WriteShort(-2)
s.WriteByte(255)
// ...and the least significant first once LittleEndian is set.
s.LittleEndian = True
s.WriteLong(&h01020304)
s.WriteShort(-2)

// A string, and a memoryblock.
s.Write("Hello, fork!")
Dim block As New MemoryBlock(4)
block.StringValue(0, 4) = "QZT!"
s.WriteBlock(block, block.Size)
Print "Wrote " + Str(s.Position) + " bytes; Lasterror " + Str(s.Lasterror)

// The integers' bytes as the fork holds them.
s.Position = 0
Dim raw As MemoryBlock = s.ReadBlock(13)
Dim shown As String
For i As Integer = 0 To raw.Size - 1
  shown = shown + " " + Right("0" + Hex(raw.Byte(i)), 2)
Next
Print "The integers in the fork:" + shown

// Everything back, from the start.
s.Position = 0
s.LittleEndian = False
Print "Big-endian long &h" + Hex(s.ReadLong) + ", short " + Str(s.ReadShort) + ", byte " + Str(s.ReadByte)
s.LittleEndian = True
Print "Little-endian long &h" + Hex(s.ReadLong) + ", short " + Str(s.ReadShort)
Print "String: " + s.Read(12)
Dim back As MemoryBlock = s.ReadBlock(4)
Print "Memoryblock of " + Str(back.Size) + " bytes: " + back.StringValue(0, back.Size)
Print "At the end:", s.EOF

// A read at the end gives nothing, and Lasterror tells why: -39 is eofErr.
Dim nothing As MemoryBlock = s.ReadBlock(10)
Print "Reading on gives Nil:", nothing Is Nil
Print "Lasterror " + Str(s.Lasterror)
s.Close

// The resource fork is a fork of its own, with a stream of its own.
Dim r As ResStreamQZT = f.OpenAsResStreamQZT(True)
r.Write("resource fork bytes")
r.Close
Print "Data fork " + Str(f.LogicalFileDataLengthQZT) + " bytes, resource fork " + Str(f.LogicalFileResLengthQZT) + " bytes, both " + Str(f.LogicalFileTotalLengthQZT)

// Emptying a fork keeps the file and the other fork.
f.DeleteResourceForkQZT
Print "After DeleteResourceForkQZT: data fork " + Str(f.LogicalFileDataLengthQZT) + " bytes, resource fork " + Str(f.LogicalFileResLengthQZT) + " bytes"

// A Nil folderitem raises NilObjectException, which Try catches.
Dim missing As FolderItem
Try
  Dim never As LargeBinaryStreamQZT = missing.OpenAsLargeBinaryStreamQZT(False)
  Print "not reached"
Catch e As NilObjectException
  Print "Caught NilObjectException: " + e.Message
End Try

f.Delete
Print "Removed " + f.Name + ":", Not f.Exists
