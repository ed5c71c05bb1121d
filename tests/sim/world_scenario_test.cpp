/*
 * Checks that a simulated world can be copied whole, and that a scenario, a ring of such worlds,
 * can be extended, shown and cut without mixing their state. Timers, LANs, bridges and steps sit
 * in circular lists whose head is not a member, so small helpers flatten a ring into a vector and
 * the tests compare order and contents together. The cloning tests mostly look at pointers, which
 * must lead into the copy and never back to the source. The scenario tests count steps from 1,
 * starting after the head. The rest cover ring order, the masks of a world comparison and the
 * lifetime of host objects.
 */
#include <gtest/gtest.h>

#include <memory>

#include "kernel_fixtures.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/task.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/bpdu.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace {

// Reads the timers in ring order, so comparing two results checks order as well as values.
std::vector<std::int32_t> Expiries(const SysTmrSrv& service) {
  std::vector<std::int32_t> e;
  for (SysTimer* t : Ring(service)) e.push_back(t->expiry);
  return e;
}

std::vector<std::int32_t> LanNumbers(const SimWorld& world) {
  std::vector<std::int32_t> n;
  for (SimLan* l : MembersOf(world.lans)) n.push_back(l->number);
  return n;
}

// Gives the numbers as signed values in ring order; a bridge numbered 0xFFFFFFFF shows up as -1.
std::vector<std::int32_t> BridgeNumbers(const SimWorld& world) {
  std::vector<std::int32_t> n;
  for (StpBridge* b : MembersOf(world.bridges)) n.push_back(b->bridgeNumber);
  return n;
}

// An empty ring is a head that points at itself. The copied head must point at itself too, not at
// the source's head, or a walk over the copy would wander into the source world.
TEST(WorldClone, EmptyRingsStaySelfLinked) {
  SimWorld world(nullptr);
  SimWorld* copy = world.Clone();
  EXPECT_EQ(copy->timerService->timers->next, copy->timerService->timers);
  EXPECT_EQ(copy->lans->next, copy->lans);
  EXPECT_EQ(copy->timerService->world, copy);
  EXPECT_EQ(copy->timerService->cursor, copy->timerService->timers);
  delete copy;
}

TEST(WorldClone, RingsComeBackInOrderWithTheirOwnMembers) {
  SimWorld world(nullptr);
  // Expiries are set directly instead of through Start, which gives each timer a distinct mark (3,
  // 6, ... 150) that shows its place in the ring.
  for (int i = 1; i <= 50; ++i) (new SysTimer(world.timerService, NoOpCallback, nullptr))->expiry = i * 3;
  // The numbers are deliberately unsorted: LANs keep the order of their creation, unlike bridges,
  // which are placed by number.
  for (int n : {5, 2, 9}) new SimLan(&world, n);
  SimWorld* copy = world.Clone();
  EXPECT_EQ(Expiries(*copy->timerService), Expiries(*world.timerService));
  EXPECT_EQ(LanNumbers(*copy), (std::vector<std::int32_t>{5, 2, 9}));
  for (SysTimer* t : Ring(*copy->timerService)) EXPECT_EQ(t->service, copy->timerService);
  for (SimLan* l : MembersOf(copy->lans)) {
    EXPECT_EQ(l->world, copy);
    EXPECT_EQ(l->node->hub, l->node);
    EXPECT_EQ(l->node->owner, l);
  }
  // These timers belong to no task or bridge, so the test frees them itself, and does so while the
  // world whose service they hang on still exists.
  DeleteLooseTimers(copy);
  delete copy;
  DeleteLooseTimers(&world);
}

// The source is the scenario's tail, so its next pointer closes the ring at the head. A clone must
// come out with no scenario and no neighbour, while the source keeps both.
TEST(WorldClone, CopyIsDetachedAndSourceKeepsItsLinks) {
  SimScenario scenario("s");
  scenario.AppendStep();
  SimWorld* source = scenario.tail;
  SimWorld* copy = source->Clone();
  EXPECT_EQ(copy->scenario, nullptr);
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(source->scenario, &scenario);
  EXPECT_EQ(source->next, scenario.head);
  delete copy;
}

