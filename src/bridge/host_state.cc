/*
 * Defines the host globals with the values they hold before start-up.
 */
#include "bridge/host_state.h"

REALResolver gResolver = nullptr;
double rbversion = 0.0;
int32_t CurrentREALControlVersion = 0;
