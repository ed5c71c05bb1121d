#include "sim/scenario.h"

#include "sim/world.h"

SIM_IMPLEMENT_SERIAL(SimScenario, CObject)

SimScenario::SimScenario() = default;

SimScenario::SimScenario(const char* title_, std::ostream* out_) : out(out_) {
  title.Set(title_);
  head = new SimWorld(this);
  tail = drawingWorld = currentWorld = head;
}

SimScenario::~SimScenario() {
  for (SimWorld* w : Steps()) delete w;
  delete head;
}

void SimScenario::AppendStep() {
  SimWorld* copy = tail->Clone();
  copy->scenario = this;
  copy->step = tail->step + 1;
  copy->next = head;
  tail->next = copy;
  tail = copy;
}

std::int32_t SimScenario::GotoStep(std::int32_t n) {
  SimWorld* w = head->next;
  std::int32_t position = 1;
  if (n > 1) {
    while (position < n && w->next != head) {
      w = w->next;
      ++position;
    }
  }
  currentWorld = w;
  return position;
}

std::int32_t SimScenario::StepCount() const {
  std::int32_t count = 0;
  for ([[maybe_unused]] SimWorld* w : Steps()) ++count;
  return count;
}

void SimScenario::DestroyAfter(SimWorld* w) {
  SimWorld* doomed = w->next;
  // Closed first, so that when even step 1 goes, head->next is the head.
  w->next = head;
  tail = w;
  while (doomed != head) {
    SimWorld* after = doomed->next;
    if (drawingWorld == doomed) drawingWorld = head->next;
    if (currentWorld == doomed) currentWorld = w;
    delete doomed;
    doomed = after;
  }
}

void SimScenario::TruncateAfterTime(std::int32_t t) {
  lines.CutLinesAfterTime(t);
  SimWorld* w = head;
  while (w->next != head && w->next->Time() <= t) w = w->next;
  if (w == tail) return;
  currentWorld = w;
  DestroyAfter(w);
}

void SimScenario::TruncateAfterCurrent() { DestroyAfter(currentWorld); }
