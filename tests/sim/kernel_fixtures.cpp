/*
 * Saves and loads the test objects; one Serialize serves both directions, so times is resized to
 * the count just read.
 */
#include "kernel_fixtures.h"

SIM_IMPLEMENT_SERIAL(FireLog, CObject)

void FireLog::Serialize(Archive& ar) {
  ar.IoRef(service);
  std::uint32_t n = static_cast<std::uint32_t>(times.size());
  ar.Io32(n);
  times.resize(n);
  for (auto& t : times) ar.Io32(t);
}

SIM_IMPLEMENT_SERIAL(TaskOwner, CObject)

void TaskOwner::Serialize(Archive& ar) {
  ar.IoRef(world);
  task.Serialize(ar);
  if (ar.IsLoading()) task.Relink(this);
}
