#include <gtest/gtest.h>

#include <sstream>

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

TEST(TaskUninitialised, KickDoesNothing) {
  Task task;  // as in a sentinel bridge or port
  task.Kick();
  EXPECT_TRUE(task.Has(Task::Requested));
  EXPECT_FALSE(task.Has(Task::Scheduled));
}

}  // namespace
