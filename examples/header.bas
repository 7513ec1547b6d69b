' Writes a little-endian binary header to a file and reads it back, field
' by field, as a program of the host lays out a file format.
'
'   build/i386/hostrun examples/header.bas
'
' The file goes in the temporary folder ($TMPDIR, else /tmp) and is removed
' at the end.
'
' The header, 32 bytes:
'   0  4 bytes  magic "QZTH"
'   4  UInt16   version
'   6  UInt16   flags
'   8  UInt32   record count
'  12  Int32    offset of the first record (may be negative: before the header)
'  16  Int64    total size
'  24  Double   scale

Const kHeaderSize = 32
Const kMagic = "QZTH"

Function NewHeader(records As UInt32, total As Int64, scale As Double) As MemoryBlock
  Dim h As New MemoryBlock(kHeaderSize)
  h.LittleEndian = True
  h.StringValue(0, 4) = kMagic
  h.UInt16Value(4) = 3
  h.UInt16Value(6) = &b1010
  h.UInt32Value(8) = records
  h.Int32Value(12) = -64
  h.Int64Value(16) = total
  h.DoubleValue(24) = scale
  Return h
End Function

Dim f As FolderItem = SpecialFolder.Temporary.Child("hostrun-header.dat")
Dim s As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT("BINA", "hRun")
s.WriteBlock(NewHeader(4000000000, &h123456789A, 0.125), kHeaderSize)
s.Close

// The bytes as they are in the file: least significant first.
s = f.OpenAsLargeBinaryStreamQZT(False)
Dim raw As MemoryBlock = s.ReadBlock(kHeaderSize)
s.Close
Dim shown As String
For i As Integer = 0 To raw.Size - 1
  shown += Right("0" + Hex(raw.Byte(i)), 2)
  If i Mod 8 = 7 Then
    Print shown
    shown = ""
  Else
    shown += " "
  End If
Next

// Back, field by field.
raw.LittleEndian = True
If raw.StringValue(0, 4) <> kMagic Then
  Print "not a header"
  Quit 1
End If
Print "version", raw.UInt16Value(4)
Print "flags", "&b" + Right("0000" + ToBinary(raw.UInt16Value(6)), 4)
Print "records", raw.UInt32Value(8)
Print "first record at", raw.Int32Value(12)
Print "total size", raw.Int64Value(16), "&h" + Hex(raw.Int64Value(16))
Print "scale", raw.DoubleValue(24)

// The same bytes read big-endian mean something else.
raw.LittleEndian = False
Print "version read big-endian", raw.UInt16Value(4)

f.Delete

Function ToBinary(n As Integer) As String
  Dim digits As String
  Do
    digits = Str(n Mod 2) + digits
    n = n \ 2
  Loop Until n = 0
  Return digits
End Function
