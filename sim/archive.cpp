#include "sim/archive.h"

#include <string>

namespace {
// The storing archive whose marks are on objects now; marks of two would mix.
const Archive* g_marking = nullptr;
}  // namespace

Archive::Archive(std::size_t reserve) : mode_(Mode::Storing) { bytes_.reserve(reserve); }

Archive::Archive(std::vector<std::uint8_t> bytes) : mode_(Mode::Loading), bytes_(std::move(bytes)) {}

Archive::~Archive() { Unmark(); }

void Archive::ThrowEndOfFile() {
  throw ArchiveException(ArchiveException::kEndOfFile, "archive: read past the end of the buffer");
}

void Archive::Unmark() {
  for (const CObject* o : written_) o->archiveMark_ = 0;
  for (const CRuntimeClass* c : writtenClasses_) c->archiveMark_ = 0;
  written_.clear();
  writtenClasses_.clear();
  if (g_marking == this) g_marking = nullptr;
}

void Archive::WriteObject(const CObject* object) {
  if (!object) {
    Write8(kNull);
    return;
  }
  if (g_marking != this) {
    if (g_marking) throw std::logic_error("archive: two archives writing at once");
    g_marking = this;
  }
  if (object->archiveMark_) {
    Write8(kBackRef);
    Write32(object->archiveMark_ - 1);
    return;
  }
  const CRuntimeClass* cls = object->GetRuntimeClass();
  if (cls->archiveMark_) {
    Write8(kKnownClass);
    Write32(cls->archiveMark_ - 1);
  } else {
    writtenClasses_.push_back(cls);
    cls->archiveMark_ = static_cast<std::uint32_t>(writtenClasses_.size());
    Write8(kNewClass);
    std::string name = cls->name;
    Write16(static_cast<std::uint16_t>(name.size()));
    Put(name.data(), name.size());
  }
  // Registered before its fields are written, so a cycle ends here.
  written_.push_back(object);
  object->archiveMark_ = static_cast<std::uint32_t>(written_.size());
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
  // Serialize may queue more objects, so the vector may move meanwhile.
  while (pendingHead_ < pending_.size()) pending_[pendingHead_++]->Serialize(*this);
  pending_.clear();
  pendingHead_ = 0;
}

void Archive::WriteRoot(const CObject* root) {
  struct Done {
    Archive* ar;
    ~Done() { ar->Unmark(); }
  } done{this};
  WriteObject(root);
  Drain();
}

CObject* Archive::ReadRoot(const CRuntimeClass* expected) {
  CObject* root = ReadObject(expected);
  Drain();
  return root;
}
