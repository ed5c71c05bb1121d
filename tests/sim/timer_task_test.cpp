#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kernel_fixtures.h"
#include "sim/task.h"
#include "sim/timer.h"
#include "sim/world.h"

namespace {

void LogFire(CObject* subject, const void*, int) {
  auto* log = static_cast<FireLog*>(subject);
  log->times.push_back(log->service->time);
}

// Counts body runs of a task and can kick or run it from inside.
struct Counter : CObject {
  Task task;
  SysTmrSrv* service = nullptr;
  std::vector<std::int32_t> runs;
  int runFromBody = 0;  // how many times the body still calls Run on its own task
};

void CountBody(CObject* subject, const void*, int) {
  auto* c = static_cast<Counter*>(subject);
  c->runs.push_back(c->service->time);
  if (c->runFromBody > 0) {
    --c->runFromBody;
    c->task.Run();
  }
}

class Clock : public ::testing::Test {
 protected:
  ~Clock() override { DeleteLooseTimers(&world); }
  void Advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      srv->Tick();
      srv->FireDue();
    }
  }
  SimWorld world{nullptr};
  SysTmrSrv* srv = world.timerService;
};

TEST_F(Clock, StartFiresOneMillisecondAfterTheDelay) {
  FireLog log;
  log.service = srv;
  auto* t = new SysTimer(srv, LogFire, &log);
  srv->time = 7;
  t->Start(0);
  EXPECT_EQ(t->expiry, 8);
  srv->time = 0;
  t->Start(999);
  Advance(1000);
  EXPECT_EQ(log.times, std::vector<std::int32_t>{1000});
  EXPECT_EQ(t->expiry, SysTimer::kFired);
  Advance(2000);  // a fired timer stays quiet until started again
  EXPECT_EQ(log.times.size(), 1u);
  t->Start(5);
  t->Stop();
  Advance(20);
  EXPECT_EQ(log.times.size(), 1u);
}

TEST_F(Clock, StartNeverYieldsTheStoppedValue) {
  auto* t = new SysTimer(srv, NoOpCallback, nullptr);
  srv->time = -1;
  t->Start(0);
  EXPECT_EQ(t->expiry, 1);
}

std::vector<const CObject*> fireOrder;
void LogFireOrder(CObject* subject, const void*, int) { fireOrder.push_back(subject); }

TEST_F(Clock, TimersDueTogetherFireInCreationOrder) {
  // Started in the other order, so only the ring decides.
  FireLog a, b;
  fireOrder.clear();
  auto* ta = new SysTimer(srv, LogFireOrder, &a);
  auto* tb = new SysTimer(srv, LogFireOrder, &b);
  tb->Start(3);
  ta->Start(3);
  Advance(4);
  EXPECT_EQ(fireOrder, (std::vector<const CObject*>{&a, &b}));
  EXPECT_EQ(Ring(*srv), (std::vector<SysTimer*>{ta, tb}));
}

// Timers whose callbacks stop, restart and start others, some due in the
// same millisecond: firing from the due queue must fire exactly what the
// ring walk fires, in its order.
struct Scripted : CObject {
  int id = 0;
  SysTmrSrv* service = nullptr;
  std::vector<SysTimer*>* timers = nullptr;
  std::vector<std::pair<std::int32_t, int>>* fired = nullptr;
};

void ScriptedFire(CObject* subject, const void*, int) {
  auto* s = static_cast<Scripted*>(subject);
  s->fired->push_back({s->service->time, s->id});
  std::vector<SysTimer*>& t = *s->timers;
  switch (s->id) {
    case 0:  // stops 3, due with it; restarts 4, due with it, for later
      t[3]->Stop();
      t[4]->Start(2);
      break;
    case 1:  // restarts itself twice to the same time, and 5 into the past
      t[1]->Start(6);
      t[1]->Stop();
      t[1]->Start(6);
      t[5]->Start(-3);
      break;
    case 2:  // stops and restarts 0, due next with it
      t[0]->Stop();
      t[0]->Start(0);
      t[2]->Start(4);
      break;
    default:
      break;
  }
}

TEST(TimerQueue, FiresWhatTheRingWalkFiresWhileTimersAreStoppedAndRestarted) {
  auto run = [](bool queued) {
    SimWorld world(nullptr);
    SysTmrSrv* srv = world.timerService;
    std::vector<SysTimer*> timers;
    std::vector<std::pair<std::int32_t, int>> fired;
    std::vector<Scripted> subjects(6);
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      Scripted& s = subjects[i];
      s.id = static_cast<int>(i);
      s.service = srv;
      s.timers = &timers;
      s.fired = &fired;
      timers.push_back(new SysTimer(srv, ScriptedFire, &s));
    }
    // Started last to first; 3 and 4 are due with 0 and 1, 2 a millisecond
    // before them.
    for (std::size_t i = timers.size(); i-- > 0;) timers[i]->Start(i == 2 ? 3 : 4);
    for (int ms = 0; ms < 40; ++ms) {
      srv->Tick();
      // Started between the tick and the firing, as a delivered BPDU does.
      if (ms % 7 == 3) timers[3]->Start(0);
      queued ? srv->FireDueQueued() : srv->FireDue();
    }
    DeleteLooseTimers(&world);
    return fired;
  };
  const auto walked = run(false);
  EXPECT_EQ(run(true), walked);
  ASSERT_GT(walked.size(), 8u);
}