TEST(WorldClone, TwoClonesAreIndependent) {
  SimWorld world(nullptr);
  auto* t = new SysTimer(world.timerService, NoOpCallback, nullptr);
  // Started at time 0 with a delay of 10, the timer is due at 0 + 10 + 1 = 11. Twenty ticks in one
  // clone pass that point, while the other clone and the source must still show 11.
  t->Start(10);
  SimWorld* a = world.Clone();
  SimWorld* b = world.Clone();
  for (int i = 0; i < 20; ++i) {
    a->timerService->Tick();
    a->timerService->FireDue();
  }
  EXPECT_EQ(a->Time(), 20);
  EXPECT_EQ(Ring(*a->timerService)[0]->expiry, SysTimer::kFired);
  EXPECT_EQ(b->Time(), 0);
  EXPECT_EQ(Ring(*b->timerService)[0]->expiry, 11);
  EXPECT_EQ(world.Time(), 0);
  EXPECT_EQ(t->expiry, 11);
  for (SimWorld* w : {a, b}) {
    DeleteLooseTimers(w);
    delete w;
  }
  DeleteLooseTimers(&world);
}

TEST(WorldClone, LargeTimerRingClonesWithTheDefaultStack) {
  // A recursive archive would nest once per timer and overflow here.
  constexpr int kTimers = 100000;
  SimWorld world(nullptr);
  for (int i = 1; i <= kTimers; ++i) (new SysTimer(world.timerService, NoOpCallback, nullptr))->expiry = i;
  SimWorld* copy = world.Clone();
  auto ring = Ring(*copy->timerService);
  ASSERT_EQ(ring.size(), static_cast<std::size_t>(kTimers));
  for (int i = 0; i < kTimers; ++i) ASSERT_EQ(ring[i]->expiry, i + 1);
  DeleteLooseTimers(copy);
  delete copy;
  DeleteLooseTimers(&world);
}

TEST(WorldClone, TaskCountsFlagsAndTimersTravel) {
  auto* world = new SimWorld(nullptr);
  auto* owner = new TaskOwner;
  owner->world = world;
  owner->task.Init(world->timerService, kTaskRunLimit, kTaskWindowMs, NoOpCallback, owner);
  owner->task.Kick();
  Archive out;
  // Writing starts at the owner, not at the world. The world is reached through the owner's
  // pointer, so the read side gets a new world along with the new owner.
  out.WriteRoot(owner);
  Archive in(out.TakeBytes());
  auto* copy = static_cast<TaskOwner*>(in.ReadRoot(SIM_RUNTIME_CLASS(TaskOwner)));
  const Task& t = copy->task;
  // The count is already 1 although the body has not run: a kick is counted when it schedules the
  // run.
  EXPECT_EQ(t.runCount, 1);
  EXPECT_EQ(t.runLimit, kTaskRunLimit);
  EXPECT_EQ(t.window, kTaskWindowMs);
  EXPECT_TRUE(t.Has(Task::Requested));
  EXPECT_TRUE(t.Has(Task::Scheduled));
  // The task's argument was the source owner. After reading it must be the new owner, or the
  // callback would act on the original.
  EXPECT_EQ(t.arg, copy);
  EXPECT_EQ(t.runTimer->arg, &t);
  // Kicked at time 0, the task runs in the next millisecond, 1, and its window ends at 334.
  EXPECT_EQ(t.runTimer->expiry, 1);
  EXPECT_EQ(t.windowTimer->expiry, 334);
  EXPECT_EQ(Ring(*copy->world->timerService), (std::vector<SysTimer*>{t.windowTimer, t.runTimer}));
  EXPECT_NE(copy->world, world);
  for (TaskOwner* o : {owner, copy}) {
    // The world pointer is saved first because it can't be read from the owner once that is
    // deleted.
    SimWorld* w = o->world;
    delete o;
    delete w;
  }
}

TEST(WorldClone, AnObjectWithoutCopyFromIsCopiedThroughItsSerialize) {
  // A test class reached through a node on a LAN: the clone falls back to
  // its Serialize, references and the task's relinking included.
  SimWorld world(nullptr);
  auto* lan = new SimLan(&world, 4);
  auto* owner = new TaskOwner;
  owner->world = &world;
  owner->task.Init(world.timerService, kTaskRunLimit, kTaskWindowMs, NoOpCallback, owner);
  owner->task.Kick();
  Node node(owner, NoOpCallback);
  node.Attach(lan->node, true);
  SimWorld* copy = world.Clone();
  EXPECT_EQ(copy->ArchiveBytes(), world.ArchiveBytes());
  // The LAN's own node heads its ring and the owner's node is the only other one, so the next node
  // is the copied one.
  Node* copied = (*MembersOf(copy->lans).begin())->node->next;
  auto* copiedOwner = dynamic_cast<TaskOwner*>(copied->owner);
  ASSERT_NE(copiedOwner, nullptr);
  EXPECT_NE(copiedOwner, owner);
  EXPECT_EQ(copiedOwner->world, copy);
  EXPECT_EQ(copiedOwner->task.arg, copiedOwner);
  EXPECT_EQ(copiedOwner->task.runTimer->arg, &copiedOwner->task);
  EXPECT_EQ(copiedOwner->task.runTimer->service, copy->timerService);
  EXPECT_TRUE(copiedOwner->task.Has(Task::Scheduled));
  // The owners are nobody's: their nodes go with the LANs' rings.
  delete copiedOwner;
  delete copied;
  delete copy;
  // The node lives on the stack but is linked into the LAN's ring. It is taken out here, while
  // both the LAN and the owner it refers to still exist.
  node.Detach(true);
  delete owner;
}

