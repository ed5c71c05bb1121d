// Who hears the BPDUs a calculation sends and takes in: the trace, which
// writes each one as a line, and any other listener installed here, for
// example to count them or to write a capture file. Every listener gets the
// same BPDUs, at the same moment and in the same order.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <cstddef>
#include <string>
#include <vector>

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
  // The body text of b. A BPDU sent is traced again by every port that
  // takes it in, and a port that has settled sends the same BPDU again and
  // again: each port's last body is kept (by its place in the world's walk)
  // and used again for an equal record.
  const std::string& BodyOf(const StpPort& port, const Bpdu& b);
  const SimScenario& scenario_;
  std::ostream& os_;
  struct Body {
    Bpdu bpdu;
    bool made = false;
    std::string text;
  };
  std::vector<Body> bodies_;
  std::size_t lastBody_ = 0;
  // The clock of the lines of one millisecond, made once; `line_` keeps
  // its room from line to line.
  std::int32_t clockTime_ = -1;
  std::string clock_;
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
