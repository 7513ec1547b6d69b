// The buffer a stream reads into when the bytes must be copied on into a new
// host string: one per stream, kept from call to call up to a size bound so
// that large reads do not map and fault in fresh pages every time, page-aligned
// so that the kernel's copy into it runs at full speed, and given back to the C
// library when the stream closes or is destroyed.
#pragma once

#include <stdint.h>

#include "stream/large_file_data.h"

// A buffer of at least count bytes (count 1 or more), or null when the C
// library has no memory. Its contents are undefined. While the stream's own
// buffer is in use (a read waiting in a yield, with the host reading from
// the same stream meanwhile), or for a count above the bound, the buffer is
// one of the call's own.
uint8_t *TakeReadBuffer(LargeFileData *data, uint32_t count);
// Ends the use of a buffer from TakeReadBuffer.
void ReturnReadBuffer(LargeFileData *data, uint8_t *buffer);
// Frees the stream's buffer; one in use is freed when its read returns it.
void ReleaseReadBuffer(LargeFileData *data);
