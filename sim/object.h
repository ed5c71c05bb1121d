// The serializable root of every simulation object.
//
// A world is cloned by writing it into an archive and reading it back, so
// every object reachable from a world has a run-time class that can create it
// empty, and a Serialize that writes or reads its fields in a fixed order.
#pragma once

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
};

class CObject {
 public:
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  virtual void Serialize(Archive& ar);

  bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

  static const CRuntimeClass classCObject;
  static const CRuntimeClass* StaticClass() { return &classCObject; }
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
