// The report's size grows with what changes, not with steps times the
// network: a settled 64-bridge grid within 2 MB, a 256-bridge ring within
// 5 MB, and a network of 1000 bridges reported whole. (The benchmark times
// them against their calculation.)
#include <cstddef>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/drawing_run.h"
#include "report/run_report.h"
#include "stp/path_cost.h"
#include "tests/report/large_networks.h"

namespace reporttest {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(ReportSize, GrowsWithChangesNotStepsTimesPictures) {
  struct Row {
    const char* name;
    rstpsim::Topology topology;
    std::size_t limit;
    bool settles;
  };
  const Row rows[] = {
      {"grid-8x8", largenet::Grid(8, 8), 2'000'000, true},
      // Wider than the default max age reaches: it runs to the backstop.
      {"ring-256", largenet::Ring(256), 5'000'000, false},
      {"tree-1000", largenet::Tree(1000, 7), 0, true},  // reported whole, whatever its size
  };
  const auto dir = std::filesystem::temp_directory_path() / ("rstpsim_report_size_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
#ifdef __SANITIZE_ADDRESS__
    // The sizes are the same in every build; under the sanitizers the
    // largest calculations would take minutes for nothing more.
    if (row.topology.bridges.size() > 64) continue;
#endif
    const auto file = dir / (std::string(row.name) + ".json");
    ASSERT_EQ(largenet::Write(row.topology, file), "");
    fixture::DrawingRun run;
    std::ostringstream trace;
    std::string error;
    ASSERT_TRUE(run.Open(file, trace, error)) << error;
    const report::RunFigures figures = run.Calculate();
    EXPECT_EQ(figures.result.outcome == CalcOutcome::Settled, row.settles);
    const std::string html = run.Report(figures, row.name);
    SetDefaultPathCost(kInitialDefaultPathCost);
    if (row.limit > 0) {
      EXPECT_LE(html.size(), row.limit) << run.StepCount() << " steps";
    }
    // Every bridge drawn once, every step there as data.
    EXPECT_EQ(Count(html, "<g id=\"b"), row.topology.bridges.size());
    EXPECT_EQ(Count(html, "\"t\":"), static_cast<std::size_t>(run.StepCount()));
    EXPECT_EQ(Count(html, "<svg id=\"network\""), 1u);
    EXPECT_EQ(Count(html, "data:image"), 0u) << "no picture per step";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace reporttest
