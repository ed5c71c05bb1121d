/*
 * Builds the simulated network from a drawing and writes the numbers and states it settles back
 * into the shapes. Run walks from the starting shapes along segments and hubs to bridge bodies,
 * then visits the bridge groups so that bridges the walks did not reach are built too. A segment
 * gets its LAN number before the bridge port it is glued to is plugged, because FinishPlug reads
 * that number from the shape. Two tags drawn at the start of a run mark visited shapes, so loops
 * in the drawing end. PrepareHeadWorld relies on the edge flags that the extraction sets.
 */
#include "drawing/extract.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <limits>

#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/path_cost.h"
#include "stp/port.h"

namespace drawing {

using host::Failed;
using host::Ref;

namespace {

// Both weight tables are indexed by the line end size and need kLineEndSizes entries each, since
// the lookups check only against that count.
constexpr const char* kSegmentWeights[] = {"0.5pt", "0.5pt", "0.6pt", "0.72pt", "1.0pt", "2pt"};
constexpr const char* kBridgeWeights[] = {"0.5pt", "0.5pt", "0.72pt", "0.9pt", "1.2pt", "3pt"};
constexpr int kLineEndSizes = 6;

constexpr std::int32_t kDefaultPortPriority = 128;
constexpr std::int32_t kPortPriorityLimit = 256;
constexpr int kSlotLimit = StpBridge::kMaxPorts + 1;

// Automatic bridge numbers: k repeated in three hex digits, for k = 1 ... 14.
constexpr int kAutoNumberLast = 14;
constexpr std::int32_t kAutoNumberStep = 0x111;
constexpr std::int32_t kAutoNumberSpent = 0x911;

constexpr std::int32_t kPortNumberMax = 255;
// A request above this is not honoured as it stands: AllocatePortNumber starts it at 129, so only
// numbers 1 to 128 can be asked for, while a search may run on to 255.
constexpr std::int32_t kPortRequestMax = 128;

// Reads digits of `base` after blanks and a sign; wraps like the 32-bit
// unsigned reading of the drawing's numbers, so "ffffffff" is -1.
std::int32_t ReadNumber(const std::string& text, unsigned base) {
  // Reading stops at the first character that is no digit of the base, without an error: "12x"
  // gives 12, "0x1f" gives 0 because of the x, and text without digits gives 0.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    unsigned digit;
    if (std::isdigit(c)) {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      digit = static_cast<unsigned>(std::tolower(c) - 'a' + 10);
    } else {
      break;
    }
    // Unsigned arithmetic makes the wrap well defined: the nine hex digits "100000001" leave 1.
    value = value * base + digit;
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

// A port label's path cost: read as a decimal number without wrapping and
// held to the range 802.1w allows; 0 (no digits) leaves the default.
std::int32_t ReadPathCost(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // The running value is held at one above the maximum, so a digit string of any length cannot
  // overflow the 64-bit number.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), kPathCostMax + 1);
  if (value == 0) return 0;
  // A negative number goes to the minimum whatever its size, and one that is too large goes to the
  // maximum.
  return negative ? kPathCostMin : static_cast<std::int32_t>(std::min<std::int64_t>(value, kPathCostMax));
}

// The bridge body's priority cell: a decimal number 0 to 65535; anything
// else, or no cell, is the default, so that older drawings run as before.
std::uint16_t ReadBridgePriority(const std::string& text) {
  // At most five digits get through, so the sum below stays within 99999 and cannot overflow. A
  // sign or a blank makes the whole text invalid, and "65536" gives the default rather than a
  // wrapped 0.
  if (text.empty() || text.size() > 5) return kBridgePriority;
  std::int32_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return kBridgePriority;
    value = value * 10 + (c - '0');
  }
  return value > 0xFFFF ? kBridgePriority : static_cast<std::uint16_t>(value);
}

std::string Hex(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}

// A null shape gives an empty string and a failed read is not reported, so callers treat absent
// and empty data alike.
std::string DataOf(const Ref<host::Shape>& shape, int n) {
  std::string data;
  if (shape) (void)shape->GetData(n, data);
  return data;
}

std::string FormulaOf(const Ref<host::Shape>& shape, const char* cellName) {
  Ref<host::Cell> cell;
  std::string formula;
  if (shape && !Failed(shape->GetCell(cellName, cell)) && cell) (void)cell->GetFormula(formula);
  return formula;
}

// Writes that the network does not depend on: their failures are ignored.
void SetFormula(const Ref<host::Shape>& shape, const char* cellName, const char* formula) {
  Ref<host::Cell> cell;
  if (formula && !Failed(shape->GetCell(cellName, cell)) && cell) (void)cell->SetFormula(formula);
}

// Unlike DataOf, this needs a shape that is not null. When the cell cannot be had the caller gets
// whatever the failed call left, normally an empty reference.
Ref<host::Cell> CellOf(const Ref<host::Shape>& shape, const char* cellName) {
  Ref<host::Cell> cell;
  (void)shape->GetCell(cellName, cell);
  return cell;
}

// Calls fn (index, item) for items 1 to the count, stopping at the first
// negative status, which is returned; otherwise the last status.
template <class T, class Fn>
Status ForEachItem(host::Collection<T>& items, Fn fn) {
  int count = 0;
  Status status = items.GetCount(count);
  if (Failed(status)) return status;
  for (int i = 1; i <= count; ++i) {
    Ref<T> item;
    // The host's collections count from 1, and an item that is null despite a good status is
    // reported as missing, so fn can use its argument unchecked.
    status = items.GetItem(i, item);
    if (Failed(status)) return status;
    if (!item) return host::kMissing;
    status = fn(item);
    if (Failed(status)) return status;
  }
  return status;
}

// The name is cleared first, so a null shape cannot leave the previous shape's name in a variable
// that the caller reuses in a loop.
Status NameOf(const Ref<host::Shape>& shape, std::string& name) {
  name.clear();
  if (!shape) return host::kMissing;
  return shape->GetName(name);
}

template <class Fn>
Status ForEachConnect(const Ref<host::Shape>& shape, bool outgoing, Fn fn) {
  Ref<host::Connects> connects;
  Status status = outgoing ? shape->GetOutgoingConnects(connects) : shape->GetIncomingConnects(connects);
  if (Failed(status)) return status;
  if (!connects) return host::kMissing;
  return ForEachItem(*connects, fn);
}

// The shape at the other side of a connection, with its name.
Status SheetOf(const Ref<host::Connect>& connect, bool toSheet, Ref<host::Shape>& sheet, std::string& name) {
  Status status = toSheet ? connect->GetToSheet(sheet) : connect->GetFromSheet(sheet);
  if (Failed(status)) return status;
  return NameOf(sheet, name);
}

}  // namespace

// Keeps the elements in ascending order of text. The search stops at the first text that is not
// less, so an element with an equal text goes in front of the earlier one.
void CStrWfArray::Insert(CStrWf element) {
  auto at = m_elements.begin();
  while (at != m_elements.end() && at->text < element.text) ++at;
  m_elements.insert(at, std::move(element));
}

// An unknown size gives null, which SetFormula takes as leave the cell alone.
const char* SegmentLineWeight(int lineEndSize) {
  return lineEndSize >= 0 && lineEndSize < kLineEndSizes ? kSegmentWeights[lineEndSize] : nullptr;
}

const char* BridgeLineWeight(int lineEndSize) {
  return lineEndSize >= 0 && lineEndSize < kLineEndSizes ? kBridgeWeights[lineEndSize] : nullptr;
}

std::int32_t ReadHex(const std::string& text) { return ReadNumber(text, 16); }
std::int32_t ReadDecimal(const std::string& text) { return ReadNumber(text, 10); }

BridgeNumbers::BridgeNumbers(const SimWorld& world) {
  // The ring's head is a sentinel and no bridge of its own: the loop starts after it and stops on
  // coming back, so an empty ring takes nothing.
  for (StpBridge* b = world.bridges->next; b != world.bridges; b = b->next) Take(b->bridgeNumber);
}

// Returns the candidate itself when free, otherwise the next free number above it: with 0x111 and
// 0x112 taken, a candidate of 0x111 gives 0x113. Nothing is reserved; the caller must call Take.
std::int32_t BridgeNumbers::FirstFree(std::int32_t candidate) const {
  // Runs are maximal, so the number after a run is free, unless the run ends
  // at the top and the numbers wrap into a run starting at the bottom.
  std::int64_t c = candidate;
  // Two passes are enough: the first leaves the run that holds the candidate, and the second is
  // needed only when the step past the top wrapped to the lowest number and that is taken as well.
  for (int pass = 0; pass < 2; ++pass) {
    auto it = m_runs.upper_bound(c);
    if (it == m_runs.begin()) break;
    --it;
    if (c > it->second) break;
    c = it->second + 1;
    if (c > std::numeric_limits<std::int32_t>::max()) c = std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(c);
}

// Keeps the runs maximal and apart, which FirstFree depends on. With runs 1-2 and 4-5, taking 3
// extends the first run to 3 and then swallows the second, leaving 1-5. Taking a number twice
// changes nothing.
void BridgeNumbers::Take(std::int32_t number) {
  const std::int64_t n = number;
  auto next = m_runs.upper_bound(n);
  if (next != m_runs.begin()) {
    auto run = std::prev(next);
    if (n <= run->second) return;  // taken already
    if (run->second + 1 == n) {
      run->second = n;
      if (next != m_runs.end() && next->first == n + 1) {
        run->second = next->second;
        m_runs.erase(next);
      }
      return;
    }
  }
  // No run ends just below the number, but one starts just above it. A run's start is its map key,
  // so the run is erased and entered again under the new start.
  if (next != m_runs.end() && next->first == n + 1) {
    const std::int64_t last = next->second;
    m_runs.erase(next);
    m_runs.emplace(n, last);
    return;
  }
  m_runs.emplace(n, n);
}

namespace {

// The candidate of step 1: the request, or the next automatic number.
std::int32_t BridgeNumberCandidate(std::int32_t requested, int& counter) {
  // A request leaves the counter alone. Otherwise a counter of 3 gives 0x333 and moves on to 4;
  // after 14, which gives 0xeee, the fixed fallback is returned each time and FirstFree has to
  // find the gap above it.
  if (requested != 0) return requested;
  if (counter >= 1 && counter <= kAutoNumberLast) return counter++ * kAutoNumberStep;
  return kAutoNumberSpent;
}

}  // namespace

// Scans the world's bridges on each call. The extractor keeps its own BridgeNumbers instead, so
// that it scans them once per run.
std::int32_t AllocateBridgeNumber(const SimWorld& world, std::int32_t requested, int& counter) {
  return BridgeNumbers(world).FirstFree(BridgeNumberCandidate(requested, counter));
}

std::int32_t AllocatePortNumber(const StpBridge& bridge, std::int32_t requested) {
  // Requests are brought into 1 to 129 first: 0 or a negative number starts at 1, and 200 starts
  // at 129. The caller can therefore tell a refused request by comparing the result with what it
  // asked for.
  std::int32_t candidate = requested < 1 ? 1 : requested > kPortRequestMax ? kPortRequestMax + 1 : requested;
  // With every number taken the last candidate is given again; a bridge has
  // far fewer ports than numbers.
  for (int tries = 0; tries < kPortNumberMax; ++tries) {
    bool taken = false;
    bridge.ForEachPort([&](StpPort* p) { taken = taken || p->portNumber == candidate; });
    if (!taken) break;
    // The search goes upwards and wraps from 255 to 1, so 0 is never given and the result fits the
    // port's 8-bit number.
    candidate = candidate == kPortNumberMax ? 1 : candidate + 1;
  }
  return candidate;
}

// Tests and sets in one step: the tag is written on the first visit, before the shape's
// connections are followed, which is what ends a loop. The slot n keeps the marks of the two walks
// apart.
Status Extractor::MarkVisited(const Ref<host::Shape>& shape, int n, const std::string& tag, bool& visited) {
  visited = DataOf(shape, n) == tag;
  return visited ? host::kOk : shape->SetData(n, tag);
}

// The text is only for show and may fail. Data 1 is what later visits and FinishPlug read the
// number from, so the status of that write is returned.
Status Extractor::WriteLanNumber(const Ref<host::Shape>& segment, std::int32_t lan) {
  const std::string hex = Hex(lan);
  (void)segment->SetText(m_page.m_showLanIds ? hex : std::string());
  return segment->SetData(1, hex);
}

Status Extractor::Run(host::Application& app, bool firstPass) {
  m_page.m_extractFirstPass = firstPass;
  // An empty tag would match every unmarked shape.
  Status status = app.NewUuid(m_page.m_walkTag1);
  // Fresh tags for each run mean that marks left in the shapes by an earlier run do not match and
  // need no clearing.
  if (Failed(status)) return status;
  status = app.NewUuid(m_page.m_walkTag2);
  if (Failed(status)) return status;
  if (!m_page.m_page) return host::kMissing;
  Ref<host::Shapes> shapes;
  status = m_page.m_page->GetShapes(shapes);
  if (Failed(status)) return status;
  if (!shapes) return host::kMissing;

  // First pass over the page: resets the segments' arrowheads and weights and arranges the
  // stacking order, before any visit looks at the shapes.
  status = ForEachItem(*shapes, [&](const Ref<host::Shape>& shape) {
    std::string name;
    Status s = NameOf(shape, name);
    if (Failed(s)) return s;
    if (NameHasPrefix(name, kSegPrefix)) {
      SetFormula(shape, kBeginArrow, "0");
      SetFormula(shape, kEndArrow, "0");
      SetFormula(shape, kLineWeight, SegmentLineWeight(m_page.m_lineEndSize));
      (void)shape->BringForward();
    } else if (NameHasPrefix(name, kHubletPrefix)) {
      (void)shape->SendBackward();
    } else if (NameHasPrefix(name, kPortProbePrefix)) {
      (void)shape->BringForward();
    }
    return s;
  });
  if (Failed(status)) return status;

  // The starting shapes are collected and sorted before any is walked, so LAN and automatic bridge
  // numbers follow the order of their texts rather than the order of shapes on the page.
  CStrWfArray walkFroms;
  status = ForEachItem(*shapes, [&](const Ref<host::Shape>& shape) {
    std::string name;
    Status s = NameOf(shape, name);
    if (Failed(s) || !NameHasPrefix(name, kWalkFromPrefix)) return s;
    std::string text;
    (void)shape->GetText(text);
    walkFroms.Insert({std::move(text), shape});
    return s;
  });
  if (Failed(status)) return status;

  for (const CStrWf& w : walkFroms) {
    status = WalkFromVisit(w.shape);
    if (Failed(status)) return status;
  }

  // Bridges already built by the walks carry the first tag and return at once from BeginBridge, so
  // this pass adds only those not reached from a starting shape.
  return ForEachItem(*shapes, [&](const Ref<host::Shape>& shape) {
    std::string name;
    Status s = NameOf(shape, name);
    if (Failed(s) || !NameHasPrefix(name, kBridgePrefix)) return s;
    return BridgeGroupVisit(shape);
  });
}

// The walks run on a stack of their own rather than the call stack, so a
// network of any size can be walked; each visit is a small state machine that
// makes the host calls of the recursive walk in the same order.
enum class Extractor::VisitKind { kWalkFrom, kSegment, kHub, kBridgeGroup, kBridge };

// The state a visit keeps while its children run. Step returns to Walk for each child, so whatever
// is needed afterwards must be stored here and not in Step's locals. The phase says which part is
// under way; 0 means that the shape has not been marked yet.
struct Extractor::Visit {
  VisitKind kind = VisitKind::kWalkFrom;
  Ref<host::Shape> shape{};
  std::int32_t lan = 0;
  int phase = 0;
  bool attach = false;       // a segment of the attach walk
  std::int32_t hubLan = 0;   // the LAN a segment passes to its hubs
  Ref<host::Connects> connects{};  // the connections being walked
  int count = 0;
  int next = 0;
  Status last = host::kOk;   // of the last connection, as the walk returns it
  StpBridge* bridge = nullptr;
  Ref<host::Connect> plugging{};  // the connection whose segment is being visited
  Ref<host::Shape> segment{};
};

namespace {

// Starts walking the connections that start (outgoing) or end on the shape;
// false with the status when they cannot be had.
template <class V>
bool OpenConnects(V& v, bool outgoing, Status& status) {
  v.connects = {};
  // The position is reset as well, because a segment opens the same connections a second time for
  // its attach phase.
  v.count = v.next = 0;
  status = outgoing ? v.shape->GetOutgoingConnects(v.connects) : v.shape->GetIncomingConnects(v.connects);
  if (Failed(status)) return false;
  if (!v.connects) {
    status = host::kMissing;
    return false;
  }
  // The status of the count becomes the walk's status if there are no connections to replace it.
  status = v.last = v.connects->GetCount(v.count);
  return !Failed(status);
}

// The next connection; false at the end, with the walk's status, or when a
// connection cannot be had.
template <class V>
bool NextConnect(V& v, Ref<host::Connect>& connect, Status& status) {
  if (v.next >= v.count) {
    status = v.last;
    return false;
  }
  status = v.connects->GetItem(++v.next, connect);
  if (Failed(status)) return false;
  if (!connect) {
    status = host::kMissing;
    return false;
  }
  return true;
}

}  // namespace

// Runs Step on the top visit until the stack is empty. A true result pushes the child, which
// starts without a returned status; a false one pops the visit and hands its result to the parent
// below. A failure ends each parent in turn, so the whole walk stops with that status.
Status Extractor::Walk(Visit first) {
  std::vector<Visit> stack;
  stack.push_back(std::move(first));
  Status result = host::kOk;
  bool resumed = false;
  for (;;) {
    Visit call;
    if (Step(stack.back(), resumed ? &result : nullptr, call, result)) {
      stack.push_back(std::move(call));
      resumed = false;
    } else {
      stack.pop_back();
      if (stack.empty()) return result;
      resumed = true;
    }
  }
}

// Advances one visit until it needs a child, when it fills call and returns true, or until it is
// over, when it fills result and returns false. A visit is entered again after each child and goes
// on with the connection after the one that led there.
bool Extractor::Step(Visit& v, const Status* returned, Visit& call, Status& result) {
  auto end = [&](Status s) {
    result = s;
    return false;
  };
  auto visit = [&](VisitKind kind, const Ref<host::Shape>& shape, std::int32_t lan) {
    call.kind = kind;
    call.shape = shape;
    call.lan = lan;
    return true;
  };
  Status status = host::kOk;
  Ref<host::Connect> connect;
  Ref<host::Shape> sheet;
  std::string name;
  // A returned visit's status is the status of the connection that made it.
  if (returned) {
    // Copied first, because Walk passes the same variable as returned and as result, and end()
    // writes to it.
    Status s = *returned;
    if (v.kind == VisitKind::kBridgeGroup) return end(s);
    // The plug has to wait for the segment's visit: only then is its LAN sure to have been made
    // and its number written to the shape. This also holds for a segment visited earlier, whose
    // visit returns at once.
    if (v.kind == VisitKind::kBridge && !Failed(s)) s = FinishPlug(*v.bridge, v.plugging, v.segment);
    v.last = s;
    if (Failed(s)) return end(s);
  }
  switch (v.kind) {
    // Looks at the shapes whose connections end here and starts an attach walk, marked by LAN 0,
    // on each segment among them.
    case VisitKind::kWalkFrom:
      if (v.phase == 0) {
        if (!OpenConnects(v, false, status)) return end(status);
        v.phase = 1;
      }
      while (NextConnect(v, connect, status)) {
        status = v.last = SheetOf(connect, false, sheet, name);
        if (Failed(status)) return end(status);
        if (NameHasPrefix(name, kSegPrefix)) return visit(VisitKind::kSegment, sheet, 0);
      }
      return end(status);

    case VisitKind::kHub:
      if (v.phase == 0) {
        bool visited = false;
        // A hub can be passed twice in a run: with a LAN number to spread that number, marked in
        // data 2, and with 0 to go on to what is attached, marked in data 3. With one mark for
        // both, the first pass would block the second.
        status = v.lan != 0 ? MarkVisited(v.shape, 2, m_page.m_walkTag2, visited)
                            : MarkVisited(v.shape, 3, m_page.m_walkTag1, visited);
        if (Failed(status) || visited) return end(status);
        if (!OpenConnects(v, false, status)) return end(status);
        v.phase = 1;
      }
      while (NextConnect(v, connect, status)) {
        status = v.last = SheetOf(connect, false, sheet, name);
        if (Failed(status)) return end(status);
        if (NameHasPrefix(name, kSegPrefix)) return visit(VisitKind::kSegment, sheet, v.lan);
      }
      return end(status);

    case VisitKind::kSegment:
      if (v.phase == 0) {
        bool visited = false;
        // A LAN number means that the segment joins an existing LAN; 0 means the attach walk,
        // which finds or makes the LAN itself. Example: A and B share a hub and A is attached
        // first, getting LAN 5. Through the hub, 5 is written to both and both are marked in data
        // 2. When the attach walk then reaches B, it reads 5 there instead of making another LAN.
        if (v.lan != 0) {
          status = MarkVisited(v.shape, 2, m_page.m_walkTag2, visited);
          if (Failed(status) || visited) return end(status);
          status = WriteLanNumber(v.shape, v.lan);
          if (Failed(status)) return end(status);
          v.hubLan = v.lan;
        } else {
          status = MarkVisited(v.shape, 3, m_page.m_walkTag1, visited);
          if (Failed(status) || visited) return end(status);
          v.attach = true;
          if (DataOf(v.shape, 2) == m_page.m_walkTag2) {
            v.hubLan = ReadHex(DataOf(v.shape, 1));
          } else {
            // Data2 stays unmarked: the LAN walk below reaches this segment
            // again through its hubs and marks it then.
            v.hubLan = m_page.m_nextLanNumber++;
            MakeLan(v.hubLan);
            status = WriteLanNumber(v.shape, v.hubLan);
            if (Failed(status)) return end(status);
          }
        }
        if (!OpenConnects(v, true, status)) return end(status);
        v.phase = 1;
      }
      if (v.phase == 1) {
        // Every segment joined to this one through hubs gets its LAN number.
        while (NextConnect(v, connect, status)) {
          status = v.last = SheetOf(connect, true, sheet, name);
          if (Failed(status)) return end(status);
          if (NameHasPrefix(name, kHubPrefix)) return visit(VisitKind::kHub, sheet, v.hubLan);
        }
        // A segment visited only for its number is done here; the bridges at its ends are left to
        // the attach walk.
        if (Failed(status) || !v.attach) return end(status);
        // The second round starts only after the number has spread, so a segment that it reaches
        // through a hub already has its LAN.
        if (!OpenConnects(v, true, status)) return end(status);
        v.phase = 2;
      }
      // The attach walk goes on to the bridges and hubs at the ends.
      while (NextConnect(v, connect, status)) {
        status = v.last = SheetOf(connect, true, sheet, name);
        if (Failed(status)) return end(status);
        if (NameHasPrefix(name, kIBridgePrefix)) return visit(VisitKind::kBridge, sheet, 0);
        if (NameHasPrefix(name, kHubPrefix)) return visit(VisitKind::kHub, sheet, 0);
      }
      return end(status);

    case VisitKind::kBridgeGroup: {
      Ref<host::Shapes> subShapes;
      int count = 0;
      // Every failure in looking for the body is reported as a group without a bridge. Only the
      // first matching sub-shape is visited, and its status ends the group's visit.
      if (Failed(v.shape->GetShapes(subShapes)) || !subShapes || Failed(subShapes->GetCount(count)))
        return end(AsStatus(kErrNoIBridge));
      for (int i = 1; i <= count; ++i) {
        Ref<host::Shape> shape;
        if (Failed(subShapes->GetItem(i, shape)) || Failed(NameOf(shape, name))) return end(AsStatus(kErrNoIBridge));
        if (NameHasPrefix(name, kIBridgePrefix)) return visit(VisitKind::kBridge, shape, 0);
      }
      return end(AsStatus(kErrNoIBridge));
    }

    case VisitKind::kBridge:
      if (v.phase == 0) {
        status = BeginBridge(v.shape, v.bridge);
        // A good status without a bridge means that the body was visited before, so its segments
        // must not be plugged again.
        if (Failed(status) || !v.bridge) return end(status);
        if (!OpenConnects(v, false, status)) return end(status);
        v.phase = 1;
      }
      // Plug the segments glued to the body, each after visiting it.
      while (NextConnect(v, connect, status)) {
        status = v.last = SheetOf(connect, false, sheet, name);
        if (Failed(status)) return end(status);
        if (NameHasPrefix(name, kSegPrefix)) {
          // Kept for FinishPlug, which runs when Step is entered again after the segment's visit.
          v.plugging = connect;
          v.segment = sheet;
          return visit(VisitKind::kSegment, sheet, 0);
        }
      }
      return end(status);
  }
  return end(host::kOk);
}

Status Extractor::WalkFromVisit(const Ref<host::Shape>& shape) { return Walk({VisitKind::kWalkFrom, shape}); }

// With a LAN number, gives it to this segment and those joined to it through hubs; with 0, runs
// the attach walk, which may build bridges too.
Status Extractor::SegmentVisit(const Ref<host::Shape>& segment, std::int32_t lan) {
  return Walk({VisitKind::kSegment, segment, lan});
}

Status Extractor::HubVisit(const Ref<host::Shape>& hub, std::int32_t lan) {
  return Walk({VisitKind::kHub, hub, lan});
}

Status Extractor::BridgeGroupVisit(const Ref<host::Shape>& group) {
  return Walk({VisitKind::kBridgeGroup, group});
}

Status Extractor::BridgeVisit(const Ref<host::Shape>& body) { return Walk({VisitKind::kBridge, body}); }

// Builds the bridge and its ports from the body's group, without plugging anything. The out
// parameter is set only at the very end, so it stays null both on an error and for a body that is
// already visited; the status tells these apart.
Status Extractor::BeginBridge(const Ref<host::Shape>& body, StpBridge*& made) {
  made = nullptr;
  bool visited = false;
  Status status = MarkVisited(body, 3, m_page.m_walkTag1, visited);
  if (Failed(status) || visited) return status;
  SetFormula(body, kLineWeight, BridgeLineWeight(m_page.m_lineEndSize));

  Ref<host::Shape> group;
  status = body->GetParent(group);
  if (Failed(status)) return status;
  if (!group) return host::kMissing;
  Ref<host::Shapes> subShapes;
  status = group->GetShapes(subShapes);
  if (Failed(status)) return status;
  if (!subShapes) return host::kMissing;
  Ref<host::Shape> labels[kSlotLimit];  // slot 0 is taken and never used
  Ref<host::Shape> numberLabel, rootLabel;
  status = ForEachItem(*subShapes, [&](const Ref<host::Shape>& shape) {
    std::string name;
    Status s = NameOf(shape, name);
    if (Failed(s)) return s;
    if (NameHasPrefix(name, kPortNumbPrefix)) {
      // The slot is the hex number right after the prefix, and reading stops at other characters:
      // a rest of "1.57" means slot 1. The range check must come before the array is indexed.
      const std::int32_t slot = ReadHex(name.substr(kPortNumbPrefix.size()));
      if (slot < 0 || slot >= kSlotLimit) return AsStatus(kErrPortNumbOutOfRange);
      labels[slot] = shape;
    } else if (NameHasPrefix(name, kIdOfBridgePrefix)) {
      numberLabel = shape;
    } else if (NameHasPrefix(name, kRootIdPrefix)) {
      rootLabel = shape;
    }
    return s;
  });
  if (Failed(status)) return status;

  const std::int32_t requested = numberLabel ? ReadHex(DataOf(numberLabel, 1)) : 0;
  // Filled from the world on first use and kept in step by Take from then on, so this must stay
  // ahead of the creation of the new bridge.
  if (!m_numbers) m_numbers.emplace(m_world);
  // No label, or a 0 in it, asks for an automatic number. With the counter at 3 that is 0x333, or
  // 0x334 if 0x333 is taken.
  const std::int32_t number = m_numbers->FirstFree(BridgeNumberCandidate(requested, m_page.m_nextBridgeNumber));
  m_numbers->Take(number);
  // Owned by the world's bridge ring from here on.
  auto* bridge = new StpBridge(&m_world, number, m_page.m_txHoldCount, m_page.m_maxAge, m_page.m_helloTime,
                               m_page.m_fwdDelay, m_page.m_protocol ? StpRevision::Rev2004 : StpRevision::D8);
  bridge->SetPriority(ReadBridgePriority(FormulaOf(body, kBridgePriorityCell)));

  const std::string pattern = FormulaOf(body, kLinePattern);
  std::int32_t power = pattern == kPatternOff ? pow_OFF : pattern == kPatternStarting ? pow_Starting : pow_ON;
  // On the first pass a bridge that is not off begins anew: starting when a random seed is set,
  // otherwise on. The line pattern is rewritten to match, since later extractions read the power
  // state from it. A bridge that is off stays off.
  if (m_page.m_extractFirstPass && power != pow_OFF) {
    power = m_page.m_randomSeed != 0 ? pow_Starting : pow_ON;
    SetFormula(body, kLinePattern, power == pow_Starting ? kPatternStarting : kPatternOn);
  }
  bridge->power = power;
  // The constructor started the tick; an unpowered bridge must not count time.
  if (power != pow_ON) bridge->PowerOff();
  bridge->forceVersion = FormulaOf(body, kLineColor) == kLineColorRstp ? 2 : 0;

  // Numbers are signed here, so a label with "ffffffff" reads as -1 and is refused.
  if (number < 1) return AsStatus(kErrBridgeNumberNotAllocated);
  bridge->hostShapes[StpBridge::kGroupShape] = group;
  bridge->hostShapes[StpBridge::kBodyShape] = body;
  bridge->hostShapes[StpBridge::kRootLabel] = rootLabel;
  bridge->hostShapes[StpBridge::kNumberLabel] = numberLabel;

  auto makePort = [&](int slot, std::int32_t portNumber) {
    StpPort* port = bridge->AddPort(slot, static_cast<std::uint8_t>(portNumber), DefaultPathCost());
    port->hostShape = labels[slot];
  };
  // Explicit port numbers are given out first, so that an automatic one cannot take them. If slot
  // 2 asks for 1 and slot 1 for nothing, slot 2 gets 1 here, and slot 1 finds it taken below and
  // gets 2. A duplicate or too large request fails the comparison and is left to the second loop.
  for (int slot = 1; slot < kSlotLimit; ++slot) {
    const std::int32_t wanted = labels[slot] ? ReadHex(DataOf(labels[slot], 1)) : 0;
    if (wanted != 0 && AllocatePortNumber(*bridge, wanted) == wanted) makePort(slot, wanted);
  }
  // Each slot still empty gets a port, starting the search at its own slot number. A port without
  // a label keeps an empty host shape, by which FinishPlug refuses to plug it.
  for (int slot = 1; slot < kSlotLimit; ++slot) {
    if (!bridge->portSlots[slot]) makePort(slot, AllocatePortNumber(*bridge, slot));
  }

  for (int slot = 1; slot < kSlotLimit; ++slot) {
    StpPort* port = bridge->portSlots[slot];
    if (!port) return AsStatus(kErrPortObjectMissing);
    // A label holds the port number in data 1, the path cost in data 2 and the priority in data 3.
    // A missing label reads as empty, which leaves the defaults.
    const std::int32_t cost = ReadPathCost(DataOf(labels[slot], 2));
    if (cost != 0) port->ownPortCost = cost;
    const std::string priorityText = DataOf(labels[slot], 3);
    // Hexadecimal, unlike the path cost: "80" is 128, and "100" is 256 and falls back to the
    // default. Here 0 is a real value, so only an empty text counts as not given.
    std::int32_t priority = priorityText.empty() ? kDefaultPortPriority : ReadHex(priorityText);
    if (priority < 0 || priority >= kPortPriorityLimit) priority = kDefaultPortPriority;
    port->portId.priority = static_cast<std::uint8_t>(priority);
  }
  made = bridge;
  return status;
}

// The index is built from the world's LANs on the first lookup, and MakeLan adds later ones to it.
// Null means that no LAN has the number.
SimLan* Extractor::FindLan(std::int32_t number) {
  if (!m_lans) {
    m_lans.emplace();
    for (SimLan* lan : m_world.Lans()) m_lans->emplace(lan->number, lan);
  }
  auto it = m_lans->find(number);
  return it == m_lans->end() ? nullptr : it->second;
}

SimLan* Extractor::MakeLan(std::int32_t number) {
  auto* lan = new SimLan(&m_world, number);  // owned by the world's LAN ring, last in it
  // Before the index exists nothing needs adding, since FindLan will pick this LAN up from the
  // world.
  if (m_lans) m_lans->emplace(number, lan);
  return lan;
}

// Ties one end of a segment to the bridge port it is glued to: finds the port, attaches it to the
// LAN, keeps the arrow cells of both ends and looks at what the far end touches. Needs the
// segment's LAN number to be written already.
Status Extractor::FinishPlug(StpBridge& bridge, const Ref<host::Connect>& connect,
                             const Ref<host::Shape>& segment) {
  Status status = host::kOk;
  const std::int32_t lanNumber = ReadHex(DataOf(segment, 1));
  if (lanNumber < 1) return AsStatus(kErrLanNotAllocated);

  Ref<host::Cell> point;
  status = connect->GetToCell(point);
  if (Failed(status)) return status;
  if (!point) return host::kMissing;
  std::string pointName;
  status = point->GetName(pointName);
  if (Failed(status)) return status;
  if (!NameHasPrefix(pointName, kConnectionXPrefix)) return AsStatus(kErrPortNumbMissing);
  // The name of the connection point on the body carries the port's slot in hex, the same
  // numbering as the label names in BeginBridge.
  const std::int32_t slot = ReadHex(pointName.substr(kConnectionXPrefix.size()));
  if (slot < 0 || slot >= kSlotLimit) return AsStatus(kErrPortNumbOutOfRange);
  StpPort* port = bridge.portSlots[slot];
  if (!port || !port->hostShape) return AsStatus(kErrPortNumbMissing);
  // A port takes one segment; a second one glued to the same point is an error and does not
  // replace the first.
  if (port->plugged) return AsStatus(kErrTwoSegmentsOnPort);

  port->plugged = true;
  SimLan* lan = FindLan(lanNumber);
  if (!lan) return AsStatus(kErrLanNotAllocated);
  // A bridge that is off or still starting keeps its port marked as plugged but not attached to
  // the LAN.
  if (bridge.power == pow_ON) AttachToLan(port, lan);

  Ref<host::Cell> nearEnd;
  status = connect->GetFromCell(nearEnd);
  if (Failed(status)) return status;
  std::string endName;
  if (nearEnd) (void)nearEnd->GetName(endName);
  // A segment can be drawn in either direction, so the name of the glued cell decides which
  // arrowhead is the near one. Any name other than the begin cell's counts as the end.
  const bool nearIsBegin = endName == kBeginX;
  port->hostCells[StpPort::kNearArrow] = CellOf(segment, nearIsBegin ? kBeginArrow : kEndArrow);
  port->hostCells[StpPort::kNearArrowSize] = CellOf(segment, nearIsBegin ? kBeginArrowSize : kEndArrowSize);
  port->hostCells[StpPort::kFarArrow] = CellOf(segment, nearIsBegin ? kEndArrow : kBeginArrow);
  port->hostCells[StpPort::kFarArrowSize] = CellOf(segment, nearIsBegin ? kEndArrowSize : kBeginArrowSize);

  Ref<host::Shape> far;
  bool farFound = false;
  status = ForEachConnect(segment, true, [&](const Ref<host::Connect>& other) {
    // ForEachItem has no early stop for success, so once the far end is found the remaining
    // connections are passed over here.
    if (farFound) return host::kOk;
    Ref<host::Cell> end;
    Status s = other->GetFromCell(end);
    if (Failed(s) || end == nearEnd) return s;
    farFound = true;
    return other->GetToSheet(far);
  });
  if (Failed(status)) return status;

  std::string farName;
  if (far) (void)far->GetName(farName);
  // An end glued to nothing makes an edge port, as does a starting shape below. A hub is no edge,
  // since other bridges may sit behind it, yet its end still shows what this port sends. With a
  // bridge at the far end neither flag is set, and unknown shapes are treated like that too.
  if (!far) {
    port->farShowsTx = port->edgePort = true;
  } else if (NameHasPrefix(farName, kIBridgePrefix)) {
    port->farShowsTx = port->edgePort = false;
  } else if (NameHasPrefix(farName, kHubPrefix)) {
    port->farShowsTx = true;
    port->edgePort = false;
  } else if (NameHasPrefix(farName, kWalkFromPrefix)) {
    port->farShowsTx = port->edgePort = true;
  } else {
    port->farShowsTx = port->edgePort = false;
  }
  return status;
}

Status ExtractNetwork(PageData& page, SimScenario& scenario, host::Application& app, bool firstPass) {
  if (!scenario.head) return host::kInvalidArgument;
  // The extractor lives for this one run, so its indexes of bridge numbers and LANs cannot outlast
  // the world's state.
  return Extractor(page, *scenario.head).Run(app, firstPass);
}

// The edge flags found in the drawing are copied to the administrative and operational flags
// first, so that they are in place before StartBridges runs. Call it once the network has been
// extracted.
void PrepareHeadWorld(SimWorld& head) {
  for (StpBridge* b = head.bridges->next; b != head.bridges; b = b->next)
    b->ForEachPort([](StpPort* p) { p->adminEdge = p->operEdge = p->edgePort; });
  SetPortsFromLans(&head);
  head.StartBridges();
}

}  // namespace drawing
