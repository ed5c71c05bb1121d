// Who else hears the BPDUs a calculation sends: the trace writes each one as
// a line; every listener installed here gets the same BPDUs, at the same
// moment and in the same order, for example to count them or to write a
// capture file.
#pragma once

#include <cstdint>

struct Bpdu;
class StpPort;

class BpduListener {
 public:
  virtual ~BpduListener() = default;
  // The port puts the BPDU on its LAN at the world's time.
  virtual void OnBpduSent(const StpPort& port, const Bpdu& b, std::int32_t timeMs, std::int32_t lanNumber) = 0;
};

// Installs a listener for as long as this lives. Listeners installed while
// others are stack up, the newest hearing each BPDU first. Calculations run
// on one thread, one at a time.
class ScopedBpduListener {
 public:
  explicit ScopedBpduListener(BpduListener& listener);
  ~ScopedBpduListener();
  ScopedBpduListener(const ScopedBpduListener&) = delete;
  ScopedBpduListener& operator=(const ScopedBpduListener&) = delete;

 private:
  friend void NotifyBpduSent(const StpPort& port, const Bpdu& b);
  BpduListener& listener_;
  ScopedBpduListener* previous_;
};

// Hands a BPDU being put on the port's LAN to every installed listener.
void NotifyBpduSent(const StpPort& port, const Bpdu& b);
