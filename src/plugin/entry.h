// The bundle's one exported function, which the host calls once after loading.
#pragma once

#include "host_interface.h"

REAL_EXTERN_C __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver);
