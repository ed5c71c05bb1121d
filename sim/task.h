// A deferred, rate-limited job: Kick asks for one run of the body in the
// next millisecond; repeated kicks merge, and at most runLimit kicked runs
// happen per window.
#pragma once

#include <cstdint>

#include "sim/callbacks.h"
#include "sim/object.h"

class SysTimer;
class SysTmrSrv;

class Task : public CObject {
  SIM_DECLARE_SERIAL(Task)
 public:
  enum Flag : std::uint32_t { Requested = 1, Scheduled = 2, Pending = 4, Running = 8 };

  Task() = default;
  ~Task() override;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  void Serialize(Archive& ar) override;
  // The owner relinks the copy, as after loading.
  void CopyFrom(const Task& from, ObjectCopy& copy);
  // A block copy of a task, embedded in its owner; the owner relinks it.
  void MoveRefs(BlockCopy& copy);
  void SettleMoved(const Task& from, BlockCopy& copy);

  void Init(SysTmrSrv* service, std::int32_t runLimit, std::int32_t window, SimCallback function, CObject* arg);
  void Kick();
  // Runs the body now; a Run from inside the body adds one more pass.
  void Run();
  void EndWindow();
  // Points the body and both timers back at their owners after loading.
  void Relink(CObject* owner);

  bool Has(Flag f) const { return (flags & f) != 0; }
  // A kick waits for the window's end, which then starts a run.
  bool Held() const { return Has(Requested) && !Has(Scheduled); }

  std::int32_t runCount = 0;
  std::int32_t runLimit = 0;
  std::uint32_t flags = 0;
  std::int32_t window = 0;
  Owned<SysTimer> windowTimer = nullptr;
  Owned<SysTimer> runTimer = nullptr;
  SimCallback function = NoOpCallback;
  CObject* arg = nullptr;  // the owner; not serialized

 private:
  void Set(Flag f) { flags |= f; }
  void Clear(std::uint32_t f) { flags &= ~f; }
};

inline constexpr std::int32_t kTaskRunLimit = 12;
inline constexpr std::int32_t kTaskWindowMs = 333;
