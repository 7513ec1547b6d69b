// Start-up: keep the resolver, choose the interface version from the host's
// version number, declare it, and register the class records.
#include "plugin/entry.h"

#include "c_memory.h"
#include "c_string.h"

#include "bridge/glue.h"
#include "bridge/host_state.h"
#include "plugin/catalogue.h"
#include "plugin/legacy.h"
#include "stream/large_file_data.h"

// Copying the old layout over a record leaves its last words as they were.
static_assert(sizeof(REALclassDefinitionLegacy) == offsetof(REALclassDefinition, reserved25));

namespace {

// The first threshold that the host's version reaches decides; a version that
// is not a number reaches none. 2013.03 is the double nearest that decimal,
// which lies just below it.
int32_t InterfaceVersionFor(double hostVersion) {
  if (hostVersion >= 2013.03) return 12;
  if (hostVersion >= 2013.0) return 11;
  if (hostVersion >= 2012.0) return 10;
  return 9;
}

uint32_t RoundedToSixteen(uint32_t size) { return (size + 15) & ~uint32_t{15}; }

// Hands the plugin's own record to the host, in the layout the host reads.
// A record that cannot be converted for an old host stays unregistered.
void Register(REALclassDefinition *record, void (*registrar)(REALclassDefinition *)) {
  if (CurrentREALControlVersion > 9) {
    record->version = static_cast<uint32_t>(CurrentREALControlVersion);
    registrar(record);
    return;
  }
  REALclassDefinitionLegacy *converted = FixClass(record);
  if (!converted) return;
  memcpy(record, converted, sizeof *converted);
  registrar(record);
  free(converted);
}

}  // namespace

void REALPluginMain(REALResolver resolver) {
  gResolver = resolver;
  auto registerVersion = reinterpret_cast<RegisterPluginVersionProc>(resolver("RegisterPluginVersion"));
  if (auto getVersion = reinterpret_cast<REALGetRBVersionProc>(resolver("REALGetRBVersion"))) rbversion = getVersion();
  CurrentREALControlVersion = InterfaceVersionFor(rbversion);
  if (registerVersion) registerVersion(CurrentREALControlVersion);

  SetStreamClass(&LargeFileClass);
  LargeFileClass.dataSize = RoundedToSixteen(LargeFileClass.dataSize);
  Register(&LargeFileClass, REALRegisterClass);
  ResStreamClass.dataSize = RoundedToSixteen(ResStreamClass.dataSize);
  Register(&ResStreamClass, REALRegisterClass);
  Register(&folderitemClass, REALRegisterClassExtension);
}
