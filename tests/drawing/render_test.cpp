/*
 * Checks how RenderWorld turns the state of simulated bridges and ports into arrowheads, sizes and
 * labels on an in-memory drawing. RenderTest builds bridges by hand, and MakeBridge and Plug bind
 * them to shapes and segment cells, which must happen before anything is rendered. The table tests
 * then set role, state, power or sent BPDUs directly and compare the cell formulas through Look.
 * The last test instead lets Calculate produce the states and renders the scenario's worlds one
 * after another onto the same drawing.
 */
#include "drawing/render.h"

#include <optional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/scan_render_fixture.h"
#include "drawing/vocabulary.h"
#include "sim/calculate.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bpdu.h"
#include "stp/bridge.h"
#include "stp/path_cost.h"
#include "stp/port.h"
#include "stp/bpdu_listener.h"

namespace drawing {
namespace {

using host::MemShape;
using host::Ref;

// Stencil bridges with hand-made bridges and ports bound to their shapes,
// as extraction binds them.
class RenderTest : public scantest::PageTest {
 protected:
  // The base set-up has to run first because it provides the controller used here. No scan takes
  // place in these tests, so the page settings that rendering depends on are set by hand.
  void SetUp() override {
    PageTest::SetUp();
    controller->m_pScenario = std::make_unique<SimScenario>("render");
    tracing.emplace(*controller->m_pScenario, trace);
    controller->m_writeBridgeIds = true;
    controller->m_showRootBridgePathCost = true;
    controller->m_showPortIds = 2;
    controller->m_lineEndSize = 2;
    controller->m_showTxBpdus = 1;
  }

  SimWorld* Head() { return controller->m_pScenario->head; }

  // Returns the first child whose name starts with the prefix. If there is none, the test is
  // marked as failed but carries on with an empty reference, so the "no ..." message explains any
  // trouble that follows.
  static Ref<MemShape> Child(const Ref<MemShape>& group, std::string_view prefix) {
    for (const auto& c : group->children())
      if (NameHasPrefix(c->name(), prefix)) return c;
    ADD_FAILURE() << "no " << prefix;
    return {};
  }

  // A bridge on a dropped stencil group with a port in every slot; port
  // numbers are the slot numbers unless given.
  StpBridge* MakeBridge(const Ref<MemShape>& group, std::int32_t number, std::vector<std::uint8_t> portNumbers = {}) {
    auto* b = new StpBridge(Head(), number, 4, 20000, 2000, 15000);
    b->hostShapes[StpBridge::kGroupShape] = group;
    b->hostShapes[StpBridge::kBodyShape] = Child(group, kIBridgePrefix);
    b->hostShapes[StpBridge::kRootLabel] = Child(group, kRootIdPrefix);
    b->hostShapes[StpBridge::kNumberLabel] = Child(group, kIdOfBridgePrefix);
    for (int slot = 1; slot <= StpBridge::kMaxPorts; ++slot) {
      // Slots count from 1 and the vector from 0, hence slot - 1. Slots beyond the end of the list
      // use their own number: with {1, 10} slot 2 gets port number 10 and slot 3 gets 3.
      const auto n = slot <= static_cast<int>(portNumbers.size()) ? portNumbers[slot - 1] : static_cast<std::uint8_t>(slot);
      StpPort* p = b->AddPort(slot, n, DefaultPathCost());
      // The label is chosen by slot and not by port number, so port 10 in slot 2 is shown on
      // PortNumb2.
      p->hostShape = Child(group, std::string(kPortNumbPrefix) + std::to_string(slot));
    }
    return b;
  }