class ScenarioSteps : public ::testing::Test {
 protected:
  // Steps 1..n at times 0, 100, 200, ...
  void MakeSteps(int n) {
    scenario.AppendStep();
    for (int i = 2; i <= n; ++i) {
      scenario.AppendStep();
      // A new step starts with the clock of the step before it, so adding 100 to the tail gives
      // 100, 200 and so on. The first step keeps the head's time, which is 0 unless a test changes
      // it beforehand.
      scenario.tail->timerService->time += 100;
    }
  }
  // Leaves out the head, which is the world before step 1 and no step itself.
  std::vector<std::int32_t> Times() const {
    std::vector<std::int32_t> t;
    for (SimWorld* w : MembersOf(scenario.head)) t.push_back(w->Time());
    return t;
  }
  SimScenario scenario{"steps"};
};

TEST_F(ScenarioSteps, AppendStepFreezesTheOldTail) {
  scenario.AppendStep();
  // The bytes are taken while step 1 is still the tail. The next append freezes it, and changing
  // the new tail's clock to 500 must not show in them.
  const std::vector<std::uint8_t> recorded = scenario.tail->ArchiveBytes();
  scenario.AppendStep();
  scenario.tail->timerService->time = 500;
  EXPECT_EQ(scenario.StepTime(1), 0);
  EXPECT_EQ(scenario.ArchiveOfStep(1), recorded);
  EXPECT_EQ(scenario.tail->step, 2);
  EXPECT_EQ(scenario.tail->next, scenario.head);
  EXPECT_EQ(scenario.tail->scenario, &scenario);
  scenario.GotoStep(1);
  EXPECT_EQ(scenario.currentWorld->Time(), 0);
  EXPECT_EQ(scenario.currentWorld->ArchiveBytes(), recorded) << "a shown step is the step as recorded";
}

TEST_F(ScenarioSteps, GotoStepClampsToTheRing) {
  MakeSteps(4);
  struct Case {
    std::int32_t asked, reached;
  };
  // Requests below 1 land on step 1 and requests beyond the last step land on the last, here 4.
  // The return value tells which step was reached.
  for (Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{3, 3}, Case{4, 4}, Case{999999, 4}}) {
    EXPECT_EQ(scenario.GotoStep(c.asked), c.reached) << c.asked;
    EXPECT_EQ(scenario.currentWorld->step, c.reached);
  }
  EXPECT_EQ(scenario.StepCount(), 4);
}

// The steps lie at 0, 100, 200, 300 and 400, so a cut at 250 removes steps 4 and 5. Current and
// drawing world both pointed at step 5 but recover differently: current moves to the new tail,
// drawing to step 1.
TEST_F(ScenarioSteps, TruncateAfterTimeKeepsWorldsUpToTheTime) {
  MakeSteps(5);
  scenario.GotoStep(5);
  scenario.drawingWorld = scenario.tail;
  scenario.TruncateAfterTime(250);
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{0, 100, 200}));
  EXPECT_EQ(scenario.tail->step, 3);
  EXPECT_EQ(scenario.currentWorld, scenario.tail);
  EXPECT_EQ(scenario.tail->next, scenario.head);
  EXPECT_EQ(scenario.drawingWorld, scenario.head->next) << "a removed drawing world moves to step 1";
}

TEST_F(ScenarioSteps, TruncateAfterTimeAtOrBeyondTheTailChangesNothing) {
  MakeSteps(3);
  scenario.GotoStep(2);
  // The limit is inclusive: a step whose time equals it stays, so cutting at the tail's own time
  // removes nothing.
  scenario.TruncateAfterTime(scenario.tail->Time());
  EXPECT_EQ(scenario.StepCount(), 3);
  EXPECT_EQ(scenario.currentWorld->step, 2);
}

