// Reference counting and the live-object table.
#include "cf_object.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "cf_extras.h"
#include "cf_testing.h"

namespace cf {

// Holds the set of live objects and guards it and their reference counts with one mutex. Adopt
// enters an object with a count of 1, CFRetain and CFRelease change the count, and the release
// that brings it to 0 removes and deletes the object. Expect adds a check of the kind for typed
// callers. The lock is dropped when Find returns, so a caller must hold a reference of its own for
// as long as it uses the object.
class LiveTable {
 public:
  // Never destroyed, so that objects released during process exit still
  // find it.
  static LiveTable &Get() {
    static LiveTable *table = new LiveTable;
    return *table;
  }

  CFTypeRef Insert(std::unique_ptr<Object> object) {
    std::lock_guard lock(mu_);
    Object *raw = object.release();
    live_.insert(raw);
    return raw;
  }

  Object &Find(CFTypeRef ref, const char *call) {
    std::lock_guard lock(mu_);
    return FindLocked(ref, call);
  }

  CFTypeRef Retain(CFTypeRef ref) {
    std::lock_guard lock(mu_);
    ++FindLocked(ref, "CFRetain").retain_count_;
    return ref;
  }

  void Release(CFTypeRef ref) {
    Object *dead = nullptr;
    {
      std::lock_guard lock(mu_);
      Object &object = FindLocked(ref, "CFRelease");
      if (--object.retain_count_ == 0) {
        // Erased under the same lock as the count, so no other thread can find the object once its
        // count is 0.
        live_.erase(&object);
        dead = &object;
      }
    }
    // Deleted outside the lock, so a destructor may release other objects without deadlocking on
    // mu_.
    delete dead;
  }

  CFIndex RetainCount(CFTypeRef ref) {
    std::lock_guard lock(mu_);
    return FindLocked(ref, "CFGetRetainCount").retain_count_;
  }

  CFIndex LiveCount() {
    std::lock_guard lock(mu_);
    return static_cast<CFIndex>(live_.size());
  }

 private:
  LiveTable() = default;

  // The caller must already hold mu_, which is not recursive.
  Object &FindLocked(CFTypeRef ref, const char *call) {
    if (ref == nullptr) Fatal(call, "null object");
    // Only looked up, not touched, until known to be live.
    auto it = live_.find(const_cast<Object *>(static_cast<const Object *>(ref)));
    if (it == live_.end()) {
      Fatal(call,
            "%p is not a live object: released more times than it was "
            "retained, or never made by CoreFoundation",
            ref);
    }
    return **it;
  }

  std::mutex mu_;
  std::unordered_set<Object *> live_;
};

CFTypeRef Adopt(std::unique_ptr<Object> object) { return LiveTable::Get().Insert(std::move(object)); }

Object &Expect(CFTypeRef ref, Kind kind, const char *call) {
  Object &object = LiveTable::Get().Find(ref, call);
  if (object.kind() != kind) {
    // Anything but kString is printed as a URL, so a new Kind needs its own name here.
    Fatal(call, "%p is a %s, not a %s", ref, object.kind() == Kind::kString ? "string" : "URL",
          kind == Kind::kString ? "string" : "URL");
  }
  return object;
}

void Fatal(const char *call, const char *format, ...) {
  std::fprintf(stderr, "CoreFoundation: %s: ", call);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace cf

CFTypeRef CFRetain(CFTypeRef cf) { return cf::LiveTable::Get().Retain(cf); }

void CFRelease(CFTypeRef cf) { cf::LiveTable::Get().Release(cf); }

CFIndex CFGetRetainCount(CFTypeRef cf) { return cf::LiveTable::Get().RetainCount(cf); }

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
  cf::Object &a = cf::LiveTable::Get().Find(cf1, "CFEqual");
  cf::Object &b = cf::LiveTable::Get().Find(cf2, "CFEqual");
  // Kinds are compared first because SameContents casts its argument without checking it.
  return a.kind() == b.kind() && a.SameContents(b);
}

CFIndex CFTestingLiveObjectCount(void) { return cf::LiveTable::Get().LiveCount(); }