  // Binds a port to the four cells of its segment in the order near arrow, near size, far arrow,
  // far size. If the port sits at the segment's end, the index moves by two: i = 0 picks the end
  // arrow, i = 1 its size, and i = 2 and 3 wrap round to the begin cells. farShowsTx is true where
  // the far end hangs free and may show sent BPDUs.
  Ref<MemShape> Plug(StpPort* p, const Ref<MemShape>& seg, bool nearIsBegin, bool farShowsTx) {
    const char* cells[] = {kBeginArrow, kBeginArrowSize, kEndArrow, kEndArrowSize};
    for (int i = 0; i < 4; ++i) {
      Ref<host::Cell> c;
      EXPECT_EQ(seg->GetCell(cells[nearIsBegin ? i : (i + 2) % 4], c), host::kOk);
      p->hostCells[i] = c;
    }
    p->plugged = true;
    p->farShowsTx = farShowsTx;
    return seg;
  }

  // Cell formulas are compared as text, so "2" stands for the formula and not for a number. The
  // stream operator makes a mismatch print as arrow/size.
  struct Look {
    std::string arrow, size;
    friend bool operator==(const Look&, const Look&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Look& l) { return os << l.arrow << "/" << l.size; }
  };
  static Look Begin(const Ref<MemShape>& seg) { return {seg->Formula(kBeginArrow), seg->Formula(kBeginArrowSize)}; }
  static Look End(const Ref<MemShape>& seg) { return {seg->Formula(kEndArrow), seg->Formula(kEndArrowSize)}; }

  // Declared before tracing, which is handed this stream: members are destroyed in reverse order,
  // so the trace ends while its stream still exists.
  std::ostringstream trace;
  std::optional<ScopedBpduTrace> tracing;
};

// One bridge whose port 1 is plugged into a segment whose far end hangs free.
class PortLookTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    group = Drop(host::stencil::Bridge(3, 4));
    bridge = MakeBridge(group, 0x111);
    port = bridge->portSlots[1];
    seg = Drop(host::stencil::Segment(0, 0, 1, 1));
    // Glue connects the drawn shapes, while Plug below ties the port object to the segment's
    // cells. Both have to name the same end, here the beginning.
    ASSERT_EQ(host::stencil::Glue(seg, true, group, 1), host::kOk);
    Plug(port, seg, true, true);
  }
  Ref<MemShape> group, seg;
  StpBridge* bridge = nullptr;
  StpPort* port = nullptr;
};

// Learning and forwarding are separate flags on a port, so the test also covers the unusual pair
// of forwarding without learning, which looks the same as plain forwarding.
enum State { kDiscarding, kLearning, kForwarding, kForwardingNotLearning };

struct NearCase {
  std::int32_t power;
  std::int32_t role;
  State state;
  bool edge;
  int lineEndSize;
  const char* arrow;
  const char* size;
};

class NearEndTest : public PortLookTest, public ::testing::WithParamInterface<NearCase> {};

TEST_P(NearEndTest, PortEndShowsRoleAndState) {
  const NearCase& c = GetParam();
  bridge->power = c.power;
  port->selectedRole = c.role;
  port->learning = c.state == kLearning || c.state == kForwarding;
  port->forwarding = c.state == kForwarding || c.state == kForwardingNotLearning;
  port->operEdge = c.edge;
  controller->m_lineEndSize = c.lineEndSize;
  RenderWorld(*controller, *controller->m_pScenario->currentWorld);
  EXPECT_EQ(Begin(seg), (Look{c.arrow, c.size}));
  // Nothing sent: the free end shows no arrowhead, at the size of the page.
  EXPECT_EQ(End(seg), (Look{"0", std::to_string(c.lineEndSize)}));
}

