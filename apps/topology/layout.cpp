/*
 * Turns a topology into a new document with one drawn page. PlaceNetwork first settles the places,
 * slots and hub points; the page then grows by whatever the network needs beyond its free area,
 * and the shapes are dropped. Bridges and hubs come before segments, because a segment is glued to
 * shapes already held in bridges_ and hubs_, found there by their index in the topology.
 */
#include "apps/topology/layout.h"

#include "apps/topology/placement.h"
#include "apps/topology/settable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "host/formula.h"
#include "host/stencil.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

using host::MemPage;
using host::MemShape;
using host::Ref;

// The free part of an 11 by 8.5 in page: the page objects keep the top row,
// the right-hand column and the bottom strip.
constexpr double kAreaLeft = 0.3, kAreaRight = 7.6, kAreaBottom = 2.2, kAreaTop = 7.9;
constexpr double kRightColumn = 7.8;  // page objects right of this move with the width
constexpr double kTopRow = 4.6;       // page objects above this move with the height
constexpr double kMargin = 0.6;       // room for edge stubs around the network
constexpr double kBodyWidth = 1.2, kBodyHeight = 0.7;

// Lower-case hex without a prefix: 128 gives "80".
std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}

// Good for one Draw only, since bridges_ and hubs_ are appended to and their positions must match
// the topology's indices.
class Drawer {
 public:
  Drawer(const Topology& t, MemPage& page) : t_(t), page_(page) {}

