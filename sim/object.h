// The serializable root of every simulation object.
//
// A world's snapshot is written into an archive and read back, so every
// object reachable from a world has a run-time class that can create it
// empty, and a Serialize that writes or reads its fields in a fixed order. A
// clone makes the same copy without the bytes: the class's CopyFrom copies
// field to field exactly what its Serialize writes (the clone tests hold the
// two to the same bytes).
//
// Every CObject made with new carries a small header saying where its memory
// came from: the heap, or a block that a loading archive or a clone shares
// among all the objects it makes. Such a block is freed when the last of its objects is
// deleted, so each object is still deleted by its owner, one at a time, and a
// clone costs one allocation rather than one per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class Archive;
class BlockCopy;
class CObject;
class ObjectCopy;

struct CRuntimeClass {
  // Default-constructs an instance in `storage`, `size` bytes from new or
  // from an ObjectArena.
  using Factory = CObject* (*)(void* storage);
  // Fills `to`, made by the factory, with what reading back an archive of
  // `from` would give it; the objects it refers to come from `copy`.
  using Copier = void (*)(CObject* to, const CObject& from, ObjectCopy& copy);
  // A block copy (see BlockCopy): moves the references of `to`, a byte copy
  // of its source, in the order its Serialize writes them.
  using Mover = void (*)(CObject* to, BlockCopy& copy);
  // Then makes the moved object what reading back an archive of `from`
  // would make; null for a class that is made by its factory and filled by
  // its copier instead.
  using Settler = void (*)(CObject* to, const CObject& from, BlockCopy& copy);

  CRuntimeClass(const char* name, int schema, std::size_t size, Factory factory, const CRuntimeClass* base,
                Copier copier = nullptr, Mover mover = nullptr, Settler settler = nullptr, bool ownsStorage = true);

  bool IsDerivedFrom(const CRuntimeClass* other) const;
  // A new instance on the heap, or null for a class that cannot be created.
  CObject* CreateObject() const;

  // The class registered under a name, or null.
  static const CRuntimeClass* FromName(std::string_view name);
  // How many classes have registered; every id is below it.
  static std::uint32_t Count();

  const char* name;
  int schema;
  std::size_t size;  // of an instance
  Factory factory;
  const CRuntimeClass* base;
  // Null for a class that has no CopyFrom: a copy then goes through its
  // Serialize, object by object.
  Copier copier;
  // Null for a class that a block copy cannot move: its worlds are copied
  // object by object.
  Mover mover;
  Settler settler;
  // False for a class that declares kOwnsNoStorage: none of its members
  // frees anything when destroyed, so an object of it going with its
  // block needs no destructor.
  bool ownsStorage;
  std::uint32_t id;  // dense, in registration order: archives index tables by it
};

// Bump allocation for the objects one loading archive makes. The storage is
// shared by those objects and released with the last of them.
class ObjectArena {
 public:
  // `expectedBytes` sizes the first block; 0 leaves it to the first request.
  explicit ObjectArena(std::size_t expectedBytes = 0) : nextBlock_(expectedBytes) {}
  ~ObjectArena();
  ObjectArena(const ObjectArena&) = delete;
  ObjectArena& operator=(const ObjectArena&) = delete;

  // Room for an object of `size` bytes, header included.
  void* Allocate(std::size_t size) {
    const std::size_t need = SlotSize(size);
    if (static_cast<std::size_t>(end_ - cur_) < need) NewBlock(need);
    return Place(need);
  }
  // A new instance of the class made by its factory in room of this arena.
  CObject* Make(const CRuntimeClass& cls);
  // What one object of `size` bytes takes in an arena.
  static constexpr std::size_t SlotSize(std::size_t size) { return kHeader + (size + kAlign - 1) / kAlign * kAlign; }

