/*
 * Drives extraction over drawings built in an in-memory host and checks the simulated network it
 * makes, along with what it writes back to the shapes. A typical test drops and glues shapes,
 * alters cells, label data or page settings, calls Extract, and then looks up bridges and ports by
 * the shapes they came from. The shapes must be placed and altered before Extract, since each call
 * starts a new scenario and resets both number counters. WorkedExampleTest shares one small
 * network among several tests, the parameterised suites feed tables of cases through one body, and
 * the last two tests call the number allocators directly on a bare scenario.
 */
#include <algorithm>
#include <functional>
#include <vector>

#include "drawing/extract.h"
#include "extract_fixture.h"
#include "sim/lan.h"
#include "sim/timer.h"
#include "stp/path_cost.h"

namespace drawingtest {
namespace {

using drawing::AsStatus;

// Keeps the order of the world's list instead of sorting, so a comparison with {1, 2} checks the
// order in which the LANs are linked as well as their numbers.
std::vector<std::int32_t> LanNumbers(const SimWorld& w) {
  std::vector<std::int32_t> out;
  for (SimLan* l : MembersOf(w.lans)) out.push_back(l->number);
  return out;
}

std::vector<std::int32_t> BridgeNumbers(const SimWorld& w) {
  std::vector<std::int32_t> out;
  for (StpBridge* b : MembersOf(w.bridges)) out.push_back(b->bridgeNumber);
  return out;
}

// Reads slots 1 to kMaxPorts without a null check, so it needs a bridge whose slots all hold a
// port. The result is in slot order, which can differ from port number order.
std::vector<int> SlotPortNumbers(const StpBridge& b) {
  std::vector<int> out;
  for (int slot = 1; slot <= StpBridge::kMaxPorts; ++slot) out.push_back(b.portSlots[slot]->portNumber);
  return out;
}

// Bridges A and B, S1 from A slot 1 to B slot 1, and hub H with S2 (A slot 2),
// S3 (B slot 2) and S4 (to WalkFrom W), glued so that H lists S2, S3, S4 and
// A lists S1, S2.
class WorkedExampleTest : public ExtractTest {
 protected:
  // The base SetUp must run first, because Bridge, Hub and the others drop onto the page it makes.
  // The order of the Link calls matters too: it gives the order in which the hub and the bridges
  // list their segments, and the expected LAN numbers rest on that.
  void SetUp() override {
    ExtractTest::SetUp();
    a = Bridge();
    b = Bridge();
    h = Hub();
    w = WalkFrom("1");
    s1 = Link(a, 1, b, 1);
    s2 = Link(a, 2, h, 6);
    s3 = Link(b, 2, h, 10);
    s4 = Link(h, 11, w, 1);
  }
  Ref<MemShape> a, b, h, w, s1, s2, s3, s4;
};

TEST_F(WorkedExampleTest, NumbersLansAndBridgesInWalkOrder) {
  ASSERT_GE(Extract(), 0);
  // S4 opens LAN 1 from W and the LAN walk spreads it through H; S1 is met
  // while A is being made.
  for (const auto& seg : {s2, s3, s4}) EXPECT_EQ(seg->data(1), "1");
  EXPECT_EQ(s1->data(1), "2");
  EXPECT_EQ(LanNumbers(Head()), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(BridgeOf(a)->bridgeNumber, 0x111);
  EXPECT_EQ(BridgeOf(b)->bridgeNumber, 0x222);
  EXPECT_EQ(BridgeNumbers(Head()), (std::vector<std::int32_t>{0x111, 0x222}));
  // Each counter holds the next number to give out. Both start at 1 in Extract, so two LANs and
  // two bridges leave them at 3.
  EXPECT_EQ(controller->m_nextLanNumber, 3);
  EXPECT_EQ(controller->m_nextBridgeNumber, 3);
}

// The two S1 ports face another bridge, so farShowsTx is false there; the slot 2 ports face the
// hub, where it is true. None of the four is an edge port, since a hub at the far end does not
// make one.
TEST_F(WorkedExampleTest, PlugsEachPortIntoItsLanWithItsFlags) {
  ASSERT_GE(Extract(), 0);
  struct Expect {
    Ref<MemShape> group;
    int slot;
    std::int32_t lan;
    bool farShowsTx;
  };
  for (const Expect& e : {Expect{a, 1, 2, false}, Expect{a, 2, 1, true}, Expect{b, 1, 2, false},
                          Expect{b, 2, 1, true}}) {
    SCOPED_TRACE(testing::Message() << e.group->name() << " slot " << e.slot);
    StpPort* p = PortOf(e.group, e.slot);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->plugged);
    EXPECT_EQ(p->LanNumber(), e.lan);
    EXPECT_EQ(p->farShowsTx, e.farShowsTx);
    EXPECT_FALSE(p->edgePort);
  }
  // Four segments have eight ends: two at A, two at B, three at H and one at W. Only the four ends
  // at bridges may plug a port, so the sum over all sixteen slots must be 4.
  int plugged = 0;
  for (const auto& g : {a, b})
    for (int slot = 1; slot <= 8; ++slot) plugged += PortOf(g, slot)->plugged;
  EXPECT_EQ(plugged, 4) << "S4's end at W belongs to no port";
}

TEST_F(WorkedExampleTest, BindsShapesAndTheArrowCellsOfEachEnd) {
  ASSERT_GE(Extract(), 0);
  StpBridge* ba = BridgeOf(a);
  EXPECT_EQ(ba->hostShapes[StpBridge::kGroupShape], host::HostRef(a.Get()));
  EXPECT_EQ(ba->hostShapes[StpBridge::kBodyShape], host::HostRef(Child(a, "IBridge").Get()));
  EXPECT_EQ(ba->hostShapes[StpBridge::kRootLabel], host::HostRef(Child(a, "RootId_PathCost").Get()));
  EXPECT_EQ(ba->hostShapes[StpBridge::kNumberLabel], host::HostRef(Child(a, "IdOfBridge").Get()));
  // The digit that ends a label's name ties it to its slot. With no numbers requested on the
  // labels, the port number equals the slot.
  for (int slot = 1; slot <= 8; ++slot) {
    StpPort* p = ba->portSlots[slot];
    EXPECT_EQ(p->slotIndex, slot);
    EXPECT_EQ(p->portNumber, slot);
    EXPECT_EQ(p->hostShape, host::HostRef(Child(a, "PortNumb" + std::to_string(slot)).Get()));
  }
  // S1 begins at A and ends at B: each port's near end is its own end.
  StpPort* pa = PortOf(a, 1);
  EXPECT_TRUE(IsCell(pa->hostCells[StpPort::kNearArrow], s1, "BeginArrow"));
  EXPECT_TRUE(IsCell(pa->hostCells[StpPort::kNearArrowSize], s1, "BeginArrowSize"));
  EXPECT_TRUE(IsCell(pa->hostCells[StpPort::kFarArrow], s1, "EndArrow"));
  EXPECT_TRUE(IsCell(pa->hostCells[StpPort::kFarArrowSize], s1, "EndArrowSize"));
  StpPort* pb = PortOf(b, 1);
  EXPECT_TRUE(IsCell(pb->hostCells[StpPort::kNearArrow], s1, "EndArrow"));
  EXPECT_TRUE(IsCell(pb->hostCells[StpPort::kNearArrowSize], s1, "EndArrowSize"));
  EXPECT_TRUE(IsCell(pb->hostCells[StpPort::kFarArrow], s1, "BeginArrow"));
  EXPECT_TRUE(IsCell(pb->hostCells[StpPort::kFarArrowSize], s1, "BeginArrowSize"));
  // An unplugged port has no cells.
  for (const auto& cell : PortOf(a, 5)->hostCells) EXPECT_FALSE(cell);
}

TEST_F(WorkedExampleTest, ResetsLooksAndWritesLanTexts) {
  controller->m_lineEndSize = 5;
  controller->m_showLanIds = true;
  // The arrows start with values other than 0, so the checks below can pass only if extraction
  // itself resets them.
  s1->Set("BeginArrow", "42");
  s1->Set("EndArrow", "38");
  ASSERT_GE(Extract(), 0);
  EXPECT_EQ(s1->Formula("BeginArrow"), "0");
  EXPECT_EQ(s1->Formula("EndArrow"), "0");
  for (const auto& seg : {s1, s2, s3, s4}) EXPECT_EQ(seg->Formula("LineWeight"), "2pt");
  EXPECT_EQ(Child(a, "IBridge")->Formula("LineWeight"), "3pt");
  EXPECT_EQ(s1->text(), "2");
  EXPECT_EQ(s4->text(), "1");

  // The second run shows that m_showLanIds governs only the visible text: the number in data item
  // 1 is written either way.
  controller->m_showLanIds = false;
  ASSERT_GE(Extract(), 0);
  EXPECT_EQ(s1->text(), "");
  EXPECT_EQ(s1->data(1), "2");
}

TEST_F(WorkedExampleTest, TagsOfAnEarlierExtractionCountForNothing) {
  ASSERT_GE(Extract(), 0);
  // This has to be a copy, because the next Extract replaces the tag in the controller. The shapes
  // still carry the first tag when the second run starts; if the tags were equal, they would look
  // visited already and be left out of the walks.
  const std::string firstTag = controller->m_walkTag1;
  ASSERT_GE(Extract(), 0);
  EXPECT_NE(controller->m_walkTag1, firstTag);
  EXPECT_NE(controller->m_walkTag1, controller->m_walkTag2);
  EXPECT_EQ(s1->data(3), controller->m_walkTag1);
  EXPECT_EQ(LanNumbers(Head()), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(BridgeNumbers(Head()), (std::vector<std::int32_t>{0x111, 0x222}));
  EXPECT_EQ(PortOf(b, 2)->LanNumber(), 1);
}

TEST_F(WorkedExampleTest, AFailedHostCallEndsExtractionWithItsStatus) {
  app->faults().Inject("Connects.GetItem", host::kMissing);
  EXPECT_EQ(Extract(), host::kMissing);
  // Without this the first fault would still be active, and the second status could not be put
  // down to Shapes.GetCount.
  app->faults().Clear();
  app->faults().Inject("Shapes.GetCount", host::kRefused);
  EXPECT_EQ(Extract(), host::kRefused);
}

// Guards against endless walks: with its tag refused a shape stays unmarked,
// and the walks would go round segment and hub until the stack ran out.
TEST_F(WorkedExampleTest, ARefusedTagWriteEndsExtractionInsteadOfLooping) {
  app->faults().Inject("Shape.SetData", host::kRefused);
  EXPECT_EQ(Extract(), host::kRefused);
}

// The chain x, h1, h2, y is made of three segments that meet at hubs, so one number covers them
// all. The direct segment touches no hub and becomes LAN 2, although it joins the same two
// bridges.
TEST_F(ExtractTest, SegmentsJoinedThroughHubsShareOneLan) {
  Ref<MemShape> x = Bridge(), y = Bridge();
  Ref<MemShape> h1 = Hub(), h2 = Put(host::stencil::HubletRound(1, 1));
  Ref<MemShape> toH1 = Link(x, 1, h1, 1);
  Ref<MemShape> between = Link(h1, 2, h2, 1);
  Ref<MemShape> fromH2 = Link(h2, 2, y, 3);
  Ref<MemShape> direct = Link(x, 4, y, 4);
  ASSERT_GE(Extract(), 0);
  for (const auto& seg : {toH1, between, fromH2}) EXPECT_EQ(seg->data(1), "1");
  EXPECT_EQ(direct->data(1), "2");
  EXPECT_EQ(PortOf(y, 3)->LanNumber(), 1);
  EXPECT_TRUE(PortOf(y, 3)->farShowsTx);
  EXPECT_EQ(LanNumbers(Head()), (std::vector<std::int32_t>{1, 2}));
}

// Slots 1 to 5 each meet a different far end: a WalkFrom, nothing, a hub, a bridge and a shape of
// another kind. Only the WalkFrom and the free end make an edge port. These two and the hub also
// set farShowsTx, while the bridge and the cloud leave both flags false. Slot 6 has no segment and
// stands for the unplugged case.
TEST_F(ExtractTest, FarEndDecidesEdgePortAndWhereTransmissionsShow) {
  Ref<MemShape> x = Bridge(), other = Bridge();
  Ref<MemShape> cloud = Put(MemShape::Create("Cloud", host::ShapeKind::k2D));
  cloud->AddConnectionPoint(0, 0);
  Ref<MemShape> walk = WalkFrom("1");
  Ref<MemShape> hub = Hub();
  Ref<MemShape> toWalk = Link(walk, 1, x, 1);  // glued to the bridge by its end
  Ref<MemShape> loose = Link(x, 2, {}, 0);
  Link(x, 3, hub, 1);
  Link(x, 4, other, 8);
  Link(x, 5, cloud, 1);
  ASSERT_GE(Extract(), 0);
  struct Expect {
    int slot;
    bool farShowsTx, edgePort;
  };
  for (const Expect& e : {Expect{1, true, true}, Expect{2, true, true}, Expect{3, true, false},
                          Expect{4, false, false}, Expect{5, false, false}, Expect{6, false, false}}) {
    SCOPED_TRACE(testing::Message() << "slot " << e.slot);
    StpPort* p = PortOf(x, e.slot);
    EXPECT_EQ(p->farShowsTx, e.farShowsTx);
    EXPECT_EQ(p->edgePort, e.edgePort);
    EXPECT_EQ(p->plugged, e.slot <= 5);
  }
  EXPECT_TRUE(IsCell(PortOf(x, 1)->hostCells[StpPort::kNearArrow], toWalk, "EndArrow"));
  EXPECT_TRUE(IsCell(PortOf(x, 1)->hostCells[StpPort::kFarArrow], toWalk, "BeginArrow"));
  EXPECT_TRUE(IsCell(PortOf(x, 2)->hostCells[StpPort::kNearArrow], loose, "BeginArrow"));
  EXPECT_TRUE(IsCell(PortOf(x, 2)->hostCells[StpPort::kFarArrow], loose, "EndArrow"));
  // A port alone on its LAN is still attached; the LAN pass disables it.
  EXPECT_NE(PortOf(x, 2)->LanNumber(), 0);
}

// Slots 1 and 2 are both alone on their LANs, and only the edge flag tells them apart: the first
// stays enabled, the second does not. Slot 3 has one working partner, which makes it enabled and
// point-to-point. Slot 4 has a partner on a bridge that is switched off, so it counts as alone.
TEST_F(ExtractTest, PreparingTheHeadTakesEdgeFlagsFromTheDrawing) {
  Ref<MemShape> x = Bridge(), y = Bridge(), off = Bridge();
  Child(off, "IBridge")->Set("LinePattern", "3");
  Link(x, 1, WalkFrom("1"), 1);
  Link(x, 2, Hub(), 1);
  Link(x, 3, y, 3);
  Link(x, 4, off, 4);
  ASSERT_GE(Extract(), 0);
  // This must follow Extract, as it works on the LANs and edgePort flags that extraction has put
  // into the head world. The flags checked below are read only after it.
  drawing::PrepareHeadWorld(Head());
  StpPort* edge = PortOf(x, 1);
  EXPECT_TRUE(edge->adminEdge && edge->operEdge);
  EXPECT_TRUE(edge->portEnabled) << "an edge port alone on its LAN still runs";
  StpPort* lonely = PortOf(x, 2);
  EXPECT_FALSE(lonely->operEdge);
  EXPECT_FALSE(lonely->portEnabled);
  EXPECT_TRUE(PortOf(x, 3)->portEnabled);
  EXPECT_TRUE(PortOf(x, 3)->operPointToPointMAC);
  EXPECT_FALSE(PortOf(x, 4)->portEnabled) << "its partner is switched off";
  EXPECT_FALSE(PortOf(off, 4)->portEnabled);
}

// As bytes "10" sorts before "2", because '1' is less than '2'. The walk therefore starts at w10,
// although w2 was dropped first, and y gets LAN 1 and bridge 0x111 ahead of x.
TEST_F(ExtractTest, WalkFromTextsCompareByteWise) {
  Ref<MemShape> w2 = WalkFrom("2"), w10 = WalkFrom("10");
  Ref<MemShape> x = Bridge(), y = Bridge();
  Ref<MemShape> from2 = Link(w2, 1, x, 1);
  Ref<MemShape> from10 = Link(w10, 1, y, 1);
  ASSERT_GE(Extract(), 0);
  EXPECT_EQ(from10->data(1), "1");
  EXPECT_EQ(from2->data(1), "2");
  EXPECT_EQ(BridgeOf(y)->bridgeNumber, 0x111);
  EXPECT_EQ(BridgeOf(x)->bridgeNumber, 0x222);
}

TEST(CStrWfArrayTest, SortsByBytesWithLaterEqualTextsFirst) {
  drawing::CStrWfArray list;
  Ref<host::Shape> first(MemShape::Create("WalkFrom", host::ShapeKind::k2D).Get());
  Ref<host::Shape> second(MemShape::Create("WalkFrom.2", host::ShapeKind::k2D).Get());
  // The byte 0xc3 comes after 'b' (0x62) only when bytes are compared as unsigned. With signed
  // characters it would be negative and sort before the letters.
  for (const char* text : {"2", "b", "\xc3\xa9", "B", "", "10"}) list.Insert({text, {}});
  list.Insert({"10", first});
  list.Insert({"10", second});
  std::vector<std::string> texts;
  for (const auto& e : list) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"", "10", "10", "10", "2", "B", "b", "\xc3\xa9"}));
  // A new entry goes in front of those with an equal text. The shapeless "10" went in first, then
  // `first`, then `second`, so they now stand in reverse order at indexes 3, 2 and 1.
  EXPECT_EQ(list[1].shape, second);
  EXPECT_EQ(list[2].shape, first);
}

