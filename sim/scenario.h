// One simulation run of a page: every recorded step as a whole world, in a
// ring from the head (step 0, the network as built) to the live tail.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "sim/activity_log.h"
#include "sim/object.h"
#include "sim/ring.h"
#include "sim/rstring.h"

class SimWorld;

class SimScenario : public CObject {
  SIM_DECLARE_SERIAL(SimScenario)
 public:
  SimScenario();  // only for the run-time class; a scenario is never loaded
  // The trace of the run goes to `out`; null keeps the run quiet.
  SimScenario(const char* title, std::ostream* out);
  ~SimScenario() override;
  SimScenario(const SimScenario&) = delete;
  SimScenario& operator=(const SimScenario&) = delete;

  // Freezes the tail as a step and goes on in its copy.
  void AppendStep();
  // Makes step n current (clamped to 1 .. StepCount) and returns it.
  std::int32_t GotoStep(std::int32_t n);
  std::int32_t StepCount() const;
  // The recorded steps, from step 1 up to the live tail.
  RingMembers<SimWorld> Steps() const { return MembersOf(head); }
  void TruncateAfterTime(std::int32_t t);
  void TruncateAfterCurrent();

  RString title;
  RString descriptions[4];
  Owned<SimWorld> head = nullptr;  // as is every world of the ring
  std::ostream* out = nullptr;  // not owned; null: no trace
  CDisplayLineArray lines;
  SimWorld* tail = nullptr;
  SimWorld* drawingWorld = nullptr;
  SimWorld* currentWorld = nullptr;

 private:
  // Destroys every world after w and makes w the tail.
  void DestroyAfter(SimWorld* w);
};
