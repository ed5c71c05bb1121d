// Steps recorded from the live world's change marks read back as the whole
// archive of the world they recorded, also where the marked change reorders
// the archive: a bridge whose root port changes meets its ports, and all
// they lead to, in another order.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/network_builder.h"
#include "stp/port.h"

namespace {

struct Shape {
  const char* name;
  int bridges;
  std::vector<std::pair<int, int>> links;
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

void Build(NetworkBuilder& net, const Shape& shape) {
  std::vector<int> used(static_cast<std::size_t>(shape.bridges) + 1, 0);
  for (auto [a, b] : shape.links)
    net.Join({a, ++used[static_cast<std::size_t>(a)]}, {b, ++used[static_cast<std::size_t>(b)]});
}

// The port after the bridge's root port in its ring, the sentinel included:
// every port in turn, and back to the bridge being root.
void NextRootPort(StpBridge& b) { b.rootPort = b.rootPort->next; }

class RecordedByMarks : public ::testing::TestWithParam<Shape> {};

TEST_P(RecordedByMarks, RootPortChangesReadBackAsTheWholeArchiveAcrossKeys) {
  SimScenario scenario("marks");
  NetworkBuilder net(scenario);
  Build(net, GetParam());
  net.Start();
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 3000;
  Calculate(scenario, in);
  const std::int32_t first = scenario.StepCount();

  // Each step changes one bridge's root port, more than a key's span of
  // steps in all, so that some are rebuilt from edits after a key.
  std::vector<std::vector<std::uint8_t>> expected;
  scenario.RecordByMarks(true);
  std::vector<StpBridge*> bridges;
  for (StpBridge* b : scenario.tail->Bridges()) bridges.push_back(b);
  for (std::size_t i = 0; i < 3 * StepStore::kKeyEvery; ++i) {
    StpBridge& b = *bridges[(i * 5) % bridges.size()];
    NextRootPort(b);
    scenario.tail->NoteTouched(&b);
    expected.push_back(scenario.tail->ArchiveBytes());
    scenario.AppendStep();
  }
  scenario.RecordByMarks(false);

  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(scenario.ArchiveOfStep(first + static_cast<std::int32_t>(i)), expected[i]) << "step " << i;
  // Read again in order, each step from the one before.
  std::size_t i = 0;
  for (SimWorld* w : scenario.Steps()) {
    if (w->step < first) continue;
    if (i == expected.size()) break;
    ASSERT_EQ(w->ArchiveBytes(), expected[i]) << "walked step " << i;
    ++i;
  }
  EXPECT_EQ(i, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Networks, RecordedByMarks,
                         ::testing::Values(Shape{"ring_of_6", 6, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}}},
                                           Shape{"grid_3x3",
                                                 9,
                                                 {{1, 2}, {2, 3}, {4, 5}, {5, 6}, {7, 8}, {8, 9},
                                                  {1, 4}, {4, 7}, {2, 5}, {5, 8}, {3, 6}, {6, 9}}}),
                         [](const ::testing::TestParamInfo<Shape>& p) { return std::string(p.param.name); });

}  // namespace