// The kth automatic number is k * 0x111, which reaches 0xEEE at k = 14. The fifteenth and later
// bridges all ask for 0x911 and move up if it is in use, so the counter stops at 15.
TEST_F(ExtractTest, AutomaticBridgeNumbersRunOutAt0x911) {
  std::vector<Ref<MemShape>> groups;
  for (int i = 0; i < 16; ++i) groups.push_back(Bridge());
  ASSERT_GE(Extract(), 0);
  for (int k = 1; k <= 14; ++k) EXPECT_EQ(BridgeOf(groups[k - 1])->bridgeNumber, k * 0x111) << k;
  EXPECT_EQ(BridgeOf(groups[14])->bridgeNumber, 0x911);
  EXPECT_EQ(BridgeOf(groups[15])->bridgeNumber, 0x912) << "0x911 is taken by then";
  EXPECT_EQ(controller->m_nextBridgeNumber, 15);
}

// Bridges are numbered in drop order here, so y already holds 0x222 when z asks for it. z moves up
// to 0x223, v finds both in use and gets 0x224, and u takes the third automatic number, 3 * 0x111.
TEST_F(ExtractTest, ATakenRequestedBridgeNumberMovesUp) {
  Ref<MemShape> x = Bridge(), y = Bridge(), z = Bridge(0x222), v = Bridge(0x222), u = Bridge();
  ASSERT_GE(Extract(), 0);
  EXPECT_EQ(BridgeOf(x)->bridgeNumber, 0x111);
  EXPECT_EQ(BridgeOf(y)->bridgeNumber, 0x222);
  EXPECT_EQ(BridgeOf(z)->bridgeNumber, 0x223);
  EXPECT_EQ(BridgeOf(v)->bridgeNumber, 0x224);
  EXPECT_EQ(BridgeOf(u)->bridgeNumber, 0x333) << "requests do not use up the counter";
}

