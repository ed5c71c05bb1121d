#include "sim/task.h"

#include "sim/archive.h"
#include "sim/timer.h"

SIM_IMPLEMENT_SERIAL(Task, CObject)

void TaskRunFn(CObject* task, const void*, int) { static_cast<Task*>(task)->Run(); }
void TaskWindowFn(CObject* task, const void*, int) { static_cast<Task*>(task)->EndWindow(); }

Task::~Task() {
  if (ObjectArena::TearingDown()) return;
  delete windowTimer;
  delete runTimer;
}

void Task::Serialize(Archive& ar) {
  ar.IoPlain(3 * 4 + 4 * kArchivedBool, [this]<class Io>(Io& io) {
    io(runCount);
    io(runLimit);
    for (Flag f : {Requested, Scheduled, Pending, Running}) {
      bool on = Has(f);
      io(on);
      if constexpr (!Io::kStoring) on ? Set(f) : Clear(f);
    }
    io(window);
  });
  ar.IoRef(windowTimer);
  ar.IoRef(runTimer);
  ar.IoPlain(kArchivedCallback, [this](auto& io) { io(function); });
}

void Task::CopyFrom(const Task& from, ObjectCopy& copy) {
  runCount = from.runCount;
  runLimit = from.runLimit;
  // Only the four flags travel.
  flags = from.flags & (Requested | Scheduled | Pending | Running);
  window = from.window;
  windowTimer = copy.Of(from.windowTimer);
  runTimer = copy.Of(from.runTimer);
  function = ObjectCopy::Callback(from.function);
}

void Task::MoveRefs(BlockCopy& copy) {
  copy.Ref(windowTimer);
  copy.Ref(runTimer);
}

void Task::SettleMoved(const Task& from, BlockCopy&) {
  flags = from.flags & (Requested | Scheduled | Pending | Running);
  function = ObjectCopy::Callback(from.function);
}

void Task::Init(SysTmrSrv* service, std::int32_t runLimit_, std::int32_t window_, SimCallback function_,
                CObject* arg_) {
  runCount = 0;
  Clear(Requested | Scheduled | Pending | Running);
  runLimit = runLimit_;
  window = window_;
  function = function_;
  arg = arg_;
  windowTimer = new SysTimer(service, TaskWindowFn, this);
  runTimer = new SysTimer(service, TaskRunFn, this);
}

void Task::Relink(CObject* owner) {
  arg = owner;
  if (windowTimer) windowTimer->arg = this;
  if (runTimer) runTimer->arg = this;
}

void Task::Kick() {
  // The window's end only resets the count unless a kick is held: it may
  // come late (StartLate), but before the count is read.
  if (windowTimer) windowTimer->CatchUp();
  Set(Requested);
  if (runCount >= runLimit) {
    // Held until the window ends, which now has a run to start.
    if (windowTimer) windowTimer->FireOnTime();
    return;
  }
  if (Has(Scheduled)) return;  // merged into the run already due
  Set(Scheduled);
  runTimer->Stop();
  runTimer->Start(0);
  if (runCount == 0) windowTimer->StartLate(window);
  ++runCount;
}

void Task::EndWindow() {
  runCount = 0;
  if (Has(Requested)) Kick();
}

void Task::Run() {
  Set(Pending);
  if (Has(Running)) return;  // the pass in progress runs once more
  while (Has(Pending)) {
    Set(Running);
    if (Has(Pending)) {
      Clear(Requested | Scheduled | Pending);
      function(arg, nullptr, 0);
    }
    Clear(Running);
  }
}
