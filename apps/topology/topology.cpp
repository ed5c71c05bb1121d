/*
 * Builds networks of bridges, either in regular or random shapes or from lines of text, and throws
 * on input it cannot accept. The shaped generators number the bridges, place them on cells and
 * then join them; places must come before joins, because a link's slots are picked from the
 * positions of its two ends. The random generator places nothing and hands out slots in order. The
 * text reader appends line by line to one topology and checks each new line against it, so a name
 * must be declared before it is used. Sorting events and filling in missing bridge numbers wait
 * until the last line is read.
 */
#include "apps/topology/topology.h"

#include "apps/topology/settable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <sstream>

namespace rstpsim {

namespace {

// Spacing of the generators' grid, in inches: a bridge body is 1.2 by 0.7.
constexpr double kColumn = 2.2;
constexpr double kRow = 1.6;

// Where each slot's connection point lies from the body's centre, y upwards
// (the stencil's points, clockwise from the top left).
constexpr double kSlotDir[kSlots + 1][2] = {
    {0, 0},       {-0.4, 0.35}, {0, 0.35},   {0.4, 0.35}, {0.6, 0},
    {0.4, -0.35}, {0, -0.35},   {-0.4, -0.35}, {-0.6, 0},
};

[[noreturn]] void Fail(const std::string& message) { throw TopologyError{message}; }

// Both bounds are allowed values. `what` opens the sentence: MakeRing(2) gives "a ring's bridge
// count must be 3 to 10000, not 2".
void CheckCount(int n, int low, int high, const char* what) {
  if (n < low || n > high) {
    Fail(std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high) +
         ", not " + std::to_string(n));
  }
}

// Bridges named B1, B2, ... whose numbers read as their names: B10 is
// bridge 10 (0x10), so the drawing's hexadecimal labels match the names.
Topology Numbered(int n) {
  Topology t;
  for (int i = 1; i <= n; ++i) {
    TopoBridge b;
    b.name = "B" + std::to_string(i);
    // The decimal digits are read again as hexadecimal, so B9 gets 9 and B10 gets 16; 10 to 15 are
    // left out. The numbers still rise with i and stay distinct.
    b.number = std::stoi(std::to_string(i), nullptr, 16);
    t.bridges.push_back(b);
  }
  return t;
}

void Place(Topology& t, int bridge, double column, double row) {
  // The first call sizes the cells for all bridges, so bridges can be placed in any order. One not
  // placed yet sits at (0, 0).
  if (t.cells.size() < t.bridges.size()) t.cells.resize(t.bridges.size());
  t.cells[static_cast<std::size_t>(bridge)] = {column * kColumn, row * kRow};
}

// The free slot of `bridge` that faces (dx, dy) best (y downwards, as the
// cells are); 0 when every slot is taken.
int FacingSlot(const Topology& t, int bridge, double dx, double dy) {
  int best = 0;
  double best_score = -2;
  const double len = std::hypot(dx, dy);
  for (int s = 1; s <= kSlots; ++s) {
    if (t.SlotUsed({bridge, s})) continue;
    // The table's y points up while dx and dy are measured downwards, hence the minus sign.
    const double sx = kSlotDir[s][0], sy = -kSlotDir[s][1];
    // Two bridges in the same cell have no direction between them; scoring 0 avoids a division by
    // zero, and the lowest free slot wins.
    const double score = len > 0 ? (sx * dx + sy * dy) / (std::hypot(sx, sy) * len) : 0;
    // The small margin keeps rounding noise from deciding between equal scores: the lower slot
    // number stays.
    if (score > best_score + 1e-9) {
      best = s;
      best_score = score;
    }
  }
  return best;
}

std::pair<double, double> Cell(const Topology& t, int bridge) {
  return t.cells[static_cast<std::size_t>(bridge)];
}

// A link between two placed bridges, each end on the slot facing the other.
void Join(Topology& t, int a, int b) {
  // Both bridges must have been given cells by Place, and a and b must differ: with a equal to b
  // both searches would return the same slot.
  const auto [ax, ay] = Cell(t, a);
  const auto [bx, by] = Cell(t, b);
  const int sa = FacingSlot(t, a, bx - ax, by - ay);
  const int sb = FacingSlot(t, b, ax - bx, ay - by);
  if (sa == 0 || sb == 0) Fail("internal: no free slot for a link");
  t.links.push_back({{a, sa}, {b, sb}});
}

}  // namespace

