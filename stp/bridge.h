// PLACEHOLDER until the bridge model lands: only what the kernel touches.
#pragma once

#include <cstdint>

#include "host/host_ref.h"
#include "sim/object.h"

class SimWorld;
class StpPort;

enum PowerState : std::int32_t { pow_notused = 0, pow_ON = 1, pow_Starting = 2, pow_OFF = 3 };

class StpBridge : public CObject {
  SIM_DECLARE_SERIAL(StpBridge)
 public:
  StpBridge() = default;
  explicit StpBridge(SimWorld* world);  // a world's sentinel
  ~StpBridge() override;
  void Serialize(Archive& ar) override;

  void InitPorts() {}

  std::int32_t bridgeNumber = 0;
  SimWorld* world = nullptr;
  StpBridge* next = nullptr;
  StpPort* ports = nullptr;
  std::int32_t power = pow_ON;
  host::HostRef hostShapes[4];
};