TEST_F(ScenarioSteps, TruncateBeforeStepOneLeavesTheHeadAlone) {
  // Cutting the drawing world together with step 1 must not leave it dangling.
  scenario.head->timerService->time = 50;
  MakeSteps(2);
  scenario.GotoStep(1);
  scenario.drawingWorld = scenario.currentWorld;
  scenario.TruncateAfterTime(10);
  EXPECT_EQ(scenario.StepCount(), 0);
  EXPECT_EQ(scenario.tail, scenario.head);
  EXPECT_EQ(scenario.drawingWorld, scenario.head);
}

// Cuts by position instead of time: steps 3 to 5 go and step 2 becomes the tail, which must again
// link to the head.
TEST_F(ScenarioSteps, TruncateAfterCurrentMakesCurrentTheTail) {
  MakeSteps(5);
  scenario.GotoStep(2);
  scenario.drawingWorld = scenario.tail;
  scenario.TruncateAfterCurrent();
  EXPECT_EQ(scenario.StepCount(), 2);
  EXPECT_EQ(scenario.tail, scenario.currentWorld);
  EXPECT_EQ(scenario.tail->next, scenario.head);
  EXPECT_EQ(scenario.drawingWorld, scenario.head->next);
}

TEST(WorldRings, LanLookupAndRemoval) {
  SimWorld world(nullptr);
  auto* a = new SimLan(&world, 1);
  auto* b = new SimLan(&world, 2);
  new SimLan(&world, 2);
  // Two LANs carry number 2; the lookup returns the one created first.
  EXPECT_EQ(world.FindLan(2), b);
  EXPECT_EQ(world.FindLan(7), nullptr);
  delete a;
  EXPECT_EQ(LanNumbers(world), (std::vector<std::int32_t>{2, 2}));
}

TEST(WorldRings, BridgesGoInNumberOrderEqualNumbersAfterTheEarlier) {
  SimWorld world(nullptr);
  auto* first7 = new StpBridge(&world, 7, 4, 20000, 2000, 15000);
  new StpBridge(&world, 2, 4, 20000, 2000, 15000);
  auto* second7 = new StpBridge(&world, 7, 4, 20000, 2000, 15000);
  new StpBridge(&world, -1, 4, 20000, 2000, 15000);  // 0xFFFFFFFF unsigned: last
  std::vector<StpBridge*> ring;
  for (StpBridge* b : MembersOf(world.bridges)) ring.push_back(b);
  ASSERT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring[0]->bridgeNumber, 2);
  EXPECT_EQ(ring[1], first7);
  EXPECT_EQ(ring[2], second7);
  EXPECT_EQ(ring[3]->bridgeNumber, -1);
}