// The size is derived from the page's line end size and differs by look. A disabled port is drawn
// one smaller, 2 giving 1 and 1 giving 0. A designated forwarding port that is no edge port turns
// 0 into 1 and 2 into 3, but keeps 4. The edge flag matters for a designated port once it
// forwards, giving arrow 38 instead of 42; the discarding and learning rows look alike with either
// value.
INSTANTIATE_TEST_SUITE_P(
    Roles, NearEndTest,
    ::testing::Values(
        NearCase{pow_ON, DesignatedPort, kForwarding, true, 2, "38", "2"},
        NearCase{pow_ON, DesignatedPort, kForwarding, false, 2, "42", "3"},
        NearCase{pow_ON, DesignatedPort, kDiscarding, false, 2, "36", "2"},
        NearCase{pow_ON, DesignatedPort, kLearning, true, 2, "35", "2"},
        NearCase{pow_ON, DesignatedPort, kForwarding, true, 0, "38", "1"},
        NearCase{pow_ON, DesignatedPort, kForwarding, false, 0, "42", "1"},
        NearCase{pow_ON, DesignatedPort, kDiscarding, true, 0, "36", "0"},
        NearCase{pow_ON, DesignatedPort, kLearning, false, 0, "35", "0"},
        NearCase{pow_ON, DesignatedPort, kForwardingNotLearning, false, 4, "42", "4"},
        NearCase{pow_ON, RootPort, kDiscarding, false, 3, "32", "3"},
        NearCase{pow_ON, RootPort, kLearning, false, 3, "31", "3"},
        NearCase{pow_ON, RootPort, kForwarding, true, 3, "41", "3"},
        NearCase{pow_ON, AlternatePort, kDiscarding, false, 1, "25", "1"},
        NearCase{pow_ON, AlternatePort, kLearning, false, 1, "24", "1"},
        NearCase{pow_ON, AlternatePort, kForwarding, false, 4, "0", "4"},
        NearCase{pow_ON, BackupPort, kDiscarding, false, 5, "26", "5"},
        NearCase{pow_ON, BackupPort, kLearning, false, 5, "27", "5"},
        NearCase{pow_ON, BackupPort, kForwarding, false, 5, "28", "5"},
        NearCase{pow_ON, DisabledPort, kDiscarding, false, 2, "23", "1"},
        NearCase{pow_ON, DisabledPort, kForwarding, true, 5, "23", "4"},
        NearCase{pow_ON, DisabledPort, kLearning, false, 1, "23", "0"},
        NearCase{pow_ON, UnknownPort, kDiscarding, false, 2, "11", "4"},
        NearCase{pow_ON, UnknownPort, kForwarding, false, 0, "11", "3"}));

// Whatever the role, a bridge that is not powered shows arrow 9.
INSTANTIATE_TEST_SUITE_P(
    NotPowered, NearEndTest,
    ::testing::Values(NearCase{pow_OFF, DesignatedPort, kForwarding, false, 4, "9", "0"},
                      NearCase{pow_OFF, RootPort, kDiscarding, false, 5, "9", "2"},
                      NearCase{pow_Starting, AlternatePort, kLearning, false, 0, "9", "0"},
                      NearCase{pow_Starting, UnknownPort, kForwarding, true, 5, "9", "2"}));

struct TxCase {
  // 0 shows nothing, 1 shows each kind of BPDU and 2 shows only those carrying a proposal or an
  // agreement.
  int mode;
  std::vector<std::uint32_t> sent;  // flags of the BPDUs in the tx log, oldest first
  int lineEndSize;
  const char* arrow;
  const char* size;
};

// The role is a small number inside the flags word, so it is shifted into place before other flags
// are added with "|".
constexpr std::uint32_t kDesignated = bpdu::kRoleDesignated << bpdu::kRoleShift;
constexpr std::uint32_t kRoot = bpdu::kRoleRoot << bpdu::kRoleShift;
constexpr std::uint32_t kAltBackup = bpdu::kRoleAltBackup << bpdu::kRoleShift;

class FarEndTest : public PortLookTest, public ::testing::WithParamInterface<TxCase> {};

// The log is filled directly, without running the protocol. Only the newest entry counts: a
// proposal followed by a plain root BPDU shows arrow 16 and not 39.
TEST_P(FarEndTest, FreeEndShowsTheLastBpduSent) {
  const TxCase& c = GetParam();
  port->selectedRole = DesignatedPort;
  for (std::uint32_t flags : c.sent) port->txLog.Add().bpdu.flags = flags;
  controller->m_showTxBpdus = c.mode;
  controller->m_lineEndSize = c.lineEndSize;
  RenderWorld(*controller, *controller->m_pScenario->currentWorld);
  EXPECT_EQ(End(seg), (Look{c.arrow, c.size}));
}

