// hostrun's own part of the language: the functions, the members of
// FolderItem, MemoryBlock and exceptions, SpecialFolder.Temporary, Args and
// New MemoryBlock. Each is declared with a signature, so the checker resolves
// calls of them as it resolves the plugin's members.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "types.h"
#include "value.h"

namespace hostrun {

// What the built-ins keep while a program runs: when it started (Ticks,
// Microseconds) and the byte order of each memoryblock whose LittleEndian
// was set (a block is kept alive by its entry, so that its address names
// no other block meanwhile).
struct BuiltinState {
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  struct ByteOrder {
    hostemu::Value block;
    bool littleEndian;
  };
  std::map<const void *, ByteOrder> byteOrders;
};

// What a built-in may use while it runs. A built-in that fails raises an
// exception here and returns false.
struct BuiltinContext {
  hostemu::Host &host;
  const std::vector<std::string> &args;  // the program's command-line arguments
  BuiltinState &state;
  std::shared_ptr<Exception> raised;

  bool Raise(std::string className, std::string message);
};

// args holds the receiver first for members; an assignment's value comes last.
using BuiltinFunction = bool (*)(BuiltinContext &context, std::vector<Value> &args, Value *result);

// Where a built-in's name is found.
enum class BuiltinScope {
  Function,       // Len(s)
  SpecialFolder,  // SpecialFolder.Temporary
  Args,           // Args.Count (Args(i) itself is a Function)
  FolderItem,     // f.Exists
  MemoryBlock,    // m.Byte(i)
  Ptr,            // p.Int32(offset)
  Exception,      // e.Message
  New,            // New MemoryBlock(size)
};

struct BuiltinParam {
  std::string name;
  Type type;
  bool optional = false;  // may be left out at the end; the built-in sees fewer arguments
};

struct BuiltinSignature {
  std::string name;
  std::vector<BuiltinParam> params;  // the receiver is not one
  Type result;                       // None: no result
};

struct Builtin {
  BuiltinScope scope;
  BuiltinSignature signature;
  BuiltinFunction call;
  BuiltinFunction assign = nullptr;  // for members that can be assigned: m.Byte(i) = v
};

std::vector<const Builtin *> FindBuiltins(BuiltinScope scope, std::string_view name);
// Every built-in name of a scope, for suggestions in messages.
std::vector<std::string> BuiltinNames(BuiltinScope scope);
// SpecialFolder and Args, which are names of scopes rather than of values.
bool FindBuiltinModule(std::string_view name, BuiltinScope *scope);

}  // namespace hostrun
