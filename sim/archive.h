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
//
// The objects a loading archive makes share the blocks of one ObjectArena.
//
// ObjectCopy makes the same deep copy without the bytes: each object is made
// by its class's factory and filled from its source by the class's CopyFrom,
// which copies what Serialize writes and leaves the rest as reading would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/host_ref.h"
#include "sim/callbacks.h"
#include "sim/object.h"

class ArchiveException : public std::runtime_error {
 public:
  enum Cause { kEndOfFile, kBadClass, kBadTag, kBadIndex };
  ArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), cause_(cause) {}
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

// Where each object's record lies in one archive of a world, so that the
// records of the objects that changed can be written again alone and put in
// place of the old ones. Records follow one another in the order objects
// were met; a record holds an object's fields and the tags of the objects
// first met in it.
struct RecordTable {
  std::vector<CObject*> objects;        // by record
  std::vector<std::uint32_t> starts;    // each record's offset, then the end
  std::vector<std::uint32_t> firstNew;  // objects met before each record, then all
  std::vector<std::uint32_t> classIds;  // by record: its object's class id
  // By class id: the index of its tag, and the record of the object whose
  // tag named the class; kNone for a class not met.
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> classIndex;
  std::vector<std::uint32_t> classFirst;
  // The 32-bit booleans every real port flips each millisecond (which of
  // its transmit queues is current): record and offset within it.
  struct Flip {
    std::uint32_t record;
    std::uint32_t offset;
  };
  std::vector<Flip> flips;
  // Every reference a record writes but a null one, in order: where it
  // lies in the record and the record of the object it names (kNone when
  // the table does not know it). A record that moves, or one whose
  // objects are met in another order, is rebuilt from its old bytes with
  // these references written again.
  struct Ref {
    std::uint32_t offset;
    std::uint32_t target;
  };
  std::vector<Ref> refs;
  std::vector<std::uint32_t> refStarts;  // each record's first, then the end

  // The record index of an object of the table, or kNone.
  std::uint32_t IndexOf(const CObject* object) const;
  // Tells each object of the table its record, after `objects` changed;
  // or only those of the records listed, when only theirs moved.
  void Reindex() const;
  void Reindex(const std::vector<std::uint32_t>& records) const;
  void Clear();
};

// Archived sizes of the plain values.
inline constexpr std::size_t kArchivedBool = 4;
inline constexpr std::size_t kArchivedHostRef = 8;
inline constexpr std::size_t kArchivedCallback = 4;

// Writes or reads a run of plain values of a known total size in one piece:
// one bounds check for the run instead of one per value. Serialize bodies
// pass a generic function that applies the cursor to each field in order.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(std::uint8_t* at) : p_(at) {}
  static constexpr bool kStoring = true;
  void operator()(const bool& v) { Put(static_cast<std::uint32_t>(v ? 1 : 0)); }
  void operator()(const std::uint8_t& v) { *p_++ = v; }
  void operator()(const std::uint16_t& v) { Put(v); }
  void operator()(const std::uint32_t& v) { Put(v); }
  void operator()(const std::int32_t& v) { Put(v); }
  // A host reference as its raw handle, low word first.
  void operator()(const host::HostRef& ref) {
    const std::uint64_t handle = ref.Handle();
    Put(static_cast<std::uint32_t>(handle));
    Put(static_cast<std::uint32_t>(handle >> 32));
  }
  // A function as its index in the callback table.
  void operator()(const SimCallback& fn) { Put(SimCallbackTable::IndexOf(fn)); }
  std::uint8_t* At() const { return p_; }

 private:
  template <class T>
  void Put(T v) {
    std::memcpy(p_, &v, sizeof v);
    p_ += sizeof v;
  }
  std::uint8_t* p_;
};

