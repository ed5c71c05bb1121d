/*
 * Builds the shapes of a simulation page by writing cell formulas onto new MemShape objects. Box,
 * Label and Line make the basic forms, and the public builders then add connection points,
 * children and overriding formulas. Connection points are numbered from 1 in the order they are
 * added, so reordering those calls changes what a point number means to Glue. AddPageObjects drops
 * the fixed shapes on a page, while Glue ties a connector's end to a numbered point on a shape or
 * on a bridge group's body.
 */
#include "host/stencil.h"

#include <cstdio>

#include "host/formula.h"
#include "vocabulary/names.h"

namespace host::stencil {

using namespace ::vocabulary;

namespace {

// A 2-D shape centred on (x, y) in its parent's coordinates.
Ref<MemShape> Box(const std::string& name, double x, double y, double width, double height,
                  const std::string& text = {}) {
  Ref<MemShape> s = MemShape::Create(name, ShapeKind::k2D);
  s->Set("PinX", InchesFormula(x));
  s->Set("PinY", InchesFormula(y));
  s->Set("Width", InchesFormula(width));
  s->Set("Height", InchesFormula(height));
  // A local pin at half the size makes PinX and PinY the centre: a 1.2 by 0.7 box gets its pin at
  // 0.6, 0.35.
  s->Set("LocPinX", InchesFormula(width / 2));
  s->Set("LocPinY", InchesFormula(height / 2));
  (void)s->SetText(text);
  return s;
}

// Starts with no text and at 6 pt; a caller can set another size afterwards, as Bridge does for
// the number label.
Ref<MemShape> Label(const std::string& name, double x, double y, double width, double height) {
  Ref<MemShape> s = Box(name, x, y, width, height);
  s->Set(kLinePattern, "0");  // text only, no outline
  s->Set("FillPattern", "0");
  s->Set("Char.Size", "6 pt");
  return s;
}

// A connector is placed by its two end points, not by a pin and size. The ends hold plain
// coordinates until Glue ties them to something.
Ref<MemShape> Line(const std::string& name, double bx, double by, double ex, double ey) {
  Ref<MemShape> s = MemShape::Create(name, ShapeKind::kConnector);
  s->Set(kBeginX, InchesFormula(bx));
  s->Set("BeginY", InchesFormula(by));
  s->Set(kEndX, InchesFormula(ex));
  s->Set("EndY", InchesFormula(ey));
  return s;
}

// kSlots repeats these sizes as plain numbers (x 1.2 is the right edge, y 0.7 the top), so a
// change here needs the same change there.
constexpr double kBodyWidth = 1.2;
constexpr double kBodyHeight = 0.7;

// Coordinates run from the body's lower left corner. They serve for the group too, because the
// body fills it exactly.
struct Slot {
  double x, y;           // connection point on the body
  double label_x, label_y;  // port label centre, just inside the body
};

// Clockwise from the top left: three on top, one right, three below, one left.
constexpr Slot kSlots[kPortSlots] = {
    {0.2, 0.7, 0.2, 0.6},   {0.6, 0.7, 0.6, 0.6},   {1.0, 0.7, 1.0, 0.6},
    {1.2, 0.35, 1.08, 0.35}, {1.0, 0.0, 1.0, 0.1},   {0.6, 0.0, 0.6, 0.1},
    {0.2, 0.0, 0.2, 0.1},   {0.0, 0.35, 0.12, 0.35},
};

}  // namespace

// The group is an undrawn frame the size of the body; the visible parts are its children, placed
// in the group's coordinates.
Ref<MemShape> Bridge(double x, double y, int requested_number) {
  Ref<MemShape> group = Box(std::string(kBridgePrefix), x, y, kBodyWidth, kBodyHeight);
  group->Set(kLinePattern, "0");
  group->Set("FillPattern", "0");
  Ref<MemShape> body = Box(std::string(kIBridgePrefix), kBodyWidth / 2, kBodyHeight / 2, kBodyWidth, kBodyHeight);
  // Adding the points in table order makes point n the one at kSlots[n - 1], which the label
  // numbers below rely on.
  for (const Slot& slot : kSlots) body->AddConnectionPoint(slot.x, slot.y);
  group->AddChild(body);
  for (int n = 1; n <= kPortSlots; ++n) {
    // Label 4, for example, takes kSlots[3]: the point is on the right edge at 1.2, 0.35 and its
    // label sits inside at 1.08, 0.35.
    const Slot& slot = kSlots[n - 1];
    group->AddChild(Label(std::string(kPortNumbPrefix) + std::to_string(n), slot.label_x, slot.label_y, 0.2, 0.14));
  }
  Ref<MemShape> id = Label(std::string(kIdOfBridgePrefix), kBodyWidth / 2, 0.44, 0.7, 0.16);
  id->Set("Char.Size", "8 pt");
  // With 0 no Data1 is written, which leaves the number automatic. A request for 26 is stored as
  // "1a".
  if (requested_number != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(requested_number));
    (void)id->SetData(1, hex);
  }
  group->AddChild(id);
  group->AddChild(Label(std::string(kRootIdPrefix), kBodyWidth / 2, 0.26, 0.9, 0.14));
  return group;
}

