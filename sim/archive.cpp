/*
 * Stores a graph of objects as bytes, loads it again, and copies a graph directly, either object
 * by object or as one memory block. Storing and loading run on the same queue: a reference
 * registers an object, and Drain later handles its fields, so both sides number objects and
 * classes alike without writing the numbers of new ones. Storing archives and ObjectCopy keep an
 * object's number in a mark on the object itself, which allows one marker per thread at a time and
 * requires the marks to be cleared afterwards. A RecordTable filled by WriteRoot lets WriteRecord
 * write a single object's record again without marks.
 */
#include "sim/archive.h"

#include <algorithm>
#include <string>

namespace {
// The storing archive or the copy whose marks are on objects now, on this
// thread.
thread_local const void* t_marking = nullptr;

// Objects in a world archive are some 80 bytes apart on average; the first
// guess for the identity table, when nothing better is known.
constexpr std::size_t kBytesPerObjectGuess = 80;
// Without ObjectBytes, what the objects of an archive of n bytes take: a
// world's objects take some 2.3 times their archive, less with full logs.
std::size_t GuessObjectBytes(std::size_t archiveBytes) { return archiveBytes / 2 * 5; }
}  // namespace

Archive::Archive(std::size_t reserve) : mode_(Mode::Storing) {
  if (reserve) Grow(reserve);
  classMarks_.assign(CRuntimeClass::Count(), 0);
  objects_.reserve(reserve / kBytesPerObjectGuess);
}

// The pointer is taken before the vector moves into owned_ and stays valid, because moving a
// vector hands over its buffer.
Archive::Archive(std::vector<std::uint8_t> bytes)
    : Archive(bytes.data(), bytes.size(), GuessObjectBytes(bytes.size())) {
  owned_ = std::move(bytes);  // the buffer itself moves, not its bytes
}

// An objectBytes of zero counts as unknown and falls back on the guess: 1000 archived bytes
// reserve 2500 for objects. The const_cast only lets both modes share the cursor fields, as the
// Read functions do not write through it.
Archive::Archive(const std::uint8_t* data, std::size_t size, std::size_t objectBytes)
    : mode_(Mode::Loading),
      begin_(const_cast<std::uint8_t*>(data)),
      cur_(begin_),
      end_(begin_ + size),
      objectBytes_(objectBytes ? objectBytes : GuessObjectBytes(size)) {
  objects_.reserve(size / kBytesPerObjectGuess);
  objectClasses_.reserve(size / kBytesPerObjectGuess);
}

Archive::~Archive() { Unmark(); }

void Archive::ThrowEndOfFile() {
  throw ArchiveException(ArchiveException::kEndOfFile, "archive: read past the end of the buffer");
}

// Doubles the room, or takes exactly what is needed when doubling falls short: with 1000 of 1024
// bytes used, a request for 5000 gives 6000. Pointers into the old buffer are dead afterwards,
// which is why record starts are kept as offsets.
void Archive::Grow(std::size_t n) {
  const std::size_t used = static_cast<std::size_t>(cur_ - begin_);
  const std::size_t capacity = static_cast<std::size_t>(end_ - begin_);
  std::size_t grown = capacity < 1024 ? 1024 : capacity * 2;
  if (grown < used + n) grown = used + n;
  std::unique_ptr<std::uint8_t[]> storage(new std::uint8_t[grown]);
  // The old bytes are copied while storage_ still owns them; on the first growth there are none
  // and begin_ is null.
  if (used) std::memcpy(storage.get(), begin_, used);
  storage_ = std::move(storage);
  begin_ = storage_.get();
  cur_ = begin_ + used;
  end_ = begin_ + grown;
}

void Archive::Rewind() {
  // Has to run before objects_ is cleared, since that list is the way back to the marked objects.
  Unmark();
  cur_ = begin_;
  objects_.clear();
  head_ = 0;
  classes_.clear();
  std::fill(classMarks_.begin(), classMarks_.end(), 0);
  objectBytes_ = 0;
}

void Archive::ThrowBadRun() { throw std::logic_error("archive: a run of plain values is not the size given"); }