// The request is read from data item 1 of the IdOfBridge label. A negative one is not moved up to
// a free number or replaced by an automatic one; it ends extraction with its own code.
TEST_F(ExtractTest, ANegativeRequestedBridgeNumberStopsExtraction) {
  (void)Child(Bridge(), "IdOfBridge")->SetData(1, "-5");
  const host::Status s = Extract();
  EXPECT_EQ(s, AsStatus(drawing::kErrBridgeNumberNotAllocated));
  EXPECT_EQ(drawing::ErrorText(s), "Sys err, Bridge Number is not allocted by time needed");
}

// Slots not listed in `requests` keep their label data untouched, and so show which numbers are
// left for them after the requests of the others.
struct PortRequestCase {
  const char* name;
  std::vector<std::pair<int, const char*>> requests;  // slot, port label Data1
  std::vector<int> numbers;                           // port number of slots 1 to 8
};

class PortRequestTest : public ExtractTest, public testing::WithParamInterface<PortRequestCase> {};

TEST_P(PortRequestTest, GivesEachSlotItsPortNumber) {
  Ref<MemShape> x = Bridge();
  for (const auto& [slot, data] : GetParam().requests) (void)Child(x, "PortNumb" + std::to_string(slot))->SetData(1, data);
  ASSERT_GE(Extract(), 0);
  StpBridge* b = BridgeOf(x);
  EXPECT_EQ(SlotPortNumbers(*b), GetParam().numbers);
  // The bridge's ring of ports is ordered by port number, not by slot. With slots numbered 1, 2,
  // 5, 4, 6, 7, 8, 9 it must still run 1, 2, 4, 5 and so on, and hold each of the eight ports.
  std::vector<int> ring;
  b->ForEachPort([&](StpPort* p) { ring.push_back(p->portNumber); });
  EXPECT_TRUE(std::is_sorted(ring.begin(), ring.end()));
  EXPECT_EQ(ring.size(), 8u);
}

