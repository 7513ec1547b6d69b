// Includes that the plugin's include check must refuse, one of each kind.
#include <atomic>
#include <stdio.h>
#include <stdint.h>

#include "fm_testing.h"
#include "plugin/top.h"
