// The stencil: builders for every shape a simulation page is drawn with.
// Each builder makes the shape apart from any page; MemPage::Drop puts it on
// one. Positions are the shape's centre on the page, in inches.
#pragma once

#include <string>

#include "host/memory_host.h"

namespace host::stencil {

inline constexpr int kPortSlots = 8;

// A bridge group: the IBridge body with connection points 1 to 8 clockwise
// from its top left corner, one PortNumb<n> label beside each point, and the
// IdOfBridge and RootId_PathCost labels inside the body. `requested_number`
// (0 for an automatic one) goes into the number label's Data1 in hexadecimal.
Ref<MemShape> Bridge(double x, double y, int requested_number = 0);
// A bar hub with connection points along both long sides.
Ref<MemShape> Hub(double x, double y);
// The small round hub, with four connection points.
Ref<MemShape> HubletRound(double x, double y);
// A LAN segment: a connector with both ends free.
Ref<MemShape> Segment(double begin_x, double begin_y, double end_x, double end_y);
// A free-end marker with one connection point at its centre.
Ref<MemShape> WalkFrom(double x, double y, const std::string& text);

// The shape of a setting of vocabulary::kPageSettings, named after it and
// showing its initial value; an unknown name gives an empty reference.
Ref<MemShape> Setting(const std::string& name, double x, double y);
// The text a new page's setting shows; empty for an unknown name.
std::string SettingInitialText(const std::string& name);

Ref<MemShape> VersionNumber(double x, double y);
Ref<MemShape> Time(double x, double y);
Ref<MemShape> StepNumb(double x, double y);
Ref<MemShape> ChangeList(double x, double y);
Ref<MemShape> ActivityList(double x, double y);
// A 1-D pointer whose begin end is glued to a port's connection point.
Ref<MemShape> PortProbe(double begin_x, double begin_y, double end_x, double end_y);
Ref<MemShape> ProbeOutput(double x, double y);
// Sized and placed at the bottom of the page where the add-on looks for it.
Ref<MemShape> ActivationIcon();

// Drops what every simulation page holds besides its network: the marker
// shapes, the activation icon and the settings (in a column on the
// right of an 11 x 8.5 in page).
Status AddPageObjects(MemPage& page);

// The bridge body of a bridge group, or the shape itself when it is not a group.
Ref<MemShape> BodyOf(const Ref<MemShape>& shape);
// Glues a connector's begin or end to connection point `point` (1-based) of
// `target`; a bridge group stands for its body.
Status Glue(const Ref<MemShape>& connector, bool begin, const Ref<MemShape>& target, int point);

}  // namespace host::stencil
