// One simulation run of a page: every recorded step, in a ring from the
// head (step 0, the network as built) to the live tail.
//
// Only a few steps are whole worlds at a time: the head, the live tail, the
// world shown (currentWorld) and the one the drawing matches
// (drawingWorld). Every other recorded step is packed: a small world
// without objects whose archive the step store keeps as what differs from
// the step before. Showing a step turns it back into a world; a walk of the
// steps rebuilds each in turn from the one before.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "host/host_ref.h"
#include "sim/activity_log.h"
#include "sim/archive.h"
#include "sim/object.h"
#include "sim/ring.h"
#include "sim/rstring.h"
#include "sim/step_store.h"

class SimWorld;

class SimScenario : public CObject {
  SIM_DECLARE_SERIAL(SimScenario)
 public:
  SimScenario();  // only for the run-time class; a scenario is never loaded
  // The run's trace is a BPDU listener (stp/bpdu_listener.h) installed
  // around the calculation that wants it.
  explicit SimScenario(const char* title);
  ~SimScenario() override;
  SimScenario(const SimScenario&) = delete;
  SimScenario& operator=(const SimScenario&) = delete;

  // Records the tail as a step and goes on from it as the next step.
  void AppendStep();
  // AppendStep unless the recorded steps would then hold more than
  // `limitBytes`; whether it recorded.
  bool AppendStepWithin(std::int64_t limitBytes);
  // Whether a step may be recorded from the live world's change marks:
  // only the records of the objects they name are archived again, the rest
  // kept from the step before. The event-driven calculation turns it on
  // for its run, whose own work keeps the marks.
  void RecordByMarks(bool on) { byMarks_ = on; }
  // Makes step n current (clamped to 1 .. StepCount) and returns it.
  std::int32_t GotoStep(std::int32_t n);
  std::int32_t StepCount() const;
  // The time of step n (0 is the head).
  std::int32_t StepTime(std::int32_t n) const;
  // What the recorded steps hold, in bytes.
  std::int64_t StepBytesHeld() const { return store_.HeldBytes(); }
  // A whole world of step n, the caller's own (head for 0, tail beyond).
  std::unique_ptr<SimWorld> StepWorld(std::int32_t n) const;
  // The archive of step n, as ArchiveBytes of its world gives it.
  std::vector<std::uint8_t> ArchiveOfStep(std::int32_t n) const;

  // A walk of the steps from step 1 up to the live tail, each a whole world
  // while the walk is at it: a packed step is rebuilt from the one before
  // and dropped again when the walk moves on, so keep no pointer to it.
  class StepWalk {
   public:
    class iterator {
     public:
      using value_type = SimWorld*;
      using difference_type = std::ptrdiff_t;
      iterator() = default;
      SimWorld* operator*() const;
      iterator& operator++();
      bool operator==(const iterator& other) const { return step_ == other.step_; }

     private:
      friend class StepWalk;
      iterator(StepWalk* walk, std::int32_t step) : walk_(walk), step_(step) {}
      StepWalk* walk_ = nullptr;
      std::int32_t step_ = 0;
    };
    explicit StepWalk(const SimScenario& scenario);
    StepWalk(StepWalk&&) = default;
    ~StepWalk();
    iterator begin();
    iterator end() { return iterator(this, last_ + 1); }

   private:
    SimWorld* At(std::int32_t step);
    const SimScenario* scenario_;
    std::int32_t last_;
    StepStore::Reader reader_;
    std::int32_t decoded_ = 0;  // the step whose archive the reader holds
    std::int32_t shown_ = 0;    // the step `world_` holds
    std::unique_ptr<SimWorld> world_;
  };
  StepWalk Steps() const { return StepWalk(*this); }

  void TruncateAfterTime(std::int32_t t);
  void TruncateAfterCurrent();

  // Changes whenever the recorded steps may have: a step recorded or
  // dropped, a calculation run. Changes made to the live world from
  // outside a calculation are the changer's to note (NoteStepsChanged).
  std::uint64_t Revision() const { return revision_; }
  void NoteStepsChanged() { ++revision_; }
  // Something derived from the recorded steps, one of each type, kept with
  // the scenario and made afresh (default-constructed) once they change.
  template <class T>
  T& Derived() const;