// A BPDU that the mode leaves out looks the same as none at all, arrow 0 at the page's own size.
// In mode 2 a plain root BPDU therefore gives 0 and 2, but with the agreement flag it gives 40 and
// 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, FarEndTest,
    ::testing::Values(
        TxCase{0, {kDesignated | bpdu::kProposal}, 2, "0", "2"},
        TxCase{1, {}, 2, "0", "2"},
        TxCase{1, {kDesignated | bpdu::kForwarding | bpdu::kLearning}, 2, "4", "1"},
        TxCase{1, {kDesignated | bpdu::kProposal}, 2, "39", "1"},
        TxCase{2, {kDesignated | bpdu::kProposal}, 2, "39", "1"},
        TxCase{2, {kDesignated}, 2, "0", "2"},
        TxCase{1, {kRoot}, 2, "16", "0"},
        TxCase{2, {kRoot}, 2, "0", "2"},
        TxCase{1, {kRoot | bpdu::kAgreement}, 4, "40", "1"},
        TxCase{2, {kRoot | bpdu::kAgreement}, 2, "40", "0"},
        TxCase{1, {kAltBackup}, 3, "3", "1"},
        TxCase{2, {kAltBackup}, 3, "0", "3"},
        TxCase{1, {bpdu::kTc}, 2, "3", "0"},  // configuration and TCN BPDUs carry no role
        TxCase{1, {kDesignated | bpdu::kProposal, kRoot}, 2, "16", "0"},
        TxCase{1, {kDesignated | bpdu::kProposal}, 5, "39", "4"}));

// Where the far end meets another bridge, its cells show that bridge's port. The logged proposal
// would draw arrow 39, so the surviving 7 proves that rendering did not write there.
TEST_F(PortLookTest, FarEndFacingABridgeIsLeftAsExtractionWroteIt) {
  port->farShowsTx = false;
  port->txLog.Add().bpdu.flags = kDesignated | bpdu::kProposal;
  seg->Set(kEndArrow, "7");
  RenderWorld(*controller, *controller->m_pScenario->currentWorld);
  EXPECT_EQ(seg->Formula(kEndArrow), "7");
}

// An unknown role, state or BPDU kind must still yield something to draw, so the lookup ends in a
// default row: arrow 11 for the near end and 45 for the far end.
TEST(LookTableTest, KeysNoRowNamesGiveTheDefaultRows) {
  EXPECT_STREQ(NearEndLook(7, 1, false, 2).arrow, "11");
  EXPECT_STREQ(NearEndLook(DesignatedPort, 3, false, 2).arrow, "11");
  EXPECT_STREQ(FarEndLook(6, 3).arrow, "45");
  EXPECT_STREQ(FarEndLook(6, 3).size, "5");
  EXPECT_STREQ(FarEndLook(-1, 0).arrow, "45");
}

TEST_F(PortLookTest, BridgeLabelsShowNumberAndRoot) {
  Ref<MemShape> number = Child(group, kIdOfBridgePrefix);
  Ref<MemShape> root = Child(group, kRootIdPrefix);
  RenderWorld(*controller, *controller->m_pScenario->currentWorld);
  EXPECT_EQ(number->text(), "111");
  EXPECT_EQ(root->text(), "111, 0");  // a root bridge's root port is its sentinel

  StpPort* rootPort = bridge->portSlots[3];
  // The root label shows the bridge number in hex, padded to three places, so 0x22 becomes " 22".
  // The cost is what the root port received plus its own, 20 + 10 = 30.
  rootPort->portPriority.rootId = BridgeId(kBridgePriority, BridgeUnique::OfBridge(0x22));
  rootPort->portPriority.rootPathCost = 20;
  rootPort->ownPortCost = 10;
  bridge->rootPort = rootPort;
  RenderWorld(*controller, *controller->m_pScenario->currentWorld);
  EXPECT_EQ(root->text(), " 22, 30");

  // A bridge without power has no root to show, so the label is emptied even though the page
  // setting still asks for it.
  bridge->power = pow_OFF;
  RenderWorld(*controller, *controller->m_pScenario->currentWorld);
  EXPECT_EQ(root->text(), "");
  // Power is restored first, so the empty labels that follow can only come from the two page
  // settings.
  bridge->power = pow_ON;
  controller->m_showRootBridgePathCost = false;
  controller->m_writeBridgeIds = false;
  RenderWorld(*controller, *controller->m_pScenario->currentWorld);
  EXPECT_EQ(root->text(), "");
  EXPECT_EQ(number->text(), "");
}

