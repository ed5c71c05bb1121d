#include "sim/object.h"

#include <map>
#include <string>

namespace {
std::map<std::string, const CRuntimeClass*, std::less<>>& Registry() {
  static std::map<std::string, const CRuntimeClass*, std::less<>> registry;
  return registry;
}
}  // namespace

CRuntimeClass::CRuntimeClass(const char* name_, int schema_, Factory factory_, const CRuntimeClass* base_)
    : name(name_), schema(schema_), factory(factory_), base(base_) {
  Registry()[name] = this;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* other) const {
  for (const CRuntimeClass* c = this; c; c = c->base)
    if (c == other) return true;
  return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
  auto& registry = Registry();
  auto it = registry.find(name);
  return it == registry.end() ? nullptr : it->second;
}

const CRuntimeClass CObject::classCObject{"CObject", 1, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(Archive&) {}