// Nothing is cached: the answer comes from the edge flag, the links and the hubs on each call.
// Adding a link or hub end, or setting the flag, is therefore all it takes to occupy a slot.
bool Topology::SlotUsed(const PortEnd& end) const {
  if (bridges[static_cast<std::size_t>(end.bridge)].ports[end.slot].edge) return true;
  for (const auto& [a, b] : links) {
    if (a == end || b == end) return true;
  }
  for (const auto& hub : hubs) {
    if (std::find(hub.ends.begin(), hub.ends.end(), end) != hub.ends.end()) return true;
  }
  return false;
}

int Topology::FreeSlotCount(int bridge) const {
  int n = 0;
  for (int s = 1; s <= kSlots; ++s) n += SlotUsed({bridge, s}) ? 0 : 1;
  return n;
}

Topology MakeLine(int n) {
  CheckCount(n, 1, kMaxBridges, "a line's bridge count");
  Topology t = Numbered(n);
  // A long line snakes down the page, six bridges a row.
  const int columns = std::min(n, 6);
  for (int i = 0; i < n; ++i) {
    const int row = i / columns;
    // Odd rows run right to left, so that neighbours in the line stay neighbours on the page. With
    // 8 bridges, index 5 ends row 0 at column 5, index 6 lies right below it at column 5 of row 1,
    // and index 7 at column 4.
    const int col = row % 2 == 0 ? i % columns : columns - 1 - i % columns;
    Place(t, i, col, row);
  }
  for (int i = 0; i + 1 < n; ++i) Join(t, i, i + 1);
  return t;
}

Topology MakeRing(int n) {
  // With fewer than three bridges the closing link would repeat the first link or join a bridge to
  // itself.
  CheckCount(n, 3, kMaxBridges, "a ring's bridge count");
  Topology t = Numbered(n);
  // Two rows: along the top to the right, back along the bottom.
  const int top = (n + 1) / 2;
  for (int i = 0; i < n; ++i) {
    if (i < top) {
      Place(t, i, i, 0);
    } else {
      // With n = 5 the top row holds three: indexes 0, 1, 2 at columns 0, 1, 2, then 3 below at
      // column 2 and 4 at column 1. An even n ends at column 0, right under the first bridge.
      Place(t, i, top - 1 - (i - top), 1);
    }
  }
  for (int i = 0; i < n; ++i) Join(t, i, (i + 1) % n);
  return t;
}

Topology MakeStar(int leaves) {
  // Each leaf takes one slot of the centre, so the slots bound the leaves.
  CheckCount(leaves, 1, kSlots, "a star's leaf count");
  Topology t = Numbered(leaves + 1);
  Place(t, 0, 1, 1);
  // Around the centre: right, left, above, below, then the corners.
  constexpr int kAround[kSlots][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {0, 0}, {2, 0}, {2, 2}, {0, 2}};
  for (int i = 1; i <= leaves; ++i) {
    Place(t, i, kAround[i - 1][0], kAround[i - 1][1]);
    // The leaf was placed just above, which is all Join needs; later leaves need not have cells of
    // their own yet.
    Join(t, 0, i);
  }
  return t;
}

Topology MakeGrid(int rows, int columns) {
  CheckCount(rows, 1, kMaxBridges, "a grid's row count");
  CheckCount(columns, 1, kMaxBridges, "a grid's column count");
  // Checking rows and columns singly first keeps this product at 100 million or less, within an
  // int.
  CheckCount(rows * columns, 1, kMaxBridges, "a grid's bridge count");
  Topology t = Numbered(rows * columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) Place(t, r * columns + c, c, r);
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int i = r * columns + c;
      if (c + 1 < columns) Join(t, i, i + 1);
      if (r + 1 < rows) Join(t, i, i + columns);
    }
  }
  return t;
}

