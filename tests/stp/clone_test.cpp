// A world with bridges and ports survives a clone unchanged and goes on
// exactly as its source does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "network_fixture.h"
#include "sim/archive.h"
#include "sim/lan.h"
#include "sim/task.h"
#include "sim/timer.h"

namespace stptest {
namespace {

// Everything a world archives, in archive order: two worlds with equal
// bytes are equal field by field, references included.
std::vector<std::uint8_t> BytesOf(SimWorld& w) { return w.ArchiveBytes(); }

struct Shape : host::HostObject {};

// Runs a ring with a shared LAN until some port has a BPDU waiting in its
// queue, so that queues and logs travel too.
class CloneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<LanPlan> lans = Ring(4);
    lans.push_back({9, {{1, 3}, {3, 3}, {4, 3}}});
    net.AddLans(lans);
    StpBridge* b2 = FindBridge(*net.Scenario().head, 2);
    b2->hostShapes[StpBridge::kGroupShape] = host::HostRef(shape);
    b2->portSlots[1]->hostShape = host::HostRef(shape);
    b2->AddPort(5, 5, kInitialDefaultPathCost);  // never attached
    CalcInputs in;
    in.mode = ToTime;
    in.targetTimeMs = 2;
    net.Calculate(in);
    for (int ms = 0; ms < 100 && !QueuedSomewhere(net.Live()); ++ms) AdvanceOneMs(net.Live());
    ASSERT_TRUE(QueuedSomewhere(net.Live()));
  }

  static bool QueuedSomewhere(const SimWorld& w) {
    bool queued = false;
    for (StpBridge* b : MembersOf(w.bridges))
      b->ForEachPort([&](StpPort* p) { queued |= !p->CurrentTxQueue().IsEmpty() && !p->txLog.IsEmpty(); });
    return queued;
  }

  Shape* shape = new Shape;
  host::HostRef keep{shape};
  Network net;
};

TEST_F(CloneTest, TheCopyIsEqualFieldByFieldAndGoesOnIdentically) {
  SimWorld& source = net.Live();
  SimWorld* copy = source.Clone();
  // Regression: a fresh copy belongs to no scenario, so its ports have no
  // output stream to trace to; tracing used to dereference the missing
  // scenario. The copy now runs untraced while the source goes on tracing.
  ASSERT_EQ(copy->scenario, nullptr);
  const std::size_t traced = net.Trace().size();
  EXPECT_EQ(BytesOf(source), BytesOf(*copy));
  for (int ms = 0; ms < 5000; ++ms) {
    AdvanceOneMs(source);
    AdvanceOneMs(*copy);
    if (ms % 250 == 0) {
      ASSERT_EQ(BytesOf(source), BytesOf(*copy)) << "after " << ms + 1 << " ms";
    }
  }
  EXPECT_EQ(BytesOf(source), BytesOf(*copy));
  EXPECT_FALSE(copy->Differs(source, SimWorld::kDiffRole | SimWorld::kDiffState));
  EXPECT_GT(net.Trace().size(), traced);
  delete copy;
}

TEST_F(CloneTest, TheCopyHasItsOwnObjectsWithTheirCallbacksAndSharesTheHostShapes) {
  SimWorld& source = net.Live();
  const long refsBefore = shape->RefCount();
  SimWorld* copy = source.Clone();
  EXPECT_EQ(shape->RefCount(), refsBefore + 2);

  StpBridge* b = FindBridge(*copy, 2);
  EXPECT_NE(b, FindBridge(source, 2));
  EXPECT_EQ(b->world, copy);
  EXPECT_EQ(copy->FindBridgeByShape(host::HostRef(shape)), b);
  EXPECT_EQ(b->tickTimer->callback, &BridgeTickFn);
  EXPECT_EQ(b->tickTimer->arg, b);
  EXPECT_EQ(b->task.function, &BridgeTaskFn);
  EXPECT_EQ(b->task.arg, b);
  EXPECT_EQ(b->task.runTimer->arg, &b->task);
  EXPECT_EQ(b->portSlots[0], b->ports);

  StpPort* p = b->portSlots[1];
  EXPECT_EQ(p->bridge, b);
  EXPECT_EQ(p->node->owner, p);
  EXPECT_EQ(p->node->rxFn, &PortRxLoggedFn);
  EXPECT_EQ(p->node->txFn, &PortTxLoggedFn);
  EXPECT_EQ(SimLan::LanNumberOf(p->node), 1);
  EXPECT_EQ(p->smTask.function, &PortSmTaskFn);
  EXPECT_EQ(p->txTask.function, &PortTxTaskFn);
  EXPECT_EQ(p->smTask.arg, p);
  EXPECT_EQ(p->txTask.windowTimer->arg, &p->txTask);
  EXPECT_EQ(p->hostShape, host::HostRef(shape));
  StpPort* loose = nullptr;
  b->ForEachPort([&](StpPort* q) {
    if (q->portNumber == 5) loose = q;
  });
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->node->rxFn, &PortRxFn);

  delete copy;
  EXPECT_EQ(shape->RefCount(), refsBefore);
  // The source is untouched by the copy's destruction.
  EXPECT_EQ(FindBridge(source, 2)->hostShapes[StpBridge::kGroupShape], host::HostRef(shape));
  AdvanceOneMs(source);
}