// Visits each object met, so those objects must still be alive. An archive that is not marking,
// such as a loading one, returns at once and leaves another archive's marks alone.
void Archive::Unmark() {
  if (!marking_) return;
  for (const CObject* o : objects_) o->archiveMark_ = 0;
  marking_ = false;
  if (t_marking == this) t_marking = nullptr;
}

// Reached for an object this archive has not numbered. The first such call claims the thread's
// marking; a second archive that starts marking on the same thread gets a logic_error, as its
// indexes would be mistaken for the first one's.
void Archive::WriteNewObject(const CObject* object) {
  if (!marking_) {
    if (t_marking) throw std::logic_error("archive: two archives writing at once");
    t_marking = this;
    marking_ = true;
    // Met again through this archive, now that it marks.
    if (object->archiveMark_) return WriteBackRef(object->archiveMark_ - 1);
  }
  const CRuntimeClass* cls = object->GetRuntimeClass();
  // Covers class ids registered after this archive was constructed.
  if (cls->id >= classMarks_.size()) classMarks_.resize(cls->id + 1, 0);
  std::uint32_t& classMark = classMarks_[cls->id];
  if (classMark) {
    Room(5);
    *cur_ = kKnownClass;
    const std::uint32_t index = classMark - 1;
    std::memcpy(cur_ + 1, &index, sizeof index);
    cur_ += 5;
  } else {
    classes_.push_back(cls);
    classMark = static_cast<std::uint32_t>(classes_.size());
    if (filling_) {
      filling_->classIndex[cls->id] = classMark - 1;
      // The object is not yet in objects_, so the current size is the very record index it is
      // about to get.
      filling_->classFirst[cls->id] = static_cast<std::uint32_t>(objects_.size());
    }
    WriteClassTag(cls, 0, true);
  }
  // Registered before its fields are written, so a cycle ends here.
  objects_.push_back(const_cast<CObject*>(object));
  if (filling_) filling_->classIds.push_back(cls->id);
  // The mark is the index plus one, so that zero can mean not met: the third object is marked 3,
  // and back references to it carry 2.
  object->archiveMark_ = static_cast<std::uint32_t>(objects_.size());
  objectBytes_ += ObjectArena::SlotSize(cls->size);
}

void Archive::ThrowBadBackRef() {
  throw ArchiveException(ArchiveException::kBadIndex, "archive: back reference to an object not read");
}

void Archive::ThrowClassMismatch(const CRuntimeClass* expected, const CRuntimeClass* found) {
  throw ArchiveException(ArchiveException::kBadClass,
                         std::string("archive: expected ") + expected->name + ", found " + found->name);
}

// Makes the object empty and queues it; Drain reads its fields later. Classes and objects are
// appended in the order the writer met them, so the indexes in later tags match. A bad index, an
// unknown class, one without a factory or one not derived from the expected class throws before an
// object is made.
CObject* Archive::ReadNewObject(std::uint8_t tag, const CRuntimeClass* expected) {
  const CRuntimeClass* cls = nullptr;
  if (tag == kKnownClass) {
    const std::uint32_t index = Read32();
    if (index >= classes_.size())
      throw ArchiveException(ArchiveException::kBadIndex, "archive: reference to a class not read");
    cls = classes_[index];
  } else if (tag == kNewClass) {
    const std::uint16_t length = Read16();
    // The length comes from the bytes themselves, so it is checked against what is left before the
    // name is built.
    Need(length);
    const std::string name(reinterpret_cast<const char*>(cur_), length);
    cur_ += length;
    cls = CRuntimeClass::FromName(name);
    if (!cls || !cls->factory)
      throw ArchiveException(ArchiveException::kBadClass, "archive: unknown class " + name);
    classes_.push_back(cls);
  } else {
    throw ArchiveException(ArchiveException::kBadTag, "archive: bad object tag " + std::to_string(tag));
  }
  if (expected && cls != expected && !cls->IsDerivedFrom(expected)) ThrowClassMismatch(expected, cls);
  if (!arena_) arena_ = std::make_unique<ObjectArena>(objectBytes_);
  CObject* object = arena_->Make(*cls);
  objects_.push_back(object);
  objectClasses_.push_back(cls);
  return object;
}

