' Positions and lengths beyond 4 GiB. Setting the length of a new file to
' 4 GiB and more makes it sparse: it takes no more room on the disk than the
' few bytes written into it.
'
'   build/i386/hostrun examples/bigfile.bas
'
' The file goes in the temporary folder ($TMPDIR, else /tmp), whose file
' system must keep sparse files, and is removed at the end.

Dim fourGiB As Int64 = &h100000000
Dim f As FolderItem = SpecialFolder.Temporary.Child("hostrun-bigfile.dat")
Dim s As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT("BINA", "hRun")

s.Length = fourGiB + 4096
Print "Length " + Str(s.Length) + ", Lasterror " + Str(s.Lasterror)

// A long across the 4 GiB boundary, and a string above it.
s.Position = fourGiB - 2
s.WriteLong(&h11223344)
Print "After a long across 4 GiB: position " + Str(s.Position)
s.Write("beyond")
Print "After a string: position " + Str(s.Position)

s.Position = fourGiB - 2
Print "Read back: &h" + Hex(s.ReadLong) + " and " + s.Read(6)
Print "At the end:", s.EOF

// Writing at the end makes the fork longer; a read there gets what there is.
s.Position = s.Length
s.Write("tail")
Print "Length after writing at the end " + Str(s.Length)
s.Position = s.Length - 2
Print "Reading 10 bytes 2 before the end: """ + s.Read(10) + """, Lasterror " + Str(s.Lasterror)
Print "At the end:", s.EOF
s.Close

Print "Logical size " + Str(f.LogicalFileDataLengthQZT)
Print "On the disk it takes less than 4 GiB:", f.PhysicalFileDataLengthQZT < fourGiB
f.Delete
