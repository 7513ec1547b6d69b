// The one fork request that every data transfer of a stream makes, at the
// fork's current position: synchronous, or, while the stream's "Yield" is
// set, asynchronous with the host given control until the request completes.
#pragma once

#include <stdint.h>

#include "stream/large_file_data.h"

// Each stores the File Manager's result in data->lasterror. The stream must
// have a fork and count must be 1 or more. A read that meets the end of the
// fork transfers what there was and reports eofErr.

// Gives the number of bytes read into buffer.
int32_t ReadFork(LargeFileData *data, void *buffer, uint32_t count);
void WriteFork(LargeFileData *data, const void *buffer, uint32_t count);
