#include "sim/archive.h"

#include <string>

Archive::Archive() : mode_(Mode::Storing) {}

Archive::Archive(std::vector<std::uint8_t> bytes) : mode_(Mode::Loading), bytes_(std::move(bytes)) {}

void Archive::Write8(std::uint8_t v) { bytes_.push_back(v); }

void Archive::Write16(std::uint16_t v) {
  Write8(static_cast<std::uint8_t>(v));
  Write8(static_cast<std::uint8_t>(v >> 8));
}

void Archive::Write32(std::uint32_t v) {
  Write16(static_cast<std::uint16_t>(v));
  Write16(static_cast<std::uint16_t>(v >> 16));
}

void Archive::Need(std::size_t n) {
  if (bytes_.size() - pos_ < n)
    throw ArchiveException(ArchiveException::kEndOfFile, "archive: read past the end of the buffer");
}

std::uint8_t Archive::Read8() {
  Need(1);
  return bytes_[pos_++];
}

std::uint16_t Archive::Read16() {
  std::uint16_t lo = Read8();
  return static_cast<std::uint16_t>(lo | (Read8() << 8));
}

std::uint32_t Archive::Read32() {
  std::uint32_t lo = Read16();
  return lo | (static_cast<std::uint32_t>(Read16()) << 16);
}

void Archive::Io32(std::int32_t& v) {
  if (IsStoring())
    Write32(static_cast<std::uint32_t>(v));
  else
    v = static_cast<std::int32_t>(Read32());
}

void Archive::WriteObject(const CObject* object) {
  if (!object) {
    Write8(kNull);
    return;
  }
  if (auto it = written_.find(object); it != written_.end()) {
    Write8(kBackRef);
    Write32(it->second);
    return;
  }
  const CRuntimeClass* cls = object->GetRuntimeClass();
  if (auto it = writtenClasses_.find(cls); it != writtenClasses_.end()) {
    Write8(kKnownClass);
    Write32(it->second);
  } else {
    writtenClasses_.emplace(cls, static_cast<std::uint32_t>(writtenClasses_.size()));
    Write8(kNewClass);
    std::string name = cls->name;
    Write16(static_cast<std::uint16_t>(name.size()));
    for (char c : name) Write8(static_cast<std::uint8_t>(c));
  }
  // Registered before its fields are written, so a cycle ends here.
  written_.emplace(object, static_cast<std::uint32_t>(written_.size()));
  pending_.push_back(const_cast<CObject*>(object));
}

CObject* Archive::ReadObject(const CRuntimeClass* expected) {
  std::uint8_t tag = Read8();
  if (tag == kNull) return nullptr;
  if (tag == kBackRef) {
    std::uint32_t index = Read32();
    if (index >= read_.size())
      throw ArchiveException(ArchiveException::kBadIndex, "archive: back reference to an object not read");
    CObject* object = read_[index];
    if (expected && !object->IsKindOf(expected))
      throw ArchiveException(ArchiveException::kBadClass,
                             std::string("archive: expected ") + expected->name + ", found " +
                                 object->GetRuntimeClass()->name);
    return object;
  }
  const CRuntimeClass* cls = nullptr;
  if (tag == kNewClass) {
    std::uint16_t length = Read16();
    std::string name;
    for (std::uint16_t i = 0; i < length; ++i) name.push_back(static_cast<char>(Read8()));
    cls = CRuntimeClass::FromName(name);
    if (!cls || !cls->factory)
      throw ArchiveException(ArchiveException::kBadClass, "archive: unknown class " + name);
    readClasses_.push_back(cls);
  } else if (tag == kKnownClass) {
    std::uint32_t index = Read32();
    if (index >= readClasses_.size())
      throw ArchiveException(ArchiveException::kBadIndex, "archive: reference to a class not read");
    cls = readClasses_[index];
  } else {
    throw ArchiveException(ArchiveException::kBadTag, "archive: bad object tag " + std::to_string(tag));
  }
  if (expected && !cls->IsDerivedFrom(expected))
    throw ArchiveException(ArchiveException::kBadClass,
                           std::string("archive: expected ") + expected->name + ", found " + cls->name);
  CObject* object = cls->CreateObject();
  read_.push_back(object);
  pending_.push_back(object);
  return object;
}

void Archive::IoHostRef(host::HostRef& ref) {
  if (IsStoring()) {
    std::uint64_t handle = ref.Handle();
    Write32(static_cast<std::uint32_t>(handle));
    Write32(static_cast<std::uint32_t>(handle >> 32));
  } else {
    std::uint64_t handle = Read32();
    handle |= static_cast<std::uint64_t>(Read32()) << 32;
    ref = host::HostRef::FromHandle(static_cast<std::uintptr_t>(handle));
  }
}

void Archive::Drain() {
  while (!pending_.empty()) {
    CObject* object = pending_.front();
    pending_.pop_front();
    object->Serialize(*this);
  }
}

void Archive::WriteRoot(const CObject* root) {
  WriteObject(root);
  Drain();
}

CObject* Archive::ReadRoot(const CRuntimeClass* expected) {
  CObject* root = ReadObject(expected);
  Drain();
  return root;
}