class ArchiveReader {
 public:
  explicit ArchiveReader(const std::uint8_t* at) : p_(at) {}
  static constexpr bool kStoring = false;
  // Any non-zero word is true.
  void operator()(bool& v) { v = Get<std::uint32_t>() != 0; }
  void operator()(std::uint8_t& v) { v = *p_++; }
  void operator()(std::uint16_t& v) { v = Get<std::uint16_t>(); }
  void operator()(std::uint32_t& v) { v = Get<std::uint32_t>(); }
  void operator()(std::int32_t& v) { v = Get<std::int32_t>(); }
  // The copy takes a reference of its own.
  void operator()(host::HostRef& ref) {
    std::uint64_t handle = Get<std::uint32_t>();
    handle |= static_cast<std::uint64_t>(Get<std::uint32_t>()) << 32;
    ref = host::HostRef::FromHandle(static_cast<std::uintptr_t>(handle));
  }
  void operator()(SimCallback& fn) { fn = SimCallbackTable::At(Get<std::uint32_t>()); }
  const std::uint8_t* At() const { return p_; }

 private:
  template <class T>
  T Get() {
    T v;
    std::memcpy(&v, p_, sizeof v);
    p_ += sizeof v;
    return v;
  }
  const std::uint8_t* p_;
};

// A copy of a graph whose objects fill one arena block: the block is
// copied whole and each reference moved by the distance between the two
// blocks. It makes what an ObjectCopy makes, only faster, though its
// objects lie in the source's order rather than in the order a copy meets
// them; a graph that no longer fills its block (an object added or freed
// since the block was filled) is left to an ObjectCopy.
//
// Each object of the copy is moved in two steps: MoveRefs moves every
// reference that its Serialize writes and nothing else (the copy checks
// there that each names an object of the block); SettleMoved then makes
// the object what reading it back would make: what reading leaves as
// constructed is reset, owned storage is copied anew, a host reference
// taken again. A class without SettleMoved is made by its factory and
// filled by its CopyFrom instead. Either may set, in an object further on
// in the block, what an owner sets on loading; that object keeps it.
class BlockCopy {
 public:
  // The copy of the root and of everything it reaches, or null. The root
  // must have been made with new (its memory has a header).
  static CObject* TryCopy(const CObject* root);

  // For MoveRefs.
  template <class T>
  void Ref(T*& ref) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(ref);
    if (!ref) return;
    if (at - begin_ >= size_) failed_ = true;
    ref = reinterpret_cast<T*>(at + delta_);
  }
  // A reference that is not archived but set by the owner that it names:
  // moved with it when it names something in the block (or has been set
  // in the copy already), null otherwise, as reading leaves it.
  template <class T>
  void Owner(T*& ref) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(ref);
    if (at - begin_ < size_)
      ref = reinterpret_cast<T*>(at + delta_);
    else if (at - (begin_ + delta_) >= size_)
      ref = nullptr;
  }
  // For SettleMoved and CopyFrom: where an object of the source lies in the
  // copy.
  template <class T>
  T* Moved(T* from) const {
    return from ? reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(from) + delta_) : nullptr;
  }
  // An embedded CObject made fresh, as a new object is.
  static void Unmark(CObject& object) { object.archiveMark_ = object.recordIndex_ = 0; }

 private:
  friend class ObjectCopy;

  std::uintptr_t delta_ = 0;
  std::uintptr_t begin_ = 0;  // the source's first object
  std::size_t size_ = 0;      // the bytes of its slots
  bool failed_ = false;
};

// A deep copy of a graph of objects, made as writing its root into an
// archive and reading it back would make it, object for object and in the
// same order, but field to field. The identity of the objects met is kept
// in their archive marks, as a storing archive keeps it.
class ObjectCopy {
 public:
  // `objectBytes`, when known, sizes the storage for the copies at once.
  explicit ObjectCopy(std::size_t objectBytes = 0) : arena_(objectBytes) {}
  ~ObjectCopy() { Unmark(); }
  ObjectCopy(const ObjectCopy&) = delete;
  ObjectCopy& operator=(const ObjectCopy&) = delete;

