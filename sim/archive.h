// An in-memory archive that writes a graph of simulation objects and reads
// it back as a deep copy.
//
// Object references keep identity: an object met again is written as a back
// reference, so rings and back pointers come back resolved to the copies.
// Objects are not written where they are first met but queued, and their
// fields follow the current record; loading fills them in the same order.
// That keeps the nesting depth constant however long a ring is (a world's
// timer ring has several timers per port). A Serialize may therefore store
// the pointers it reads, but must not look into those objects while loading:
// they are filled later in the same pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "host/host_ref.h"
#include "sim/object.h"

class ArchiveException : public std::runtime_error {
 public:
  enum Cause { kEndOfFile, kBadClass, kBadTag, kBadIndex };
  ArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), cause_(cause) {}
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

class Archive {
 public:
  enum class Mode { Storing, Loading };

  // A storing archive over an empty buffer, room for `reserve` bytes made.
  explicit Archive(std::size_t reserve = 0);
  // A loading archive over the bytes a storing archive produced.
  explicit Archive(std::vector<std::uint8_t> bytes);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsStoring() const { return mode_ == Mode::Storing; }
  bool IsLoading() const { return mode_ == Mode::Loading; }

  void Write8(std::uint8_t v) { bytes_.push_back(v); }
  void Write16(std::uint16_t v) { Put(&v, sizeof v); }
  void Write32(std::uint32_t v) { Put(&v, sizeof v); }
  void WriteBool(bool v) { Write32(v ? 1 : 0); }
  std::uint8_t Read8() {
    Need(1);
    return bytes_[pos_++];
  }
  std::uint16_t Read16() { return Get<std::uint16_t>(); }
  std::uint32_t Read32() { return Get<std::uint32_t>(); }
  bool ReadBool() { return Read32() != 0; }

  // Symmetric helpers for Serialize bodies: write when storing, read when loading.
  void Io8(std::uint8_t& v) { IsStoring() ? Write8(v) : void(v = Read8()); }
  void Io16(std::uint16_t& v) { IsStoring() ? Write16(v) : void(v = Read16()); }
  void Io32(std::uint32_t& v) { IsStoring() ? Write32(v) : void(v = Read32()); }
  void Io32(std::int32_t& v) {
    if (IsStoring())
      Write32(static_cast<std::uint32_t>(v));
    else
      v = static_cast<std::int32_t>(Read32());
  }
  void IoBool(bool& v) { IsStoring() ? WriteBool(v) : void(v = ReadBool()); }

  void WriteObject(const CObject* object);
  // Reads a reference; `expected` null accepts any serializable class.
  CObject* ReadObject(const CRuntimeClass* expected);

  template <class T>
  void IoRef(T*& ref) {
    if (IsStoring())
      WriteObject(ref);
    else
      ref = static_cast<T*>(ReadObject(T::StaticClass()));
  }
  template <class T>
  void IoAnyRef(T*& ref) {
    if (IsStoring())
      WriteObject(ref);
    else
      ref = dynamic_cast<T*>(ReadObject(nullptr));
  }

  // Host references travel as raw handles; the copy takes its own reference.
  void IoHostRef(host::HostRef& ref);

  // Writes one object and everything it reaches. The identities of the
  // objects met are forgotten when it returns: an archive writes one root.
  void WriteRoot(const CObject* root);
  // Reads back what WriteRoot wrote; the caller owns the result.
  CObject* ReadRoot(const CRuntimeClass* expected);

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }
  std::size_t Size() const { return bytes_.size(); }

 private:
  enum Tag : std::uint8_t { kNull = 0, kNewClass = 1, kKnownClass = 2, kBackRef = 3 };

  void Drain();
  void Need(std::size_t n) {
    if (bytes_.size() - pos_ < n) ThrowEndOfFile();
  }
  [[noreturn]] static void ThrowEndOfFile();
  // Bulk copies in the host's byte order: archives never leave the process.
  void Put(const void* v, std::size_t n) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, v, n);
  }
  template <class T>
  T Get() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, bytes_.data() + pos_, sizeof v);
    pos_ += sizeof v;
    return v;
  }
  // Clears the identity marks this archive left on objects and classes.
  void Unmark();

  Mode mode_;
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;

  // Storing: the objects and classes met so far, each marked with its index
  // + 1 until writing ends. One archive writes at a time.
  std::vector<const CObject*> written_;
  std::vector<const CRuntimeClass*> writtenClasses_;
  // Loading: objects and classes in the order they were met.
  std::vector<CObject*> read_;
  std::vector<const CRuntimeClass*> readClasses_;
  // Objects met but not yet serialized, in the order their records follow,
  // from pendingHead_ on.
  std::vector<CObject*> pending_;
  std::size_t pendingHead_ = 0;
};
