// Counted references to objects of the host drawing (shapes, cells, pages).
//
// The simulation holds host objects only through HostRef: it never calls the
// host, it only keeps the handle so that rendering can find the shape again.
// A world clone archives the raw handle and takes a reference of its own, so
// every snapshot of a scenario shares the host objects.
#pragma once

#include <cstdint>
#include <utility>

namespace host {

// Root of every object a host hands out. Identity is object identity: two
// references denote the same host object exactly when their pointers match.
class HostObject {
 public:
  HostObject() = default;
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;
  virtual ~HostObject() = default;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }
  long RefCount() const { return refs_; }

 private:
  long refs_ = 0;
};

class HostRef {
 public:
  HostRef() = default;
  explicit HostRef(HostObject* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  HostRef(const HostRef& other) : HostRef(other.object_) {}
  HostRef(HostRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  HostRef& operator=(HostRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~HostRef() { Reset(); }

  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }
  HostObject* Get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  template <class T>
  T* As() const {
    return dynamic_cast<T*>(object_);
  }

  // The raw handle value, as archived by a world clone.
  std::uintptr_t Handle() const { return reinterpret_cast<std::uintptr_t>(object_); }
  // Takes a reference of its own on the object a handle names. The handle
  // must come from Handle() of a reference that is still alive.
  static HostRef FromHandle(std::uintptr_t handle) {
    return HostRef(reinterpret_cast<HostObject*>(handle));
  }

  friend bool operator==(const HostRef& a, const HostRef& b) { return a.object_ == b.object_; }

 private:
  HostObject* object_ = nullptr;
};

}  // namespace host