// A busy millisecond of a large network starts hundreds of timers far from
// ring order; they fire in ring order all the same, the queue as the walk,
// those started in the millisecond before among those started earlier.
TEST(TimerQueue, HundredsOfTimersStartedOutOfRingOrderFireInRingOrder) {
  for (const bool queued : {false, true}) {
    SimWorld world(nullptr);
    SysTmrSrv* srv = world.timerService;
    std::vector<FireLog> subjects(700);
    std::vector<SysTimer*> timers;
    std::vector<const CObject*> ringOrder;
    for (FireLog& s : subjects) {
      timers.push_back(new SysTimer(srv, LogFireOrder, &s));
      ringOrder.push_back(&s);
    }
    fireOrder.clear();
    for (int ms = 0; ms < 6; ++ms) {
      srv->Tick();
      // Every timer once, in a scrambled order (263 and 700 share no
      // factor), all due at 3 ms: half started at 1 ms, half at 2 ms.
      if (ms == 1 || ms == 2)
        for (std::size_t k = static_cast<std::size_t>(ms) - 1; k < timers.size(); k += 2)
          timers[k * 263 % timers.size()]->Start(2 - ms);
      queued ? srv->FireDueQueued() : srv->FireDue();
    }
    EXPECT_EQ(fireOrder, ringOrder) << (queued ? "from the queue" : "by the walk");
    DeleteLooseTimers(&world);
  }
}

SysTimer* doomed = nullptr;
void DeleteDoomed(CObject* subject, const void* frame, int flag) {
  LogFireOrder(subject, frame, flag);
  delete doomed;
}

TEST(TimerQueue, ATimerDeletedByAnEarlierCallbackOfItsMillisecondDoesNotFireAndTheRestDo) {
  for (bool queued : {false, true}) {
    SimWorld world(nullptr);
    SysTmrSrv* srv = world.timerService;
    FireLog a, b, c;
    fireOrder.clear();
    auto* ta = new SysTimer(srv, DeleteDoomed, &a);
    doomed = new SysTimer(srv, LogFireOrder, &b);
    auto* tc = new SysTimer(srv, LogFireOrder, &c);
    for (SysTimer* t : {tc, doomed, ta}) t->Start(2);
    for (int ms = 0; ms < 4; ++ms) {
      srv->Tick();
      queued ? srv->FireDueQueued() : srv->FireDue();
    }
    EXPECT_EQ(fireOrder, (std::vector<const CObject*>{&a, &c})) << (queued ? "queued" : "ring walk");
    DeleteLooseTimers(&world);
  }
}

TEST(TimerRing, TimerMadeAfterATeardownThatSkippedUnlinkingReadsNoFreedTimer) {
  // The last-timer hint once kept pointing at a timer freed without unlinking.
  SimWorld world(nullptr);
  new SysTimer(world.timerService, NoOpCallback, nullptr);
  DeleteLooseTimers(&world);
  auto* t = new SysTimer(world.timerService, NoOpCallback, nullptr);
  EXPECT_EQ(Ring(*world.timerService), std::vector<SysTimer*>{t});
  DeleteLooseTimers(&world);
}

TEST_F(Clock, ServicePrintsSecondsAndMilliseconds) {
  std::ostringstream os;
  srv->time = 2500;
  os << *srv << '|';
  srv->time = 123456;
  os << *srv;
  EXPECT_EQ(os.str(), "  2.500|123.456");
}

class TaskTiming : public Clock {
 protected:
  TaskTiming() {
    c.service = srv;
    c.task.Init(srv, kTaskRunLimit, kTaskWindowMs, CountBody, &c);
  }
  Counter c;
};

TEST_F(TaskTiming, KicksInOneMillisecondMergeIntoOneRunNextMillisecond) {
  srv->time = 10;
  c.task.Kick();
  c.task.Kick();
  c.task.Kick();
  Advance(5);
  EXPECT_EQ(c.runs, std::vector<std::int32_t>{11});
}

TEST_F(TaskTiming, RunLimitHoldsTheTaskUntilTheWindowCloses) {
  // Kicked in every millisecond from t on: runs at t+1 .. t+12, then held
  // until the window that opened at t closes at t+334, so next at t+335.
  const std::int32_t t = 100;
  srv->time = t;
  std::vector<std::int32_t> expected;
  for (int i = 1; i <= 12; ++i) expected.push_back(t + i);
  expected.push_back(t + 335);
  while (srv->time < t + 335) {
    c.task.Kick();
    Advance(1);
  }
  EXPECT_EQ(c.runs, expected);
}

