#include "apps/topology/placement.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <tuple>

#include "host/stencil.h"
#include "picture/graph_layout.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

struct Pt {
  double x, y;
};

Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt operator*(double k, Pt a) { return {k * a.x, k * a.y}; }
double Dot(Pt a, Pt b) { return a.x * b.x + a.y * b.y; }
double Length(Pt a) { return std::hypot(a.x, a.y); }

// Room Graphviz keeps around a bridge body and a hub for the port labels,
// the root mark and the edge stubs, and the lengths their links want.
constexpr double kBridgeRoom[2] = {1.7, 1.3};
constexpr double kHubRoom[2] = {1.6, 0.6};
constexpr double kLinkLength = 2.4, kHubLinkLength = 1.8;
// How near a segment may pass a box it does not end on, and how far past
// that a nudge moves the box.
constexpr double kClearance = 0.12, kNudgeSlack = 0.05;
// The room kept between two boxes for the root mark and the port labels.
constexpr double kBoxGap = 0.5;
// A bound on the rounds of nudging; what is left after them stays as it is.
constexpr int kNudgeRounds = 200;
constexpr int kNudgePatience = 30;
constexpr std::size_t kPatientUpTo = 600;
// A bound on the spreads of a layout that nudging leaves unclear, and how
// much each spreads it.
constexpr int kSpreads = 8;
constexpr double kSpreadFactor = 1.2;
// A box that nudging leaves in a segment's way is moved to the nearest clear
// place on rings round it: so many directions a ring, rings this far apart,
// this many rings, and a bound on the rounds of moving boxes.
constexpr int kRingDirections = 16;
constexpr double kRingStep = 0.25;
constexpr int kRings = 48;
constexpr int kMoveRounds = 8;
// A bound on the rounds of turning slots towards each other.
constexpr int kSlotRounds = 6;
constexpr double kMaxStep = 0.25;
constexpr double kGridCell = 3.0;

// The stencil's shapes measured once from real ones: a bridge body's half
// size and slots, a hub's half size and points, as offsets from the
// centre, y downwards.
struct Stencil {
  Pt body{}, hub{};
  Pt slot[kSlots + 1]{};
  Pt hubPoint[kMaxHubEnds + 1]{};
};

Pt Offset(PagePoint at, PagePoint centre) { return {at.x - centre.x, centre.y - at.y}; }

const Stencil& Shapes() {
  static const Stencil measured = [] {
    Stencil m;
    const host::Ref<host::MemShape> body = host::stencil::BodyOf(host::stencil::Bridge(10, 10, 0));
    const PagePoint bc = CentreOnPage(body);
    m.body = {body->Inches("Width") / 2, body->Inches("Height") / 2};
    for (int s = 1; s <= kSlots; ++s) m.slot[s] = Offset(ConnectionPoint(body, s), bc);
    const host::Ref<host::MemShape> hub = host::stencil::Hub(10, 10);
    const PagePoint hc = CentreOnPage(hub);
    m.hub = {hub->Inches("Width") / 2, hub->Inches("Height") / 2};
    for (int p = 1; p <= kMaxHubEnds; ++p) m.hubPoint[p] = Offset(ConnectionPoint(hub, p), hc);
    return m;
  }();
  return measured;
}

// Whether the segment a-b enters the open box around `centre`.
bool Enters(Pt a, Pt b, Pt centre, Pt half) {
  double t0 = 0, t1 = 1;
  const double d[2] = {b.x - a.x, b.y - a.y};
  const double lo[2] = {centre.x - half.x - a.x, centre.y - half.y - a.y};
  const double hi[2] = {centre.x + half.x - a.x, centre.y + half.y - a.y};
  for (int k = 0; k < 2; ++k) {
    if (std::abs(d[k]) < 1e-12) {
      if (lo[k] >= 0 || hi[k] <= 0) return false;
      continue;
    }
    double e0 = lo[k] / d[k], e1 = hi[k] / d[k];
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::max(t0, e0);
    t1 = std::min(t1, e1);
    if (t0 >= t1 - 1e-9) return false;
  }
  return true;
}