Topology MakeTree(int depth, int fanout) {
  // One slot of each bridge below the root is kept for the link to its parent.
  CheckCount(fanout, 1, kSlots - 1, "a tree's fan-out");
  CheckCount(depth, 0, kMaxBridges, "a tree's depth");
  // `level` is the size of the deepest level so far and `total` the sum of all levels. Depth 2
  // with fan-out 2 gives level 4 and total 7. Testing inside the loop stops the growth long before
  // a deep tree could overflow.
  long total = 1, level = 1;
  for (int d = 0; d < depth; ++d) {
    level *= fanout;
    total += level;
    if (total > kMaxBridges) Fail("a tree of that depth and fan-out has more than " +
                                  std::to_string(kMaxBridges) + " bridges");
  }
  Topology t = Numbered(static_cast<int>(total));
  // Breadth first: the children of bridge i are fanout*i+1 ... fanout*i+fanout.
  // Leaves take one column each; a parent sits above the middle of its children.
  std::vector<double> column(static_cast<std::size_t>(total));
  std::vector<int> row(static_cast<std::size_t>(total));
  // A parent's index is lower than its child's, so going upwards finds the parent's row already
  // set; the root keeps row 0.
  for (long i = 1; i < total; ++i) row[static_cast<std::size_t>(i)] = row[static_cast<std::size_t>((i - 1) / fanout)] + 1;
  double next_leaf = 0;
  const long first_leaf = total - level;
  for (long i = first_leaf; i < total; ++i) column[static_cast<std::size_t>(i)] = next_leaf++;
  // Going down from the last inner bridge means that children have their columns before their
  // parent needs them. In the tree of 7, leaves 3 to 6 get columns 0 to 3, bridge 2 gets 2.5,
  // bridge 1 gets 0.5 and the root 1.5. With depth 0 the root is itself the leaf and this loop
  // does not run.
  for (long i = first_leaf - 1; i >= 0; --i) {
    const long first = fanout * i + 1, last = fanout * i + fanout;
    column[static_cast<std::size_t>(i)] =
        (column[static_cast<std::size_t>(first)] + column[static_cast<std::size_t>(last)]) / 2;
  }
  for (long i = 0; i < total; ++i) {
    Place(t, static_cast<int>(i), column[static_cast<std::size_t>(i)], row[static_cast<std::size_t>(i)]);
  }
  for (long i = 1; i < total; ++i) Join(t, static_cast<int>((i - 1) / fanout), static_cast<int>(i));
  return t;
}

Topology MakeRandom(int n, std::uint32_t seed, int extra, int hubs) {
  CheckCount(n, 2, kMaxBridges, "a random network's bridge count");
  CheckCount(extra, 0, 2 * n, "the number of extra links");
  CheckCount(hubs, 0, std::max(1, n / 3), "the number of hubs");
  Topology t = Numbered(n);
  // mt19937's raw output is the same everywhere; its distributions are not.
  std::mt19937 random(seed);
  // The remainder is taken by hand to keep the result the same everywhere. `bound` must be above
  // zero. Each call uses up one raw number, so adding, dropping or reordering calls changes the
  // network that a seed gives.
  auto pick = [&random](int bound) { return static_cast<int>(random() % static_cast<std::uint32_t>(bound)); };
  // No places: the drawing lays the network out and then turns each end to
  // the slot facing its far end, so any free slot serves here.
  t.slotsFree = true;
  std::vector<int> used(static_cast<std::size_t>(n));  // slots taken, from slot 1 up
  auto next_slot = [&used](int b) { return ++used[static_cast<std::size_t>(b)]; };
  auto has_free = [&used](int b) { return used[static_cast<std::size_t>(b)] < kSlots; };
  auto join = [&](int a, int b) { t.links.push_back({{a, next_slot(a)}, {b, next_slot(b)}}); };
  // Picks among the bridges with a slot left, leaving out `avoid`; -1 leaves out none. Returns -1
  // when there is no candidate, without drawing a number.
  auto free_bridge = [&](int avoid) {
    std::vector<int> candidates;
    for (int i = 0; i < n; ++i) {
      if (i != avoid && has_free(i)) candidates.push_back(i);
    }
    return candidates.empty() ? -1 : candidates[static_cast<std::size_t>(pick(static_cast<int>(candidates.size())))];
  };
  // Linking each bridge to an earlier one makes the network connected and free of loops. The
  // search for a free j ends, because the i earlier bridges hold 2(i - 1) link ends between them,
  // fewer than their 8i slots.
  for (int i = 1; i < n; ++i) {
    int j = pick(i);
    while (!has_free(j)) j = (j + 1) % i;
    join(j, i);
  }
  for (int k = 0; k < extra; ++k) {
    const int a = free_bridge(-1);
    const int b = a < 0 ? -1 : free_bridge(a);
    // Fewer than two bridges have a slot left, so no further link can be made and the network has
    // fewer extra links than asked for.
    if (b < 0) break;
    join(a, b);
  }
  for (int h = 0; h < hubs; ++h) {
    const int size = 2 + pick(3);
    t.hubs.push_back({"H" + std::to_string(h + 1), {}});
    std::set<int> members;
    for (int k = 0; k < size; ++k) {
      const int b = free_bridge(-1);
      // A bridge drawn a second time is skipped, not redrawn, so a hub can end up with fewer ports
      // than `size`. The test comes before next_slot, so a skipped draw takes no slot.
      if (b < 0 || !members.insert(b).second) continue;
      t.hubs.back().ends.push_back({b, next_slot(b)});
    }
    // A hub needs two ends to join anything. Its slot was the last one its bridge handed out, so
    // counting back by one frees exactly that slot.
    if (t.hubs.back().ends.size() < 2) {
      for (const PortEnd& end : t.hubs.back().ends) --used[static_cast<std::size_t>(end.bridge)];
      t.hubs.pop_back();
    }
  }
  return t;
}

