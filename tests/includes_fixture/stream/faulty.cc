// Includes that the plugin's include check must refuse, one of each kind.
#include <stdint.h>
#include <stdio.h>

#include <atomic>

#include "fm_testing.h"
#include "plugin/top.h"
