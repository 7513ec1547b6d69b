// The C library's allocator, as much of it as the plugin calls. The plugin
// declares these itself so that it needs no C library headers of either
// platform: Darwin's libSystem and glibc export them under these names.
#pragma once

#include <stddef.h>

extern "C" {
void *malloc(size_t size);
void *calloc(size_t count, size_t size);
void free(void *block);
int posix_memalign(void **block, size_t alignment, size_t size);
}