// The first tag of a class spells out its name and the later ones give its index. A name of 7
// characters takes 1 + 2 + 7 = 10 bytes, with no terminator, against 5 for an index. The index is
// unused when first is set, and cls is unused when it is not.
void Archive::WriteClassTag(const CRuntimeClass* cls, std::uint32_t classIndex, bool first) {
  if (!first) {
    Room(5);
    *cur_ = kKnownClass;
    std::memcpy(cur_ + 1, &classIndex, sizeof classIndex);
    cur_ += 5;
    return;
  }
  const std::size_t length = std::strlen(cls->name);
  Write8(kNewClass);
  Write16(static_cast<std::uint16_t>(length));
  Put(cls->name, length);
}

void Archive::Drain() {
  // Serialize may queue more objects, so the vector may move meanwhile.
  if (!filling_) {
    while (head_ < objects_.size()) objects_[head_++]->Serialize(*this);
    return;
  }
  RecordTable& t = *filling_;
  inRecord_ = true;
  while (head_ < objects_.size()) {
    recordStart_ = static_cast<std::size_t>(cur_ - begin_);
    record_ = static_cast<std::uint32_t>(head_);
    t.starts.push_back(static_cast<std::uint32_t>(recordStart_));
    // Counts the objects met before this record. The root is registered before Drain starts, so
    // record 0 holds 1; if the root refers to two new objects, record 1 holds 3.
    t.firstNew.push_back(static_cast<std::uint32_t>(objects_.size()));
    t.refStarts.push_back(static_cast<std::uint32_t>(t.refs.size()));
    objects_[head_++]->Serialize(*this);
  }
  inRecord_ = false;
  // One closing entry in each list lets record k end where entry k + 1 begins, the last record
  // included. WriteRecord reads firstNew[k + 1] without a special case.
  t.starts.push_back(static_cast<std::uint32_t>(cur_ - begin_));
  t.firstNew.push_back(static_cast<std::uint32_t>(objects_.size()));
  t.refStarts.push_back(static_cast<std::uint32_t>(t.refs.size()));
  t.objects = objects_;
  t.Reindex();
}

void Archive::WriteRoot(const CObject* root, RecordTable* table) {
  // Runs on an exception as well, so a Serialize that throws leaves neither marks on the objects
  // nor the thread claimed.
  struct Done {
    Archive* ar;
    ~Done() {
      ar->Unmark();
      ar->filling_ = nullptr;
      ar->inRecord_ = false;
    }
  } done{this};
  if (table) {
    table->Clear();
    table->classIndex.assign(CRuntimeClass::Count(), RecordTable::kNone);
    table->classFirst.assign(CRuntimeClass::Count(), RecordTable::kNone);
    filling_ = table;
  }
  // The root's own tag is written before inRecord_ is set, so it lies ahead of record 0 and is not
  // noted among the references.
  WriteObject(root);
  Drain();
}

// While table_ is set, references are resolved by WriteTableRef and no object is marked. k must be
// a record of the table. On a false result the bytes stay appended, and dropping them is up to the
// caller.
bool Archive::WriteRecord(const RecordTable& table, std::uint32_t k, std::vector<RecordTable::Ref>* refs) {
  table_ = &table;
  refsOut_ = refs;
  recordStart_ = Size();
  met_ = table.firstNew[k];
  matches_ = true;
  struct Done {
    Archive* ar;
    ~Done() {
      ar->table_ = nullptr;
      ar->refsOut_ = nullptr;
    }
  } done{this};
  table.objects[k]->Serialize(*this);
  // Matching needs the same new objects in the same order and no fewer of them: with firstNew 5
  // and then 7, the record must meet objects 5 and 6 and stop there.
  return matches_ && met_ == table.firstNew[k + 1];
}

