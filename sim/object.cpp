/*
 * Keeps the table of run-time classes and hands out the memory of simulation objects, each behind
 * a header naming its arena block, or null on the heap. Objects in a block share one count: the
 * arena holds one unit until it leaves the block, each object one until its delete, and whoever
 * gives back the last frees the block. On leaving, the arena also records a stamp and, where it
 * can, which objects own storage. Teardown uses these to destroy a whole block's objects at once.
 */
#include "sim/object.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define SIM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SIM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define SIM_POISON(p, n) ((void)(p), (void)(n))
#define SIM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
// Built on first use, since class definitions in other files register during static
// initialisation, in no fixed order between files.
std::map<std::string, const CRuntimeClass*, std::less<>>& Registry() {
  static std::map<std::string, const CRuntimeClass*, std::less<>> registry;
  return registry;
}

std::uint32_t& ClassCount() {
  static std::uint32_t count = 0;
  return count;
}

using Header = ObjectArena::Header;

// Rounded up so that the first slot is aligned: with 8-byte sizes and pointers the record's 56
// bytes become 64.
constexpr std::size_t kBlockRecord = (sizeof(ObjectArena::Block) + ObjectArena::kAlign - 1) / ObjectArena::kAlign *
                                     ObjectArena::kAlign;
// Blocks made without a good size estimate, and those after the first.
constexpr std::size_t kMinBlock = 64 * 1024;

// Counts the heap objects made, by every thread: a block's world can have
// gained one only when the count moved since the block was filled.
std::atomic<std::uint64_t> g_heapObjects{0};

// Set while TearDownAfter destroys a block's objects.
thread_local bool t_tearingDown = false;

void* HeapAllocate(std::size_t size) {
  // Counted before the allocation can throw; a count too high only makes TearDownAfter decline.
  g_heapObjects.fetch_add(1, std::memory_order_relaxed);
  auto* header = static_cast<Header*>(::operator new(sizeof(Header) + size));
  header->block = nullptr;
  header->cls = nullptr;
  return header + 1;
}

void HeapFree(void* object) { ::operator delete(static_cast<Header*>(object) - 1); }

void ReleaseBlock(ObjectArena::Block* block) {
  if (--block->live != 0) return;
  // Unused room and deleted slots were poisoned, and must be opened again before the heap takes
  // the block back.
  SIM_UNPOISON(block, kBlockRecord + block->size);
  ObjectArena::FreeBlock(block);
}
}  // namespace

CRuntimeClass::CRuntimeClass(const char* name_, int schema_, std::size_t size_, Factory factory_,
                             const CRuntimeClass* base_, Copier copier_, Mover mover_, Settler settler_,
                             bool ownsStorage_)
    : name(name_),
      schema(schema_),
      size(size_),
      factory(factory_),
      base(base_),
      copier(copier_),
      mover(mover_),
      settler(settler_),
      ownsStorage(ownsStorage_),
      id(ClassCount()++) {
  Registry()[name] = this;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* other) const {
  for (const CRuntimeClass* c = this; c; c = c->base)
    if (c == other) return true;
  return false;
}

CObject* CRuntimeClass::CreateObject() const {
  if (!factory) return nullptr;
  void* storage = HeapAllocate(size);
  try {
    return factory(storage);
  } catch (...) {
    // The matching placement delete frees nothing, so a constructor that throws leaves the storage
    // to be freed here.
    HeapFree(storage);
    throw;
  }
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
  auto& registry = Registry();
  auto it = registry.find(name);
  return it == registry.end() ? nullptr : it->second;
}

std::uint32_t CRuntimeClass::Count() { return ClassCount(); }

ObjectArena::~ObjectArena() {
  if (block_) Leave();
}

void ObjectArena::Leave() {
  block_->used = static_cast<std::size_t>(cur_ - SlotsOf(block_));
  // Left for another block, or the last of several: the graph spreads.
  block_->stamp = blocks_ == 1 ? HeapStamp() : kSpread;
  // Without room for the list, the block's objects are all walked.
  if (blocks_ == 1 && block_->used < UINT32_MAX) block_->owners = new (std::nothrow) std::uint32_t[owners_.size() + 1];
  if (block_->owners) {
    std::copy(owners_.begin(), owners_.end(), block_->owners);
    block_->ownerCount = owners_.size();
  }
  owners_.clear();
  SIM_POISON(cur_, static_cast<std::size_t>(end_ - cur_));
  ReleaseBlock(block_);
}

char* ObjectArena::SlotsOf(Block* block) { return reinterpret_cast<char*>(block) + kBlockRecord; }