// Mode 0 hides all numbers and 1 shows all. Mode 2 shows only ports in use, meaning plugged into a
// segment or listed. Numbers are in hex, so port 10 reads "a".
struct LabelCase {
  int mode;
  const char* plugged;   // slot 1, port 1 with a segment
  const char* listed;    // slot 2, port 10 without a segment, listed
  const char* unlisted;  // slot 3, port 3 without a segment, Disabled at every step
};

class PortLabelTest : public RenderTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(PortLabelTest, ModeDecidesWhichPortsShowTheirNumber) {
  Ref<MemShape> group = Drop(host::stencil::Bridge(3, 4));
  StpBridge* b = MakeBridge(group, 0x111, {1, 10, 3, 4, 5, 6, 7, 8});
  Plug(b->portSlots[1], Drop(host::stencil::Segment(0, 0, 1, 1)), true, false);
  b->portSlots[2]->listed = true;
  // Old text is placed in the labels first, so an empty label afterwards proves that rendering
  // cleared it and did not merely skip it.
  for (int slot = 1; slot <= 3; ++slot) (void)Child(group, std::string(kPortNumbPrefix) + std::to_string(slot))->SetText("x");
  controller->m_showPortIds = GetParam().mode;
  RenderWorld(*controller, *controller->m_pScenario->currentWorld);
  EXPECT_EQ(Child(group, "PortNumb1")->text(), GetParam().plugged);
  EXPECT_EQ(Child(group, "PortNumb2")->text(), GetParam().listed);
  EXPECT_EQ(Child(group, "PortNumb3")->text(), GetParam().unlisted);
}

INSTANTIATE_TEST_SUITE_P(Modes, PortLabelTest,
                         ::testing::Values(LabelCase{0, "", "", ""}, LabelCase{1, "1", "a", "3"},
                                           LabelCase{2, "1", "a", ""}));

// Times are in milliseconds and shown as seconds with three decimals, so 7 needs zeros in front to
// read 0.007. Bridge and port numbers are lower-case hex without a prefix.
TEST(RenderTextTest, StepAndTimeTexts) {
  EXPECT_EQ(StepText(3, 17), "3  of  17");
  EXPECT_EQ(TimeText(12500), "12.500");
  EXPECT_EQ(TimeText(7), "0.007");
  EXPECT_EQ(TimeText(0), "0.000");
  EXPECT_EQ(BridgeNumberText(0xEEE), "eee");
  EXPECT_EQ(PortLabelText(255), "ff");
}

