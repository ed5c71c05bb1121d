// Stopping the editor's server, as Ctrl-C does, from its own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "apps/editor/editor_server.h"
#include "apps/editor/editor_session.h"

namespace {

// A Ctrl-C that lands between binding the port and serving on it (the
// moment the address is printed) used to be lost, and the editor then
// served on with the signal blocked, never to end.
TEST(EditorServerStop, AStopBeforeServingStartsEndsTheServing) {
  rstpsim::EditorSession session(std::filesystem::path(RSTPSIM_SOURCE_DIR) / "examples/ring_of_four.json");
  rstpsim::EditorServer server(session);
  ASSERT_GT(server.Bind(0), 0);
  server.Stop();
  auto served = std::async(std::launch::async, [&] { return server.Listen(); });
  const bool ended = served.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!ended) server.Stop();  // a running server does stop; lets the test end
  EXPECT_TRUE(ended) << "the server went on serving after a stop";
}

// A stop while serving ends it too.
TEST(EditorServerStop, AStopWhileServingEndsIt) {
  rstpsim::EditorSession session(std::filesystem::path(RSTPSIM_SOURCE_DIR) / "examples/ring_of_four.json");
  rstpsim::EditorServer server(session);
  ASSERT_GT(server.Bind(0), 0);
  auto served = std::async(std::launch::async, [&] { return server.Listen(); });
  server.Stop();
  EXPECT_EQ(served.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

}  // namespace