// Requests are hexadecimal, so "a" is 10 and "81" is 129, the highest one honoured. Slots are
// served in order and a later slot moves up past used numbers: with slot 3 on 5, slot 4 keeps 4,
// slot 5 finds 5 taken and gets 6, and slots 6 to 8 get 7 to 9. A refused request falls back to
// the slot's own number, as when slot 2 asks for the 4 that slot 1 holds and gets 2.
INSTANTIATE_TEST_SUITE_P(
    Requests, PortRequestTest,
    testing::Values(
        PortRequestCase{"None", {}, {1, 2, 3, 4, 5, 6, 7, 8}},
        PortRequestCase{"FreeNumberHonoured", {{3, "5"}}, {1, 2, 5, 4, 6, 7, 8, 9}},
        PortRequestCase{"HexRequest", {{1, "a"}}, {10, 2, 3, 4, 5, 6, 7, 8}},
        PortRequestCase{"Exactly129Honoured", {{2, "81"}}, {1, 129, 3, 4, 5, 6, 7, 8}},
        PortRequestCase{"Above129NeverHonoured", {{1, "ff"}}, {1, 2, 3, 4, 5, 6, 7, 8}},
        PortRequestCase{"RequestOfAnotherPortRefused", {{1, "4"}, {2, "4"}}, {4, 2, 3, 5, 6, 7, 8, 9}},
        PortRequestCase{"ZeroAsksForTheSlot", {{1, "0"}, {2, ""}}, {1, 2, 3, 4, 5, 6, 7, 8}},
        PortRequestCase{"NegativeNeverHonoured", {{1, "-5"}}, {1, 2, 3, 4, 5, 6, 7, 8}}),
    [](const auto& test) { return std::string(test.param.name); });

