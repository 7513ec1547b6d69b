/*
 * Translates values between the interpreter and the host. ToHost and FromHost go by the declared
 * type, which selects the field to read or the form to build, while ShowHost goes by the kind the
 * host value actually has. Strings are copied byte for byte together with their encoding, and
 * objects cross as handles.
 */
#include "host_values.h"

#include <new>

namespace hostrun {
namespace {

// Reads whichever integer kind the host returned, even if the declaration names another; Nil and
// other kinds count as 0.
int64_t NumberOf(const hostemu::Value &v) {
  switch (v.kind()) {
    case hostemu::Kind::Integer: return v.integer();
    case hostemu::Kind::Int64: return v.int64();
    case hostemu::Kind::Boolean: return v.boolean() ? 1 : 0;
    default: return 0;
  }
}

// Printable ASCII as it is, quotes doubled, other bytes as \xHH; long texts
// are cut.
std::string Quote(const std::string &bytes) {
  // The limit counts source bytes, not printed characters: 40 escaped bytes take 160 characters.
  static constexpr size_t kShown = 40;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
    // The byte must be unsigned for the digit lookup: 0xC3 gives indexes 12 and 3, printed as
    // \xC3, where a negative char would index before the table.
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"') {
      out += "\"\"";
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  out += "\"";
  if (bytes.size() > kShown) out += "...(" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

}  // namespace

hostemu::Value ToHost(hostemu::Host &host, const Value &v, const Type &type) {
  switch (type.kind) {
    // Keeps the low 32 bits, the width of the host's Integer.
    case TypeKind::Integer: return hostemu::Value::Integer(static_cast<int32_t>(v.number));
    case TypeKind::Int64: return hostemu::Value::Int64(v.number);
    case TypeKind::Boolean: return hostemu::Value::Boolean(v.number != 0);
    case TypeKind::String: {
      // A failure here leaves as a C++ exception, which RunGuarded catches and turns into a raised
      // one.
      hostemu::Value s = host.NewString(v.bytes, v.encoding);
      // The host has no room for it: the statement raises OutOfMemoryException.
      if (s.isNil()) throw std::bad_alloc();
      return s;
    }
    case TypeKind::MemoryBlock:
    case TypeKind::FolderItem:
    // An exception value keeps its host object inside the exception, so that is what crosses in
    // place of the handle.
    case TypeKind::Object: return v.exception ? v.exception->object : v.handle;
    default: break;
  }
  return {};
}

Value FromHost(const hostemu::Host &host, const hostemu::Value &v, const Type &type) {
  switch (type.kind) {
    case TypeKind::Integer:
    case TypeKind::Int64:
    case TypeKind::Boolean: return Value::Number(NumberOf(v));
    case TypeKind::String:
      // A Nil string reads as empty text, and the host is not asked for its bytes.
      if (v.isNil()) return Value::Text({});
      return Value::Text(host.StringBytes(v), host.StringEncoding(v));
    case TypeKind::MemoryBlock:
    case TypeKind::FolderItem:
    case TypeKind::Object: return Value::Reference(v);
    default: break;
  }
  return {};
}

std::string ShowHost(const hostemu::Host &host, const hostemu::Value &v) {
  switch (v.kind()) {
    case hostemu::Kind::Nil: return "Nil";
    case hostemu::Kind::Integer:
    case hostemu::Kind::Int64: return std::to_string(NumberOf(v));
    case hostemu::Kind::Boolean: return v.boolean() ? "True" : "False";
    case hostemu::Kind::String: return Quote(host.StringBytes(v));
    case hostemu::Kind::MemoryBlock: return "MemoryBlock(" + std::to_string(host.MemoryBlockSize(v)) + ")";
    // Quoting the path keeps control bytes out of the trace; a newline shows as \x0A.
    case hostemu::Kind::FolderItem: return "FolderItem(" + Quote(host.FolderItemPath(v)) + ")";
    case hostemu::Kind::Object: return host.ClassOf(v);
  }
  return "?";
}

}  // namespace hostrun