ObjectArena::Block* ObjectArena::CopyOfBlock(const Block& from) {
  // Only the used bytes are taken, so the copy has no spare room. The copied headers still name
  // the source block until the caller changes them.
  auto* block = static_cast<Block*>(::operator new(kBlockRecord + from.used));
  *block = Block{from.placed, from.used, from.placed, from.used, 0, nullptr, 0};
  std::memcpy(SlotsOf(block), SlotsOf(const_cast<Block*>(&from)), from.used);
  return block;
}

void ObjectArena::FreeBlock(Block* block) {
  delete[] block->owners;
  ::operator delete(block);
}

std::uint64_t ObjectArena::HeapStamp() { return g_heapObjects.load(std::memory_order_relaxed); }

bool ObjectArena::TearingDown() { return t_tearingDown; }

void ObjectArena::TearDown(char* slot, const char* end) {
  t_tearingDown = true;
  struct Done {
    ~Done() { t_tearingDown = false; }
  } done;
  while (slot < end) {
    auto* object = reinterpret_cast<CObject*>(slot + kHeader);
    slot += SlotSize(ClassOf(slot).size);
    object->~CObject();
  }
}

bool ObjectArena::TearDownAfter(const CObject* first) {
  Block* block = BlockOf(first);
  // With 5 objects placed and alive, live is 6 while the arena holds the block and 5 once it has
  // left; one deleted object then makes it 4, and the block no longer counts as whole.
  if (!block || block->live != block->placed || block->stamp != HeapStamp() || t_tearingDown) return false;
  // kSpread never equals a count of heap objects.
  char* slot = SlotsOf(block);
  if (reinterpret_cast<const char*>(first) != slot + kHeader) return false;
  if (block->owners) {
    t_tearingDown = true;
    for (std::size_t k = 0; k < block->ownerCount; ++k)
      reinterpret_cast<CObject*>(slot + block->owners[k] + kHeader)->~CObject();
    t_tearingDown = false;
  } else {
    TearDown(slot + SlotSize(ClassOf(slot).size), slot + block->used);
  }
  // Only the first object remains, so its own delete takes live from 1 to 0 and frees the block.
  block->live = 1;
  block->placed = 1;
  return true;
}

CObject* ObjectArena::Make(const CRuntimeClass& cls) {
  void* storage = Allocate(cls.size);
  auto* header = static_cast<Header*>(storage) - 1;
  header->cls = &cls;
  // Measured after Allocate, which may have moved on to a new block. The slot at offset 0 is not
  // listed, as its owner deletes that object itself.
  const auto offset = static_cast<std::size_t>(reinterpret_cast<char*>(header) - SlotsOf(block_));
  const bool listed = cls.ownsStorage && offset != 0 && blocks_ == 1 && offset < UINT32_MAX;
  if (listed) owners_.push_back(static_cast<std::uint32_t>(offset));
  try {
    return cls.factory(storage);
  } catch (...) {
    // The room is not reused; the block only stops waiting for it.
    if (listed) owners_.pop_back();
    // The arena's own unit keeps the block alive here. Since placed is not lowered, live stays
    // below it once the arena leaves, and TearDownAfter declines the block.
    ReleaseBlock(header->block);
    throw;
  }
}

void ObjectArena::NewBlock(std::size_t need) {
  // The first block may be as small as estimated; later ones are at least 64 KB. After a block of
  // 1 MB the next estimate is 512 KB, after one of 40 KB it is 64 KB.
  std::size_t size = nextBlock_ > need ? nextBlock_ : need;
  if (size < kMinBlock && block_) size = kMinBlock;
  auto* block = static_cast<Block*>(::operator new(kBlockRecord + size));
  *block = Block{1, size, 0, 0, 0, nullptr, 0};
  // Raised before Leave, which then sees 2 blocks and stamps the old one kSpread.
  ++blocks_;
  if (block_) Leave();
  block_ = block;
  cur_ = reinterpret_cast<char*>(block) + kBlockRecord;
  end_ = cur_ + size;
  // An estimate that fell short falls short by a part of itself.
  nextBlock_ = size < kMinBlock ? kMinBlock : size / 2;
}

const CRuntimeClass CObject::classCObject{"CObject", 1, sizeof(CObject), nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(Archive&) {}

void* CObject::operator new(std::size_t size) { return HeapAllocate(size); }

void CObject::operator delete(void* object, std::size_t size) noexcept {
  if (!object) return;
  Header* header = static_cast<Header*>(object) - 1;
  ObjectArena::Block* block = header->block;
  if (!block) return HeapFree(object);
  // The slot is not reused: the block goes when its last object does.
  SIM_POISON(object, size);
  ReleaseBlock(block);
}