// Appending remembers the last member: removing it, or cloning the world,
// must not leave a later append anywhere but in order.
TEST(WorldRings, AppendsStayInOrderAfterTheLastLeavesAndInAClone) {
  SimWorld world(nullptr);
  auto bridge = [](SimWorld& w, std::int32_t n) { return new StpBridge(&w, n, 4, 20000, 2000, 15000); };
  new SimLan(&world, 1);
  new SimLan(&world, 2);
  // Removes the LAN that was last in the ring, so the next append has to find its place after LAN
  // 2.
  delete new SimLan(&world, 3);
  new SimLan(&world, 4);
  EXPECT_EQ(LanNumbers(world), (std::vector<std::int32_t>{1, 2, 4}));
  bridge(world, 1);
  bridge(world, 5);
  delete bridge(world, 9);
  bridge(world, 7);
  // Goes into the middle, between 1 and 5. The bridge inserted last is now not the last in the
  // ring, and 8 must still end up behind 7.
  bridge(world, 3);
  bridge(world, 8);
  EXPECT_EQ(BridgeNumbers(world), (std::vector<std::int32_t>{1, 3, 5, 7, 8}));

  std::unique_ptr<SimWorld> copy(world.Clone());
  new SimLan(copy.get(), 5);
  bridge(*copy, 2);
  bridge(*copy, -1);
  // The copy already holds an 8 and now also -1, so this one goes after the equal number but
  // before -1, which counts as the largest.
  bridge(*copy, 8);
  EXPECT_EQ(LanNumbers(*copy), (std::vector<std::int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(BridgeNumbers(*copy), (std::vector<std::int32_t>{1, 2, 3, 5, 7, 8, 8, -1}));
  EXPECT_EQ(LanNumbers(world), (std::vector<std::int32_t>{1, 2, 4}));
  EXPECT_EQ(BridgeNumbers(world), (std::vector<std::int32_t>{1, 3, 5, 7, 8}));
}

// One bridge with one port, and a copy of that world to compare with.
struct DiffCase {
  const char* change;
  // A plain function pointer is enough, since the lambdas in the table capture nothing.
  void (*apply)(StpBridge& bridge, StpPort& port);
  bool differs[4];  // under masks 1, 2, 4 and 8
};

class WorldDiffers : public testing::TestWithParam<DiffCase> {};

// The clone is taken before the change is applied, so the two worlds differ in exactly that
// change. Entry i of the expected results belongs to mask 1 << i.
TEST_P(WorldDiffers, MaskSelectsTheTests) {
  SimWorld world(nullptr);
  auto* bridge = new StpBridge(&world, 1, 4, 20000, 2000, 15000);
  auto* port = new StpPort(1, bridge, nullptr, false);
  SimWorld* other = world.Clone();
  GetParam().apply(*bridge, *port);
  const int masks[] = {1, 2, 4, 8};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(world.Differs(*other, masks[i]), GetParam().differs[i]) << masks[i];
  delete other;
}

// A power change shows under each of the four masks, while the other changes show under a single
// one: role under 1, forwarding and learning under 2, sent BPDUs under 4, received ones under 8.
// The change's name becomes part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Changes, WorldDiffers,
    testing::Values(DiffCase{"Nothing", [](StpBridge&, StpPort&) {}, {false, false, false, false}},
                    DiffCase{"Power", [](StpBridge& b, StpPort&) { b.power = pow_OFF; }, {true, true, true, true}},
                    DiffCase{"Role", [](StpBridge&, StpPort& p) { p.selectedRole = RootPort; },
                             {true, false, false, false}},
                    DiffCase{"Forwarding", [](StpBridge&, StpPort& p) { p.forwarding = !p.forwarding; },
                             {false, true, false, false}},
                    DiffCase{"Learning", [](StpBridge&, StpPort& p) { p.learning = !p.learning; },
                             {false, true, false, false}},
                    // Only this world's logs count: the copy has none.
                    DiffCase{"Transmitted", [](StpBridge&, StpPort& p) { p.txLog.Add(StpBpduTs::Of(Bpdu(), 0, 0)); },
                             {false, false, true, false}},
                    DiffCase{"Received", [](StpBridge&, StpPort& p) { p.rxLog.Add(StpBpduTs::Of(Bpdu(), 0, 0)); },
                             {false, false, false, true}}),
    [](const auto& test) { return std::string(test.param.change); });

// Compared with itself, a world has equal state throughout, so only a non-empty log can report a
// difference. Mask 15 joins all four tests, and 3 joins the two that ignore the logs.
TEST(WorldDiffersItself, OnlyThroughItsBpduLogs) {
  SimWorld world(nullptr);
  auto* port = new StpPort(1, new StpBridge(&world, 1, 4, 20000, 2000, 15000), nullptr, false);
  EXPECT_FALSE(world.Differs(world, 15));
  port->txLog.Add(StpBpduTs::Of(Bpdu(), 0, 0));
  EXPECT_TRUE(world.Differs(world, 4));
  EXPECT_FALSE(world.Differs(world, 3));
}

}  // namespace

// A packed step holds only the handles of its host objects; the scenario
// keeps them alive for it, even after the live world let them go.
TEST(ScenarioHostObjects, APackedStepKeepsItsHostObjectsAlive) {
  struct Shape : host::HostObject {
    explicit Shape(bool* gone) : gone_(gone) {}
    ~Shape() override { *gone_ = true; }
    bool* gone_;
  };
  // Declared before the scenario so that it outlives it: the shape's destructor writes to this
  // flag.
  bool gone = false;
  auto scenario = std::make_unique<SimScenario>("steps");
  auto* bridge = new StpBridge(scenario->head, 7, 4, 20000, 2000, 15000);
  host::HostRef& shape = bridge->hostShapes[StpBridge::kGroupShape];
  shape = host::HostRef(new Shape(&gone));
  // Kept as a number, which identifies the object later without holding a reference to it.
  const std::uintptr_t handle = shape.Handle();
  scenario->AppendStep();
  scenario->AppendStep();  // step 1 recorded; nothing shows it, so it is packed
  // The head and the tail both drop their references, so from here on only the scenario's hold for
  // the packed step 1 can keep the shape alive.
  shape.Reset();
  scenario->tail->FindBridge(7)->hostShapes[StpBridge::kGroupShape].Reset();
  EXPECT_FALSE(gone);
  scenario->GotoStep(1);
  EXPECT_EQ(scenario->currentWorld->FindBridge(7)->hostShapes[StpBridge::kGroupShape].Handle(), handle);
  // Leaving step 1 drops the world that was showing it; the shape must survive that as well, since
  // the step can be shown again.
  scenario->GotoStep(2);
  EXPECT_FALSE(gone);
  scenario.reset();
  EXPECT_TRUE(gone) << "released with the scenario";
}