bool Crossing(Pt a, Pt b, Pt c, Pt d) {
  auto side = [](Pt p, Pt q, Pt r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Whether a segment from the slot at `offset` towards `to` (both from the
// body's centre) starts into the body.
bool IntoBody(Pt offset, Pt to) {
  const Pt d = to - offset;
  const double len = Length(d);
  if (len == 0) return false;
  const Pt q = offset + (1e-3 / len) * d;
  const Pt half = Shapes().body;
  return std::abs(q.x) < half.x - 1e-9 && std::abs(q.y) < half.y - 1e-9;
}

// A segment as drawn, with the nodes it ends on (-1: a free end).
struct Segment {
  Pt a, b;
  int na, nb;
  int sa = 0, sb = 0;  // the slots at a bridge's end
};

class Planner {
 public:
  explicit Planner(Topology& t)
      : t_(t), bridges_(t.bridges.size()), nodes_(t.bridges.size() + t.hubs.size()), aimed_(bridges_) {}

  Placement Run() {
    const bool placed = t_.cells.size() == nodes_;
    p_.places = placed ? t_.cells : GraphvizPlaces();
    // Nudging that ends with a box still in the way moves each such box to a
    // clear place of its own, which mends a box that the segments round it
    // hold on a segment, and nudges again; failing that, it spreads the
    // places and tries again: the boxes keep their size, so they stand
    // further apart. A large network does neither, for time.
    const int spreads = nodes_ > kPatientUpTo ? 0 : kSpreads;
    auto clear = [&] { return NudgeAll(placed) || (spreads > 0 && MoveBoxesClear() && NudgeAll(placed)); };
    for (int spread = 0; !clear() && spread < spreads; ++spread)
      for (auto& [x, y] : p_.places) {
        x *= kSpreadFactor;
        y *= kSpreadFactor;
      }
    return std::move(p_);
  }

 private:
  // Chooses the slots and nudges until nothing is in the way or a bound.
  // True when nothing is left in the way.
  bool NudgeAll(bool placed) {
    std::size_t fewest = SIZE_MAX;
    // A large network too dense to clear stops once the boxes in the way no
    // longer grow fewer; a smaller one may take every round to clear.
    const int patience = nodes_ > kPatientUpTo ? kNudgePatience : kNudgeRounds;
    for (int round = 0, since = 0;; ++round) {
      if (t_.slotsFree) ChooseSlots(round == 0);
      else ChooseHubPoints();
      if (placed) return true;
      if (round == kNudgeRounds || since == patience) return false;
      const std::size_t moved = Nudge();
      if (moved == 0) return true;
      since = moved < fewest ? 0 : since + 1;
      fewest = std::min(fewest, moved);
    }
  }

  Pt At(std::size_t node) const { return {p_.places[node].first, p_.places[node].second}; }
  Pt Half(std::size_t node) const { return node < bridges_ ? Shapes().body : Shapes().hub; }
  Pt SlotAt(const PortEnd& end) const { return At(static_cast<std::size_t>(end.bridge)) + Shapes().slot[end.slot]; }

  // Graphviz's spring layout; a circle when Graphviz cannot lay it out.
  std::vector<std::pair<double, double>> GraphvizPlaces() const {
    std::vector<picture::LayoutNode> nodes(bridges_, {kBridgeRoom[0], kBridgeRoom[1]});
    nodes.resize(nodes_, {kHubRoom[0], kHubRoom[1]});
    std::vector<picture::LayoutEdge> edges;
    for (const auto& [a, b] : t_.links) edges.push_back({a.bridge, b.bridge, kLinkLength});
    for (std::size_t h = 0; h < t_.hubs.size(); ++h)
      for (const PortEnd& end : t_.hubs[h].ends) edges.push_back({end.bridge, static_cast<int>(bridges_ + h), kHubLinkLength});
    std::vector<std::pair<double, double>> places;
    std::string error;
    if (picture::LayOutNetwork(nodes, edges, places, error)) return places;
    const double radius = std::max(1.6, static_cast<double>(nodes_) * 2.0 / (2 * std::numbers::pi));
    places.resize(nodes_);
    for (std::size_t i = 0; i < nodes_; ++i) {
      const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(nodes_);
      places[i] = {radius * 1.4 * (1 + std::sin(a)), radius * (1 - std::cos(a))};
    }
    return places;
  }

  // The ends a bridge's segments start from, each with the point it heads for.
  struct Heading {
    PortEnd* end;
    Pt target;
  };

  // Each link and hub end moves to the slot that faces its far end: first
  // aiming at the far bridge's or hub's centre (when `fresh`), then at the
  // far end's own slot or hub point, until no slot moves; then two segments
  // of one bridge that cross trade their slots.
  void ChooseSlots(bool fresh) {
    std::vector<std::vector<Heading>> around(bridges_);
    auto aim = [&](int round) {
      for (auto& list : around) list.clear();
      for (auto& [a, b] : t_.links) {
        around[static_cast<std::size_t>(a.bridge)].push_back({&a, round == 0 ? At(static_cast<std::size_t>(b.bridge)) : SlotAt(b)});
        around[static_cast<std::size_t>(b.bridge)].push_back({&b, round == 0 ? At(static_cast<std::size_t>(a.bridge)) : SlotAt(a)});
      }
      for (std::size_t h = 0; h < t_.hubs.size(); ++h)
        for (std::size_t k = 0; k < t_.hubs[h].ends.size(); ++k) {
          PortEnd& end = t_.hubs[h].ends[k];
          const Pt hub = At(bridges_ + h);
          around[static_cast<std::size_t>(end.bridge)].push_back(
              {&end, round == 0 ? hub : hub + Shapes().hubPoint[p_.hubPoints[h][k]]});
        }
    };
    for (int round = fresh ? 0 : 1; round < kSlotRounds; ++round) {
      aim(round);
      bool moved = false;
      for (std::size_t i = 0; i < bridges_; ++i) moved = AssignSlots(i, around[i]) || moved;
      ChooseHubPoints();
      if (round > 0 && !moved) break;
    }
    for (std::size_t i = 0; i < bridges_; ++i) {
      const Pt c = At(i);
      auto& list = around[i];
      for (std::size_t p = 0; p < list.size(); ++p)
        for (std::size_t q = p + 1; q < list.size(); ++q) {
          if (!Crossing(SlotAt(*list[p].end), list[p].target, SlotAt(*list[q].end), list[q].target)) continue;
          if (IntoBody(Shapes().slot[list[q].end->slot], list[p].target - c) ||
              IntoBody(Shapes().slot[list[p].end->slot], list[q].target - c))
            continue;
          std::swap(list[p].end->slot, list[q].end->slot);
        }
    }
    ChooseHubPoints();
  }

  // The slots that serve the headings best: the least total turn between
  // a slot's own outward direction and its heading, a segment that starts
  // into the body costing more than any turn; found over every subset of
  // the free slots. An edge port keeps its slot.
  // True when a slot changed.
  bool AssignSlots(std::size_t bridge, const std::vector<Heading>& headings) {
    const std::size_t n = headings.size();
    if (n == 0) return false;
    const Pt c = At(bridge);
    // Nothing moved about this bridge since it last chose: the same choice.
    std::vector<Pt>& aimed = aimed_[bridge];
    bool same = aimed.size() == n + 1 && aimed[0].x == c.x && aimed[0].y == c.y;
    for (std::size_t k = 0; same && k < n; ++k) same = aimed[k + 1].x == headings[k].target.x && aimed[k + 1].y == headings[k].target.y;
    if (same) return false;
    aimed.assign(1, c);
    for (const Heading& h : headings) aimed.push_back(h.target);
    unsigned free = 0;
    for (int s = 1; s <= kSlots; ++s)
      if (!t_.bridges[bridge].ports[s].edge) free |= 1u << (s - 1);
    std::vector<std::array<double, kSlots + 1>> cost(n);
    for (std::size_t k = 0; k < n; ++k)
      for (int s = 1; s <= kSlots; ++s) {
        const Pt out = Shapes().slot[s], to = headings[k].target - c, d = to - out;
        const double len = Length(out) * Length(d);
        cost[k][static_cast<std::size_t>(s)] = (len > 0 ? 1 - Dot(out, d) / len : 0) + (IntoBody(out, to) ? 8 : 0);
      }
    // best[mask]: the least cost of giving the first popcount(mask) headings
    // the slots of mask; last[mask] the slot the last of them takes. Masks
    // are walked by their count of slots, only as far as there are headings.
    constexpr unsigned kAll = 1u << kSlots;
    static const std::array<std::vector<unsigned>, kSlots + 1> by_count = [] {
      std::array<std::vector<unsigned>, kSlots + 1> lists;
      for (unsigned mask = 0; mask < kAll; ++mask) lists[static_cast<std::size_t>(std::popcount(mask))].push_back(mask);
      return lists;
    }();
    constexpr double kNone = std::numeric_limits<double>::infinity();
    std::array<double, kAll> best;
    best.fill(kNone);
    std::array<int, kAll> last{};
    best[0] = 0;
    for (std::size_t k = 0; k < n; ++k)
      for (unsigned mask : by_count[k]) {
        if (best[mask] == kNone) continue;
        for (int s = 1; s <= kSlots; ++s) {
          const unsigned bit = 1u << (s - 1);
          if (!(free & bit) || (mask & bit)) continue;
          const double total = best[mask] + cost[k][static_cast<std::size_t>(s)];
          if (total < best[mask | bit] - 1e-12) {
            best[mask | bit] = total;
            last[mask | bit] = s;
          }
        }
      }
    unsigned chosen = 0;
    for (unsigned mask : by_count[n])
      if (best[mask] != kNone && (chosen == 0 || best[mask] < best[chosen] - 1e-12)) chosen = mask;
    if (chosen == 0) return false;  // more ends than free slots, which the topology never holds
    bool moved = false;
    for (std::size_t k = n; k-- > 0;) {
      const int s = last[chosen];
      moved = moved || headings[k].end->slot != s;
      headings[k].end->slot = s;
      chosen &= ~(1u << (s - 1));
    }
    return moved;
  }

  // Each hub end joins the nearest free point of the hub whose segment
  // stays out of the hub, or the nearest free point when none does.
  void ChooseHubPoints() {
    p_.hubPoints.assign(t_.hubs.size(), {});
    for (std::size_t h = 0; h < t_.hubs.size(); ++h) {
      const Pt c = At(bridges_ + h);
      std::vector<bool> taken(static_cast<std::size_t>(kMaxHubEnds) + 1);
      for (const PortEnd& end : t_.hubs[h].ends) {
        const Pt from = SlotAt(end);
        int best = 0;
        double best_d = std::numeric_limits<double>::max();
        for (int p = 1; p <= kMaxHubEnds; ++p) {
          if (taken[static_cast<std::size_t>(p)]) continue;
          const Pt to = c + Shapes().hubPoint[p];
          const bool into = Enters(from, to, c, Shapes().hub) ||
                            IntoBody(Shapes().slot[end.slot], to - At(static_cast<std::size_t>(end.bridge)));
          const double d = Length(to - from) + (into ? 100 : 0);
          if (d < best_d) {
            best = p;
            best_d = d;
          }
        }
        taken[static_cast<std::size_t>(best)] = true;
        p_.hubPoints[h].push_back(best);
      }
    }
  }

  std::vector<Segment> Segments() const {
    std::vector<Segment> out;
    for (const auto& [a, b] : t_.links) out.push_back({SlotAt(a), SlotAt(b), a.bridge, b.bridge, a.slot, b.slot});
    for (std::size_t h = 0; h < t_.hubs.size(); ++h)
      for (std::size_t k = 0; k < t_.hubs[h].ends.size(); ++k) {
        const PortEnd& end = t_.hubs[h].ends[k];
        out.push_back({SlotAt(end), At(bridges_ + h) + Shapes().hubPoint[p_.hubPoints[h][k]], end.bridge,
                       static_cast<int>(bridges_ + h), end.slot, 0});
      }
    for (std::size_t i = 0; i < bridges_; ++i)
      for (int s = 1; s <= kSlots; ++s)
        if (t_.bridges[i].ports[s].edge) {
          const Pt out_dir = Shapes().slot[s];
          const Pt from = At(i) + out_dir;
          out.push_back({from, from + (kEdgeStub / Length(out_dir)) * out_dir, static_cast<int>(i), -1, s, 0});
        }
    return out;
  }

  // Moves each box that a segment not its own runs through, or that
  // overlaps another box, out of the way.
  // How many boxes moved.
  std::size_t Nudge() {
    const double slack = kNudgeSlack;
    const std::vector<Segment> segments = Segments();
    // The boxes by the cells of a coarse grid they cover.
    std::map<std::pair<long, long>, std::vector<std::size_t>> grid;
    auto cell = [](double v) { return static_cast<long>(std::floor(v / kGridCell)); };
    for (std::size_t n = 0; n < nodes_; ++n) {
      const Pt c = At(n), h = Half(n);
      const double room = std::max(kClearance, kBoxGap / 2);
      for (long gx = cell(c.x - h.x - room); gx <= cell(c.x + h.x + room); ++gx)
        for (long gy = cell(c.y - h.y - room); gy <= cell(c.y + h.y + room); ++gy) grid[{gx, gy}].push_back(n);
    }
    std::vector<Pt> push(nodes_, Pt{0, 0});
    std::vector<std::size_t> seen(nodes_, segments.size() + 1);
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const Segment& s = segments[i];
      // A segment that starts into its own bridge, since the bridge has more
      // ends towards one side than that side has slots: its far end moves
      // round to the side of the slot, its own bridge the other way. The
      // slots a user gave may face away from each other at both ends, which
      // no move mends: they stay as they are.
      for (const auto& [near, far, slot, from, to] : {std::tuple{s.na, s.nb, s.sa, s.a, s.b}, std::tuple{s.nb, s.na, s.sb, s.b, s.a}}) {
        if (!t_.slotsFree || near < 0 || far < 0 || slot == 0) continue;
        const Pt c = At(static_cast<std::size_t>(near)), out = Shapes().slot[slot];
        if (!IntoBody(out, to - c)) continue;
        const Pt side = std::abs(out.x) >= Shapes().body.x - 1e-9 ? Pt{out.x < 0 ? -1.0 : 1.0, 0} : Pt{0, out.y < 0 ? -1.0 : 1.0};
        const Pt away = (Dot(from - to, side) + slack) * side;
        push[static_cast<std::size_t>(far)] = push[static_cast<std::size_t>(far)] + 0.5 * away;
        push[static_cast<std::size_t>(near)] = push[static_cast<std::size_t>(near)] - 0.5 * away;
      }
      for (long gx = cell(std::min(s.a.x, s.b.x)); gx <= cell(std::max(s.a.x, s.b.x)); ++gx)
        for (long gy = cell(std::min(s.a.y, s.b.y)); gy <= cell(std::max(s.a.y, s.b.y)); ++gy) {
          auto found = grid.find({gx, gy});
          if (found == grid.end()) continue;
          for (std::size_t n : found->second) {
            if (seen[n] == i || static_cast<int>(n) == s.na || static_cast<int>(n) == s.nb) continue;
            seen[n] = i;
            const Pt c = At(n), h = Half(n);
            if (!Enters(s.a, s.b, c, {h.x + kClearance, h.y + kClearance})) continue;
            // The box and the segment's ends share the move: a box held
            // between two segments moves them apart instead of standing.
            const Pt away = AwayFrom(s, c, h, slack);
            push[n] = push[n] + 0.5 * away;
            for (int end : {s.na, s.nb})
              if (end >= 0) push[static_cast<std::size_t>(end)] = push[static_cast<std::size_t>(end)] - 0.25 * away;
          }
        }
    }
    // Boxes that overlap, pushed apart along the axis they overlap least on;
    // a pair shares several cells, and is pushed once.
    std::set<std::pair<std::size_t, std::size_t>> pushed;
    for (const auto& [key, list] : grid)
      for (std::size_t p = 0; p < list.size(); ++p)
        for (std::size_t q = p + 1; q < list.size(); ++q) {
          const std::size_t m = std::min(list[p], list[q]), n = std::max(list[p], list[q]);
          const Pt d = At(n) - At(m), hm = Half(m), hn = Half(n);
          const double ox = hm.x + hn.x + kBoxGap - std::abs(d.x), oy = hm.y + hn.y + kBoxGap - std::abs(d.y);
          if (ox <= 0 || oy <= 0 || !pushed.insert({m, n}).second) continue;
          const Pt step = ox < oy ? Pt{(d.x < 0 ? -1 : 1) * (ox / 2 + slack), 0}
                                  : Pt{0, (d.y < 0 ? -1 : 1) * (oy / 2 + slack)};
          push[n] = push[n] + step;
          push[m] = push[m] - step;
        }
    std::size_t moved = 0;
    for (std::size_t n = 0; n < nodes_; ++n) {
      if (push[n].x == 0 && push[n].y == 0) continue;
      // Small steps, so that many pushes on one box settle rather than fling it.
      const double len = Length(push[n]);
      if (len > kMaxStep) push[n] = (kMaxStep / len) * push[n];
      p_.places[n].first += push[n].x;
      p_.places[n].second += push[n].y;
      ++moved;
    }
    return moved;
  }

  // Each box that a segment not its own still enters moves to the nearest
  // place, on rings round where it stands, at which no segment enters it,
  // its own segments (moved with it) enter no box and it overlaps none;
  // then the slots turn to the new places. True when nothing is left in
  // the way.
  bool MoveBoxesClear() {
    for (int round = 0; round < kMoveRounds; ++round) {
      std::vector<std::size_t> inTheWay;
      {
        const std::vector<Segment> segments = Segments();
        for (std::size_t n = 0; n < nodes_; ++n)
          if (std::any_of(segments.begin(), segments.end(), [&](const Segment& s) { return Blocks(s, n, At(n)); }))
            inTheWay.push_back(n);
      }
      if (inTheWay.empty()) return true;
      bool moved = false;
      for (std::size_t n : inTheWay) {
        const std::vector<Segment> segments = Segments();
        const Pt from = At(n);
        for (int ring = 1; ring <= kRings && !moved; ++ring)
          for (int k = 0; k < kRingDirections; ++k) {
            const double a = 2 * std::numbers::pi * k / kRingDirections;
            const Pt to = from + (ring * kRingStep) * Pt{std::cos(a), std::sin(a)};
            if (!ClearAt(n, to, segments)) continue;
            p_.places[n] = {to.x, to.y};
            moved = true;
            break;
          }
      }
      if (!moved) return false;
      if (t_.slotsFree) ChooseSlots(false);
      else ChooseHubPoints();
    }
    return false;
  }

  // Whether segment `s`, not one of box `n`'s, enters the box if it stood at `c`.
  bool Blocks(const Segment& s, std::size_t n, Pt c) const {
    if (static_cast<int>(n) == s.na || static_cast<int>(n) == s.nb) return false;
    const Pt h = Half(n);
    return Enters(s.a, s.b, c, {h.x + kClearance, h.y + kClearance});
  }

  // Whether box `n` would stand clear at `c`: no segment enters it, its own
  // segments moved with it enter no other box, and it overlaps no box.
  bool ClearAt(std::size_t n, Pt c, const std::vector<Segment>& segments) const {
    const Pt h = Half(n), shift = c - At(n);
    for (std::size_t m = 0; m < nodes_; ++m) {
      if (m == n) continue;
      const Pt d = At(m) - c, hm = Half(m);
      if (std::abs(d.x) < h.x + hm.x + kBoxGap && std::abs(d.y) < h.y + hm.y + kBoxGap) return false;
    }
    for (const Segment& s : segments) {
      if (Blocks(s, n, c)) return false;
      const bool atA = s.na == static_cast<int>(n), atB = s.nb == static_cast<int>(n);
      if (!atA && !atB) continue;
      Segment moved = s;
      if (atA) moved.a = moved.a + shift;
      if (atB) moved.b = moved.b + shift;
      for (std::size_t m = 0; m < nodes_; ++m)
        if (m != n && Blocks(moved, m, At(m))) return false;
    }
    return true;
  }

  // The move that takes a box of half size `h` at `c` clear of segment `s`,
  // square to it on the side the box's centre lies.
  static Pt AwayFrom(const Segment& s, Pt c, Pt h, double slack) {
    const Pt d = s.b - s.a;
    const double len = Length(d);
    Pt u = len > 0 ? Pt{-d.y / len, d.x / len} : Pt{0, 1};
    double dist = Dot(c - s.a, u);
    if (dist < 0) {
      u = -1 * u;
      dist = -dist;
    }
    const double reach = std::abs(u.x) * (h.x + kClearance) + std::abs(u.y) * (h.y + kClearance);
    return (reach - dist + slack) * u;
  }

  Topology& t_;
  const std::size_t bridges_, nodes_;
  Placement p_;
  std::vector<std::vector<Pt>> aimed_;  // by bridge: where it stood and its headings when it last chose
};

}  // namespace

PagePoint ConnectionPoint(const host::Ref<host::MemShape>& shape, int point) {
  double x = shape->Inches(std::string(vocabulary::kConnectionXPrefix) + std::to_string(point));
  double y = shape->Inches("Connections.Y" + std::to_string(point));
  shape->ToPage(x, y);
  return {x, y};
}

PagePoint CentreOnPage(const host::Ref<host::MemShape>& shape) {
  double x = shape->Inches("Width") / 2, y = shape->Inches("Height") / 2;
  shape->ToPage(x, y);
  return {x, y};
}

Placement PlaceNetwork(Topology& topology) { return Planner(topology).Run(); }

}  // namespace rstpsim
