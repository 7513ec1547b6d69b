// Values crossing into the host and back, by the types their declarations
// give, and how the trace shows them.
#pragma once

#include <string>

#include "host.h"
#include "types.h"
#include "value.h"

namespace hostrun {

// A host value for a call: strings become new host strings, which the call's
// argument list releases when it goes.
hostemu::Value ToHost(hostemu::Host &host, const Value &v, const Type &type);
Value FromHost(const hostemu::Host &host, const hostemu::Value &v, const Type &type);

// A host value as the trace shows it: 12, True, "text", MemoryBlock(16),
// FolderItem("/path"), LargeBinaryStreamQZT, Nil.
std::string ShowHost(const hostemu::Host &host, const hostemu::Value &v);

}  // namespace hostrun