// Splits at the first x, and both halves must be numbers to their last character: "4x8" gives 4
// and 8, while "4x", "x8" and "4x8x2" give nothing. The range is not checked here: "-1x3" parses,
// and MakeGrid refuses it.
std::optional<std::pair<int, int>> ParseGridSize(const std::string& text) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  int rows = 0, columns = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto r = std::from_chars(begin, begin + x, rows);
  auto c = std::from_chars(begin + x + 1, end, columns);
  if (r.ec != std::errc() || r.ptr != begin + x || c.ec != std::errc() || c.ptr != end) return std::nullopt;
  return std::pair{rows, columns};
}

// ---- The topology text ----

namespace {

// What earlier lines declared, carried from line to line. Bridges are appended and not removed, so
// the indexes in bridge_index stay valid. The first error throws and ends the reading, so a
// handler need not undo what it has already stored.
struct Parser {
  Topology t;
  std::map<std::string, int> bridge_index;
  std::set<std::string> hub_names;
  std::set<std::string> link_names;
  std::string source;
  int line = 0;

  [[noreturn]] void Error(const std::string& what) const {
    Fail(source + ":" + std::to_string(line) + ": " + what);
  }

  // Having no full stop in a name lets LinkLine tell a link's name from a port and lets End split
  // at the stop. A dash is allowed, which AtLine has to allow for.
  static bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 40) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
      // isalnum is undefined for negative values, which a plain char may hold for bytes above 127.
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
  }

  // The whole text must be the number. In base 16 there is no 0x prefix: "80" gives 128, while
  // "0x80" stops at the x and is refused. The limits in the message are written in the same base,
  // so a port priority reads "from 0 to ff".
  int Number(const std::string& text, int base, long low, long high, const std::string& what) const {
    long value = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, value, base);
    if (r.ec != std::errc() || r.ptr != end || value < low || value > high) {
      std::ostringstream os;
      os << what << " '" << text << "' is not a " << (base == 16 ? "hexadecimal " : "") << "number from ";
      if (base == 16) os << std::hex;
      os << low << " to " << high;
      Error(os.str());
    }
    return static_cast<int>(value);
  }

  PortEnd End(const std::string& text) const {
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos) Error("'" + text + "' is not BRIDGE.PORT");
    const std::string name = text.substr(0, dot);
    auto it = bridge_index.find(name);
    if (it == bridge_index.end()) Error("unknown bridge '" + name + "'");
    return {it->second, Number(text.substr(dot + 1), 10, 1, kSlots, "port")};
  }

  // A slot is used once: by one link, one hub or as an edge.
  void Claim(const PortEnd& end, const std::string& text) const {
    // This looks but does not reserve: the slot counts as taken once the caller stores the link,
    // hub or edge. Two equal ports within one statement therefore need a check of their own.
    if (t.SlotUsed(end)) Error("port " + text + " is already connected");
  }

  static std::pair<std::string, std::string> KeyValue(const std::string& word) {
    const std::size_t eq = word.find('=');
    // A word without '=' comes back with an empty value, which is how the bare word `edge` is
    // accepted.
    if (eq == std::string::npos) return {word, {}};
    return {word.substr(0, eq), word.substr(eq + 1)};
  }

  // A KEY=VALUE word of a bridge or port line and what it sets.
  template <typename T>
  struct Setting {
    const char* key;
    void (Parser::*set)(T& into, const std::string& value, const std::string& word);
  };

  template <typename T, std::size_t N>
  void Set(const Setting<T> (&settings)[N], T& into, const std::string& word, const char* unknown) {
    auto [key, value] = KeyValue(word);
    for (const Setting<T>& setting : settings)
      if (key == setting.key) return (this->*setting.set)(into, value, word);
    // `unknown` ends in an opening quote that the word and the last quote complete: unknown port
    // setting 'cots=5'.
    Error(unknown + word + "'");
  }

  void BridgeNumber(TopoBridge& b, const std::string& value, const std::string&) {
    b.number = Number(value, 16, 1, 0xfff, "number");
    // The bridge being read is not in the list yet, so it cannot clash with itself. Bridges
    // without a number hold 0, which the range above rules out.
    for (const auto& other : t.bridges) {
      if (other.number == b.number) Error("bridge number " + value + " is taken by '" + other.name + "'");
    }
  }
  void BridgePriority(TopoBridge& b, const std::string& value, const std::string&) {
    const Checked c = CheckBridgePriority(value);
    if (!c.error.empty()) Error(c.error);
    b.priority = static_cast<int>(c.value);
  }
  void ForceVersion(TopoBridge& b, const std::string& value, const std::string&) {
    if (value != "0" && value != "2") Error("forceVersion '" + value + "' must be 2 (RSTP) or 0 (STP)");
    b.forceVersion = value == "0" ? 0 : 2;
  }
  void Power(TopoBridge& b, const std::string& value, const std::string&) {
    if (value != "on" && value != "off") Error("power '" + value + "' must be on or off");
    b.powered = value == "on";
  }

  void BridgeLine(const std::vector<std::string>& w) {
    if (w.size() < 2) Error("'bridge' needs a name");
    if (!ValidName(w[1])) Error("'" + w[1] + "' is not a name (letters, digits, _ and -)");
    if (bridge_index.count(w[1])) Error("bridge '" + w[1] + "' is declared twice");
    if (static_cast<int>(t.bridges.size()) >= kMaxBridges) Error("more than " + std::to_string(kMaxBridges) + " bridges");
    TopoBridge b;
    b.name = w[1];
    static constexpr Setting<TopoBridge> kBridgeSettings[] = {{"number", &Parser::BridgeNumber},
                                                              {"priority", &Parser::BridgePriority},
                                                              {"forceVersion", &Parser::ForceVersion},
                                                              {"power", &Parser::Power}};
    for (std::size_t i = 2; i < w.size(); ++i) Set(kBridgeSettings, b, w[i], "unknown bridge setting '");
    // The size before the push is the index the new bridge will have, so this must come first.
    bridge_index[b.name] = static_cast<int>(t.bridges.size());
    t.bridges.push_back(b);
  }

  void LinkLine(const std::vector<std::string>& w) {
    // link [NAME] A.1 B.1: a name has no full stop, a port has one.
    const bool named = w.size() == 4 && w[1].find('.') == std::string::npos;
    if (w.size() != 3 && !named) Error("'link' needs two ports and may have a name: link A.1 B.1, link uplink A.1 B.1");
    const std::size_t first = named ? 2 : 1;
    if (named) {
      if (!ValidName(w[1])) Error("'" + w[1] + "' is not a name (letters, digits, _ and -)");
      if (!link_names.insert(w[1]).second) Error("link '" + w[1] + "' is declared twice");
    }
    const PortEnd a = End(w[first]), b = End(w[first + 1]);
    // Tested before Claim, which sees stored links and would let the same free port pass twice.
    if (a == b) Error("a link from " + w[first] + " to itself");
    Claim(a, w[first]);
    Claim(b, w[first + 1]);
    // The link's index is the count before it is stored; after the push it would point one too
    // far.
    if (named) t.linkNames.push_back({t.links.size(), w[1]});
    t.links.push_back({a, b});
  }

  void SetLine(const std::vector<std::string>& w) {
    if (w.size() != 3) Error("'set' needs a setting and a value: set MaxAge 32");
    const PageSettingRule* rule = FindPageSetting(w[1]);
    if (!rule) Error("'" + w[1] + "' is not a setting that can be set (MaxAge, HelloTime, FwdDelay, TxHoldCount, ...)");
    const Checked c = CheckPageSetting(*rule, w[2]);
    if (!c.error.empty()) Error(c.error);
    // Stored under the rule's own name and with the checked text, not with the words as typed.
    t.settings.push_back({rule->name, c.text});
  }

  // at T link A.1-B.1 down|up, at T bridge A off|on: checked here against
  // the declarations, drawn later as the recorder's changes.
  void AtLine(const std::vector<std::string>& w) {
    if (w.size() != 5 || (w[2] != "link" && w[2] != "bridge"))
      Error("'at' needs a time and a change: at 10 link A.1-B.1 down, at 30 bridge A off");
    TopoEvent e;
    e.line = line;
    e.timeMs = EventTime(w[1]);
    e.words.assign(w.begin() + 2, w.end());
    if (w[2] == "link") {
      if (w[4] != "down" && w[4] != "up") Error("a link goes 'down' or 'up', not '" + w[4] + "'");
      if (!link_names.count(w[3])) {
        // The dash is sought after the first full stop because bridge names may contain dashes:
        // "core-1.2-B.1" splits into "core-1.2" and "B.1". Without a full stop the search finds
        // nothing and the error follows.
        const std::size_t dash = w[3].find('-', w[3].find('.'));
        if (dash == std::string::npos) Error("'" + w[3] + "' is not a link: A.1-B.1 or a link's name");
        const PortEnd a = End(w[3].substr(0, dash)), b = End(w[3].substr(dash + 1));
        // The ends may be named in either order, whichever way round the link was declared.
        if (std::none_of(t.links.begin(), t.links.end(), [&](const auto& l) {
              return (l.first == a && l.second == b) || (l.first == b && l.second == a);
            }))
          Error("no link joins " + w[3].substr(0, dash) + " and " + w[3].substr(dash + 1) + " (declare it first)");
      }
    } else {
      if (w[4] != "off" && w[4] != "on") Error("a bridge goes 'off' or 'on', not '" + w[4] + "'");
      if (!bridge_index.count(w[3])) Error("unknown bridge '" + w[3] + "'");
    }
    t.events.push_back(std::move(e));
  }

  std::int32_t EventTime(const std::string& text) const {
    double seconds = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, seconds);
    // Written as a negated comparison so that "nan", which from_chars accepts, is refused too; the
    // upper limit catches "inf". That limit also keeps the milliseconds at 100 million or less,
    // within 32 bits: "2.5" gives 2500.
    if (r.ec != std::errc() || r.ptr != end || !(seconds >= 0.001) || seconds > kMaxEventSeconds)
      Error("time '" + text + "' is not a number of seconds from 0.001 to " + std::to_string(kMaxEventSeconds));
    return static_cast<std::int32_t>(std::lround(seconds * 1000));
  }

  void HubLine(const std::vector<std::string>& w) {
    if (w.size() < 4) Error("'hub' needs a name and at least two ports: hub H A.2 B.2");
    if (!ValidName(w[1])) Error("'" + w[1] + "' is not a name (letters, digits, _ and -)");
    if (!hub_names.insert(w[1]).second) Error("hub '" + w[1] + "' is declared twice");
    // The first two words are `hub` and the name. The check for four words above keeps this
    // unsigned subtraction from wrapping.
    if (w.size() - 2 > static_cast<std::size_t>(kMaxHubEnds)) Error("a hub joins at most " + std::to_string(kMaxHubEnds) + " ports");
    TopoHub hub;
    hub.name = w[1];
    for (std::size_t i = 2; i < w.size(); ++i) {
      const PortEnd end = End(w[i]);
      Claim(end, w[i]);
      // Claim cannot see the ends gathered in `hub` until it is stored below, so repeats within
      // the line are looked for here.
      if (std::find(hub.ends.begin(), hub.ends.end(), end) != hub.ends.end()) Error("port " + w[i] + " is named twice");
      hub.ends.push_back(end);
    }
    t.hubs.push_back(hub);
  }

  // `settings` refers into t.bridges, so what the setters write lands in the topology itself. A
  // Port must not outlive its line: adding a bridge may move the vector's contents.
  struct Port {
    PortEnd end;
    std::string text;
    PortSettings& settings;
  };
  void Cost(Port& p, const std::string& value, const std::string&) {
    // Starts at 1 because 0 in this field means that no cost was given.
    p.settings.cost = Number(value, 10, 1, 200000000, "cost");
  }
  void PortPriority(Port& p, const std::string& value, const std::string&) {
    p.settings.priority = Number(value, 16, 0, 0xff, "priority");
  }
  void Edge(Port& p, const std::string& value, const std::string& word) {
    if (!value.empty()) Error("unknown port setting '" + word + "'");
    // Refuses a port that a link or hub already uses. Once the flag is set, SlotUsed reports the
    // slot as taken, so a later link or hub is refused in turn.
    Claim(p.end, p.text);
    p.settings.edge = true;
  }

  void PortLine(const std::vector<std::string>& w) {
    if (w.size() < 3) Error("'port' needs a port and a setting: port A.1 cost=20");
    const PortEnd end = End(w[1]);
    Port port{end, w[1], t.bridges[static_cast<std::size_t>(end.bridge)].ports[end.slot]};
    static constexpr Setting<Port> kPortSettings[] = {
        {"cost", &Parser::Cost}, {"priority", &Parser::PortPriority}, {"edge", &Parser::Edge}};
    for (std::size_t i = 2; i < w.size(); ++i) Set(kPortSettings, port, w[i], "unknown port setting '");
  }

  void Line(const std::string& raw) {
    // Text from the first # on is dropped, wherever it stands. Without one, find returns npos and
    // the whole line is kept.
    std::string text = raw.substr(0, raw.find('#'));
    std::istringstream is(text);
    std::vector<std::string> w;
    for (std::string word; is >> word;) w.push_back(word);
    if (w.empty()) return;
    // The statements of the text, each by its first word.
    static constexpr std::pair<const char*, void (Parser::*)(const std::vector<std::string>&)> kStatements[] = {
        {"bridge", &Parser::BridgeLine}, {"link", &Parser::LinkLine}, {"hub", &Parser::HubLine},
        {"port", &Parser::PortLine},     {"set", &Parser::SetLine},   {"at", &Parser::AtLine}};
    for (const auto& [word, statement] : kStatements)
      if (w[0] == word) return (this->*statement)(w);
    Error("unknown line '" + w[0] + "' (bridge, link, hub, port, set or at)");
  }
};

}  // namespace