void NotInTheTable(CObject*, const void*, int) {}

// A clone copies objects field to field rather than through bytes; it must
// still make what reading back the archive makes, not a copy of everything.
TEST_F(CloneTest, TheCopyIsWhatReadingBackTheArchiveMakes) {
  SimWorld& source = net.Live();
  // What the archive leaves behind, and a function it cannot name.
  StpBridge* b2 = FindBridge(source, 2);
  b2->applied = true;
  b2->listedPortCount = 3;
  StpPort* p = b2->portSlots[1];
  p->listed = true;
  p->walkOrder = 77;
  p->autoEdge = false;        // a draft port does not archive it
  p->msg.flags |= 0x300u;     // its flags travel as eight bits
  p->smTask.flags |= 0x40u;   // and a task's as four
  p->node->linkHookA = &NotInTheTable;
  p->txLog.Add(StpBpduTs::Of(p->msg, 1, 1));

  std::unique_ptr<SimWorld> copy(source.Clone());
  std::unique_ptr<SimWorld> read(SimWorld::FromArchive(BytesOf(source)));
  EXPECT_EQ(BytesOf(*copy), BytesOf(*read));
  for (SimWorld* w : {copy.get(), read.get()}) {
    StpBridge* b = FindBridge(*w, 2);
    EXPECT_FALSE(b->applied);
    EXPECT_EQ(b->listedPortCount, 0);
    StpPort* q = b->portSlots[1];
    EXPECT_FALSE(q->listed);
    EXPECT_EQ(q->walkOrder, 0u);
    EXPECT_TRUE(q->autoEdge);
    EXPECT_EQ(q->msg.flags, p->msg.flags & 0xFFu);
    EXPECT_EQ(q->smTask.flags, p->smTask.flags & 0xFu);
    EXPECT_EQ(q->node->linkHookA, &NoOpCallback);
    ASSERT_EQ(q->txLog.GetSize(), p->txLog.GetSize());
    EXPECT_EQ(q->txLog.Last(), p->txLog.Last());
  }
  for (int ms = 0; ms < 1000; ++ms) {
    AdvanceOneMs(*copy);
    AdvanceOneMs(*read);
  }
  EXPECT_EQ(BytesOf(*copy), BytesOf(*read));
}

TEST_F(CloneTest, PartsOfACopyGoOneByOneBeforeTheCopy) {
  SimWorld& source = net.Live();
  SimWorld* copy = source.Clone();
  // The copy's objects share storage; each still dies on its own.
  delete FindBridge(*copy, 3);
  delete FindBridge(source, 3);
  for (int ms = 0; ms < 200; ++ms) {
    AdvanceOneMs(source);
    AdvanceOneMs(*copy);
  }
  EXPECT_EQ(BytesOf(source), BytesOf(*copy));
  SimWorld* copyOfCopy = copy->Clone();
  delete copy;
  AdvanceOneMs(*copyOfCopy);
  AdvanceOneMs(source);
  EXPECT_EQ(BytesOf(source), BytesOf(*copyOfCopy));
  delete copyOfCopy;
}

// A clone of a world whose objects fill one block copies the block whole;
// one that no longer fills it (an object added or freed since) is copied
// object by object. Either way it is what reading back the archive makes,
// under both revisions, with a LAN of three ports among the links.
enum class Since { kNothing, kCloned, kBridgeAdded, kBridgeRemoved };
struct BlockCase {
  const char* name;
  StpRevision revision;
  Since since;
};

class BlockCloneTest : public ::testing::TestWithParam<BlockCase> {
 protected:
  BlockCloneTest() : net(Timers{.revision = GetParam().revision}) {
    std::vector<LanPlan> lans = Ring(4);
    lans.push_back({9, {{1, 3}, {3, 3}, {4, 3}}});
    net.AddLans(lans);
    CalcInputs in;
    in.mode = ToTime;
    in.targetTimeMs = 40;
    net.Calculate(in);
  }
  static std::vector<std::ptrdiff_t> BridgeOffsets(const SimWorld& w) {
    std::vector<std::ptrdiff_t> offsets;
    for (StpBridge* b : MembersOf(w.bridges))
      offsets.push_back(reinterpret_cast<const char*>(b) - reinterpret_cast<const char*>(&w));
    return offsets;
  }
  Network net;
};

