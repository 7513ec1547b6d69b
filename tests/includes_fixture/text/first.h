// One of a pair that include each other.
#pragma once

#include "text/second.h"