  // The copy of the root and of everything it reaches; the caller owns it.
  CObject* CopyRoot(const CObject* root);
  // For CopyFrom: the copy of an object the source refers to, made empty
  // when first met and filled later in the same pass (so a CopyFrom may
  // store it but must not look into it).
  template <class T>
  T* Of(const T* from) {
    if (moving_) return moving_->Moved(const_cast<T*>(from));
    return static_cast<T*>(Map(from));
  }
  // A function as an archive brings it back: NoOpCallback for one that is
  // not in the callback table.
  static SimCallback Callback(SimCallback fn) {
    return fn == NoOpCallback ? fn : SimCallbackTable::At(SimCallbackTable::IndexOf(fn));
  }
  // What the copies take in the arena.
  std::size_t ObjectBytes() const { return objectBytes_; }

 private:
  friend class Archive;
  friend class BlockCopy;
  // An ObjectCopy whose Of gives the place of an object in a block copy,
  // for the CopyFrom of a class that has no SettleMoved.
  explicit ObjectCopy(BlockCopy* moving) : moving_(moving) {}
  BlockCopy* moving_ = nullptr;
  CObject* Map(const CObject* from) {
    if (!from) return nullptr;
    if (from->archiveMark_ && marking_) return queue_[from->archiveMark_ - 1].to;
    return MapNew(from);
  }
  CObject* MapNew(const CObject* from);
  void Unmark();

  // Every object met, in the order they are met and filled; those from
  // head_ on are yet to be filled.
  struct Entry {
    const CObject* from;
    CObject* to;
    const CRuntimeClass* cls;
  };
  std::vector<Entry> queue_;
  std::size_t head_ = 0;
  ObjectArena arena_;
  std::size_t objectBytes_ = 0;
  bool marking_ = false;
};

class Archive {
 public:
  enum class Mode { Storing, Loading };

  // A storing archive over an empty buffer, room for `reserve` bytes made.
  explicit Archive(std::size_t reserve = 0);
  // A loading archive over the bytes a storing archive produced.
  explicit Archive(std::vector<std::uint8_t> bytes);
  // A loading archive over bytes that outlive it; `objectBytes`, when
  // known (ObjectBytes of the archive that wrote them), sizes the storage
  // for the objects it makes at once.
  Archive(const std::uint8_t* data, std::size_t size, std::size_t objectBytes = 0);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Storing: forgets everything written, keeping the room for what is
  // written next.
  void Rewind();

  bool IsStoring() const { return mode_ == Mode::Storing; }
  bool IsLoading() const { return mode_ == Mode::Loading; }

