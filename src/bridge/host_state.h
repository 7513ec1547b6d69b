// What the plugin keeps of its host from start-up on: the resolver that
// answers entry points by name, the host's version and the interface version
// declared to it. Set once by REALPluginMain, read everywhere afterwards.
#pragma once

#include <stdint.h>

#include "host_interface.h"

extern REALResolver gResolver;
extern double rbversion;                   // the host's version number; 0.0 when it reports none
extern int32_t CurrentREALControlVersion;  // the interface version declared to the host
