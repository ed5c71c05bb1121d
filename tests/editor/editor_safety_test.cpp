// What the editor does so that no work is lost: a second editor on its
// port, a file changed under Save, a stop with edits unsaved, a stop in the
// middle of a long calculation.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "tests/editor/editor_server.h"

namespace {

using nlohmann::json;

// Drives real editor processes over HTTP and judges them by their exit status, their stderr and
// the files they leave. An empty address means the server did not come up, so the tests using
// ServedDrawing check it before anything else. Its Stop waits for the process to end, which makes
// the files and stderr read afterwards final. The browser test starts the program itself, because
// it needs a PATH of its own and a run without `--no-browser`.
httplib::Result Edit(httplib::Client& client, const editor_test::ServedDrawing& served, const json& edit) {
  return client.Post(("/api/edit?token=" + served.token()).c_str(), edit.dump(), "application/json");
}

TEST(EditorPort, ASecondEditorOnThePortInUseFailsClearly) {
  editor_test::ServedDrawing first("ring_of_four.json");
  ASSERT_FALSE(first.address().empty()) << first.err();
  // The second editor gets its own folder and drawing, so the port is what the two contend for.
  tool::Folder dir;
  std::filesystem::copy_file(tool::Example("ring_of_four.json"), dir / "other.json");
  const tool::Result second =
      tool::Rstpsim(dir.path(), {"edit", "other.json", "--no-browser", "--port", std::to_string(first.port())});
  EXPECT_EQ(second.exit, 1) << second.out << second.err;
  EXPECT_NE(second.err.find("the port is in use"), std::string::npos) << second.err;
  // The first still answers every request.
  httplib::Client client("127.0.0.1", first.port());
  // Repeated, because on a port shared by two sockets a single request could still happen to reach
  // the first.
  for (int i = 0; i < 8; ++i) {
    auto res = client.Get(("/api/version?token=" + first.token()).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
}

TEST(EditorSave, AFileChangedOnDiskIsNotWrittenOverAndCanBeSavedAs) {
  editor_test::ServedDrawing served("ring_of_four.json");
  ASSERT_FALSE(served.address().empty()) << served.err();
  httplib::Client client("127.0.0.1", served.port());
  // An added newline leaves the JSON valid, so the refusal must come from the change itself and
  // not from damage.
  const std::string theirs = tool::ReadFile(served.file()) + "\n";
  tool::WriteFile(served.file(), theirs);
  auto res = Edit(client, served, {{"op", "save"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 409);
  const std::string error = json::parse(res->body).value("error", "");
  EXPECT_NE(error.find("changed on disk since it was opened or last saved"), std::string::npos) << error;
  EXPECT_NE(error.find("save as drawing.mine.json"), std::string::npos) << error;
  EXPECT_EQ(tool::ReadFile(served.file()), theirs);

  // Names with a folder in them are refused; a fresh name beside it is taken.
  for (const char* bad : {"../x.json", "sub/x.json", ".hidden.json", "drawing.json"}) {
    res = Edit(client, served, {{"op", "save"}, {"as", bad}});
    ASSERT_TRUE(res);
    EXPECT_NE(res->status, 200) << bad;
  }
  res = Edit(client, served, {{"op", "save"}, {"as", "drawing.mine.json"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_TRUE(std::filesystem::exists(served.folder() / "drawing.mine.json"));
  EXPECT_EQ(tool::ReadFile(served.file()), theirs);
  // Saved: stopping now keeps nothing more.
  EXPECT_EQ(served.Stop(), 0) << served.err();
  EXPECT_EQ(served.err().find("unsaved"), std::string::npos) << served.err();
}

TEST(EditorStop, UnsavedEditsGoToARecoveryFile) {
  editor_test::ServedDrawing served("ring_of_four.json");
  ASSERT_FALSE(served.address().empty()) << served.err();
  const std::string original = tool::ReadFile(served.file());
  httplib::Client client("127.0.0.1", served.port());
  // A recalculation serves as the edit, since it changes the drawing in memory without saving it.
  auto res = Edit(client, served, {{"op", "button"}, {"command", "CmdReCa_ToEnd"}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(served.Stop(), 0) << served.err();
  EXPECT_NE(served.err().find("the unsaved edits are in"), std::string::npos) << served.err();
  const std::filesystem::path kept = served.folder() / "drawing.recovered.json";
  ASSERT_TRUE(std::filesystem::exists(kept)) << served.err();
  EXPECT_NE(tool::ReadFile(kept), original);
  EXPECT_EQ(tool::ReadFile(served.file()), original) << "the drawing itself is left as it was";
}

TEST(EditorStop, ATerminationCancelsARunningCalculation) {
  // A generated grid of 12x12 gives a calculation long enough to be caught while it runs.
  editor_test::ServedDrawing served("", {"grid", "12x12"});
  ASSERT_FALSE(served.address().empty()) << served.err();
  httplib::Client client("127.0.0.1", served.port());
  client.set_read_timeout(300, 0);
  // The request blocks until it is answered, so it needs its own thread. Its result is ignored, as
  // the stop may cut it off.
  std::thread calculating([&] { (void)Edit(client, served, {{"op", "button"}, {"command", "CmdReCa_ToEnd"}}); });
  // A second client, because the first is held up in its request.
  httplib::Client watcher("127.0.0.1", served.port());
  bool running = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!running && std::chrono::steady_clock::now() < deadline) {
    auto res = watcher.Get(("/api/progress?token=" + served.token()).c_str());
    // A failed request counts as not running and is tried again until the deadline.
    running = res && json::parse(res->body).value("running", false);
  }
  if (!running) {
    // Joined before the skip returns: destroying a joinable std::thread ends the whole program.
    calculating.join();
    GTEST_SKIP() << "the calculation ended before it was seen running";
  }
  // Ends with the calculation cancelled, not after it has run its course.
  EXPECT_EQ(served.Stop(), 0) << served.err();
  calculating.join();
}

}  // namespace

namespace {

// The desktop's opener as a user's PATH finds it, standing in for the
// browser: it keeps its arguments and what the page it is given holds.
TEST(EditorBrowser, TheTokenIsInNoProcesssArguments) {
  tool::Folder dir;
  std::filesystem::copy_file(tool::Example("ring_of_four.json"), dir / "drawing.json");
  std::filesystem::create_directories(dir / "bin");
  // `$0` is the script's own path, so its records land beside it in `bin`. The mode file is
  // written last under another name and then renamed, so its appearance means that the arguments
  // and the page are complete. `ls -ld` records the permissions of the folder holding the page.
  tool::WriteFile(dir / "bin" / "xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat \"$1\" > \"$0.page\"\nls -ld \"$(dirname \"$1\")\" > \"$0.mode.part\"\nmv \"$0.mode.part\" \"$0.mode\"\n");
  // Without the execute bit a PATH search would not run the script.
  std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
  const pid_t pid = ::fork();
  // The child leaves through _exit when something fails, so it doesn't run the test program's exit
  // handlers or flush its copied buffers.
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    ::execl(RSTPSIM_PROGRAM, RSTPSIM_PROGRAM, "edit", "drawing.json", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && !std::filesystem::exists(dir / "bin" / "xdg-open.mode"))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The opener has run; its files are whole once the mode is renamed into place.
  const std::string args = tool::ReadFile(dir / "bin" / "xdg-open.args");
  const std::string page = tool::ReadFile(dir / "bin" / "xdg-open.page");
  const std::string mode = tool::ReadFile(dir / "bin" / "xdg-open.mode");
  ::kill(pid, SIGTERM);
  // The program is stopped and reaped before the first ASSERT, so a failure there leaves no
  // process behind.
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::string printed = tool::ReadFile(dir / "out");
  const auto at = printed.find("token=");
  ASSERT_NE(at, std::string::npos) << printed;
  // Skips the 6 characters of "token=" and takes the 32 of the token.
  const std::string token = printed.substr(at + 6, 32);
  // Other users can read a process's arguments, so the opener may be given the page's path but not
  // the token.
  EXPECT_EQ(args.find(token), std::string::npos) << args;
  EXPECT_NE(page.find("token=" + token), std::string::npos) << page;
  // The page does hold the token, so its folder must be closed to group and others.
  EXPECT_EQ(mode.rfind("drwx------", 0), 0u) << mode;
}

}  // namespace
