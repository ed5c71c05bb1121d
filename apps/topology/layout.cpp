#include "apps/topology/layout.h"

#include "apps/topology/settable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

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
constexpr double kStub = 0.45;

struct Point {
  double x, y;
};

// Places bridges and hubs on a circle, each hub after the first bridge it
// joins, when the topology brings no places of its own.
std::vector<std::pair<double, double>> CirclePlaces(const Topology& t) {
  const std::size_t nodes = t.bridges.size() + t.hubs.size();
  std::vector<std::size_t> order;
  std::vector<bool> hub_placed(t.hubs.size());
  for (std::size_t b = 0; b < t.bridges.size(); ++b) {
    order.push_back(b);
    for (std::size_t h = 0; h < t.hubs.size(); ++h) {
      if (!hub_placed[h] && static_cast<std::size_t>(t.hubs[h].ends.front().bridge) == b) {
        order.push_back(t.bridges.size() + h);
        hub_placed[h] = true;
      }
    }
  }
  std::vector<std::pair<double, double>> places(nodes);
  if (nodes == 1) return places;
  const double radius = std::max(1.6, static_cast<double>(nodes) * 2.0 / (2 * std::numbers::pi));
  for (std::size_t i = 0; i < order.size(); ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(nodes);
    places[order[i]] = {radius * 1.4 * (1 + std::sin(a)), radius * (1 - std::cos(a))};
  }
  return places;
}

// Where connection point `point` of `shape` lies on the page.
Point PointOnPage(const Ref<MemShape>& shape, int point) {
  double x = shape->Inches(std::string(vocabulary::kConnectionXPrefix) + std::to_string(point));
  double y = shape->Inches("Connections.Y" + std::to_string(point));
  shape->ToPage(x, y);
  return {x, y};
}

Point Centre(const Ref<MemShape>& shape) {
  double x = shape->Inches("Width") / 2, y = shape->Inches("Height") / 2;
  shape->ToPage(x, y);
  return {x, y};
}

std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}

class Drawer {
 public:
  Drawer(const Topology& t, MemPage& page) : t_(t), page_(page) {}

