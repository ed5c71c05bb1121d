#include "sim/scenario.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "sim/timer.h"
#include "sim/world.h"

SIM_IMPLEMENT_SERIAL(SimScenario, CObject)

namespace {

// What stands in the ring for a packed step: its number and time only.
SimWorld* ShellOf(SimScenario* scenario, const SimWorld& w) {
  auto* shell = new SimWorld;
  shell->scenario = scenario;
  shell->step = w.step;
  shell->packedTime = w.Time();
  return shell;
}

}  // namespace

SimScenario::SimScenario() = default;

SimScenario::SimScenario(const char* title_) {
  title.Set(title_);
  head = new SimWorld(this);
  tail = drawingWorld = currentWorld = head;
  worlds_.push_back(head);
}

SimScenario::~SimScenario() {
  for (SimWorld* w : worlds_)
    if (w != head) delete w;
  delete head;
}

void SimScenario::HoldHostObjects(const SimWorld& w) {
  auto hold = [this](const host::HostRef& ref) {
    const std::uintptr_t handle = ref.Handle();
    if (!handle) return;
    auto at = std::lower_bound(heldHandles_.begin(), heldHandles_.end(), handle);
    if (at != heldHandles_.end() && *at == handle) return;
    heldHandles_.insert(at, handle);
    held_.push_back(ref);
  };
  w.ForEachHostRef(hold);
}

SimWorld* SimScenario::Adopt(SimWorld* w) const {
  w->scenario = const_cast<SimScenario*>(this);
  // The activity list's columns are the head's, for every world.
  w->ShareColumnsOf(*head);
  return w;
}

void SimScenario::Replace(std::int32_t n, SimWorld* w) {
  SimWorld* old = worlds_[static_cast<std::size_t>(n)];
  w->next = old->next;
  worlds_[static_cast<std::size_t>(n - 1)]->next = w;
  worlds_[static_cast<std::size_t>(n)] = w;
  if (currentWorld == old) currentWorld = w;
  if (drawingWorld == old) drawingWorld = w;
  delete old;
}

SimWorld* SimScenario::Unpack(std::int32_t n) {
  SimWorld* w = worlds_[static_cast<std::size_t>(n)];
  if (!w->IsPacked()) return w;
  SimWorld* world = Adopt(SimWorld::FromArchive(ArchiveOfStep(n)));
  Replace(n, world);
  unpacked_.push_back(world);
  return world;
}

void SimScenario::PackUnused() {
  std::erase_if(unpacked_, [this](SimWorld* w) {
    if (w == currentWorld || w == drawingWorld) return false;
    Replace(w->step, ShellOf(this, *w));
    return true;
  });
}

void SimScenario::AppendStep() { AppendStepWithin(INT64_MAX); }

bool SimScenario::AppendStepWithin(std::int64_t limitBytes) {
  ++revision_;
  if (tail == head) {
    // The first live world: a copy of the network as built.
    SimWorld* copy = tail->Clone();
    copy->scenario = this;
    copy->step = 1;
    copy->next = head;
    head->next = copy;
    tail = copy;
    worlds_.push_back(copy);
    return true;
  }
  PackUnused();
  // Whoever holds the tail now holds the recorded step, as a clone of it
  // continues: a shown tail stays a whole world.
  const bool shown = currentWorld == tail || drawingWorld == tail;
  SimWorld* next = nullptr;
  // A step recorded as edits changed no host reference: the calculation's
  // own work touches none.
  const bool whole = shown || !byMarks_ || !AppendTailEdits();
  if (whole) next = AppendTailWhole(shown);
  tail->ClearTouched();
  if (store_.HeldBytes() > limitBytes) {
    store_.DropLast();
    indexed_ = nullptr;
    tableOfLast_ = false;
    tail->TouchAll();
    delete next;
    return false;
  }
  if (whole) HoldHostObjects(*tail);
  if (next) {
    Adopt(next);
    next->step = tail->step + 1;
    next->next = head;
    tail->next = next;
    // A recorded step is frozen; its due queue and port list would only
    // take memory.
    tail->timerService->DropQueue();
    tail->DropBpduList();
    unpacked_.push_back(tail);
    tail = next;
    worlds_.push_back(next);
  } else {
    SimWorld* shell = ShellOf(this, *tail);
    shell->next = tail;
    worlds_[static_cast<std::size_t>(tail->step - 1)]->next = shell;
    worlds_[static_cast<std::size_t>(tail->step)] = shell;
    ++tail->step;
    worlds_.push_back(tail);
  }
  return true;
}