// Data item 2 is the path cost in decimal, where "0" means the default. Data item 3 is the
// priority in hexadecimal and must fit a byte: "40" and "ff" are taken, while "100" (256) and "-1"
// give 0x80, as does a label with no priority set.
TEST_F(ExtractTest, PortLabelsGivePathCostAndPriority) {
  Ref<MemShape> x = Bridge();
  auto label = [&](int slot) { return Child(x, "PortNumb" + std::to_string(slot)); };
  (void)label(1)->SetData(2, "25");
  (void)label(2)->SetData(2, "0");
  (void)label(3)->SetData(3, "40");
  (void)label(4)->SetData(3, "100");
  (void)label(5)->SetData(3, "-1");
  (void)label(6)->SetData(3, "ff");
  ASSERT_GE(Extract(), 0);
  EXPECT_EQ(PortOf(x, 1)->ownPortCost, 25);
  EXPECT_EQ(PortOf(x, 2)->ownPortCost, DefaultPathCost());
  const std::pair<int, int> priorities[] = {{1, 0x80}, {3, 0x40}, {4, 0x80}, {5, 0x80}, {6, 0xff}};
  for (const auto& [slot, priority] : priorities) EXPECT_EQ(PortOf(x, slot)->portId.priority, priority) << slot;
}

