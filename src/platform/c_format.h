// The C library's formatted output, for the one message the plugin formats.
#pragma once

#include <stddef.h>

extern "C" {
int snprintf(char *to, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
}
