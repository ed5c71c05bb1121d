// The listeners of a calculation's BPDUs, the trace among them.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "stp/bpdu_listener.h"
#include "tests/stp/network_fixture.h"

namespace {

using stptest::Network;
using stptest::Ring;

class Counter : public BpduListener {
 public:
  void OnBpduSent(const StpPort&, const Bpdu&, std::int32_t, std::int32_t) override { ++sent; }
  void OnBpduReceived(const StpPort&, const Bpdu&, std::int32_t, std::int32_t) override { ++received; }
  int sent = 0;
  int received = 0;
};

int CountOf(const std::string& trace, const char* direction) {
  int n = 0;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) n += line.find(direction) != std::string::npos ? 1 : 0;
  return n;
}

TEST(BpduListenerTest, TheTraceTellsEveryBpduTheListenersHearSentAndReceived) {
  Counter counter;
  ScopedBpduListener listening(counter);
  Network net;
  net.AddLans(Ring(3));
  net.RunToStability();
  ASSERT_GT(counter.sent, 0);
  EXPECT_GT(counter.received, 0);
  EXPECT_EQ(CountOf(net.Trace(), ">"), counter.sent);
  EXPECT_EQ(CountOf(net.Trace(), "<"), counter.received);
}

// Each BPDU's line made on its own, from nothing kept of the lines before.
class LineByLine : public BpduListener {
 public:
  void OnBpduSent(const StpPort& port, const Bpdu& b, std::int32_t, std::int32_t lan) override {
    TraceBpdu(out, port, b, lan, false);
  }
  void OnBpduReceived(const StpPort& port, const Bpdu& b, std::int32_t, std::int32_t lan) override {
    TraceBpdu(out, port, b, lan, true);
  }
  std::ostringstream out;
};

// The trace makes a BPDU's body once for its sender and every receiver: a
// body kept from another BPDU would show the wrong one.
TEST(BpduListenerTest, EachTraceLineIsTheLineOfItsBpduAlone) {
  LineByLine lines;
  ScopedBpduListener listening(lines);
  Network net;
  net.AddLans(Ring(5));
  net.RunToStability();
  ASSERT_GT(CountOf(net.Trace(), "<"), 0);
  EXPECT_EQ(net.Trace(), lines.out.str());
}

// Keeps what reaches it and counts the flushes.
class FlushCount : public std::stringbuf {
 public:
  int flushes = 0;

 protected:
  int sync() override {
    ++flushes;
    return 0;
  }
};

// A flush per line made a write to the results file per BPDU; the trace
// flushes once, when it ends, and has lost no line then.
TEST(BpduListenerTest, ATraceFlushesItsStreamOnceWhenItEnds) {
  FlushCount buf;
  std::ostream os(&buf);
  Network net;
  net.AddLans(Ring(3));
  {
    ScopedBpduTrace trace(net.Scenario(), os);
    net.RunToStability();
    EXPECT_EQ(buf.flushes, 0);
  }
  EXPECT_EQ(buf.flushes, 1);
  ASSERT_FALSE(net.Trace().empty());
  EXPECT_EQ(buf.str(), net.Trace());
}

TEST(BpduListenerTest, ATraceWritesOnlyItsOwnScenariosBpdus) {
  Network a, b;
  a.AddLans(Ring(3));
  b.AddLans(Ring(3));
  a.RunToStability();
  const std::string traced = a.Trace();
  ASSERT_FALSE(traced.empty());
  EXPECT_EQ(b.Trace(), "");
  b.RunToStability();
  EXPECT_EQ(a.Trace(), traced);
  EXPECT_EQ(b.Trace(), traced) << "the same network traces the same lines";
}

TEST(BpduListenerTest, AListenerMayGoBeforeOnesInstalledAfterIt) {
  Counter first, second;
  std::optional<ScopedBpduListener> older(first);
  ScopedBpduListener newer(second);
  older.reset();  // a stack left pointing at it would hand BPDUs to freed memory
  Network net;
  net.AddLans(Ring(3));
  net.RunToStability();
  EXPECT_EQ(first.sent, 0);
  EXPECT_GT(second.sent, 0);
}

TEST(BpduListenerTest, AListenerHearsOnlyTheCalculationsOfItsOwnThread) {
  Counter here;
  ScopedBpduListener listening(here);
  std::string traced;
  std::thread other([&traced] {
    Network net;
    net.AddLans(Ring(3));
    net.RunToStability();
    traced = net.Trace();
  });
  other.join();
  EXPECT_FALSE(traced.empty()) << "the other thread's own trace hears its run";
  EXPECT_EQ(here.sent, 0);
}

}  // namespace