  void Write8(std::uint8_t v) {
    Room(1);
    *cur_++ = v;
  }
  void Write16(std::uint16_t v) { Put(&v, sizeof v); }
  void Write32(std::uint32_t v) { Put(&v, sizeof v); }
  void WriteBool(bool v) { Write32(v ? 1 : 0); }
  std::uint8_t Read8() {
    Need(1);
    return *cur_++;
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

  // A run of plain values exactly `size` bytes long: fields(cursor) applies
  // an ArchiveWriter or an ArchiveReader to each value in order.
  template <class Fields>
  void IoPlain(std::size_t size, Fields&& fields) {
    if (IsStoring()) {
      Room(size);
      ArchiveWriter w(cur_);
      fields(w);
      EndRun(w.At(), size);
    } else {
      Need(size);
      ArchiveReader r(cur_);
      fields(r);
      EndRun(r.At(), size);
    }
  }

  // Loading: end of file unless `size` more bytes follow.
  void Require(std::size_t size) const {
    if (static_cast<std::size_t>(end_ - cur_) < size) ThrowEndOfFile();
  }

  void WriteObject(const CObject* object) {
    if (copy_) return WriteCopyRef(object);
    if (!object) return Write8(kNull);
    if (table_) return WriteTableRef(object);
    if (filling_ && inRecord_) NoteRef(object);
    if (object->archiveMark_ && marking_) return WriteBackRef(object->archiveMark_ - 1);
    WriteNewObject(object);
  }
  // Reads a reference; `expected` null accepts any serializable class.
  CObject* ReadObject(const CRuntimeClass* expected) {
    if (copy_) return ReadCopyRef();
    const std::uint8_t tag = Read8();
    if (tag == kNull) return nullptr;
    if (tag == kBackRef) return ReadBackRef(expected);
    return ReadNewObject(tag, expected);
  }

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
  void IoHostRef(host::HostRef& ref) {
    IoPlain(kArchivedHostRef, [&](auto& io) { io(ref); });
  }

  // Writes one object and everything it reaches. The identities of the
  // objects met are forgotten when it returns: an archive writes one root.
  // With a table, also says in it where every record lies.
  void WriteRoot(const CObject* root, RecordTable* table = nullptr);
  // Appends record k of the table alone, as writing the same graph whole
  // would write it now; false when the object's references no longer meet
  // the objects in the order the table says (the bytes are then useless).
  // With `refs`, also appends the record's references there as the table
  // holds them, offsets from the record's start, and writes the record
  // whole even when it no longer matches.
  bool WriteRecord(const RecordTable& table, std::uint32_t k, std::vector<RecordTable::Ref>* refs = nullptr);
  // The bytes of a reference as a record of an archive writes it: to an
  // object met before (its index), or to one met first there, of the class
  // with that index. Both take kArchivedRef bytes.
  static void PutBackRef(std::uint8_t* at, std::uint32_t index) { PutTagged(at, kBackRef, index); }
  static void PutKnownClassRef(std::uint8_t* at, std::uint32_t classIndex) { PutTagged(at, kKnownClass, classIndex); }
  // Whether the reference at `at` names the class of a new object in full
  // (and so is not kArchivedRef bytes long).
  static bool NamesClass(const std::uint8_t* at) { return *at == kNewClass; }
  static constexpr std::size_t kArchivedRef = 5;
  // Storing: the 32-bit boolean `ahead` bytes on is one every real port
  // flips each millisecond (see RecordTable::flips).
  void NoteFlip(std::size_t ahead) {
    if (filling_)
      filling_->flips.push_back({record_, static_cast<std::uint32_t>(static_cast<std::size_t>(cur_ - begin_) + ahead - recordStart_)});
  }
  // Reads back what WriteRoot wrote; the caller owns the result.
  CObject* ReadRoot(const CRuntimeClass* expected);

  std::vector<std::uint8_t> TakeBytes() const { return std::vector<std::uint8_t>(begin_, cur_); }
  const std::uint8_t* Data() const { return begin_; }
  std::size_t Size() const { return static_cast<std::size_t>((IsStoring() ? cur_ : end_) - begin_); }
  // Storing: what the objects written take in an ObjectArena.
  std::size_t ObjectBytes() const { return objectBytes_; }

 private:
  enum Tag : std::uint8_t { kNull = 0, kNewClass = 1, kKnownClass = 2, kBackRef = 3 };

  // An ObjectCopy fills an object of a class without CopyFrom through a
  // small archive of its fields alone, in which a reference is the copy's
  // own pointer.
  friend class ObjectCopy;
  static void CopyBySerialize(CObject* to, const CObject& from, ObjectCopy& copy);
  void WriteCopyRef(const CObject* object) {
    CObject* to = copy_->Map(object);
    Put(&to, sizeof to);
  }
  CObject* ReadCopyRef() { return Get<CObject*>(); }

  void Drain();
  void Room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cur_) < n) Grow(n);
  }
  void Need(std::size_t n) const { Require(n); }
  void EndRun(const std::uint8_t* at, std::size_t size) {
    if (at != cur_ + size) ThrowBadRun();
    cur_ += size;
  }
  [[noreturn]] static void ThrowBadRun();
  void Grow(std::size_t n);
  [[noreturn]] static void ThrowEndOfFile();
  // Bulk copies in the host's byte order: archives never leave the process.
  void Put(const void* v, std::size_t n) {
    Room(n);
    std::memcpy(cur_, v, n);
    cur_ += n;
  }
  template <class T>
  T Get() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, cur_, sizeof v);
    cur_ += sizeof v;
    return v;
  }
  void WriteBackRef(std::uint32_t index) {
    Room(5);
    *cur_ = kBackRef;
    std::memcpy(cur_ + 1, &index, sizeof index);
    cur_ += 5;
  }
  static void PutTagged(std::uint8_t* at, std::uint8_t tag, std::uint32_t index) {
    *at = tag;
    std::memcpy(at + 1, &index, sizeof index);
  }
  // Filling a table: notes where the reference about to be written lies.
  void NoteRef(const CObject* object) {
    const std::uint32_t target = marking_ && object->archiveMark_ ? object->archiveMark_ - 1
                                                                   : static_cast<std::uint32_t>(objects_.size());
    filling_->refs.push_back({static_cast<std::uint32_t>(static_cast<std::size_t>(cur_ - begin_) - recordStart_), target});
  }
  void WriteNewObject(const CObject* object);
  CObject* ReadBackRef(const CRuntimeClass* expected) {
    const std::uint32_t index = Read32();
    if (index >= objects_.size()) ThrowBadBackRef();
    const CRuntimeClass* cls = objectClasses_[index];
    if (expected && cls != expected && !cls->IsDerivedFrom(expected)) ThrowClassMismatch(expected, cls);
    return objects_[index];
  }
  [[noreturn]] static void ThrowBadBackRef();
  [[noreturn]] static void ThrowClassMismatch(const CRuntimeClass* expected, const CRuntimeClass* found);
  CObject* ReadNewObject(std::uint8_t tag, const CRuntimeClass* expected);
  // Clears the identity marks this archive left on objects.
  void Unmark();
  // A reference within WriteRecord, from the table.
  void WriteTableRef(const CObject* object);
  void WriteClassTag(const CRuntimeClass* cls, std::uint32_t classIndex, bool first);

  Mode mode_;
  // The bytes: [begin_, cur_) written or read so far, up to end_.
  std::uint8_t* begin_ = nullptr;
  std::uint8_t* cur_ = nullptr;
  std::uint8_t* end_ = nullptr;
  // Storing: the buffer; loading: the bytes it was handed, if it owns them.
  std::unique_ptr<std::uint8_t[]> storage_;
  std::vector<std::uint8_t> owned_;

  // Whether this archive's marks are on objects now. One archive writes at
  // a time (per thread); marks of two would mix.
  bool marking_ = false;
  // The objects met, in the order their records follow, each marked with
  // its index + 1 while storing. Objects from head_ on are yet to be
  // serialized.
  std::vector<CObject*> objects_;
  std::size_t head_ = 0;
  // Loading: the class of each object read, so that a back reference is
  // checked without touching the object.
  std::vector<const CRuntimeClass*> objectClasses_;
  // Class tags: storing, each class's index + 1 by class id (0 for one not
  // written yet); loading, the classes in the order they were met.
  std::vector<std::uint32_t> classMarks_;
  std::vector<const CRuntimeClass*> classes_;
  std::size_t objectBytes_ = 0;
  std::unique_ptr<ObjectArena> arena_;
  ObjectCopy* copy_ = nullptr;

  // Filling a table (WriteRoot), or writing a record from one (WriteRecord).
  RecordTable* filling_ = nullptr;
  std::uint32_t record_ = 0;
  std::size_t recordStart_ = 0;  // offset
  bool inRecord_ = false;        // filling, and within a record
  const RecordTable* table_ = nullptr;
  std::vector<RecordTable::Ref>* refsOut_ = nullptr;  // WriteRecord's, when asked
  std::uint32_t met_ = 0;  // WriteRecord: objects met so far
  bool matches_ = true;
};
