// The declaration parser on arbitrary text: it gives a signature or a
// message, never both and never neither, and a signature it gives names
// types that spell back into types it parses.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "declaration.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  std::string error;
  std::optional<hostemu::Signature> signature = hostemu::detail::ParseDeclaration(text, &error);
  Require(signature.has_value() == error.empty());
  if (!signature) return 0;
  for (const hostemu::Param &param : signature->params) {
    std::string spelled = hostemu::detail::TypeName(param.type);
    std::string typeError;
    std::optional<hostemu::Type> back = hostemu::detail::ParseType(spelled, &typeError);
    Require(back && *back == param.type);
  }
  return 0;
}