// The two segments end on different ports of y, so slot 3 of x is the only port with more than
// one.
TEST_F(ExtractTest, TwoSegmentsOnOnePortStopExtraction) {
  Ref<MemShape> x = Bridge(), y = Bridge();
  Link(x, 3, y, 1);
  Link(x, 3, y, 2);
  const host::Status s = Extract();
  EXPECT_EQ(s, AsStatus(drawing::kErrTwoSegmentsOnPort));
  EXPECT_EQ(drawing::ErrorText(s), "There is a port with TWO!!!! LAN segments plugged into it");
}

struct DamageCase {
  const char* name;
  std::function<void(const Ref<MemShape>& group)> damage;
  std::uint32_t code;  // 0: extraction succeeds
};

class DamagedBridgeTest : public ExtractTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedBridgeTest, StopsWithItsCode) {
  Ref<MemShape> x = Bridge(), y = Bridge();
  Link(x, 3, y, 1);
  // The damage comes after the link is glued, so slot 3 of x is already plugged. An ASSERT that
  // fails inside the damage function leaves only that function, and this test body goes on.
  GetParam().damage(x);
  const host::Status s = Extract();
  if (GetParam().code == 0) {
    EXPECT_GE(s, 0);
  } else {
    EXPECT_EQ(s, AsStatus(GetParam().code)) << drawing::ErrorText(s);
  }
}

// Slots outside 1 to 8 are refused, whether they come from a label's name or from the connection
// point a segment is glued to. A missing label stops extraction only where a segment needs it:
// slot 3 carries the link, slot 5 does not.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedBridgeTest,
    testing::Values(
        DamageCase{"NoIBridge", [](const auto& g) { ASSERT_EQ(Child(g, "IBridge")->Rename("Body"), 0); },
                   drawing::kErrNoIBridge},
        DamageCase{"PortNumbSlot9",
                   [](const auto& g) { ASSERT_EQ(Child(g, "PortNumb8")->Rename("PortNumb9"), 0); },
                   drawing::kErrPortNumbOutOfRange},
        DamageCase{"NegativePortNumbSlot",
                   [](const auto& g) { ASSERT_EQ(Child(g, "PortNumb8")->Rename("PortNumb-1"), 0); },
                   drawing::kErrPortNumbOutOfRange},
        DamageCase{"PluggedSlotWithoutLabel",
                   [](const auto& g) { ASSERT_EQ(Child(g, "PortNumb3")->Rename("Label3"), 0); },
                   drawing::kErrPortNumbMissing},
        DamageCase{"UnpluggedSlotWithoutLabel",
                   [](const auto& g) { ASSERT_EQ(Child(g, "PortNumb5")->Rename("Label5"), 0); }, 0},
        DamageCase{"SegmentOnConnectionPoint9",
                   [](const auto& g) {
                     // Moves the far end of the link onto a ninth point of the same body.
                     Child(g, "IBridge")->AddConnectionPoint(0.5, 0.5);
                     // The link was dropped last, so it is still at the back of the shape list.
                     // That holds only before Extract, whose first pass reorders the shapes.
                     const Ref<MemShape> link = g->page()->shapes().back();
                     ASSERT_EQ(host::stencil::Glue(link, false, g, 9), 0);
                   },
                   drawing::kErrPortNumbOutOfRange}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ExtractTest, ALabelSlotWithoutPortNumbKeepsAnEmptyBinding) {
  Ref<MemShape> x = Bridge();
  ASSERT_EQ(Child(x, "PortNumb5")->Rename("Label5"), 0);
  ASSERT_GE(Extract(), 0);
  EXPECT_FALSE(PortOf(x, 5)->hostShape);
  EXPECT_EQ(PortOf(x, 5)->portNumber, 5);
}

// Plugged means that a segment is glued to the slot; attached means that the port is a member of a
// LAN, and LanNumber is 0 when it is not. The switched-off bridge keeps the first and its arrow
// cells but not the second, while the segment still gets LAN 1.
TEST_F(ExtractTest, ASwitchedOffBridgeIsPluggedButNotAttached) {
  Ref<MemShape> on = Bridge(), off = Bridge();
  Child(off, "IBridge")->Set("LinePattern", "3");
  Ref<MemShape> seg = Link(on, 1, off, 1);
  ASSERT_GE(Extract(), 0);
  StpBridge* b = BridgeOf(off);
  EXPECT_EQ(b->power, pow_OFF);
  EXPECT_EQ(b->tickTimer->expiry, SysTimer::kStopped);
  EXPECT_EQ(Child(off, "IBridge")->Formula("LinePattern"), "3");
  StpPort* p = PortOf(off, 1);
  EXPECT_TRUE(p->plugged);
  EXPECT_EQ(p->LanNumber(), 0);
  EXPECT_TRUE(IsCell(p->hostCells[StpPort::kNearArrow], seg, "EndArrow"));
  EXPECT_EQ(seg->data(1), "1");
  EXPECT_EQ(PortOf(on, 1)->LanNumber(), 1);
  EXPECT_NE(BridgeOf(on)->tickTimer->expiry, SysTimer::kStopped);
}

struct PowerCase {
  bool firstPass;
  int randomSeed;
  const char* pattern;  // LinePattern before
  std::int32_t power;
  const char* written;  // LinePattern after
};