void Archive::WriteTableRef(const CObject* object) {
  const RecordTable& t = *table_;
  const std::uint32_t index = t.IndexOf(object);
  if (refsOut_) refsOut_->push_back({static_cast<std::uint32_t>(Size() - recordStart_), index});
  // With met_ at 5, object 3 was met before and becomes a back reference, object 5 is the next new
  // one and gets a class tag, and object 8 or an unknown one breaks the order. kNone is the
  // largest value, so it falls in the last case.
  if (index < met_) return WriteBackRef(index);
  // Not met where the table says, or of a class it does not know: the
  // graph changed. The reference still takes its usual room, so that the
  // record can be mended once the new order is known.
  if (index != met_) {
    matches_ = false;
    return WriteBackRef(RecordTable::kNone);
  }
  ++met_;
  // The class the object had when the table was filled: it has no other.
  const std::uint32_t id = t.classIds[index];
  if (id >= t.classIndex.size() || t.classIndex[id] == RecordTable::kNone) {
    matches_ = false;
    return WriteBackRef(RecordTable::kNone);
  }
  // Just the object that introduced its class in the full archive spells out the name; any other
  // new object of that class takes the short tag.
  const bool first = t.classFirst[id] == index;
  WriteClassTag(first ? object->GetRuntimeClass() : nullptr, t.classIndex[id], first);
}

// An object holds a single record number, which may come from another table, so the entry it
// points to must be this very object. Zero means it was never numbered.
std::uint32_t RecordTable::IndexOf(const CObject* object) const {
  const std::uint32_t k = object->recordIndex_;
  return k > 0 && k <= objects.size() && objects[k - 1] == object ? k - 1 : kNone;
}

// Overwrites the number each object held, so an object also listed in another table is no longer
// found through that one until it is reindexed.
void RecordTable::Reindex() const {
  for (std::size_t k = 0; k < objects.size(); ++k) objects[k]->recordIndex_ = static_cast<std::uint32_t>(k + 1);
}

void RecordTable::Reindex(const std::vector<std::uint32_t>& records) const {
  for (const std::uint32_t k : records) objects[k]->recordIndex_ = k + 1;
}

// Leaves classIndex and classFirst as they are; WriteRoot assigns both afresh right after
// clearing.
void RecordTable::Clear() {
  objects.clear();
  starts.clear();
  firstNew.clear();
  flips.clear();
  refs.clear();
  refStarts.clear();
  classIds.clear();
}

// ReadObject returns the root still empty, and Drain fills it and everything queued since. A null
// root queues nothing and comes back as null.
CObject* Archive::ReadRoot(const CRuntimeClass* expected) {
  CObject* root = ReadObject(expected);
  Drain();
  return root;
}

CObject* ObjectCopy::CopyRoot(const CObject* root) {
  CObject* copy = Map(root);
  // Copying may meet more objects, so the vectors may move meanwhile.
  while (head_ < queue_.size()) {
    // Taken by value, because filling this object may add entries and move the queue.
    const Entry e = queue_[head_++];
    if (e.cls->copier)
      e.cls->copier(e.to, *e.from, *this);
    else
      Archive::CopyBySerialize(e.to, *e.from, *this);
  }
  Unmark();
  return copy;
}

// Makes an empty copy and queues it with its source. The mark goes on the source object, so a
// later reference to it finds the same copy through Map.
CObject* ObjectCopy::MapNew(const CObject* from) {
  if (!marking_) {
    if (t_marking) throw std::logic_error("archive: an archive writing while a copy is made");
    t_marking = this;
    marking_ = true;
    if (from->archiveMark_) return queue_[from->archiveMark_ - 1].to;
  }
  const CRuntimeClass* cls = from->GetRuntimeClass();
  if (!cls->factory) throw ArchiveException(ArchiveException::kBadClass, std::string("archive: cannot copy ") + cls->name);
  CObject* to = arena_.Make(*cls);
  // Registered before it is filled, so a cycle ends here.
  queue_.push_back({from, to, cls});
  from->archiveMark_ = static_cast<std::uint32_t>(queue_.size());
  objectBytes_ += ObjectArena::SlotSize(cls->size);
  return to;
}

void ObjectCopy::Unmark() {
  if (!marking_) return;
  for (const Entry& e : queue_) e.from->archiveMark_ = 0;
  marking_ = false;
  if (t_marking == this) t_marking = nullptr;
}