TEST_F(TaskTiming, RunFromInsideTheBodyRunsOnceMoreAfterItReturns) {
  c.runFromBody = 1;
  c.task.Run();
  EXPECT_EQ(c.runs.size(), 2u);
  EXPECT_FALSE(c.task.Has(Task::Running));
  EXPECT_FALSE(c.task.Has(Task::Pending));
}

TEST_F(TaskTiming, DirectRunsAreNotCountedAgainstTheLimit) {
  for (int i = 0; i < 30; ++i) c.task.Run();
  EXPECT_EQ(c.task.runCount, 0);
  c.task.Kick();
  Advance(1);
  EXPECT_EQ(c.runs.size(), 31u);
}

// A task's window end that only resets its count fires late in the
// event-driven loop; what the task does and shows must not tell. Each case
// kicks a task at the given milliseconds, once by the per-millisecond walk
// and once as the event-driven loop does, which passes over every
// millisecond with no kick and nothing due.
struct KickScript {
  const char* name;
  std::vector<std::int32_t> kicks;
  bool windowEndWakes;  // whether the last window's end is due in the queue
};

std::ostream& operator<<(std::ostream& os, const KickScript& k) { return os << k.name; }

std::vector<std::int32_t> KicksFromTo(std::int32_t from, std::int32_t to) {
  std::vector<std::int32_t> kicks;
  for (std::int32_t t = from; t <= to; ++t) kicks.push_back(t);
  return kicks;
}

class LateWindowEnd : public ::testing::TestWithParam<KickScript> {};

TEST_P(LateWindowEnd, RunsAndTaskStateAreThoseOfTheWalk) {
  const KickScript& script = GetParam();
  constexpr std::int32_t kEnd = 1500;
  struct Seen {
    std::vector<std::int32_t> runs;
    std::vector<std::vector<std::int32_t>> states;  // after each kick's millisecond, and at the end
  };
  auto run = [&](bool eventDriven) {
    SimWorld world(nullptr);
    SysTmrSrv* srv = world.timerService;
    Counter c;
    c.service = srv;
    c.task.Init(srv, kTaskRunLimit, kTaskWindowMs, CountBody, &c);
    Seen seen;
    auto look = [&] {
      if (eventDriven) srv->FireLate(srv->time);  // as the loop does before anything looks
      const Task& t = c.task;
      seen.states.push_back({srv->time, t.runCount, static_cast<std::int32_t>(t.flags), t.windowTimer->expiry,
                             t.runTimer->expiry});
    };
    std::size_t next = 0;
    bool windowEndWakes = false;
    while (srv->time < kEnd) {
      const bool kick = next < script.kicks.size() && script.kicks[next] == srv->time + 1;
      if (eventDriven && !kick && srv->NextExpiry() != srv->time + 1) {
        srv->Tick();  // passed over
        continue;
      }
      srv->Tick();
      if (kick) {
        ++next;
        c.task.Kick();  // as a BPDU delivered before the timers fire
      }
      eventDriven ? srv->FireDueQueued() : srv->FireDue();
      if (kick) {
        if (eventDriven && next == script.kicks.size())
          windowEndWakes = srv->NextExpiry() == c.task.windowTimer->expiry;
        look();
      }
    }
    look();
    seen.runs = c.runs;
    if (eventDriven) {
      EXPECT_EQ(windowEndWakes, script.windowEndWakes);
    }
    return seen;
  };
  const Seen walked = run(false);
  const Seen driven = run(true);
  EXPECT_EQ(driven.runs, walked.runs);
  EXPECT_EQ(driven.states, walked.states);
  EXPECT_FALSE(walked.runs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kicks, LateWindowEnd,
    ::testing::Values(
        // The window ends in a millisecond with nothing else to do.
        KickScript{"OneKick", {10}, false},
        // A kick after a window ended unnoticed opens a new one.
        KickScript{"KickAfterTheWindow", {10, 500, 600}, false},
        // A kick in the window's last millisecond, and one in the next.
        KickScript{"KickAsTheWindowEnds", {10, 344}, false},
        KickScript{"KickJustAfterTheWindow", {10, 343, 345}, false},
        // Held at the run limit: the window's end has a run to start.
        KickScript{"HeldAtTheLimit", KicksFromTo(100, 130), true},
        KickScript{"HeldEveryMillisecond", KicksFromTo(100, 800), true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TaskUninitialised, KickDoesNothing) {
  Task task;  // as in a sentinel bridge or port
  task.Kick();
  EXPECT_TRUE(task.Has(Task::Requested));
  EXPECT_FALSE(task.Has(Task::Scheduled));
}

}  // namespace