std::vector<std::uint8_t> SimScenario::ArchiveOfStep(std::int32_t n) const {
  if (n < 0 || n >= static_cast<std::int32_t>(worlds_.size())) return {};
  SimWorld* w = worlds_[static_cast<std::size_t>(n)];
  if (n == 0 || w == tail || static_cast<std::size_t>(n) > store_.Count()) return w->ArchiveBytes();
  return store_.Bytes(static_cast<std::size_t>(n - 1));
}

std::unique_ptr<SimWorld> SimScenario::StepWorld(std::int32_t n) const {
  return std::unique_ptr<SimWorld>(Adopt(SimWorld::FromArchive(ArchiveOfStep(std::clamp(n, 0, tail->step)))));
}

std::int32_t SimScenario::GotoStep(std::int32_t n) {
  const std::int32_t last = StepCount();
  const std::int32_t position = std::clamp(n, 1, std::max(last, 1));
  currentWorld = last == 0 ? head : Unpack(position);
  PackUnused();
  return position;
}

std::int32_t SimScenario::StepCount() const { return tail->step; }

std::int32_t SimScenario::StepTime(std::int32_t n) const {
  return worlds_[static_cast<std::size_t>(std::clamp(n, 0, tail->step))]->Time();
}

namespace {

// How many bytes a and b have in common from the start, up to n.
std::size_t Common(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t k = 0;
  while (k + 8 <= n && std::memcmp(a + k, b + k, 8) == 0) k += 8;
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

// A timer's record ends with its expiry and its callback.
constexpr std::size_t kArchivedTimerTail = 4 + kArchivedCallback;

// Runs of equal bytes shorter than this stay inside an edit.
constexpr std::size_t kMinEqualRun = 8;

// The edits that turn `size` bytes at `at` into `now`, `was` holding the
// same number of bytes: only the bytes that differ, with short equal runs
// between them.
void DiffAligned(const std::uint8_t* was, std::size_t at, const std::uint8_t* now, std::size_t size,
                 std::vector<StepStore::Edit>& edits) {
  std::size_t a = Common(was, now, size);
  while (a < size) {
    std::size_t e = a + 1;
    for (;;) {
      const std::size_t equal = Common(was + e, now + e, size - e);
      if (e + equal == size || equal >= kMinEqualRun) {
        edits.push_back({at + a, e - a, now + a, e - a});
        a = e + equal;
        break;
      }
      e += equal + 1;
    }
  }
}

// The edits that turn a record of `wasSize` bytes at `at` into `now`. A
// record that grew or shrank did so in its logs, near its end: the bytes
// before them are compared in place, those after them from the end.
void DiffRecord(const std::uint8_t* was, std::size_t wasSize, std::size_t at, const std::uint8_t* now,
                std::size_t size, std::vector<StepStore::Edit>& edits) {
  if (size == wasSize) return DiffAligned(was, at, now, size, edits);
  std::size_t tail = 0;
  const std::size_t shorter = std::min(size, wasSize);
  while (tail < shorter && was[wasSize - 1 - tail] == now[size - 1 - tail]) ++tail;
  const std::size_t front = shorter - tail;
  DiffAligned(was, at, now, front, edits);
  // The moved part: what lies between the front and the common end.
  StepStore::Edit moved{at + front, wasSize - tail - front, now + front, size - tail - front};
  if (!edits.empty() && edits.back().from == StepStore::kOwn && edits.back().at + edits.back().oldSize == moved.at &&
      edits.back().bytes + edits.back().size == moved.bytes) {
    edits.back().oldSize += moved.oldSize;
    edits.back().size += moved.size;
  } else {
    edits.push_back(moved);
  }
}

// The edits that put `now`, a record moved from `from` in the old archive
// (`was` its bytes there, as many as now), where `oldSize` bytes at `at`
// lay: the runs it has in common with its old bytes are copied from there,
// the rest are bytes of its own.
void DiffMoved(const std::uint8_t* was, std::size_t from, const std::uint8_t* now, std::size_t size, std::size_t at,
               std::size_t oldSize, std::vector<StepStore::Edit>& edits) {
  // The first part takes the place of the old bytes, the others follow it.
  auto put = [&](std::size_t a, std::size_t n, bool copied) {
    const std::size_t replaced = std::exchange(oldSize, 0);
    edits.push_back({at, replaced, now + a, n, copied ? from + a : StepStore::kOwn});
    at += replaced;
  };
  std::size_t a = Common(was, now, size);
  if (a || size == 0) put(0, a, true);
  while (a < size) {
    std::size_t e = a + 1;
    for (;;) {
      const std::size_t equal = Common(was + e, now + e, size - e);
      if (e + equal == size || equal >= kMinEqualRun) {
        put(a, e - a, false);
        if (equal) put(e, equal, true);
        a = e + equal;
        break;
      }
      e += equal + 1;
    }
  }
}

}  // namespace

void SimScenario::DiffRecords(const StepBytes& bytes, const RecordTable& fresh) {
  const StepBytes& old = store_.Last();
  const RecordTable& t = table_;
  edits_.clear();
  DiffRecord(old.data(), t.starts.front(), 0, bytes.data(), fresh.starts.front(), edits_);
  for (std::size_t r = 0; r + 1 < fresh.starts.size(); ++r)
    DiffRecord(old.data() + t.starts[r], t.starts[r + 1] - t.starts[r], t.starts[r], bytes.data() + fresh.starts[r],
               fresh.starts[r + 1] - fresh.starts[r], edits_);
}

SimWorld* SimScenario::AppendTailWhole(bool copy) {
  // Indexed for the next step, and diffed record by record against the
  // step before when that was indexed too: the records of the same objects
  // mostly lie in the same places, so the generic delta's search is spared.
  RecordTable fresh;
  std::vector<std::uint8_t> bytes = tail->ArchiveBytes(byMarks_ ? &fresh : nullptr);
  indexed_ = byMarks_ ? tail : nullptr;
  indexedFlips_ = tail->TxQueueFlips();
  SimWorld* next = copy ? SimWorld::FromArchive(bytes) : nullptr;
  const bool diffable = byMarks_ && tableOfLast_ && store_.Count() > 0 && fresh.starts.size() == table_.starts.size() &&
                        fresh.starts.front() == table_.starts.front();
  if (diffable && store_.Last().size() == table_.starts.back()) {
    DiffRecords(bytes, fresh);
    table_ = std::move(fresh);
    store_.AppendEdits(edits_, &bytes);
    return next;
  }
  table_ = std::move(fresh);
  tableOfLast_ = byMarks_;
  store_.Append(std::move(bytes));
  return next;
}

bool SimScenario::AppendTailEdits() {
  if (indexed_ != tail || !tableOfLast_ || tail->AllTouched()) return false;
  const RecordTable& t = table_;
  const StepBytes& old = store_.Last();
  if (t.starts.empty() || old.size() != t.starts.back()) return false;
  // The records to write again, in archive order, gathered through a bit
  // per record. A timer's record changes with its expiry alone (its
  // service, successor and callback change only with the whole world), so
  // a touched timer whose expiry is the one archived is passed over.
  rewriteBits_.resize((t.objects.size() + 63) / 64);
  bool known = true;
  const std::uint32_t timerClass = SIM_RUNTIME_CLASS(SysTimer)->id;
  touchedObjects_.clear();
  tail->TouchedObjects(touchedObjects_);
  for (const CObject* o : touchedObjects_) {
    if (!o) continue;
    const std::uint32_t k = t.IndexOf(o);
    if (k == RecordTable::kNone) {
      known = false;
      continue;
    }
    if (t.classIds[k] == timerClass) {
      std::int32_t archived;
      std::memcpy(&archived, old.data() + t.starts[k + 1] - kArchivedTimerTail, sizeof archived);
      if (archived == static_cast<const SysTimer*>(o)->expiry) continue;
    }
    rewriteBits_[k / 64] |= std::uint64_t{1} << (k % 64);
  }
  rewrite_.clear();
  for (std::size_t w = 0; w < rewriteBits_.size(); ++w) {
    for (std::uint64_t bits = rewriteBits_[w]; bits; bits &= bits - 1)
      rewrite_.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    rewriteBits_[w] = 0;
  }
  if (!known) return false;

  Archive& records = records_;
  records.Rewind();
  rewriteEnds_.clear();
  rewriteRefs_.clear();
  rewriteRefEnds_.clear();
  const bool matches = tail->WriteRecords(t, rewrite_, records, rewriteEnds_, rewriteRefs_, rewriteRefEnds_);
  if (!matches) return AppendTailReordered(records);

  // Every real port's queue flag switched an odd number of times: those in
  // records not written again are turned over where they lie.
  const bool flipped = ((tail->TxQueueFlips() - indexedFlips_) & 1u) != 0;
  edits_.clear();
  flipBytes_.clear();
  flipBytes_.reserve(flipped ? t.flips.size() * 4 : 0);
  std::size_t f = 0;
  auto flipUpTo = [&](std::uint32_t record) {
    for (; f < t.flips.size() && t.flips[f].record < record; ++f) {
      if (!flipped) continue;
      const std::size_t at = t.starts[t.flips[f].record] + t.flips[f].offset;
      const std::uint8_t* was = old.data() + at;
      std::uint32_t on;
      std::memcpy(&on, was, 4);
      const std::uint32_t turned = on ? 0 : 1;
      const std::size_t put = flipBytes_.size();
      flipBytes_.resize(put + 4);
      std::memcpy(flipBytes_.data() + put, &turned, 4);
      DiffAligned(was, at, flipBytes_.data() + put, 4, edits_);
    }
  };
  std::uint32_t begin = 0;
  for (std::size_t i = 0; i < rewrite_.size(); ++i) {
    const std::uint32_t k = rewrite_[i];
    flipUpTo(k);
    while (f < t.flips.size() && t.flips[f].record == k) ++f;
    const std::size_t wasSize = t.starts[k + 1] - t.starts[k];
    DiffRecord(old.data() + t.starts[k], wasSize, t.starts[k], records.Data() + begin, rewriteEnds_[i] - begin,
               edits_);
    begin = rewriteEnds_[i];
  }
  flipUpTo(RecordTable::kNone);

  KeepRewrittenRefs();
  if (store_.AppendEdits(edits_)) {
    // Records after one that changed size moved.
    std::int64_t shift = 0;
    std::size_t i = 0;
    std::uint32_t end = 0;
    for (std::uint32_t r = 0; r + 1 < table_.starts.size(); ++r) {
      const std::uint32_t oldSize = table_.starts[r + 1] - table_.starts[r];
      table_.starts[r] = static_cast<std::uint32_t>(table_.starts[r] + shift);
      if (i < rewrite_.size() && rewrite_[i] == r) {
        const std::uint32_t size = rewriteEnds_[i] - end;
        shift += static_cast<std::int64_t>(size) - static_cast<std::int64_t>(oldSize);
        end = rewriteEnds_[i];
        ++i;
      }
    }
    table_.starts.back() = static_cast<std::uint32_t>(table_.starts.back() + shift);
  }
  indexedFlips_ = tail->TxQueueFlips();
  return true;
}

void SimScenario::KeepRewrittenRefs() {
  RecordTable& t = table_;
  auto refsOf = [&](std::size_t i) {
    return std::pair(rewriteRefs_.begin() + (i ? rewriteRefEnds_[i - 1] : 0), rewriteRefs_.begin() + rewriteRefEnds_[i]);
  };
  bool sameCounts = true;
  for (std::size_t i = 0; i < rewrite_.size() && sameCounts; ++i) {
    const auto [from, to] = refsOf(i);
    sameCounts = t.refStarts[rewrite_[i] + 1] - t.refStarts[rewrite_[i]] == static_cast<std::uint32_t>(to - from);
  }
  if (sameCounts) {
    for (std::size_t i = 0; i < rewrite_.size(); ++i) {
      const auto [from, to] = refsOf(i);
      std::copy(from, to, t.refs.begin() + t.refStarts[rewrite_[i]]);
    }
    return;
  }
  // A reference came or went: the lists are laid out again.
  std::vector<RecordTable::Ref> refs;
  std::vector<std::uint32_t> starts;
  refs.reserve(t.refs.size() + rewriteRefs_.size());
  starts.reserve(t.refStarts.size());
  std::size_t i = 0;
  for (std::uint32_t r = 0; r + 1 < t.refStarts.size(); ++r) {
    starts.push_back(static_cast<std::uint32_t>(refs.size()));
    if (i < rewrite_.size() && rewrite_[i] == r) {
      const auto [from, to] = refsOf(i++);
      refs.insert(refs.end(), from, to);
    } else {
      refs.insert(refs.end(), t.refs.begin() + t.refStarts[r], t.refs.begin() + t.refStarts[r + 1]);
    }
  }
  starts.push_back(static_cast<std::uint32_t>(refs.size()));
  t.refs.swap(refs);
  t.refStarts.swap(starts);
}

bool SimScenario::AppendTailReordered(const Archive& records) {
  constexpr std::uint32_t kNone = RecordTable::kNone;
  const RecordTable& t = table_;
  const std::uint32_t n = static_cast<std::uint32_t>(t.objects.size());
  if (n == 0 || t.refStarts.size() != t.starts.size() || t.classIds.size() != n) return false;
  const StepBytes& old = store_.Last();
  pieceOf_.assign(n, kNone);
  for (std::size_t i = 0; i < rewrite_.size(); ++i) pieceOf_[rewrite_[i]] = static_cast<std::uint32_t>(i);
  flipOf_.assign(n, kNone);
  for (const RecordTable::Flip& f : t.flips) flipOf_[f.record] = f.offset;
  const bool flipped = ((tail->TxQueueFlips() - indexedFlips_) & 1u) != 0;

  // The records in the order a whole archive would write them now: each
  // object met where a record before it first names it, the world before
  // all. A record that keeps its place, its bytes and the indices of what
  // it names is left where it lies; any other is made again from its bytes
  // with its references written anew, and compared with the record that
  // lay in its place.
  RecordTable& fresh = reordered_;
  fresh.Clear();
  fresh.classIndex = t.classIndex;
  fresh.classFirst = t.classFirst;
  newIndex_.assign(n, kNone);
  order_.clear();
  order_.push_back(0);
  newIndex_[0] = 0;
  // Room for every record made again, reserved so that the edits'
  // pointers into it stay put.
  StepBytes& made = reorderedBytes_;
  made.clear();
  made.reserve(old.size() + records.Size() + 4 * t.flips.size());
  edits_.clear();
  auto turn = [](std::uint8_t* flag) {
    std::uint32_t on;
    std::memcpy(&on, flag, 4);
    const std::uint32_t turned = on ? 0 : 1;
    std::memcpy(flag, &turned, 4);
  };
  std::uint32_t end = t.starts.front();
  for (std::uint32_t pos = 0; pos < order_.size(); ++pos) {
    const std::uint32_t k = order_[pos];
    const std::uint32_t i = pieceOf_[k];
    std::size_t size = t.starts[k + 1] - t.starts[k];
    const std::uint8_t* from = nullptr;
    const RecordTable::Ref* ref = t.refs.data() + t.refStarts[k];
    const RecordTable::Ref* refEnd = t.refs.data() + t.refStarts[k + 1];
    if (i != kNone) {
      const std::uint32_t begin = i ? rewriteEnds_[i - 1] : 0;
      from = records.Data() + begin;
      size = rewriteEnds_[i] - begin;
      ref = rewriteRefs_.data() + (i ? rewriteRefEnds_[i - 1] : 0);
      refEnd = rewriteRefs_.data() + rewriteRefEnds_[i];
    }
    fresh.starts.push_back(end);
    fresh.firstNew.push_back(static_cast<std::uint32_t>(order_.size()));
    fresh.refStarts.push_back(static_cast<std::uint32_t>(fresh.refs.size()));
    end += static_cast<std::uint32_t>(size);
    // Meets what the record names; it stays as it lies when everything it
    // names keeps its index and is met first where it was.
    bool same = k == pos && i == kNone;
    std::uint32_t wasMet = t.firstNew[k];  // the old record's next meeting
    const std::size_t firstRef = fresh.refs.size();
    for (; ref != refEnd; ++ref) {
      const std::uint32_t target = ref->target;
      if (target >= n || ref->offset + Archive::kArchivedRef > size) return false;
      const bool metHere = newIndex_[target] == kNone;
      if (metHere) {
        newIndex_[target] = static_cast<std::uint32_t>(order_.size());
        order_.push_back(target);
      }
      const bool metHereBefore = target == wasMet;
      if (metHereBefore) ++wasMet;
      same = same && newIndex_[target] == target && metHere == metHereBefore;
      fresh.refs.push_back({ref->offset, newIndex_[target]});
    }
    const std::uint32_t flip = flipOf_[k];
    if (flip != kNone) fresh.flips.push_back({pos, flip});
    if (same) {
      if (flip != kNone && flipped) {
        const std::uint8_t* was = old.data() + t.starts[k] + flip;
        const std::size_t at = made.size();
        made.insert(made.end(), was, was + 4);
        turn(made.data() + at);
        DiffAligned(was, t.starts[pos] + flip, made.data() + at, 4, edits_);
      }
      continue;
    }
    if (i == kNone) from = old.data() + t.starts[k];
    const std::size_t at = made.size();
    made.insert(made.end(), from, from + size);
    std::uint8_t* record = made.data() + at;
    std::uint32_t met = fresh.firstNew.back();
    for (std::size_t r = firstRef; r < fresh.refs.size(); ++r) {
      const std::uint32_t index = fresh.refs[r].target;
      std::uint8_t* slot = record + fresh.refs[r].offset;
      // A reference that names its class in full keeps its length only
      // where it still does.
      const bool named = Archive::NamesClass(slot);
      if (index < met) {
        if (named) return false;
        Archive::PutBackRef(slot, index);
        continue;
      }
      // Met first here: its class by the index of its tag.
      ++met;
      const std::uint32_t id = t.classIds[order_[index]];
      if (id >= t.classIndex.size() || t.classIndex[id] == kNone) return false;
      if (named != (t.classFirst[id] == order_[index])) return false;
      if (!named) Archive::PutKnownClassRef(slot, t.classIndex[id]);
    }
    if (flip != kNone && flipped && i == kNone) turn(record + flip);
    const std::size_t wasSize = t.starts[pos + 1] - t.starts[pos];
    // A record moved whole is mostly its old bytes, copied from where they lay.
    if (i == kNone && k != pos)
      DiffMoved(from, t.starts[k], record, size, t.starts[pos], wasSize, edits_);
    else
      DiffRecord(old.data() + t.starts[pos], wasSize, t.starts[pos], record, size, edits_);
  }
  // Every object is still met, or the graph lost some and is archived whole.
  if (order_.size() != n) return false;
  fresh.starts.push_back(end);
  fresh.firstNew.push_back(n);
  fresh.refStarts.push_back(static_cast<std::uint32_t>(fresh.refs.size()));
  fresh.objects.resize(n);
  fresh.classIds.resize(n);
  moved_.clear();
  for (std::uint32_t pos = 0; pos < n; ++pos) {
    fresh.objects[pos] = t.objects[order_[pos]];
    fresh.classIds[pos] = t.classIds[order_[pos]];
    if (order_[pos] != pos) moved_.push_back(pos);
  }
  for (std::uint32_t& first : fresh.classFirst)
    if (first != kNone) first = newIndex_[first];

  store_.AppendEdits(edits_);
  std::swap(table_, reordered_);
  table_.Reindex(moved_);
  indexedFlips_ = tail->TxQueueFlips();
  return true;
}

void SimScenario::DestroyAfter(SimWorld* w) {
  ++revision_;
  indexed_ = nullptr;
  tableOfLast_ = false;
  const std::int32_t keep = w->step;
  w = Unpack(keep);
  // Closed first, so that when even step 1 goes, head->next is the head.
  w->next = head;
  const bool drawingGoes = drawingWorld->step > keep;
  for (std::size_t n = static_cast<std::size_t>(keep) + 1; n < worlds_.size(); ++n) {
    SimWorld* doomed = worlds_[n];
    std::erase(unpacked_, doomed);
    if (currentWorld == doomed) currentWorld = w;
    delete doomed;
  }
  worlds_.resize(static_cast<std::size_t>(keep) + 1);
  std::erase(unpacked_, w);
  tail = w;
  store_.TruncateTo(static_cast<std::size_t>(std::max(keep - 1, 0)));
  if (drawingGoes) drawingWorld = keep == 0 ? head : Unpack(1);
  PackUnused();
}

void SimScenario::TruncateAfterTime(std::int32_t t) {
  lines.CutLinesAfterTime(t);
  std::int32_t keep = 0;
  while (keep < tail->step && StepTime(keep + 1) <= t) ++keep;
  if (keep == tail->step) return;
  currentWorld = worlds_[static_cast<std::size_t>(keep)];
  DestroyAfter(currentWorld);
}

void SimScenario::TruncateAfterCurrent() { DestroyAfter(currentWorld); }

SimScenario::StepWalk::StepWalk(const SimScenario& scenario)
    : scenario_(&scenario), last_(scenario.tail->step), reader_(scenario.store_, 0) {}

SimScenario::StepWalk::~StepWalk() = default;

SimScenario::StepWalk::iterator SimScenario::StepWalk::begin() { return iterator(this, 1); }

SimWorld* SimScenario::StepWalk::At(std::int32_t step) {
  SimWorld* w = scenario_->worlds_[static_cast<std::size_t>(step)];
  if (!w->IsPacked()) return w;
  if (shown_ != step) {
    while (decoded_ < step) {
      reader_.Next();
      ++decoded_;
    }
    world_.reset(scenario_->Adopt(SimWorld::FromArchive(reader_.Bytes())));
    shown_ = step;
  }
  return world_.get();
}

SimWorld* SimScenario::StepWalk::iterator::operator*() const { return walk_->At(step_); }

SimScenario::StepWalk::iterator& SimScenario::StepWalk::iterator::operator++() {
  ++step_;
  return *this;
}
