// PLACEHOLDER until the bridge model lands: only what the kernel touches.
#pragma once

#include <cstdint>

#include "sim/object.h"

class StpPort : public CObject {
 public:
  struct Log {
    bool IsEmpty() const { return true; }
    void RemoveAll() {}
  };
  void DeliverQueue() {}

  StpPort* next = nullptr;
  std::int32_t selectedRole = 1;
  bool forwarding = false;
  bool learning = false;
  Log txLog, rxLog;
};
