// Who hears the BPDUs a calculation sends and takes in: the trace, which
// writes each one as a line, and any other listener installed here, for
// example to count them or to write a capture file. Every listener gets the
// same BPDUs, at the same moment and in the same order.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "stp/bpdu.h"

class SimScenario;
class StpPort;

class BpduListener {
 public:
  virtual ~BpduListener() = default;
  // The port puts the BPDU on its LAN at the world's time.
  virtual void OnBpduSent(const StpPort& port, const Bpdu& b, std::int32_t timeMs, std::int32_t lanNumber) = 0;
  // The port takes the BPDU in from its LAN; most listeners want only what
  // is sent.
  virtual void OnBpduReceived(const StpPort& port, const Bpdu& b, std::int32_t timeMs, std::int32_t lanNumber);
};

// Installs a listener for as long as this lives, for the calculations of
// the thread that installs it. Listeners installed while others are stack
// up, the newest hearing each BPDU first; one may go before those installed
// after it.
class ScopedBpduListener {
 public:
  explicit ScopedBpduListener(BpduListener& listener);
  ~ScopedBpduListener();
  ScopedBpduListener(const ScopedBpduListener&) = delete;
  ScopedBpduListener& operator=(const ScopedBpduListener&) = delete;

 private:
  friend void NotifyBpduSent(const StpPort& port, const Bpdu& b);
  friend void NotifyBpduReceived(const StpPort& port, const Bpdu& b);
  BpduListener& listener_;
  ScopedBpduListener* previous_;
};

// Hands a BPDU being put on (taken from) the port's LAN to every installed
// listener.
void NotifyBpduSent(const StpPort& port, const Bpdu& b);
void NotifyBpduReceived(const StpPort& port, const Bpdu& b);

// The trace of a scenario's run: a line for each BPDU that a port of one of
// its worlds sends or takes in, the world's time in front. BPDUs of other
// scenarios' worlds are not its business. Its lines are written as they
// come and the stream is flushed when the trace ends: its readers read the
// file the calculation wrote, once it is whole.
class BpduTrace : public BpduListener {
 public:
  BpduTrace(const SimScenario& scenario, std::ostream& os) : scenario_(scenario), os_(os) {}
  ~BpduTrace() override;
  BpduTrace(const BpduTrace&) = delete;
  BpduTrace& operator=(const BpduTrace&) = delete;
  void OnBpduSent(const StpPort& port, const Bpdu& b, std::int32_t timeMs, std::int32_t lanNumber) override;
  void OnBpduReceived(const StpPort& port, const Bpdu& b, std::int32_t timeMs, std::int32_t lanNumber) override;

 private:
  void Trace(const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received);
  const SimScenario& scenario_;
  std::ostream& os_;
  // A BPDU sent is traced again by every port that takes it in: its body
  // text is made once. `line_` keeps its room from line to line.
  Bpdu bodyOf_;
  bool haveBody_ = false;
  std::string body_;
  std::string line_;
};

// The trace of a scenario's run for as long as this lives.
class ScopedBpduTrace {
 public:
  ScopedBpduTrace(const SimScenario& scenario, std::ostream& os) : trace_(scenario, os), installed_(trace_) {}

 private:
  BpduTrace trace_;
  ScopedBpduListener installed_;
};
