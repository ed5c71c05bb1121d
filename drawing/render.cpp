/*
 * Turns one simulated step into shape texts and cell formulas. RenderWorld walks the bridges;
 * RenderBridge writes a bridge's two labels and passes its occupied port slots to RenderPort.
 * RenderPort reduces a port to a few small keys, which NearEndLook and FarEndLook match against
 * constant tables to get the arrow and size formulas. Nothing is kept between calls, so what is
 * written depends on the page settings and the world passed in. Labels that are switched off are
 * written as empty text, which clears what an earlier step left.
 */
#include "drawing/render.h"

#include <cstdio>
#include <sstream>

#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bpdu.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace drawing {
namespace {

constexpr int kLineEndSizes = 6;
using Sizes = const char* [kLineEndSizes];

// Shares the value -1 with kEndOfTable but stands in another column: this one in edge, the other
// in roleKey or kind.
constexpr int kEdgeAny = -1;
constexpr int kEndOfTable = -1;

// One look of a port's near end, matched on the first three fields. The sizes are indexed by the
// page's line end size, 0 to 5.
struct NearRow {
  int roleKey;
  int stateIndex;
  int edge;  // kEdgeAny, 0 not edge, 1 edge
  const char* arrow;
  const char* sizes[kLineEndSizes];
};

// These are keys compared with a row's stateIndex, not positions in kNearEnd. StateIndex returns
// the same three values.
constexpr int kLearningIx = 0;
constexpr int kForwardingIx = 1;
constexpr int kDiscardingIx = 2;

// Searched in order; the end row is the look of a port no row matches.
constexpr NearRow kNearEnd[] = {
    {DesignatedPort, kDiscardingIx, kEdgeAny, "36", {"0", "1", "2", "3", "4", "5"}},
    {DesignatedPort, kLearningIx, kEdgeAny, "35", {"0", "1", "2", "3", "4", "5"}},
    {DesignatedPort, kForwardingIx, 0, "42", {"1", "2", "3", "4", "4", "5"}},
    {DesignatedPort, kForwardingIx, 1, "38", {"1", "2", "2", "3", "4", "5"}},
    {RootPort, kDiscardingIx, kEdgeAny, "32", {"0", "1", "2", "3", "4", "5"}},
    {RootPort, kLearningIx, kEdgeAny, "31", {"0", "1", "2", "3", "4", "5"}},
    {RootPort, kForwardingIx, kEdgeAny, "41", {"0", "1", "2", "3", "4", "5"}},
    {AlternatePort, kDiscardingIx, kEdgeAny, "25", {"0", "1", "2", "3", "4", "5"}},
    {AlternatePort, kLearningIx, kEdgeAny, "24", {"0", "1", "2", "3", "4", "5"}},
    {AlternatePort, kForwardingIx, kEdgeAny, "0", {"0", "1", "2", "3", "4", "5"}},
    {BackupPort, kDiscardingIx, kEdgeAny, "26", {"0", "1", "2", "3", "4", "5"}},
    {BackupPort, kLearningIx, kEdgeAny, "27", {"0", "1", "2", "3", "4", "5"}},
    {BackupPort, kForwardingIx, kEdgeAny, "28", {"0", "1", "2", "3", "4", "5"}},
    {DisabledPort, kDiscardingIx, kEdgeAny, "23", {"0", "0", "1", "1", "2", "4"}},
    {DisabledPort, kLearningIx, kEdgeAny, "23", {"0", "0", "1", "1", "2", "4"}},
    {DisabledPort, kForwardingIx, kEdgeAny, "23", {"0", "0", "1", "1", "2", "4"}},
    {kRoleKeyNotPowered, kDiscardingIx, kEdgeAny, "9", {"0", "0", "0", "0", "0", "2"}},
    {kRoleKeyNotPowered, kLearningIx, kEdgeAny, "9", {"0", "0", "0", "0", "0", "2"}},
    {kRoleKeyNotPowered, kForwardingIx, kEdgeAny, "9", {"0", "0", "0", "0", "0", "2"}},
    {kEndOfTable, 0, kEdgeAny, "11", {"3", "4", "4", "5", "5", "5"}},
};

struct FarRow {
  int kind;
  const char* arrow;
  const char* sizes[kLineEndSizes];
};

constexpr FarRow kFarEnd[] = {
    {0, "0", {"0", "1", "2", "3", "4", "5"}},
    {1, "4", {"0", "1", "1", "1", "1", "4"}},
    {2, "39", {"0", "1", "1", "1", "1", "4"}},
    {3, "16", {"0", "0", "0", "0", "1", "4"}},
    {4, "40", {"0", "0", "0", "0", "1", "4"}},
    {5, "3", {"0", "0", "0", "1", "1", "4"}},
    {kEndOfTable, "45", {"3", "4", "4", "5", "5", "5"}},
};

// The settings scan keeps the size in range; settings never
// scanned must still not read past a row.
std::size_t SizeColumn(int lineEndSize) {
  // Clamps to the columns a row has: -3 reads column 0 and 9 reads column 5.
  return static_cast<std::size_t>(lineEndSize < 0 ? 0 : lineEndSize >= kLineEndSizes ? kLineEndSizes - 1 : lineEndSize);
}

// Lower-case hexadecimal without leading zeros, so 10 gives "a" and 16 gives "10". A 32-bit value
// needs at most 8 digits, well within the buffer.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

void SetText(const host::HostRef& ref, const std::string& text) {
  if (host::Ref<host::Shape> shape(ref); shape) (void)shape->SetText(text);
}

void SetFormula(const host::HostRef& ref, const char* formula) {
  if (host::Ref<host::Cell> cell(ref); cell) (void)cell->SetFormula(formula);
}

void RenderPort(const PageSettings& page, const StpPort& port) {
  // Mode 1 labels each port, mode 2 only a port that has a near arrow cell or is listed, and other
  // values label none.
  const bool showLabel =
      page.m_showPortIds == 1 || (page.m_showPortIds == 2 && (port.hostCells[StpPort::kNearArrow] || port.listed));
  SetText(port.hostShape, showLabel ? PortLabelText(port.portNumber) : std::string());

  // A port without a near arrow cell gets no far end either, even if farShowsTx is set.
  if (!port.hostCells[StpPort::kNearArrow]) return;
  const ArrowLook near = NearEndLook(RoleKey(port), StateIndex(port), port.operEdge, page.m_lineEndSize);
  SetFormula(port.hostCells[StpPort::kNearArrow], near.arrow);
  SetFormula(port.hostCells[StpPort::kNearArrowSize], near.size);
  if (!port.farShowsTx) return;
  // Kind 0 has a row of its own, so the far cells are written even when there is nothing to show,
  // replacing the arrow of an earlier step.
  const ArrowLook far = FarEndLook(TxKind(port, page.m_showTxBpdus), page.m_lineEndSize);
  SetFormula(port.hostCells[StpPort::kFarArrow], far.arrow);
  SetFormula(port.hostCells[StpPort::kFarArrowSize], far.size);
}

void RenderBridge(const PageSettings& page, const StpBridge& bridge) {
  SetText(bridge.hostShapes[StpBridge::kNumberLabel],
          page.m_writeBridgeIds ? BridgeNumberText(bridge.bridgeNumber) : std::string());
  // The rootPort test also guards the dereference on the next line.
  const bool showRoot = page.m_showRootBridgePathCost && bridge.power == pow_ON && bridge.rootPort;
  SetText(bridge.hostShapes[StpBridge::kRootLabel], showRoot ? RootLabelText(*bridge.rootPort) : std::string());
  // Slots count from 1 up to and including kMaxPorts; an empty slot holds null and is skipped.
  for (int slot = 1; slot <= StpBridge::kMaxPorts; ++slot)
    if (const StpPort* port = bridge.portSlots[slot]) RenderPort(page, *port);
}

}  // namespace