  // One allocation holding many objects; `live` counts them, plus one
  // while an arena still places objects in it. `placed` counts every object
  // ever placed and `used` their bytes, from the first slot on; `stamp` is
  // the count of heap objects made (HeapStamp) when the arena
  // left the block. A block whose objects all live, and no object made on
  // the heap since, holds one world whole if it held it then.
  struct Block {
    std::size_t live;
    std::size_t size;  // bytes after this record
    std::size_t placed;
    std::size_t used;
    std::uint64_t stamp;
    // The offsets of the slots after the first whose class owns storage,
    // or null when not known. Going with the block, only those objects
    // are destroyed.
    std::uint32_t* owners;
    std::size_t ownerCount;
  };
  // The block of an object made with new, or null for one on the heap.
  static Block* BlockOf(const CObject* object) { return (reinterpret_cast<const Header*>(object) - 1)->block; }
  // The first slot of a block.
  static char* SlotsOf(Block* block);
  // A new block holding a byte copy of the slots of `from`, each object
  // counted live; the caller makes the copies objects, or frees the block
  // with FreeBlock before any is.
  static Block* CopyOfBlock(const Block& from);
  static void FreeBlock(Block* block);
  // The stamp of a block left for another: its objects' graph spreads
  // over several blocks, and no block of it is whole.
  static constexpr std::uint64_t kSpread = UINT64_MAX;
  // How many heap objects the process has made so far.
  static std::uint64_t HeapStamp();
  // Destroys every object of the block from its second slot on, without
  // running the bodies of their destructors (each body returns at once
  // while TearingDown), and leaves the first to its owner's delete. False,
  // and nothing done, unless `first` heads a block whose objects all live
  // and no heap object was made since the block was filled:
  // then the first object's graph is the whole block and nothing else.
  static bool TearDownAfter(const CObject* first);
  static bool TearingDown();
  // The same for the objects in [from, to) of a block, `from` a slot.
  static void TearDown(char* from, const char* to);
  // How many blocks this arena has used.
  std::size_t Blocks() const { return blocks_; }
  // What precedes every CObject made with new: the arena block that holds
  // it, or null for one on the heap; and the class it was made as, for an
  // arena's objects (a block is walked by it without touching them).
  struct alignas(16) Header {
    Block* block;
    const CRuntimeClass* cls;
  };
  // The class an arena object was made as: its size, mover and settler
  // are those of its class now.
  static const CRuntimeClass& ClassOf(const char* slot) { return *reinterpret_cast<const Header*>(slot)->cls; }
  static constexpr std::size_t kAlign = alignof(Header);
  static constexpr std::size_t kHeader = sizeof(Header);

 private:
  void NewBlock(std::size_t need);
  void* Place(std::size_t need) {
    auto* header = reinterpret_cast<Header*>(cur_);
    header->block = block_;
    header->cls = nullptr;
    ++block_->live;
    ++block_->placed;
    cur_ += need;
    return header + 1;
  }
  // Stops placing objects in the current block.
  void Leave();

  Block* block_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t nextBlock_;
  std::size_t blocks_ = 0;
  // The offsets of the objects after the first whose class owns storage,
  // while the arena has used one block (see Block::owners).
  std::vector<std::uint32_t> owners_;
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

  // Heap objects get a header marking them as such; arena objects have one
  // naming their block (see ObjectArena).
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t, void* storage) noexcept { return storage; }
  static void operator delete(void* object, std::size_t size) noexcept;
  static void operator delete(void*, void*) noexcept {}

 private:
  friend class Archive;
  friend class BlockCopy;
  friend class ObjectCopy;
  friend struct RecordTable;
  // The object's identity in the archive being written, so that writing
  // needs no map of the objects met: index + 1, or 0.
  mutable std::uint32_t archiveMark_ = 0;
  // Its record's index + 1 in the last RecordTable filled for its world,
  // or 0; trusted only where the table's entry points back at the object.
  mutable std::uint32_t recordIndex_ = 0;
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
  static CObject* CreateObject(void* storage);

// The copier of a class that has `void CopyFrom(const Class&, ObjectCopy&)`,
// or null. A CopyFrom is kept in step with its class's Serialize.
template <class T>
constexpr CRuntimeClass::Copier CopierOf() {
  if constexpr (requires(T& to, const T& from, ObjectCopy& copy) { to.CopyFrom(from, copy); })
    return [](CObject* to, const CObject& from, ObjectCopy& copy) {
      static_cast<T*>(to)->CopyFrom(static_cast<const T&>(from), copy);
    };
  else
    return nullptr;
}

// The mover of a class that has `void MoveRefs(BlockCopy&)`, and the
// settler of one that has `void SettleMoved(const Class&, BlockCopy&)`; null
// otherwise. Both are kept in step with the class's Serialize.
template <class T>
constexpr CRuntimeClass::Mover MoverOf() {
  if constexpr (requires(T& to, BlockCopy& copy) { to.MoveRefs(copy); })
    return [](CObject* to, BlockCopy& copy) { static_cast<T*>(to)->MoveRefs(copy); };
  else
    return nullptr;
}
template <class T>
constexpr CRuntimeClass::Settler SettlerOf() {
  if constexpr (requires(T& to, const T& from, BlockCopy& copy) { to.SettleMoved(from, copy); })
    return [](CObject* to, const CObject& from, BlockCopy& copy) {
      static_cast<T*>(to)->SettleMoved(static_cast<const T&>(from), copy);
    };
  else
    return nullptr;
}

template <class T>
constexpr bool OwnsStorage() {
  return !requires { T::kOwnsNoStorage; };
}

// Defines it, with schema 1, in the class's source file.
#define SIM_IMPLEMENT_SERIAL(Class, Base)                                                                \
  CObject* Class::CreateObject(void* storage) { return ::new (storage) Class; }                         \
  const CRuntimeClass Class::class##Class{#Class, 1, sizeof(Class), &Class::CreateObject, &Base::class##Base, \
                                         CopierOf<Class>(), MoverOf<Class>(), SettlerOf<Class>(),          \
                                         OwnsStorage<Class>()};                                            \
  const CRuntimeClass* Class::GetRuntimeClass() const { return &class##Class; }

#define SIM_RUNTIME_CLASS(Class) (&Class::class##Class)
