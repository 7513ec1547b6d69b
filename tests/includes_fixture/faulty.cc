// Includes that the plugin's include check must refuse.
#include <atomic>
#include <stdio.h>
#include <stdint.h>
