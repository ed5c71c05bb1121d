// Who else hears the BPDUs a calculation sends: the trace writes each one as
// a line; a listener installed here gets the same BPDUs, at the same moment
// and in the same order, for example to write a capture file.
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

// Installs a listener for as long as it lives (calculations run on one
// thread, one at a time); the one it replaces comes back afterwards.
class ScopedBpduListener {
 public:
  explicit ScopedBpduListener(BpduListener& listener);
  ~ScopedBpduListener();
  ScopedBpduListener(const ScopedBpduListener&) = delete;
  ScopedBpduListener& operator=(const ScopedBpduListener&) = delete;

 private:
  BpduListener* previous_;
};

// Hands a BPDU being put on the port's LAN to the listener, if there is one.
void NotifyBpduSent(const StpPort& port, const Bpdu& b);
