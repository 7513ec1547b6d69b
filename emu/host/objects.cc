// Instances, memoryblocks, folderitems, and the host's standard accessors.
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "declaration.h"

namespace hostemu::detail {

// The caller receives the one reference. A negative size or a failed allocation gives null, and
// the block enters blocks_ only once it is complete.
HostBlock *Core::NewBlock(int32_t size) {
  if (size < 0) return nullptr;
  auto *b = static_cast<HostBlock *>(std::calloc(1, sizeof(HostBlock)));
  if (!b) return nullptr;
  // A new memoryblock's bytes are zero, as the host language promises.
  b->data = static_cast<uint8_t *>(memory_.Allocate(static_cast<size_t>(size), true));
  if (!b->data) {
    std::free(b);
    return nullptr;
  }
  b->magic = kBlockMagic;
  b->refs = 1;
  b->size = size;
  blocks_.Add(b);
  return b;
}

void Core::Release(HostBlock *b) {
  if (--b->refs > 0) return;
  FreeBlock(b);
}

// Frees the block whatever its count is; Release comes here when the last reference goes.
void Core::FreeBlock(HostBlock *b) {
  blocks_.Remove(b);
  b->magic = 0;
  memory_.Free(b->data);
  std::free(b);
}

// The caller owns the first reference and gives it back through Release.
HostFolder *Core::NewFolder(std::string path) {
  auto *f = new HostFolder{kFolderMagic, 1, 0, std::move(path), nullptr, nullptr};
  folders_.Add(f);
  return f;
}

void Core::Release(HostFolder *f) {
  if (--f->refs > 0) return;
  folders_.Remove(f);
  f->magic = 0;
  delete f;
}

HostObject *Core::NewObject(const ClassRecord *cls) {
  // Zeroed memory matters beyond the constructors: a handle property that was never set reads as
  // null, and DestroyObject then has nothing to release for it.
  auto *o = static_cast<HostObject *>(std::calloc(1, cls->instanceSize));
  if (!o) return nullptr;
  o->magic = kObjectMagic;
  o->refs = 1;
  o->cls = cls;
  objects_.Add(o);
  std::vector<const ClassRecord *> chain;
  for (const ClassRecord *c = cls; c; c = c->super) chain.push_back(c);
  // The chain was collected from the class upward, so walking it backwards runs the superclass
  // constructors first. For C below B below A the order is A, B, C.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->constructor) (*it)->constructor(reinterpret_cast<REALobject>(o));
  }
  return o;
}

void Core::Release(HostObject *o) {
  // DestroyObject sets the count to zero before the destructors run, so a destructor that releases
  // its own instance is reported here and does not start a second destruction.
  if (o->refs <= 0) {
    Fault("an instance of " + o->cls->info.name + " is released while it is being destroyed");
    return;
  }
  if (--o->refs > 0) return;
  DestroyObject(o);
}

// Destructors run from the class up to its superclasses, the reverse of construction. Stored
// references are released only after all of them, so that a destructor can still use what its
// properties hold.
void Core::DestroyObject(HostObject *o) {
  // No reference is left to give back while the destructors run.
  o->refs = 0;
  o->valueRefs = 0;
  for (const ClassRecord *c = o->cls; c; c = c->super) {
    if (c->destructor) c->destructor(reinterpret_cast<REALobject>(o));
  }
  // References the host's standard setters stored are the host's to release.
  for (const ClassRecord *c = o->cls; c; c = c->super) {
    for (const PropertyRecord &p : c->properties) {
      // A handle stored by other means than the standard setter is left alone here, as the host
      // did not take that reference.
      if (!p.standardSetter || !IsHandleKind(p.info->type.kind)) continue;
      void *held = nullptr;
      std::memcpy(&held, Data(o, c) + p.info->param, sizeof held);
      if (held) Release(p.info->type.kind, held);
    }
  }
  objects_.Remove(o);
  o->magic = 0;
  std::free(o);
}

// The nearest class wins, so a property of a subclass hides one of the same name above it. The
// owner is needed because the property's offset counts from that class's own data. When nothing is
// found, *owner is left unchanged.
const PropertyRecord *Core::FindProperty(const ClassRecord *cls, std::string_view name,
                                         const ClassRecord **owner) const {
  for (const ClassRecord *c = cls; c; c = c->super) {
    for (const PropertyRecord &p : c->properties) {
      if (SameName(p.info->name, name)) {
        if (owner) *owner = c;
        return &p;
      }
    }
  }
  return nullptr;
}

Value Core::ReadStandard(HostObject *o, const ClassRecord *owner, const PropertyInfo &p) {
  const uint8_t *at = Data(o, owner) + p.param;
  switch (p.type.kind) {
    case Kind::Integer: {
      int32_t v;
      std::memcpy(&v, at, sizeof v);
      return Value::Integer(v);
    }
    case Kind::Int64: {
      int64_t v;
      std::memcpy(&v, at, sizeof v);
      return Value::Int64(v);
    }
    case Kind::Boolean: return Value::Boolean(*reinterpret_cast<const int8_t *>(at) != 0);
    case Kind::String:
    case Kind::MemoryBlock:
    case Kind::FolderItem:
    case Kind::Object: {
      void *held;
      std::memcpy(&held, at, sizeof held);
      // The value takes a reference of its own, so it stays valid if the property is overwritten
      // later. A null handle gives an empty value.
      return held ? Value::Retain(p.type.kind, held) : Value();
    }
    case Kind::Nil: break;
  }
  return Value();
}

void Core::WriteStandard(HostObject *o, const ClassRecord *owner, const PropertyInfo &p, const Value &v) {
  uint8_t *at = Data(o, owner) + p.param;
  switch (p.type.kind) {
    case Kind::Integer: {
      int32_t n = v.integer();
      std::memcpy(at, &n, sizeof n);
      return;
    }
    case Kind::Int64: {
      int64_t n = v.int64();
      std::memcpy(at, &n, sizeof n);
      return;
    }
    case Kind::Boolean: *reinterpret_cast<int8_t *>(at) = v.boolean() ? 1 : 0; return;
    case Kind::String:
    case Kind::MemoryBlock:
    case Kind::FolderItem:
    case Kind::Object: {
      void *old;
      std::memcpy(&old, at, sizeof old);
      void *now = v.handle();
      // The new handle is retained before the old one is released. If both are the same and the
      // property holds the last reference, the other order would free it while it is being stored.
      if (now) Retain(p.type.kind, now);
      std::memcpy(at, &now, sizeof now);
      if (old) Release(p.type.kind, old);
      return;
    }
    case Kind::Nil: return;
  }
}

}  // namespace hostemu::detail
