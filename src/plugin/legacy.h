// Class records in the shorter layout of interface version 9.
#pragma once

#include <stdint.h>

#include "host_interface.h"

// A new zero-filled old-layout copy of the record, with old-layout copies of
// its tables; the caller frees the record, the tables live on. Null when a
// block cannot be had or a table's byte size would not fit in 32 bits; then
// nothing is kept and the source is unchanged.
REALclassDefinitionLegacy *FixClass(REALclassDefinition *definition);

// An old-layout copy of a property table; null for a null table, a count of 0,
// or a table that cannot be made.
REALpropertyLegacy *FixProperties(REALproperty *properties, int32_t count);