  void Draw() {
    const auto places = t_.cells.size() == t_.bridges.size() + t_.hubs.size() ? t_.cells : CirclePlaces(t_);
    double min_x = std::numeric_limits<double>::max(), max_x = -min_x, min_y = min_x, max_y = -min_x;
    for (const auto& [x, y] : places) {
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
    const double need_w = max_x - min_x + kBodyWidth + 2 * kMargin;
    const double need_h = max_y - min_y + kBodyHeight + 2 * kMargin;
    const double extra_w = std::max(0.0, need_w - (kAreaRight - kAreaLeft));
    const double extra_h = std::max(0.0, need_h - (kAreaTop - kAreaBottom));
    host::stencil::AddPageObjects(page_);
    for (const auto& [name, value] : t_.settings) (void)WritePageSetting(page_, *FindPageSetting(name), value);
    MovePageObjects(extra_w, extra_h);
    // Centre the network in its area; places count downwards from the top.
    const double left = kAreaLeft + std::max(0.0, (kAreaRight - kAreaLeft + extra_w - need_w) / 2);
    const double top = kAreaTop + extra_h - std::max(0.0, (kAreaTop - kAreaBottom + extra_h - need_h) / 2);
    auto page_x = [&](double x) { return left + kMargin + kBodyWidth / 2 + x - min_x; };
    auto page_y = [&](double y) { return top - kMargin - kBodyHeight / 2 - (y - min_y); };

    for (std::size_t i = 0; i < t_.bridges.size(); ++i) {
      bridges_.push_back(DrawBridge(t_.bridges[i], page_x(places[i].first), page_y(places[i].second)));
    }
    for (std::size_t h = 0; h < t_.hubs.size(); ++h) {
      const auto& [x, y] = places[t_.bridges.size() + h];
      Ref<MemShape> hub = host::stencil::Hub(page_x(x), page_y(y));
      hub->Rename("Hub." + t_.hubs[h].name);
      page_.Drop(hub);
      hubs_.push_back(hub);
    }
    for (std::size_t l = 0; l < t_.links.size(); ++l) {
      const auto& [a, b] = t_.links[l];
      Ref<MemShape> seg = NewSegment();
      for (const auto& [index, name] : t_.linkNames)
        if (index == l) seg->Rename("Seg." + name);
      host::stencil::Glue(seg, true, bridges_[static_cast<std::size_t>(a.bridge)], a.slot);
      host::stencil::Glue(seg, false, bridges_[static_cast<std::size_t>(b.bridge)], b.slot);
    }
    for (std::size_t h = 0; h < t_.hubs.size(); ++h) DrawHubSegments(t_.hubs[h], hubs_[h]);
    for (std::size_t i = 0; i < t_.bridges.size(); ++i) {
      for (int s = 1; s <= kSlots; ++s) {
        if (t_.bridges[i].ports[s].edge) DrawEdge(bridges_[i], s);
      }
    }
  }

 private:
  void MovePageObjects(double extra_w, double extra_h) {
    for (const auto& shape : page_.shapes()) {
      if (shape->Inches("PinX") >= kRightColumn) shape->Set("PinX", host::InchesFormula(shape->Inches("PinX") + extra_w));
      if (shape->Inches("PinY") >= kTopRow) shape->Set("PinY", host::InchesFormula(shape->Inches("PinY") + extra_h));
    }
    page_.width = host::InchesFormula(11 + extra_w);
    page_.height = host::InchesFormula(8.5 + extra_h);
  }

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
        const PortSettings& p = b.ports[std::stoi(name.substr(8))];
        if (p.cost) (void)child->SetData(2, std::to_string(p.cost));
        if (p.priority >= 0) (void)child->SetData(3, Hex(p.priority));
      }
    }
    page_.Drop(group);
    return group;
  }

  Ref<MemShape> NewSegment() {
    Ref<MemShape> seg = host::stencil::Segment(0, 0, 1, 0);
    page_.Drop(seg);
    return seg;
  }

  // Each bridge's segment goes to the nearest free point of the hub.
  void DrawHubSegments(const TopoHub& hub, const Ref<MemShape>& shape) {
    std::vector<bool> taken(static_cast<std::size_t>(kMaxHubEnds) + 1);
    for (const PortEnd& end : hub.ends) {
      const Ref<MemShape>& bridge = bridges_[static_cast<std::size_t>(end.bridge)];
      const Point from = PointOnPage(host::stencil::BodyOf(bridge), end.slot);
      int best = 0;
      double best_d = std::numeric_limits<double>::max();
      for (int p = 1; p <= kMaxHubEnds; ++p) {
        if (taken[static_cast<std::size_t>(p)]) continue;
        const Point to = PointOnPage(shape, p);
        const double d = std::hypot(to.x - from.x, to.y - from.y);
        if (d < best_d) {
          best = p;
          best_d = d;
        }
      }
      taken[static_cast<std::size_t>(best)] = true;
      Ref<MemShape> seg = NewSegment();
      host::stencil::Glue(seg, true, bridge, end.slot);
      host::stencil::Glue(seg, false, shape, best);
    }
  }

  // A short segment pointing away from the body, its far end free.
  void DrawEdge(const Ref<MemShape>& bridge, int slot) {
    const Ref<MemShape> body = host::stencil::BodyOf(bridge);
    const Point at = PointOnPage(body, slot);
    const Point centre = Centre(body);
    const double dx = at.x - centre.x, dy = at.y - centre.y, len = std::hypot(dx, dy);
    Ref<MemShape> seg = host::stencil::Segment(at.x, at.y, at.x + kStub * dx / len, at.y + kStub * dy / len);
    page_.Drop(seg);
    host::stencil::Glue(seg, true, bridge, slot);
  }

  const Topology& t_;
  MemPage& page_;
  std::vector<Ref<MemShape>> bridges_;
  std::vector<Ref<MemShape>> hubs_;
};

}  // namespace

Ref<host::MemDocument> DrawTopology(const Topology& topology, const std::string& name) {
  Ref<host::MemDocument> doc(new host::MemDocument(name));
  Ref<MemPage> page = doc->AddPage("Page-1");
  Drawer(topology, *page).Draw();
  if (Ref<MemShape> title = page->FindByName(vocabulary::kScenarioTitleSetting.name)) (void)title->SetText(name + ".results.txt");  // never the name of the topology text it came from
  return doc;
}

}  // namespace rstpsim