int RoleKey(const StpPort& port) {
  // A port with no bridge counts as not powered; the null test has to come before the power test.
  return port.bridge && port.bridge->power == pow_ON ? port.selectedRole : kRoleKeyNotPowered;
}

int StateIndex(const StpPort& port) {
  // Forwarding is tested first, so a port with both flags set shows as forwarding.
  if (port.forwarding) return kForwardingIx;
  return port.learning ? kLearningIx : kDiscardingIx;
}

int TxKind(const StpPort& port, int mode) {
  // The log must be known to hold an entry before Last() is read.
  if (mode == 0 || port.txLog.IsEmpty()) return 0;
  const Bpdu& b = port.txLog.Last().bpdu;
  const bool all = mode == 1;
  // A flagged BPDU gives the same kind in both modes, while a plain one shows only in mode 1:
  // Designated without Proposal gives 1 in mode 1 and 0 in mode 2.
  switch (b.RoleBits()) {
    case bpdu::kRoleDesignated:
      return b.Has(bpdu::kProposal) ? 2 : all ? 1 : 0;
    case bpdu::kRoleRoot:
      return b.Has(bpdu::kAgreement) ? 4 : all ? 3 : 0;
    default:
      return all ? 5 : 0;
  }
}

ArrowLook NearEndLook(int roleKey, int stateIndex, bool edge, int lineEndSize) {
  auto matches = [&](const NearRow& row) {
    const bool edgeMatches = row.edge == kEdgeAny || row.edge == (edge ? 1 : 0);
    return row.roleKey == roleKey && row.stateIndex == stateIndex && edgeMatches;
  };
  // The first matching row wins, and the end row stops the search, so there is a row to return for
  // any key. For example, a forwarding Designated edge port at line end size 2 gets arrow "38" and
  // size "2"; a non-edge one gets "42" and "3".
  const NearRow* row = kNearEnd;
  while (row->roleKey != kEndOfTable && !matches(*row)) ++row;
  // Both pointers lead to string literals, so the result stays valid and nobody has to free it.
  return {row->arrow, row->sizes[SizeColumn(lineEndSize)]};
}

