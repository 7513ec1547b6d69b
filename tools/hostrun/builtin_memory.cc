// New MemoryBlock(size) and the members Size, Byte(i) and StringValue(offset,
// length), over the bytes the host keeps for the block.

#include <cstring>

#include "builtin_tables.h"

namespace hostrun {
namespace {

using hostemu::Kind;

bool NewMemoryBlock(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  int64_t size = args[0].number;
  if (size < 0) return context.Raise("OutOfBoundsException", "a memoryblock cannot have " + std::to_string(size) + " bytes");
  hostemu::Value block = context.host.NewMemoryBlock(static_cast<int32_t>(size));
  if (block.isNil()) {
    return context.Raise("OutOfMemoryException", "no memoryblock of " + std::to_string(size) + " bytes can be made");
  }
  *result = Value::Reference(std::move(block));
  return true;
}

bool Size(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  *result = Value::Number(context.host.MemoryBlockSize(args[0].handle));
  return true;
}

// Whether [offset, offset + length) lies within the block; raises when not.
bool InBlock(BuiltinContext &context, const Value &block, int64_t offset, int64_t length) {
  int64_t size = context.host.MemoryBlockSize(block.handle);
  if (offset >= 0 && length >= 0 && offset + length <= size) return true;
  return context.Raise("OutOfBoundsException", "bytes " + std::to_string(offset) + " to " +
                                                   std::to_string(offset + length) + " are outside a memoryblock of " +
                                                   std::to_string(size) + " bytes");
}

bool GetByte(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  if (!InBlock(context, args[0], args[1].number, 1)) return false;
  *result = Value::Number(context.host.MemoryBlockBytes(args[0].handle)[args[1].number]);
  return true;
}

// The low eight bits of the value are stored, as the host stores a byte.
bool SetByte(BuiltinContext &context, std::vector<Value> &args, Value *) {
  if (!InBlock(context, args[0], args[1].number, 1)) return false;
  context.host.MemoryBlockBytes(args[0].handle)[args[1].number] = static_cast<uint8_t>(args[2].number & 0xFF);
  return true;
}

bool GetStringValue(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  int64_t offset = args[1].number;
  int64_t length = args[2].number;
  if (!InBlock(context, args[0], offset, length)) return false;
  std::string text;
  if (length > 0) {
    const char *bytes = reinterpret_cast<const char *>(context.host.MemoryBlockBytes(args[0].handle));
    text.assign(bytes + offset, static_cast<size_t>(length));
  }
  *result = Value::Text(std::move(text), kREALTextEncodingUnknown);
  return true;
}

// Fills the length bytes from the string's bytes, with zero bytes after a
// shorter string.
bool SetStringValue(BuiltinContext &context, std::vector<Value> &args, Value *) {
  int64_t offset = args[1].number;
  int64_t length = args[2].number;
  if (!InBlock(context, args[0], offset, length)) return false;
  if (length == 0) return true;
  uint8_t *bytes = context.host.MemoryBlockBytes(args[0].handle) + offset;
  const std::string &text = args[3].bytes;
  size_t copied = std::min(text.size(), static_cast<size_t>(length));
  std::memcpy(bytes, text.data(), copied);
  std::memset(bytes + copied, 0, static_cast<size_t>(length) - copied);
  return true;
}

}  // namespace

const std::vector<Builtin> &MemoryBuiltins() {
  using S = BuiltinScope;
  static const std::vector<Builtin> table = {
      {S::New, Declare("MemoryBlock", {{"size", Kind::Integer}}, Kind::MemoryBlock), NewMemoryBlock},
      {S::MemoryBlock, Declare("Size", {}, Kind::Integer), Size},
      {S::MemoryBlock, Declare("Byte", {{"offset", Kind::Integer}}, Kind::Integer), GetByte, SetByte},
      {S::MemoryBlock, Declare("StringValue", {{"offset", Kind::Integer}, {"length", Kind::Integer}}, Kind::String),
       GetStringValue, SetStringValue},
  };
  return table;
}

}  // namespace hostrun
