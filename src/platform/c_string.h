// The C library's byte and string functions that the plugin calls.
#pragma once

#include <stddef.h>

extern "C" {
void *memcpy(void *to, const void *from, size_t count);
void *memset(void *to, int byte, size_t count);
size_t strlen(const char *text);
}