  void Draw() {
    // Must run before any link is read: it takes t_ by reference and may change the slots that the
    // gluing below uses.
    const Placement plan = PlaceNetwork(t_);
    const auto& places = plan.places;
    double min_x = std::numeric_limits<double>::max(), max_x = -min_x, min_y = min_x, max_y = -min_x;
    for (const auto& [x, y] : places) {
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
    // Places are centres, so half a body is added on each side, then the margins. Centres 8 in
    // apart need 8 + 1.2 + 1.2 = 10.4 in; the area is 7.3 wide, so extra_w is 3.1 and the page
    // becomes 14.1 in wide.
    const double need_w = max_x - min_x + kBodyWidth + 2 * kMargin;
    const double need_h = max_y - min_y + kBodyHeight + 2 * kMargin;
    const double extra_w = std::max(0.0, need_w - (kAreaRight - kAreaLeft));
    const double extra_h = std::max(0.0, need_h - (kAreaTop - kAreaBottom));
    host::stencil::AddPageObjects(page_);
    for (const auto& [name, value] : t_.settings) (void)WritePageSetting(page_, *FindPageSetting(name), value);
    // Has to come before the first bridge is dropped, since it shifts every shape on the page that
    // lies past the thresholds.
    MovePageObjects(extra_w, extra_h);
    // Centre the network in its area; places count downwards from the top.
    const double left = kAreaLeft + std::max(0.0, (kAreaRight - kAreaLeft + extra_w - need_w) / 2);
    const double top = kAreaTop + extra_h - std::max(0.0, (kAreaTop - kAreaBottom + extra_h - need_h) / 2);
    auto page_x = [&](double x) { return left + kMargin + kBodyWidth / 2 + x - min_x; };
    // Page coordinates grow upwards, so y is subtracted from the top.
    auto page_y = [&](double y) { return top - kMargin - kBodyHeight / 2 - (y - min_y); };

    for (std::size_t i = 0; i < t_.bridges.size(); ++i) {
      bridges_.push_back(DrawBridge(t_.bridges[i], page_x(places[i].first), page_y(places[i].second)));
    }
    for (std::size_t h = 0; h < t_.hubs.size(); ++h) {
      // The places list all bridges first and then the hubs, hence the offset.
      const auto& [x, y] = places[t_.bridges.size() + h];
      Ref<MemShape> hub = host::stencil::Hub(page_x(x), page_y(y));
      hub->Rename("Hub." + t_.hubs[h].name);
      page_.Drop(hub);
      hubs_.push_back(hub);
    }
    for (std::size_t l = 0; l < t_.links.size(); ++l) {
      const auto& [a, b] = t_.links[l];
      Ref<MemShape> seg = NewSegment();
      // Only links listed in linkNames are renamed; the others keep the name they have.
      for (const auto& [index, name] : t_.linkNames)
        if (index == l) seg->Rename("Seg." + name);
      host::stencil::Glue(seg, true, bridges_[static_cast<std::size_t>(a.bridge)], a.slot);
      host::stencil::Glue(seg, false, bridges_[static_cast<std::size_t>(b.bridge)], b.slot);
    }
    for (std::size_t h = 0; h < t_.hubs.size(); ++h) DrawHubSegments(t_.hubs[h], plan.hubPoints[h], hubs_[h]);
    for (std::size_t i = 0; i < t_.bridges.size(); ++i) {
      for (int s = 1; s <= kSlots; ++s) {
        if (t_.bridges[i].ports[s].edge) DrawEdge(bridges_[i], s);
      }
    }
  }

 private:
  // An object in the top right corner passes both tests and moves both ways; one below and left of
  // the thresholds stays. With extra_w 3.1, a PinX of 9 becomes 12.1.
  void MovePageObjects(double extra_w, double extra_h) {
    for (const auto& shape : page_.shapes()) {
      if (shape->Inches("PinX") >= kRightColumn) shape->Set("PinX", host::InchesFormula(shape->Inches("PinX") + extra_w));
      if (shape->Inches("PinY") >= kTopRow) shape->Set("PinY", host::InchesFormula(shape->Inches("PinY") + extra_h));
    }
    page_.width = host::InchesFormula(11 + extra_w);
    page_.height = host::InchesFormula(8.5 + extra_h);
  }

  // Writes only what differs from the defaults, so an ordinary bridge keeps the cells the stencil
  // gave it.
  Ref<MemShape> DrawBridge(const TopoBridge& b, double x, double y) {
    Ref<MemShape> group = host::stencil::Bridge(x, y, b.number);
    group->Rename("Bridge." + b.name);
    for (const auto& child : group->children()) {
      const std::string& name = child->name();
      if (name == vocabulary::kIBridgePrefix) {
        if (!b.powered) child->Set(vocabulary::kLinePattern, "3");
        if (b.forceVersion != 2) child->Set(vocabulary::kLineColor, "4");
        if (b.priority != kDefaultBridgePriority) (void)WriteBridgePriorityCell(*child, b.priority);
      } else if (name.rfind(vocabulary::kPortNumbPrefix, 0) == 0) {
        // The slot number is read from the ninth character on, so kPortNumbPrefix must stay eight
        // characters long.
        const PortSettings& p = b.ports[std::stoi(name.substr(8))];
        // A cost of 0 means none was given, whereas 0 is a real priority, so there a negative
        // value marks the unset case.
        if (p.cost) (void)child->SetData(2, std::to_string(p.cost));
        if (p.priority >= 0) (void)child->SetData(3, Hex(p.priority));
      }
    }
    page_.Drop(group);
    return group;
  }

  // The coordinates are temporary: both callers glue the two ends at once.
  Ref<MemShape> NewSegment() {
    Ref<MemShape> seg = host::stencil::Segment(0, 0, 1, 0);
    page_.Drop(seg);
    return seg;
  }

  void DrawHubSegments(const TopoHub& hub, const std::vector<int>& points, const Ref<MemShape>& shape) {
    for (std::size_t k = 0; k < hub.ends.size(); ++k) {
      Ref<MemShape> seg = NewSegment();
      host::stencil::Glue(seg, true, bridges_[static_cast<std::size_t>(hub.ends[k].bridge)], hub.ends[k].slot);
      // points runs parallel to hub.ends: entry k is the hub point for end k.
      host::stencil::Glue(seg, false, shape, points[k]);
    }
  }

  // A short segment pointing away from the body, its far end free.
  void DrawEdge(const Ref<MemShape>& bridge, int slot) {
    const Ref<MemShape> body = host::stencil::BodyOf(bridge);
    const PagePoint at = ConnectionPoint(body, slot);
    const PagePoint centre = CentreOnPage(body);
    const double dx = at.x - centre.x, dy = at.y - centre.y, len = std::hypot(dx, dy);
    // Dividing by len leaves only the direction from centre to slot, so each stub is kEdgeStub
    // long: an offset of (0.3, 0.4) has length 0.5 and gives the direction (0.6, 0.8). The slot
    // must not lie on the centre, where len would be 0.
    Ref<MemShape> seg = host::stencil::Segment(at.x, at.y, at.x + kEdgeStub * dx / len, at.y + kEdgeStub * dy / len);
    page_.Drop(seg);
    host::stencil::Glue(seg, true, bridge, slot);
  }

  Topology t_;  // a copy: the layout may move free slots
  MemPage& page_;
  std::vector<Ref<MemShape>> bridges_;
  std::vector<Ref<MemShape>> hubs_;
};

}  // namespace

Ref<host::MemDocument> DrawTopology(const Topology& topology, const std::string& name) {
  Ref<host::MemDocument> doc(new host::MemDocument(name));
  Ref<MemPage> page = doc->AddPage("Page-1");
  Drawer(topology, *page).Draw();
  // Looked up after Draw, which puts the page objects on the page. A name of "ring" gives
  // "ring.results.txt".
  if (Ref<MemShape> title = page->FindByName(vocabulary::kScenarioTitleSetting.name)) (void)title->SetText(name + ".results.txt");  // never the name of the topology text it came from
  return doc;
}

}  // namespace rstpsim
