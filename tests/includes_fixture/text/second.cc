#include "text/second.h"

#include "text/first.h"