// Bridge A (0x111) and B (0x222) on one segment, B's slot 2 on a segment
// with a free end; calculated to stability and shown step by step. Every
// world's bindings refer to the one drawing.
TEST_F(RenderTest, CalculatedScenarioIsShownAtEachStep) {
  Ref<MemShape> groupA = Drop(host::stencil::Bridge(2, 4));
  Ref<MemShape> groupB = Drop(host::stencil::Bridge(6, 4));
  Ref<MemShape> link = Drop(host::stencil::Segment(0, 0, 1, 1));
  Ref<MemShape> edge = Drop(host::stencil::Segment(0, 0, 1, 1));
  ASSERT_EQ(host::stencil::Glue(link, true, groupA, 1), host::kOk);
  ASSERT_EQ(host::stencil::Glue(link, false, groupB, 1), host::kOk);
  ASSERT_EQ(host::stencil::Glue(edge, true, groupB, 2), host::kOk);

  StpBridge* a = MakeBridge(groupA, 0x111);
  StpBridge* b = MakeBridge(groupB, 0x222);
  SimLan* lan1 = new SimLan(Head(), 1);
  SimLan* lan2 = new SimLan(Head(), 2);
  Plug(a->portSlots[1], link, true, false);
  // B is glued to the end of the link, hence nearIsBegin is false here. Both ends of the link face
  // a bridge, so neither port may draw its BPDUs at the far end; only the edge segment below has a
  // free end.
  Plug(b->portSlots[1], link, false, false);
  Plug(b->portSlots[2], edge, true, true);
  AttachToLan(a->portSlots[1], lan1);
  AttachToLan(b->portSlots[1], lan1);
  AttachToLan(b->portSlots[2], lan2);
  StpPort* bEdge = b->portSlots[2];
  bEdge->edgePort = bEdge->adminEdge = bEdge->operEdge = true;

  SimScenario& scenario = *controller->m_pScenario;
  // The order matters: LAN attachments are passed to the ports, the bridges are started, and that
  // state becomes step 1. Calculate then adds the later steps, and the check on StepCount makes
  // sure there is something to step through.
  SetPortsFromLans(Head());
  Head()->StartBridges();
  scenario.AppendStep();
  scenario.GotoStep(1);
  CalcInputs inputs;
  inputs.listTxBpdus = true;
  Calculate(scenario, inputs);
  ASSERT_GT(scenario.StepCount(), 2);

  // At the start no port has a role yet, and B believes itself root.
  scenario.GotoStep(1);
  RenderWorld(*controller, *controller->m_pScenario->currentWorld);
  // Both ports are still disabled, which draws arrow 23 one smaller than the page's size: 2 - 1 =
  // 1.
  EXPECT_EQ(Begin(link), (Look{"23", "1"}));
  EXPECT_EQ(End(link), (Look{"23", "1"}));
  EXPECT_EQ(Child(groupB, kRootIdPrefix)->text(), "222, 0");

  // The free end shows B's designated BPDUs at the steps where it sent one.
  int stepsWithTx = 0;
  for (int step = 1; step <= scenario.StepCount(); ++step) {
    scenario.GotoStep(step);
    RenderWorld(*controller, *controller->m_pScenario->currentWorld);
    // Each step has its own world with its own bridge objects, so the pointer b from the head
    // world cannot be used here. The shape is common to all of them and identifies the bridge.
    const StpPort* shown = scenario.currentWorld->FindBridgeByShape(groupB)->portSlots[2];
    const bool sent = !shown->txLog.IsEmpty();
    stepsWithTx += sent;
    EXPECT_EQ(End(edge), (sent ? Look{"4", "1"} : Look{"0", "2"})) << "step " << step;
  }
  // Without this check the loop would also pass if B had sent nothing at any step.
  EXPECT_GT(stepsWithTx, 0);

  scenario.GotoStep(scenario.StepCount());
  RenderWorld(*controller, *controller->m_pScenario->currentWorld);
  EXPECT_EQ(Begin(link), (Look{"42", "3"}));  // A: designated, forwarding
  EXPECT_EQ(End(link), (Look{"41", "2"}));    // B: root, forwarding
  EXPECT_EQ(Begin(edge), (Look{"38", "2"}));  // B: designated edge port, forwarding
  EXPECT_EQ(Child(groupA, kRootIdPrefix)->text(), "111, 0");
  // B reaches root 111 through one link, so its cost is the 0 announced by A plus the port's
  // default path cost of 10.
  EXPECT_EQ(Child(groupB, kRootIdPrefix)->text(), "111, 10");
  EXPECT_EQ(Child(groupB, kIdOfBridgePrefix)->text(), "222");
  EXPECT_EQ(Child(groupB, "PortNumb2")->text(), "2");
  // Slot 3 has no segment and is not listed, so mode 2 leaves its label empty.
  EXPECT_EQ(Child(groupB, "PortNumb3")->text(), "");
}

}  // namespace
}  // namespace drawing