class PowerTest : public ExtractTest, public testing::WithParamInterface<PowerCase> {};

TEST_P(PowerTest, ReadsAndOnAFirstPassRewritesLinePattern) {
  const PowerCase& c = GetParam();
  controller->m_randomSeed = c.randomSeed;
  Ref<MemShape> x = Bridge();
  Child(x, "IBridge")->Set("LinePattern", c.pattern);
  ASSERT_GE(Extract(c.firstPass), 0);
  EXPECT_EQ(BridgeOf(x)->power, c.power);
  EXPECT_EQ(Child(x, "IBridge")->Formula("LinePattern"), c.written);
}

// On a first pass "3" stays off. Other patterns become on and are rewritten to "1" when the seed
// is 0, or become starting and are rewritten to "2" when it is 5. On a later pass the cell is left
// as it is and the seed plays no part: "2" reads as starting, "1" and "7" as on.
INSTANTIATE_TEST_SUITE_P(Power, PowerTest,
                         testing::Values(PowerCase{true, 0, "1", pow_ON, "1"},
                                         PowerCase{true, 0, "2", pow_ON, "1"},
                                         PowerCase{true, 0, "3", pow_OFF, "3"},
                                         PowerCase{true, 5, "1", pow_Starting, "2"},
                                         PowerCase{true, 5, "7", pow_Starting, "2"},
                                         PowerCase{true, 5, "3", pow_OFF, "3"},
                                         PowerCase{false, 5, "1", pow_ON, "1"},
                                         PowerCase{false, 5, "2", pow_Starting, "2"},
                                         PowerCase{false, 0, "7", pow_ON, "7"}));

TEST_F(ExtractTest, LineColorZeroMeansRstp) {
  Ref<MemShape> rstp = Bridge(), stp = Bridge(), other = Bridge();
  Child(rstp, "IBridge")->Set("LineColor", "0");
  Child(stp, "IBridge")->Set("LineColor", "4");
  Child(other, "IBridge")->Set("LineColor", "");
  ASSERT_GE(Extract(), 0);
  EXPECT_EQ(BridgeOf(rstp)->forceVersion, 2);
  EXPECT_EQ(BridgeOf(stp)->forceVersion, 0);
  EXPECT_EQ(BridgeOf(other)->forceVersion, 0);
}

TEST_F(ExtractTest, BridgesTakeThePageTimersAndTheDefaultPathCost) {
  controller->m_txHoldCount = 7;
  controller->m_maxAge = 30000;
  controller->m_helloTime = 3000;
  controller->m_fwdDelay = 21000;
  // The default path cost outlives the test, so it is put back right after Extract and before the
  // first ASSERT. An ASSERT that failed earlier would return and leave 33 in force for later
  // tests.
  const std::int32_t saved = DefaultPathCost();
  SetDefaultPathCost(33);
  Ref<MemShape> x = Bridge();
  const host::Status s = Extract();
  SetDefaultPathCost(saved);
  ASSERT_GE(s, 0);
  StpBridge* b = BridgeOf(x);
  EXPECT_EQ(b->txHoldCount, 7);
  EXPECT_EQ(b->maxAgeMs, 30000);
  EXPECT_EQ(b->helloTimeMs, 3000);
  EXPECT_EQ(b->forwardDelayMs, 21000);
  EXPECT_EQ(PortOf(x, 1)->ownPortCost, 33);
}

// Drop order puts the hublet at index 1 and the segment below `after`. Only a reordering by
// extraction can bring the hublet to index 0, the back, and the segment above `after`.
TEST_F(ExtractTest, FirstPassBringsSegmentsForwardAndHubletsBack) {
  Bridge();
  Ref<MemShape> hublet = Put(host::stencil::HubletRound(1, 1));
  Ref<MemShape> seg = Segment();
  Ref<MemShape> after = WalkFrom("x");
  ASSERT_GE(Extract(), 0);
  const auto& z = page->shapes();
  auto at = [&](const Ref<MemShape>& s) { return std::find(z.begin(), z.end(), s) - z.begin(); };
  EXPECT_GT(at(seg), at(after));
  EXPECT_EQ(at(hublet), 0);
}

// Runs `fn` on a thread with a stack of 512 KiB, a sixteenth of the usual,
// so that a walk whose depth grew with the network would overflow it.
template <class Fn>
void OnSmallStack(Fn fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that pthread_create takes, so
  // `fn` has to travel through the void pointer.
  auto run = [](void* f) -> void* {
    (*static_cast<Fn*>(f))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &fn), 0);
  // The thread uses `fn` and the caller's locals by address, so this function must not return
  // before it ends. The join also makes the status it wrote visible to the caller.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Networks far longer than a small stack would allow recursive walks.