// Points 1 to 5 run along the top at x 0.1, 0.4, 0.7, 1.0 and 1.3, points 6 to 10 along the bottom
// at the same x, and 11 and 12 are the middles of the left and right ends.
Ref<MemShape> Hub(double x, double y) {
  constexpr double width = 1.4, height = 0.24;
  Ref<MemShape> hub = Box(std::string(kHubPrefix), x, y, width, height);
  hub->Set("FillForegnd", "15");
  for (int i = 0; i < 5; ++i) hub->AddConnectionPoint(0.1 + 0.3 * i, height);
  for (int i = 0; i < 5; ++i) hub->AddConnectionPoint(0.1 + 0.3 * i, 0);
  hub->AddConnectionPoint(0, height / 2);
  hub->AddConnectionPoint(width, height / 2);
  return hub;
}

// Points 1 to 4 are top, right, bottom and left, clockwise like a bridge's.
Ref<MemShape> HubletRound(double x, double y) {
  constexpr double d = 0.3;
  Ref<MemShape> hub = Box(std::string(kHubletPrefix), x, y, d, d);
  hub->Set("FillForegnd", "15");
  hub->AddConnectionPoint(d / 2, d);
  hub->AddConnectionPoint(d, d / 2);
  hub->AddConnectionPoint(d / 2, 0);
  hub->AddConnectionPoint(0, d / 2);
  return hub;
}

Ref<MemShape> Segment(double begin_x, double begin_y, double end_x, double end_y) {
  Ref<MemShape> seg = Line(std::string(kSegPrefix), begin_x, begin_y, end_x, end_y);
  seg->Set(kLineWeight, "0.6pt");
  return seg;
}

Ref<MemShape> WalkFrom(double x, double y, const std::string& text) {
  constexpr double d = 0.32;
  Ref<MemShape> w = Box(std::string(kWalkFromPrefix), x, y, d, d, text);
  w->AddConnectionPoint(d / 2, d / 2);
  return w;
}

// Joins the setting's label and its initial value with nothing between them, so any space has to
// be in the label itself.
std::string SettingInitialText(const std::string& name) {
  const PageSetting* s = SettingNamed(name);
  return s ? std::string(s->label) + s->initial : std::string();
}

Ref<MemShape> Setting(const std::string& name, double x, double y) {
  const PageSetting* s = SettingNamed(name);
  // Callers must test for the empty reference before using the shape.
  if (!s) return {};
  Ref<MemShape> shape = Box(s->name, x, y, 3.0, 0.18, SettingInitialText(name));
  shape->Set(kLinePattern, "0");
  shape->Set("Char.Size", "6 pt");
  return shape;
}

Ref<MemShape> VersionNumber(double x, double y) {
  return Box(std::string(kVersionPrefix), x, y, 3.2, 0.4,
             ".vsl  version  is   0.06d\nattempted impl. of  Draft P802.1w/D8");
}

