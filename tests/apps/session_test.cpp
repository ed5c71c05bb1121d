// The tool's session as its commands use it, on a host made to fail: a
// press the host did not carry out is no press.
#include "apps/cli/session.h"

#include <gtest/gtest.h>

#include "host/example_drawings.h"
#include "sim/world.h"
#include "tests/apps/tool_runner.h"
#include "vocabulary/names.h"

namespace {

// Regression: a press was reported done whatever the host said of running
// the add-on, so a command the host never ran passed as carried out.
TEST(Session, APressOrCommandTheHostDoesNotRunIsReportedAsNotRun) {
  tool::Folder dir;
  rstpsim::Session session(host::examples::RingOfFour(), "");
  session.ResultsInto(dir.path().string());
  session.Start(false);
  ASSERT_EQ(session.Press(vocabulary::CmdReCa_ToEnd), "");
  ASSERT_TRUE(session.View() && session.View()->shown());
  const std::int32_t last = session.View()->shown()->step;

  session.app().faults().Inject("Application.RunAddon", host::kRefused);
  using Act = std::string (rstpsim::Session::*)(const std::string&);
  const std::pair<Act, const char*> acts[] = {
      {&rstpsim::Session::Press, vocabulary::CmdPlay_GotoStart},
      {&rstpsim::Session::RunCommand, vocabulary::CmdPlay_ShowStep},
  };
  for (const auto& [act, command] : acts) {
    EXPECT_EQ((session.*act)(command),
              std::string("the host did not run the add-on for ") + command + " (status 86a54004)");
    EXPECT_EQ(session.View()->shown()->step, last) << command << " did nothing";
  }
}

}  // namespace