  RString title;
  RString descriptions[4];
  Owned<SimWorld> head = nullptr;  // as is every world of the ring
  CDisplayLineArray lines;
  SimWorld* tail = nullptr;
  // Whole worlds; set them to the tail, to each other or through GotoStep.
  SimWorld* drawingWorld = nullptr;
  SimWorld* currentWorld = nullptr;

 private:
  friend class StepWalk;
  // Turns step n back into a world, in its place in the ring.
  SimWorld* Unpack(std::int32_t n);
  // Packs the recorded steps that are whole but neither shown nor drawn.
  void PackUnused();
  // A recorded world as the ring holds it; the head shares its columns.
  SimWorld* Adopt(SimWorld* w) const;
  void Replace(std::int32_t n, SimWorld* w);
  // Keeps the host objects a recorded step refers to alive with the
  // scenario, since a packed step holds only their handles.
  void HoldHostObjects(const SimWorld& w);
  // Destroys every world after w and makes w the tail.
  void DestroyAfter(SimWorld* w);
  // Records the tail as the last step with the records its marks name
  // written again; false, having recorded nothing, when it cannot.
  bool AppendTailEdits();
  // AppendTailEdits' way when the rewritten records meet their objects in
  // another order (a bridge's root port changed): the last archive's
  // records, those rewritten in `records`, put in the new order with their
  // references written again, and the step recorded as what differs.
  bool AppendTailReordered(const Archive& records);
  // Takes the rewritten records' references into the table.
  void KeepRewrittenRefs();
  // Records the tail archived whole; with `copy`, returns a new world
  // made from that archive.
  SimWorld* AppendTailWhole(bool copy);
  // The edits that turn the last archive, as `table_` says its records
  // lie, into `bytes`, whose records lie as `fresh` says, record by record.
  void DiffRecords(const StepBytes& bytes, const RecordTable& fresh);

  // Where each record of the store's last archive lies, while
  // `tableOfLast_`; `indexed_` is the live world whose objects the table
  // names, and `indexedFlips_` its queue flag switches then.
  RecordTable table_;
  bool tableOfLast_ = false;
  const SimWorld* indexed_ = nullptr;
  std::uint32_t indexedFlips_ = 0;
  bool byMarks_ = false;
  std::vector<const CObject*> touchedObjects_;
  std::vector<std::uint32_t> rewrite_;
  std::vector<std::uint64_t> rewriteBits_;
  std::vector<std::uint32_t> rewriteEnds_;
  std::vector<RecordTable::Ref> rewriteRefs_;
  std::vector<std::uint32_t> rewriteRefEnds_;
  // AppendTailReordered's working storage, kept between steps.
  RecordTable reordered_;
  StepBytes reorderedBytes_;
  std::vector<std::uint32_t> pieceOf_, flipOf_, newIndex_, order_, moved_;
  std::vector<StepStore::Edit> edits_;
  std::vector<std::uint8_t> flipBytes_;
  // The records written again for a step, its room kept from step to step.
  Archive records_{4096};

  struct DerivedSlot {
    const void* type;
    std::uint64_t revision;
    std::shared_ptr<void> value;
  };
  mutable std::vector<DerivedSlot> derived_;
  std::uint64_t revision_ = 0;

  std::vector<SimWorld*> worlds_;  // the ring by step number, head first
  StepStore store_;                // steps 1 .. tail - 1
  std::vector<SimWorld*> unpacked_;  // recorded steps that are whole now
  std::vector<std::uintptr_t> heldHandles_;  // sorted
  std::vector<host::HostRef> held_;
};

template <class T>
T& SimScenario::Derived() const {
  static constexpr char kType = 0;  // one address per type
  for (DerivedSlot& slot : derived_) {
    if (slot.type != &kType) continue;
    if (slot.revision != revision_) {
      slot.value = std::make_shared<T>();
      slot.revision = revision_;
    }
    return *static_cast<T*>(slot.value.get());
  }
  derived_.push_back({&kType, revision_, std::make_shared<T>()});
  return *static_cast<T*>(derived_.back().value.get());
}
