// Rendering a step onto the drawing: the arrowhead at each segment end that
// shows a port's role and state or, at a hub or free end, the kind of BPDU
// the port has just sent; the bridge number and root labels; the port labels.
//
// How to call: after ScanPage and extraction have filled the page, with the
// step to show in `world`,
//   page.m_stepShape->SetText(drawing::StepText(world->step, scenario->StepCount()));
//   page.m_timeShape->SetText(drawing::TimeText(world->Time()));
//   drawing::RenderWorld(page, *world);
// RenderWorld reads the world and the settings only and has no status: a
// missing shape or cell skips its write, and refused writes are ignored.
#pragma once

#include <cstdint>
#include <string>

#include "drawing/page_data.h"

class SimWorld;
class StpPort;

namespace drawing {

// The formulas written into an arrow cell and its size cell.
struct ArrowLook {
  const char* arrow;
  const char* size;
};

// Role key 6 stands for every port of a bridge that is not powered.
inline constexpr int kRoleKeyNotPowered = 6;

// The port's role key: its selectedRole on a powered bridge, else 6.
int RoleKey(const StpPort& port);
// 1 forwarding, 2 discarding, 0 learning.
int StateIndex(const StpPort& port);
// The kind of the port's last transmitted BPDU shown at a hub or free end:
// 0 nothing, 1 Designated, 2 Designated with Proposal, 3 Root, 4 Root with
// Agreement, 5 any other. mode is m_showTxBpdus (0 none, 1 all, 2 P/A only).
int TxKind(const StpPort& port, int mode);

ArrowLook NearEndLook(int roleKey, int stateIndex, bool edge, int lineEndSize);
ArrowLook FarEndLook(int kind, int lineEndSize);

// The texts of the Step of N and TIME objects.
std::string StepText(std::int32_t step, std::int32_t stepCount);
std::string TimeText(std::int32_t ms);
// The texts of the bridge number, root and port labels.
std::string BridgeNumberText(std::int32_t bridgeNumber);
std::string RootLabelText(const StpPort& rootPort);
std::string PortLabelText(std::uint8_t portNumber);

// Renders the world, a step of the page's scenario, with the page's settings.
void RenderWorld(const PageSettings& page, const SimWorld& world);

}  // namespace drawing