TEST_P(BlockCloneTest, TheCopyIsWhatReadingBackTheArchiveMakes) {
  SimWorld* source = &net.Live();
  std::unique_ptr<SimWorld> cloned;
  switch (GetParam().since) {
    case Since::kNothing:
      break;
    case Since::kCloned:
      cloned.reset(source->Clone());
      for (int ms = 0; ms < 50; ++ms) AdvanceOneMs(*cloned);
      source = cloned.get();
      break;
    case Since::kBridgeAdded:
      new StpBridge(source, 7, 4, 20000, 2000, 15000, GetParam().revision);
      break;
    case Since::kBridgeRemoved:
      delete FindBridge(*source, 3);
      break;
  }
  // Something in a log and a queue, which the copy must own apart.
  FindPort(*source, {2, 1})->rxLog.Add(StpBpduTs::Of(FindPort(*source, {2, 1})->msg, 1, 1));
  std::unique_ptr<SimWorld> copy(source->Clone());
  std::unique_ptr<SimWorld> read(SimWorld::FromArchive(BytesOf(*source)));
  EXPECT_EQ(BytesOf(*copy), BytesOf(*read));
  const bool whole = GetParam().since == Since::kNothing || GetParam().since == Since::kCloned;
  if (whole) {
    EXPECT_EQ(BridgeOffsets(*copy), BridgeOffsets(*source)) << "not copied as a block";
  }
  // A clone of the copy, and the copy once its source is gone.
  std::unique_ptr<SimWorld> again(copy->Clone());
  EXPECT_EQ(BytesOf(*again), BytesOf(*read));
  cloned.reset();
  for (int ms = 0; ms < 3000; ++ms) {
    AdvanceOneMs(*copy);
    AdvanceOneMs(*read);
    AdvanceOneMs(*again);
  }
  EXPECT_EQ(BytesOf(*copy), BytesOf(*read));
  EXPECT_EQ(BytesOf(*again), BytesOf(*read));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, BlockCloneTest,
    ::testing::Values(BlockCase{"D8", StpRevision::D8, Since::kNothing},
                      BlockCase{"Rev2004", StpRevision::Rev2004, Since::kNothing},
                      BlockCase{"CloneOfClone", StpRevision::D8, Since::kCloned},
                      BlockCase{"CloneOfClone2004", StpRevision::Rev2004, Since::kCloned},
                      BlockCase{"BridgeAdded", StpRevision::D8, Since::kBridgeAdded},
                      BlockCase{"BridgeRemoved", StpRevision::Rev2004, Since::kBridgeRemoved}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(LargeClone, AThousandBridgesOfEightPorts) {
  Network net;
  constexpr int kBridges = 1000;
  int lan = 0;
  // Port 2k-1 of bridge i to port 2k of bridge i + k, for k = 1 to 4.
  for (int i = 1; i <= kBridges; ++i) net.AddBridge(i);
  for (int i = 1; i <= kBridges; ++i)
    for (int k = 1; k <= 4; ++k) {
      if (i + k > kBridges) continue;
      net.Plug({i, static_cast<std::uint8_t>(2 * k - 1)}, ++lan);
      net.Plug({i + k, static_cast<std::uint8_t>(2 * k)}, lan);
    }
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 6;  // BPDUs in flight
  net.Calculate(in);
  SimWorld& source = net.Live();
  int ports = 0;
  for (StpBridge* b : MembersOf(source.bridges)) b->ForEachPort([&](StpPort*) { ++ports; });
  EXPECT_EQ(ports, kBridges * 8 - 2 * (1 + 2 + 3 + 4));

  SimWorld* copy = source.Clone();
  const std::vector<std::uint8_t> bytes = BytesOf(source);
  EXPECT_EQ(bytes, BytesOf(*copy));
  // Read back without knowing what its objects take, and with a guess far
  // too small: the objects then spread over many blocks.
  for (std::size_t objectBytes : {std::size_t{0}, std::size_t{1}}) {
    Archive loading(bytes.data(), bytes.size(), objectBytes);
    auto* read = static_cast<SimWorld*>(loading.ReadRoot(SIM_RUNTIME_CLASS(SimWorld)));
    EXPECT_EQ(bytes, BytesOf(*read)) << objectBytes;
    delete read;
  }
  for (int ms = 0; ms < 10; ++ms) {
    AdvanceOneMs(source);
    AdvanceOneMs(*copy);
  }
  EXPECT_EQ(BytesOf(source), BytesOf(*copy));
  delete copy;
}

}  // namespace
}  // namespace stptest