ArrowLook FarEndLook(int kind, int lineEndSize) {
  // Kinds 0 to 5 have rows; any other value falls through to the end row with arrow "45".
  const FarRow* row = kFarEnd;
  while (row->kind != kEndOfTable && row->kind != kind) ++row;
  return {row->arrow, row->sizes[SizeColumn(lineEndSize)]};
}

std::string StepText(std::int32_t step, std::int32_t stepCount) {
  char text[48];
  std::snprintf(text, sizeof text, "%d  of  %d", step, stepCount);
  return text;
}

std::string TimeText(std::int32_t ms) {
  char text[32];
  // Milliseconds are padded to three digits, so 12045 gives "12.045"; without the padding it would
  // read "12.45".
  std::snprintf(text, sizeof text, "%d.%03d", ms / 1000, ms % 1000);
  return text;
}

std::string BridgeNumberText(std::int32_t bridgeNumber) { return Hex(static_cast<unsigned>(bridgeNumber)); }

// A root bridge's rootPort is its sentinel port, whose cost is 0.
std::string RootLabelText(const StpPort& rootPort) {
  std::ostringstream os;
  WriteShortBridge(os, rootPort.portPriority.rootId.unique);
  // The cost is widened before the addition so that the sum is formed in 64 bits. A path cost of
  // 20000 and a port cost of 2000 end the label in ", 22000".
  os << ", " << static_cast<long long>(rootPort.portPriority.rootPathCost) + rootPort.ownPortCost;
  return os.str();
}

std::string PortLabelText(std::uint8_t portNumber) { return Hex(portNumber); }

void RenderWorld(const PageSettings& page, const SimWorld& world) {
  // The bridges form a ring closed by world.bridges, which only marks the end and is not rendered.
  // In an empty ring its next is itself, and the loop does not run.
  for (const StpBridge* b = world.bridges->next; b != world.bridges; b = b->next) RenderBridge(page, *b);
}

}  // namespace drawing
