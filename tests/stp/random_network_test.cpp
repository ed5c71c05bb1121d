// Many small random networks (point-to-point links and shared LANs, RSTP and
// STP-compatible bridges mixed), each losing a port or a bridge once it has
// settled: every one must end in the spanning tree its priority vectors give,
// under either revision of the protocol.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

#include "network_fixture.h"

namespace stptest {
namespace {

struct RandomNetwork {
  int bridges;
  std::vector<std::int32_t> forceVersion;  // by bridge number
  std::vector<LanPlan> lans;
  std::int32_t victim;
  bool powerOff;  // else unplug one of the victim's ports
  std::uint8_t victimPort;
};

RandomNetwork MakeNetwork(unsigned seed) {
  std::mt19937 rng(seed);
  RandomNetwork n;
  n.bridges = 2 + static_cast<int>(rng() % 7);
  n.forceVersion.assign(n.bridges + 1, 2);
  for (int b = 1; b <= n.bridges; ++b)
    if (rng() % 4 == 0) n.forceVersion[b] = 0;
  std::vector<int> nextPort(n.bridges + 1, 1);
  const int lans = 1 + static_cast<int>(rng() % 10);
  for (int l = 1; l <= lans; ++l) {
    LanPlan lan{l, {}};
    const int attachments = 2 + (rng() % 4 == 0 ? static_cast<int>(rng() % 3) : 0);
    for (int i = 0; i < attachments; ++i) {
      const int b = 1 + static_cast<int>(rng() % n.bridges);
      if (nextPort[b] <= StpBridge::kMaxPorts) lan.ports.push_back({b, static_cast<std::uint8_t>(nextPort[b]++)});
    }
    if (!lan.ports.empty()) n.lans.push_back(lan);
  }
  n.victim = 1 + static_cast<int>(rng() % n.bridges);
  n.powerOff = rng() % 2 == 0;
  n.victimPort = static_cast<std::uint8_t>(1 + rng() % 3);
  return n;
}

class RandomNetworkTest : public ::testing::TestWithParam<std::tuple<unsigned, StpRevision>> {};

TEST_P(RandomNetworkTest, ConvergesBeforeAndAfterAFailure) {
  const RandomNetwork n = MakeNetwork(std::get<0>(GetParam()));
  Timers timers;
  timers.revision = std::get<1>(GetParam());
  Network net(timers);
  for (int b = 1; b <= n.bridges; ++b) net.AddBridge(b, n.forceVersion[b]);
  net.AddLans(n.lans);
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 35000;
  net.Calculate(in);
  net.Settle();
  for (const std::string& fault : CheckConverged(net.Live())) ADD_FAILURE() << "before: " << fault;

  net.RunWithChangeAt(net.Live().Time() + 1, [&n](SimWorld& w) {
    if (n.powerOff)
      PowerOffBridge(w, n.victim);
    else if (FindPort(w, {n.victim, n.victimPort}))
      Unplug(w, {n.victim, n.victimPort});
  }, 40);
  for (const std::string& fault : CheckConverged(net.Live())) ADD_FAILURE() << "after: " << fault;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomNetworkTest,
                         ::testing::Combine(::testing::Range(1u, 41u),
                                            ::testing::Values(StpRevision::D8, StpRevision::Rev2004)),
                         [](const auto& seed) {
                           return (std::get<1>(seed.param) == StpRevision::D8 ? "D8_" : "Rev2004_") +
                                  std::to_string(std::get<0>(seed.param));
                         });

}  // namespace
}  // namespace stptest
