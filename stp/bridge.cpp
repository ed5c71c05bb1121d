#include "stp/bridge.h"

#include "sim/archive.h"
#include "sim/world.h"

SIM_IMPLEMENT_SERIAL(StpBridge, CObject)

StpBridge::StpBridge(SimWorld* world_) : world(world_), next(this) {}

StpBridge::~StpBridge() {
  if (world && world->bridges != this && !world->destroying && next && next != this) world->RemoveBridge(this);
}

void StpBridge::Serialize(Archive& ar) {
  ar.Io32(bridgeNumber);
  ar.IoRef(world);
  ar.IoRef(next);
  ar.Io32(power);
  for (auto& shape : hostShapes) ar.IoHostRef(shape);
}
