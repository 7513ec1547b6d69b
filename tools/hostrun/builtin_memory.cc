// New MemoryBlock(size) and the members Size, LittleEndian, Byte(i),
// StringValue(offset, length) and the typed values; and the members of a Ptr
// into a block (p.Int32(offset) ...), bounded by the block as its own are.
// The block's members: Size, LittleEndian, Byte(i),
// StringValue(offset, length) and the typed values (Int8Value(offset) to
// UInt64Value, SingleValue, DoubleValue), over the bytes the host keeps for
// the block. A block is little-endian until told otherwise, as the host is
// on x86.

#include <cstring>

#include "builtin_tables.h"
#include "numbers.h"

namespace hostrun {
namespace {

using Kind = TypeKind;

// The block comes back as a reference in result. Both failures leave through context.Raise, whose
// false return tells the caller that an exception is pending and that result was not set.
bool NewMemoryBlock(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  int64_t size = args[0].number;
  // A negative size is refused here, before the cast to int32_t. Zero passes, and makes a block in
  // which only empty ranges are in bounds.
  if (size < 0)
    return context.Raise("OutOfBoundsException", "a memoryblock cannot have " + std::to_string(size) + " bytes");
  hostemu::Value block = context.host.NewMemoryBlock(static_cast<int32_t>(size));
  // A Nil block is how the host reports that it could not make one, so it is turned into an
  // exception here and never reaches the program as a reference.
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
  // The size is asked for at each check and not kept, so the bound is the block's size at the
  // moment of access.
  int64_t size = context.host.MemoryBlockSize(block.handle);
  // The order of the tests matters: once offset is known to lie in 0 to size, size - offset cannot
  // overflow, while offset + length could for a huge length. In a block of 8 bytes, offset 6 with
  // length 4 fails because 4 > 2, and offset 8 with length 0 passes.
  if (offset >= 0 && length >= 0 && offset <= size && length <= size - offset) return true;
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
  // Masking makes -1 store 255 and 256 store 0, so no value is refused.
  context.host.MemoryBlockBytes(args[0].handle)[args[1].number] = static_cast<uint8_t>(args[2].number & 0xFF);
  return true;
}

bool GetStringValue(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  int64_t offset = args[1].number;
  int64_t length = args[2].number;
  // Checking first also rules out a negative length, which would become an enormous count in the
  // cast to size_t below.
  if (!InBlock(context, args[0], offset, length)) return false;
  std::string text;
  // An empty range leaves text empty without asking the host for the bytes, so nothing here
  // depends on what pointer an empty block has.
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
  // The range is still checked for a length of zero, so a bad offset raises even when there is
  // nothing to write.
  if (length == 0) return true;
  uint8_t *bytes = context.host.MemoryBlockBytes(args[0].handle) + offset;
  const std::string &text = args[3].bytes;
  // A longer string is cut at length, and the memset fills what a shorter one leaves. "abc" into 5
  // bytes copies 3 and clears 2; "abcdef" into 5 copies "abcde" and clears none.
  size_t copied = std::min(text.size(), static_cast<size_t>(length));
  std::memcpy(bytes, text.data(), copied);
  std::memset(bytes + copied, 0, static_cast<size_t>(length) - copied);
  return true;
}

// A block has an entry in byteOrders only after its LittleEndian was assigned, so finding none
// means little-endian. The typed getters and setters of a block ask this at each access, so a
// change affects later reads and writes and leaves the stored bytes as they are.
bool LittleEndianOf(BuiltinContext &context, const Value &block) {
  auto found = context.state.byteOrders.find(block.handle.handle());
  return found == context.state.byteOrders.end() || found->second.littleEndian;
}

bool GetLittleEndian(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  *result = Value::Number(LittleEndianOf(context, args[0]));
  return true;
}

bool SetLittleEndian(BuiltinContext &context, std::vector<Value> &args, Value *) {
  // The entry is keyed by the raw handle and holds the block's handle beside the flag. Assigning
  // again replaces the entry, so the last order set is the one that counts.
  context.state.byteOrders[args[0].handle.handle()] = {args[0].handle, args[1].number != 0};
  return true;
}

// The value of type K at an offset, in the block's byte order (a Ptr's
// own offset comes first, and a Ptr reads in the machine's order, little-endian).
template <TypeKind K, bool kPtr>
bool GetTyped(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  const Type type = Type::Of(K);
  const size_t size = static_cast<size_t>(BitsOf(type) / 8);
  int64_t offset = args[1].number;
  // For a Ptr, args[0] carries both the block and the pointer's own offset in number. A sum that
  // overflows is replaced by -1, which InBlock is sure to reject, so it raises the same exception
  // as any other stray offset. For a block kPtr is false and the offset stays as given.
  if (kPtr && __builtin_add_overflow(args[0].number, args[1].number, &offset)) offset = -1;
  if (!InBlock(context, args[0], offset, static_cast<int64_t>(size))) return false;
  const uint8_t *bytes = context.host.MemoryBlockBytes(args[0].handle) + offset;
  const bool little = kPtr || LittleEndianOf(context, args[0]);
  uint64_t bits = 0;
  // Assembles the value from its least significant byte up, so the result does not depend on the
  // machine's own order or on alignment. Bytes 34 12 (hex) give 1234 when little-endian and 3412
  // when big-endian. The high bits stay zero, so an Int8 byte of FF is 255 here and needs
  // WrapInteger to become signed.
  for (size_t i = 0; i < size; ++i) bits |= uint64_t{bytes[little ? i : size - 1 - i]} << (8 * i);
  if (K == TypeKind::Single) {
    float f;
    // A Single has only 32 bits, so they are narrowed first and then copied as they are; a numeric
    // conversion would change the value.
    uint32_t narrow = static_cast<uint32_t>(bits);
    std::memcpy(&f, &narrow, sizeof f);
    *result = Value::Real(f);
  } else if (K == TypeKind::Double) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    *result = Value::Real(d);
  } else {
    *result = Value::Number(WrapInteger(static_cast<int64_t>(bits), type));
  }
  return true;
}

// The mirror of GetTyped, with the same offset and byte order rules, so a value written through a
// member reads back through the same one.
template <TypeKind K, bool kPtr>
bool SetTyped(BuiltinContext &context, std::vector<Value> &args, Value *) {
  const Type type = Type::Of(K);
  const size_t size = static_cast<size_t>(BitsOf(type) / 8);
  int64_t offset = args[1].number;
  if (kPtr && __builtin_add_overflow(args[0].number, args[1].number, &offset)) offset = -1;
  if (!InBlock(context, args[0], offset, static_cast<int64_t>(size))) return false;
  uint8_t *bytes = context.host.MemoryBlockBytes(args[0].handle) + offset;
  const bool little = kPtr || LittleEndianOf(context, args[0]);
  // Integers are taken from number; the two floating types replace bits below with the pattern of
  // real.
  uint64_t bits = static_cast<uint64_t>(args[2].number);
  if (K == TypeKind::Single) {
    float f = static_cast<float>(args[2].real);
    uint32_t narrow;
    std::memcpy(&narrow, &f, sizeof f);
    bits = narrow;
  } else if (K == TypeKind::Double) {
    std::memcpy(&bits, &args[2].real, sizeof bits);
  }
  // Only the low size bytes are written, so an integer too large for the type loses its high bits:
  // 300 stored as a UInt8 becomes 44.
  for (size_t i = 0; i < size; ++i) bytes[little ? i : size - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  return true;
}

// Makes the table row for a block's member, with a getter and a setter of the same type so that it
// can be read and assigned.
template <TypeKind K>
Builtin Typed(const char *name) {
  return {BuiltinScope::MemoryBlock, Declare(name, {{"offset", TypeKind::Integer}}, K), GetTyped<K, false>,
          SetTyped<K, false>};
}

// As Typed, but in the Ptr scope and with kPtr true, which adds the pointer's offset and fixes the
// order to little-endian.
template <TypeKind K>
Builtin PtrTyped(const char *name) {
  return {BuiltinScope::Ptr, Declare(name, {{"offset", TypeKind::Integer}}, K), GetTyped<K, true>, SetTyped<K, true>};
}

}  // namespace

const std::vector<Builtin> &MemoryBuiltins() {
  using S = BuiltinScope;
  // Built on the first call and shared after that. Some names are second spellings of one type:
  // Short and Int16Value run the same code. Size has no setter, so it can only be read.
  static const std::vector<Builtin> table = {
      {S::New, Declare("MemoryBlock", {{"size", Kind::Integer}}, Kind::MemoryBlock), NewMemoryBlock},
      {S::MemoryBlock, Declare("Size", {}, Kind::Integer), Size},
      {S::MemoryBlock, Declare("Byte", {{"offset", Kind::Integer}}, Kind::Integer), GetByte, SetByte},
      {S::MemoryBlock, Declare("StringValue", {{"offset", Kind::Integer}, {"length", Kind::Integer}}, Kind::String),
       GetStringValue, SetStringValue},
      {S::MemoryBlock, Declare("LittleEndian", {}, Kind::Boolean), GetLittleEndian, SetLittleEndian},
      Typed<Kind::Int8>("Int8Value"),
      Typed<Kind::Int16>("Int16Value"),
      Typed<Kind::Int16>("Short"),
      Typed<Kind::Integer>("Int32Value"),
      Typed<Kind::Integer>("Long"),
      Typed<Kind::Int64>("Int64Value"),
      Typed<Kind::UInt8>("UInt8Value"),
      Typed<Kind::UInt16>("UInt16Value"),
      Typed<Kind::UInt16>("UShort"),
      Typed<Kind::UInt32>("UInt32Value"),
      Typed<Kind::UInt64>("UInt64Value"),
      Typed<Kind::Single>("SingleValue"),
      Typed<Kind::Double>("DoubleValue"),
      PtrTyped<Kind::UInt8>("Byte"),
      PtrTyped<Kind::Int8>("Int8"),
      PtrTyped<Kind::Int16>("Int16"),
      PtrTyped<Kind::Integer>("Int32"),
      PtrTyped<Kind::Int64>("Int64"),
      PtrTyped<Kind::UInt8>("UInt8"),
      PtrTyped<Kind::UInt16>("UInt16"),
      PtrTyped<Kind::UInt32>("UInt32"),
      PtrTyped<Kind::UInt64>("UInt64"),
      PtrTyped<Kind::Single>("Single"),
      PtrTyped<Kind::Double>("Double"),
  };
  return table;
}

}  // namespace hostrun