TEST_F(ExtractTest, ALongLineOfHubsIsOneLan) {
  constexpr int kHubs = 2000;
  Ref<MemShape> end = WalkFrom("w");
  // The first link is glued to the WalkFrom's point 1. From then on each hub receives the chain on
  // point 1 and passes it on from point 2.
  int endPoint = 1;
  for (int i = 0; i < kHubs; ++i) {
    Ref<MemShape> hub = Hub();
    Link(hub, 1, end, endPoint);
    end = hub;
    endPoint = 2;
  }
  Ref<MemShape> b = Bridge();
  Ref<MemShape> last = Link(b, 1, end, 2);
  host::Status s = host::kOk;
  OnSmallStack([&] { s = Extract(); });
  ASSERT_GE(s, 0);
  // All 2001 segments, the one to the bridge included, share LAN 1, so only one number has been
  // given out.
  EXPECT_EQ(controller->m_nextLanNumber, 2);
  EXPECT_EQ(last->data(1), "1");
  EXPECT_TRUE(PortOf(b, 1)->farShowsTx);
}

// Bridge i finds 1 to i in use and gets i + 1, so the numbers also show that the bridges are made
// in the order of the line.
TEST_F(ExtractTest, ALongLineOfBridgesAllAskingForOneIsNumberedInOrder) {
  constexpr int kBridges = 1000;
  std::vector<Ref<MemShape>> line{Bridge(1)};
  Link(WalkFrom("w"), 1, line[0], 1);
  for (int i = 1; i < kBridges; ++i) {
    line.push_back(Bridge(1));
    Link(line[static_cast<std::size_t>(i - 1)], 2, line.back(), 1);
  }
  host::Status s = host::kOk;
  OnSmallStack([&] { s = Extract(); });
  ASSERT_GE(s, 0);
  for (int i : {0, 1, kBridges / 2, kBridges - 1})
    EXPECT_EQ(BridgeOf(line[static_cast<std::size_t>(i)])->bridgeNumber, i + 1) << i;
  // The link from the WalkFrom and the 999 links between bridges touch no hub, so each is a LAN of
  // its own: 1000 in all, and the counter stands one past them.
  EXPECT_EQ(controller->m_nextLanNumber, kBridges + 1);
  EXPECT_TRUE(PortOf(line[0], 1)->edgePort);
  EXPECT_FALSE(PortOf(line.back(), 1)->edgePort);
  EXPECT_TRUE(PortOf(line.back(), 1)->plugged);
}

TEST(AllocationTest, BridgeNumbersMovePastRunsInUse) {
  SimScenario scenario("t");
  // This gives a run from 5 to 7, a lone 9, and a run that crosses from the top of the 32-bit
  // range to its bottom. The lowest value is written as a subtraction because 2147483648 does not
  // fit an int.
  for (std::int32_t n : {5, 6, 7, 9, 2147483646, 2147483647, -2147483647 - 1})
    new StpBridge(scenario.head, n, 4, 20000, 2000, 15000);
  int counter = 0;
  EXPECT_EQ(drawing::AllocateBridgeNumber(*scenario.head, 4, counter), 4);
  EXPECT_EQ(drawing::AllocateBridgeNumber(*scenario.head, 5, counter), 8);
  EXPECT_EQ(drawing::AllocateBridgeNumber(*scenario.head, 9, counter), 10);
  // The search starts at 2147483646, finds it and 2147483647 in use, wraps to -2147483648, which
  // is in use too, and stops at the next number.
  EXPECT_EQ(drawing::AllocateBridgeNumber(*scenario.head, 2147483646, counter), -2147483647)
      << "past the top the numbers wrap, and past the bottom run";
  // The numbers returned above were not given to bridges, so this set starts with the same numbers
  // in use. Taking 8 turns 5 to 7 and 9 into one run from 5 to 9, and taking 4 extends it
  // downwards; 3 lies outside it and is returned as it is.
  drawing::BridgeNumbers numbers(*scenario.head);
  numbers.Take(8);
  EXPECT_EQ(numbers.FirstFree(5), 10) << "8 joins the runs on both sides";
  numbers.Take(4);
  EXPECT_EQ(numbers.FirstFree(4), 10);
  EXPECT_EQ(numbers.FirstFree(3), 3);
}

TEST(AllocationTest, PortNumbersWrapAfter255) {
  SimScenario scenario("t");
  auto* b = new StpBridge(scenario.head, 1, 4, 20000, 2000, 15000);
  for (int n : {129, 130, 254, 255, 1}) new StpPort(static_cast<std::uint8_t>(n), b, nullptr, false);
  // Although 200 is free, the answer is 131, the first free number from 129 on. A request for 0
  // gives 2, because 1 is in use and 0 is not given out.
  EXPECT_EQ(drawing::AllocatePortNumber(*b, 200), 131);
  EXPECT_EQ(drawing::AllocatePortNumber(*b, 128), 128);
  EXPECT_EQ(drawing::AllocatePortNumber(*b, 0), 2);
  // This fills the gap, so 129 to 255 are all in use and the next search has to wrap.
  for (int n = 131; n <= 253; ++n) new StpPort(static_cast<std::uint8_t>(n), b, nullptr, false);
  EXPECT_EQ(drawing::AllocatePortNumber(*b, 129), 2) << "after 255 comes 1, which is taken";
}

}  // namespace
}  // namespace drawingtest
