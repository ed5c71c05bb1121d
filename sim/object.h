// The serializable root of every simulation object.
//
// A world is cloned by writing it into an archive and reading it back, so
// every object reachable from a world has a run-time class that can create it
// empty, and a Serialize that writes or reads its fields in a fixed order.
#pragma once

#include <cstdint>
#include <string_view>

class Archive;
class CObject;

struct CRuntimeClass {
  using Factory = CObject* (*)();

  CRuntimeClass(const char* name, int schema, Factory factory, const CRuntimeClass* base);

  bool IsDerivedFrom(const CRuntimeClass* other) const;
  CObject* CreateObject() const { return factory ? factory() : nullptr; }

  // The class registered under a name, or null.
  static const CRuntimeClass* FromName(std::string_view name);

  const char* name;
  int schema;
  Factory factory;
  const CRuntimeClass* base;

 private:
  friend class Archive;
  // Index + 1 in the archive being written; 0 when not written (yet).
  mutable std::uint32_t archiveMark_ = 0;
};

class CObject {
 public:
  CObject() = default;
  // A copy is a new object: it is not the one an archive may have met.
  CObject(const CObject&) {}
  CObject& operator=(const CObject&) { return *this; }
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  virtual void Serialize(Archive& ar);

  bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

  static const CRuntimeClass classCObject;
  static const CRuntimeClass* StaticClass() { return &classCObject; }

 private:
  friend class Archive;
  // The object's identity in the archive being written, so that writing
  // needs no map of the objects met: index + 1, or 0.
  mutable std::uint32_t archiveMark_ = 0;
};

// A pointer whose holder owns what it points to and deletes it. Simulation
// objects hold their parts this way rather than in a unique_ptr because a
// clone archives every pointer, owning or not, as an object reference.
// Members of a ring are owned by the ring's holder instead (see sim/ring.h).
template <class T>
using Owned = T*;

// Declares the run-time class of a serializable class (inside its body).
#define SIM_DECLARE_SERIAL(Class)                                   \
 public:                                                            \
  static const CRuntimeClass class##Class;                          \
  static const CRuntimeClass* StaticClass() { return &class##Class; } \
  const CRuntimeClass* GetRuntimeClass() const override;            \
  static CObject* CreateObject();

// Defines it, with schema 1, in the class's source file.
#define SIM_IMPLEMENT_SERIAL(Class, Base)                                             \
  CObject* Class::CreateObject() { return new Class; }                              \
  const CRuntimeClass Class::class##Class{#Class, 1, &Class::CreateObject, &Base::class##Base}; \
  const CRuntimeClass* Class::GetRuntimeClass() const { return &class##Class; }

#define SIM_RUNTIME_CLASS(Class) (&Class::class##Class)