Ref<MemShape> Time(double x, double y) { return Box(std::string(kTimePrefix), x, y, 1.2, 0.3, "0.000"); }

Ref<MemShape> StepNumb(double x, double y) { return Box(std::string(kStepPrefix), x, y, 1.4, 0.3, "0  of  0"); }

// The text starts as a heading row that ends in a newline, so anything appended begins on its own
// row.
Ref<MemShape> ChangeList(double x, double y) {
  Ref<MemShape> s = Box(std::string(kChangeListPrefix), x, y, 6.5, 1.0,
                        "  Time  -Segment-&-which-end-     -First-at-position-     -Moved-to-position-\n");
  s->Set("Char.Size", "6 pt");
  return s;
}

Ref<MemShape> ActivityList(double x, double y) {
  Ref<MemShape> s = Box(std::string(kActivityListPrefix), x, y, 3.0, 2.4);
  s->Set("Char.Size", "5 pt");
  return s;
}

Ref<MemShape> PortProbe(double begin_x, double begin_y, double end_x, double end_y) {
  Ref<MemShape> probe = Line(std::string(kPortProbePrefix), begin_x, begin_y, end_x, end_y);
  probe->Set(kBeginArrow, "4");
  probe->Set(kLineColor, "2");
  (void)probe->SetText("Port Probe");
  return probe;
}

Ref<MemShape> ProbeOutput(double x, double y) {
  Ref<MemShape> s = Box(std::string(kProbeOutputPrefix), x, y, 3.0, 1.8);
  s->Set("Char.Size", "5 pt");
  return s;
}

// Takes no position because its place is fixed: it spans x 1.25 to 6.75 and y 0.15 to 0.75.
Ref<MemShape> ActivationIcon() {
  Ref<MemShape> icon = Box(std::string(kActivationIconPrefix), 4.0, 0.45, 5.5, 0.6,
                           "RSTP simulation: this page is active");
  icon->Set("FillForegnd", "4");
  return icon;
}

// Stops at the first drop that fails and returns its status; shapes dropped before that stay on
// the page.
Status AddPageObjects(MemPage& page) {
  const Ref<MemShape> objects[] = {
      Time(1.2, 8.2),         StepNumb(2.8, 8.2),       VersionNumber(5.4, 8.2),
      ChangeList(4.0, 1.5),   ActivityList(9.3, 3.3),   ProbeOutput(9.3, 1.0),
      ActivationIcon(),
  };
  for (const auto& o : objects) {
    if (Status s = page.Drop(o); Failed(s)) return s;
  }
  // Settings go down the column in table order at y 8.3, 8.1, 7.9 and so on. Each is 0.18 high, so
  // the 0.2 step leaves a gap of 0.02.
  double y = 8.3;
  for (const PageSetting& setting : kPageSettings) {
    if (Status s = page.Drop(Setting(setting.name, 9.3, y)); Failed(s)) return s;
    y -= 0.2;
  }
  return kOk;
}

// Looks only at direct children and returns the first whose name has the body's prefix. An empty
// reference gives an empty one back.
Ref<MemShape> BodyOf(const Ref<MemShape>& shape) {
  if (!shape) return {};
  for (const auto& child : shape->children()) {
    if (NameHasPrefix(child->name(), kIBridgePrefix)) return child;
  }
  return shape;
}

// Finds both cells before gluing, so a failed lookup leaves the connector as it was. An empty
// connector or target gives kMissing.
Status Glue(const Ref<MemShape>& connector, bool begin, const Ref<MemShape>& target, int point) {
  if (!connector || !target) return kMissing;
  Ref<Cell> end, to;
  if (Status s = connector->GetCell(begin ? kBeginX : kEndX, end); Failed(s)) return s;
  // Only the point's X cell is named, by its prefix and number. BodyOf is needed because Bridge
  // puts the connection points on the body, not on the group.
  if (Status s = BodyOf(target)->GetCell(std::string(kConnectionXPrefix) + std::to_string(point), to); Failed(s))
    return s;
  return end->GlueTo(to);
}

}  // namespace host::stencil
