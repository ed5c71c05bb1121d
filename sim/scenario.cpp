#include "sim/scenario.h"

#include <algorithm>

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

SimScenario::SimScenario(const char* title_, std::ostream* out_) : out(out_) {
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
  std::vector<std::uint8_t> bytes = tail->ArchiveBytes();
  // Whoever holds the tail now holds the recorded step, as a clone of it
  // continues: a shown tail stays a whole world.
  const bool shown = currentWorld == tail || drawingWorld == tail;
  SimWorld* next = shown ? SimWorld::FromArchive(bytes) : nullptr;
  store_.Append(std::move(bytes));
  if (store_.HeldBytes() > limitBytes) {
    store_.DropLast();
    delete next;
    return false;
  }
  HoldHostObjects(*tail);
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

void SimScenario::DestroyAfter(SimWorld* w) {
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