// Sends the fields through a small buffer for a class without a copier. With copy_ set, a
// reference is written as the plain pointer to its copy, so neither archive marks objects or
// clashes with the marks the ObjectCopy holds. The reading archive uses the writer's buffer
// directly, so the writer must stay alive until the end.
void Archive::CopyBySerialize(CObject* to, const CObject& from, ObjectCopy& copy) {
  Archive out(256);
  out.copy_ = &copy;
  const_cast<CObject&>(from).Serialize(out);
  Archive in(out.Data(), out.Size());
  in.copy_ = &copy;
  to->Serialize(in);
}

CObject* BlockCopy::TryCopy(const CObject* root) {
  using Block = ObjectArena::Block;
  constexpr std::size_t kHeader = ObjectArena::kHeader;
  Block* from = ObjectArena::BlockOf(root);
  // A block with a freed object, or one stamped as spread, cannot be copied whole. The root must
  // also be the block's first object, or null sends the caller to another way of copying.
  if (!from || from->live != from->placed || from->stamp == ObjectArena::kSpread) return nullptr;
  const char* const begin = ObjectArena::SlotsOf(from) + kHeader;
  if (reinterpret_cast<const char*>(root) != begin) return nullptr;
  Block* to = ObjectArena::CopyOfBlock(*from);
  BlockCopy copy;
  // The distance is unsigned and wraps when the copy lies lower in memory, yet adding it still
  // lands right. With slots at 1000 and 5000 it is 4000, and a reference to 1240 becomes 5240.
  copy.delta_ = reinterpret_cast<std::uintptr_t>(ObjectArena::SlotsOf(to)) -
                reinterpret_cast<std::uintptr_t>(ObjectArena::SlotsOf(from));
  copy.begin_ = reinterpret_cast<std::uintptr_t>(begin);
  copy.size_ = from->used;
  // Every reference must name an object of the block: one made since
  // points elsewhere. None is freed (all live), and the model frees what
  // it unlinks, so the block's objects are what the root reaches.
  const char* const end = begin + copy.size_;
  ObjectCopy filler(&copy);
  std::vector<std::uint32_t> owners;
  const bool listOwners = copy.size_ < UINT32_MAX;
  const char* at = begin;
  for (; at < end;) {
    auto* object = reinterpret_cast<CObject*>(const_cast<char*>(at) + copy.delta_);
    const CRuntimeClass* cls = (reinterpret_cast<const ObjectArena::Header*>(at) - 1)->cls;
    // The loop stops at a class that cannot be moved, and a stop before the end gives up the whole
    // copy below.
    if (!cls || !cls->mover || (!cls->settler && !cls->copier)) break;
    (reinterpret_cast<ObjectArena::Header*>(object) - 1)->block = to;
    // The bytes came over with the source's mark and record number, which do not hold for the
    // copy.
    Unmark(*object);
    // Moves the references first and sets failed_ if one leaves the block, so that nothing is
    // taken or constructed for an object that will be given up.
    cls->mover(object, copy);
    if (copy.failed_) break;
    const auto* source = reinterpret_cast<const CObject*>(at);
    if (cls->settler) {
      cls->settler(object, *source, copy);
    } else {
      // Constructs a fresh object over the copied bytes, then fills it from the source; the filler
      // answers each reference with its place in the new block.
      cls->factory(object);
      cls->copier(object, *source, filler);
    }
    // Offsets are counted from the first object and held in 32 bits, hence the size limit on
    // listOwners. The root itself is not listed.
    if (cls->ownsStorage && at != begin && listOwners) owners.push_back(static_cast<std::uint32_t>(at - begin));
    at += ObjectArena::SlotSize(cls->size);
  }
  // The object that stopped the loop is outside the range torn down, since it was neither settled
  // nor constructed.
  if (at != end) {
    // The objects made so far let go of what they took; the rest are bytes.
    ObjectArena::TearDown(ObjectArena::SlotsOf(to), reinterpret_cast<const char*>(ObjectArena::SlotsOf(to)) +
                                                        (at - begin));
    ObjectArena::FreeBlock(to);
    return nullptr;
  }
  if (listOwners) {
    to->owners = new std::uint32_t[owners.size() + 1];
    std::copy(owners.begin(), owners.end(), to->owners);
    to->ownerCount = owners.size();
  }
  to->stamp = ObjectArena::HeapStamp();
  return copy.Moved(const_cast<CObject*>(root));
}