Topology ParseTopology(const std::string& text, const std::string& source) {
  Parser p;
  p.source = source;
  std::istringstream is(text);
  for (std::string raw; std::getline(is, raw);) {
    // Counted before the line is read, blank and comment lines included, so messages and events
    // carry the number an editor shows.
    ++p.line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    p.Line(raw);
  }
  if (p.t.bridges.empty()) Fail(source + ": no bridges (a line such as 'bridge A')");
  // A stable sort keeps changes set for the same moment in the order of the text.
  std::stable_sort(p.t.events.begin(), p.t.events.end(),
                   [](const TopoEvent& a, const TopoEvent& b) { return a.timeMs < b.timeMs; });
  // Bridges without a number take the next free one, in declaration order.
  std::set<int> taken;
  // Given numbers are gathered first, since a later bridge may have claimed a low one. For A, B
  // number=1 and C, A gets 2 and C gets 3.
  for (const auto& b : p.t.bridges) {
    if (b.number) taken.insert(b.number);
  }
  // `next` need not go back for a later bridge: every number it has passed is taken.
  int next = 1;
  for (auto& b : p.t.bridges) {
    if (b.number) continue;
    while (taken.count(next)) ++next;
    b.number = next;
    taken.insert(next);
  }
  return p.t;
}

}  // namespace rstpsim
