// The old layout keeps the leading words of each record and table entry, so
// converting is copying those words into shorter, newly allocated tables.
#include "plugin/legacy.h"

#include "c_memory.h"
#include "c_string.h"

#include "bridge/host_state.h"

static_assert(sizeof(REALpropertyLegacy) == offsetof(REALproperty, reserved10));
static_assert(sizeof(REALmethodDefinitionLegacy) == offsetof(REALmethodDefinition, reserved4));
static_assert(sizeof(REALeventLegacy) == offsetof(REALevent, reserved2));
static_assert(sizeof(REALconstantLegacy) == offsetof(REALconstant, reserved3));

namespace {

// The leading words of each of `count` entries, in a zero-filled table of its
// own. Null for no entries; null with `failed` set when the table's byte size
// would not fit in a signed 32-bit number or the block cannot be had.
template <typename Old, typename Current>
Old *ConvertTable(const Current *source, uint32_t count, bool *failed) {
  if (!source || count == 0) return nullptr;
  if (count > INT32_MAX / sizeof(Old)) {
    *failed = true;
    return nullptr;
  }
  auto *table = static_cast<Old *>(calloc(count, sizeof(Old)));
  if (!table) {
    *failed = true;
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) memcpy(&table[i], &source[i], sizeof(Old));
  return table;
}

}  // namespace

REALpropertyLegacy *FixProperties(REALproperty *properties, int32_t count) {
  if (count < 0) return nullptr;
  bool failed = false;
  return ConvertTable<REALpropertyLegacy>(properties, static_cast<uint32_t>(count), &failed);
}

REALclassDefinitionLegacy *FixClass(REALclassDefinition *source) {
  auto *fixed = static_cast<REALclassDefinitionLegacy *>(calloc(1, sizeof(REALclassDefinitionLegacy)));
  if (!fixed) return nullptr;
  bool failed = false;

  fixed->version = static_cast<uint32_t>(CurrentREALControlVersion);
  fixed->name = source->name;
  fixed->superName = source->superName;
  fixed->dataSize = source->dataSize;
  fixed->dataOffset = source->dataOffset;
  fixed->constructor = source->constructor;
  fixed->destructor = source->destructor;
  fixed->properties = ConvertTable<REALpropertyLegacy>(source->properties, source->propertyCount, &failed);
  fixed->propertyCount = source->propertyCount;
  fixed->methods = ConvertTable<REALmethodDefinitionLegacy>(source->methods, source->methodCount, &failed);
  fixed->methodCount = source->methodCount;
  fixed->events = ConvertTable<REALeventLegacy>(source->events, source->eventCount, &failed);
  fixed->eventCount = source->eventCount;
  fixed->reserved13 = source->reserved13;
  fixed->reserved14 = source->reserved14;
  fixed->reserved15 = source->reserved15;
  fixed->constants = ConvertTable<REALconstantLegacy>(source->constants, source->constantCount, &failed);
  fixed->constantCount = source->constantCount;
  fixed->flags = source->flags;
  fixed->sharedMethods =
      ConvertTable<REALmethodDefinitionLegacy>(source->sharedMethods, source->sharedMethodCount, &failed);
  fixed->sharedMethodCount = source->sharedMethodCount;
  fixed->sharedProperties =
      ConvertTable<REALpropertyLegacy>(source->sharedProperties, source->sharedPropertyCount, &failed);
  fixed->sharedPropertyCount = source->sharedPropertyCount;

  if (failed) {
    free(fixed->properties);
    free(fixed->methods);
    free(fixed->events);
    free(fixed->constants);
    free(fixed->sharedMethods);
    free(fixed->sharedProperties);
    free(fixed);
    return nullptr;
  }
  // Each source event learns where its old-layout copy lives. Written only
  // once the whole conversion stands, so no source entry points at a table
  // that was given back.
  if (fixed->events)
    for (uint32_t i = 0; i < source->eventCount; ++i) source->events[i].link = &fixed->events[i];
  return fixed;
}
