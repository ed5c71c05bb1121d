// What a hostile drawing or a planted file can make the tool write: each
// fault run as a user meets it, and afterwards every file that was there is
// as it was, and no temporary is left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/apps/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using tool::Folder;
using tool::Result;
using tool::Rstpsim;

// The ring of four with its ScenarioTitle and ResultsPath texts replaced.
void HostileDrawing(const fs::path& path, const std::string& title, const std::string& resultsPath) {
  nlohmann::json d = nlohmann::json::parse(tool::ReadFile(tool::Example("ring_of_four.json")));
  for (auto& shape : d["pages"][0]["shapes"]) {
    if (shape["name"] == "ScenarioTitle") shape["text"] = title;
    // The label before the equals sign is part of the shape's text and has to stay with the path.
    // An empty `resultsPath` leaves the label with nothing after it.
    if (shape["name"] == "ResultsPath") shape["text"] = "Path to Results file   =   " + resultsPath;
  }
  tool::WriteFile(path, d.dump());
}

// Every entry under `dir`, with what each holds (a link: where it leads).
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> seen;
  // The iterator does not descend into linked folders by default, so what lies behind a link is
  // never listed as if it were under `dir`.
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    if (name == ".stdout" || name == ".stderr" || name == ".stdin") continue;
    // symlink_status looks at the link itself, where status would follow it. The link test must
    // come first and only regular files may be read: opening a FIFO that has no writer would block
    // the test. Other entries are recorded by their type number alone.
    const fs::file_status st = fs::symlink_status(e.path());
    if (fs::is_symlink(st)) seen[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (fs::is_regular_file(st)) seen[name] = tool::ReadFile(e.path());
    else seen[name] = "(type " + std::to_string(static_cast<int>(st.type())) + ")";
  }
  return seen;
}

// A temporary of the tool's writer, other than those in `planted`.
bool AnyTemporary(const fs::path& dir, const std::map<std::string, std::string>& planted = {}) {
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    // The mark is looked for anywhere in the relative path, so a file inside a folder whose name
    // holds it counts too. Planted entries are excused by name only; what they hold now is not
    // compared.
    if (name.find(".writing") != std::string::npos && !planted.count(name)) return true;
  }
  return false;
}

// One row of the table. `args` run with work/ as the current folder, while `kept` and `made` are
// relative to the folder above it: "../out" in the arguments and "out/r.txt" in `made` mean the
// same place.
struct Fault {
  const char* name;
  std::function<void(const Folder&)> setup;
  std::vector<std::string> args;
  int exit;
  // An empty string is found in any text, so a row with "" here puts no condition on standard
  // error.
  const char* said;                 // on standard error
  std::vector<std::string> kept;    // entries made by setup that stay byte for byte
  std::vector<std::string> made;    // files the run writes
};

class FileFault : public testing::TestWithParam<Fault> {};

TEST_P(FileFault, IsToldAndReplacesNothing) {
  const Fault& f = GetParam();
  Folder dir;
  fs::create_directories(dir / "work");
  f.setup(dir);
  // Taken after the setup and before the run, so it holds both what must survive and the planted
  // names that the search for temporaries has to excuse.
  const std::map<std::string, std::string> before = Contents(dir.path());
  const Result r = Rstpsim(dir / "work", f.args);
  EXPECT_EQ(r.exit, f.exit) << r.err;
  EXPECT_NE(r.err.find(f.said), std::string::npos) << r.err;
  const std::map<std::string, std::string> after = Contents(dir.path());
  for (const std::string& name : f.kept) {
    // Without this a misspelt name in a row would make at() throw instead of saying which entry
    // the setup failed to make.
    ASSERT_TRUE(before.count(name)) << name << " was not made by the setup";
    ASSERT_TRUE(after.count(name)) << name << " is gone";
    EXPECT_EQ(after.at(name), before.at(name)) << name << " was changed";
  }
  for (const std::string& name : f.made) EXPECT_TRUE(after.count(name)) << name << " was not written";
  EXPECT_FALSE(AnyTemporary(dir.path(), before)) << "a temporary was left behind";
}

void Victim(const Folder& dir, const std::string& name) { tool::WriteFile(dir / name, "the user's own\n"); }

const Fault kFaults[] = {
    {"NulInTitleDropsNoEnding",
     [](const Folder& d) {
       Victim(d, "work/.profile");
       // The length is given because a plain literal would end at the NUL: eight characters of
       // .profile, the NUL and the x make 10. A name cut at the NUL would be exactly the user's
       // work/.profile.
       HostileDrawing(d / "work/net.json", std::string(".profile\0x", 10), "");
     },
     {"run", "net.json"}, 1, "ScenarioTitle: the title names the results file and may hold no control character",
     {"work/.profile", "work/net.json"}, {}},
    {"SeparatorInTitle",
     [](const Folder& d) {
       Victim(d, "victim.txt");
       // Seen from work/, where the drawing lies, this name climbs to the victim one folder up.
       HostileDrawing(d / "work/net.json", "../victim.txt", "");
     },
     {"run", "net.json"}, 1, "may hold no / or \\", {"victim.txt", "work/net.json"}, {}},
    {"TitleNamesTheTopologyText",
     [](const Folder& d) {
       Victim(d, "work/net.txt");
       HostileDrawing(d / "work/net.json", "net.txt", "");
     },
     {"run", "net.json"}, 1, "net.txt is not a results file this tool wrote", {"work/net.txt", "work/net.json"}, {}},
    {"AbsoluteResultsPathIsNotFollowed",
     [](const Folder& d) {
       fs::create_directories(d / "elsewhere");
       // The path is absolute and the folder exists, so only the tool's own rule can keep the
       // results out of it. The run still succeeds and writes r.txt beside the drawing.
       HostileDrawing(d / "work/net.json", "r.txt", (d / "elsewhere").string());
     },
     {"run", "net.json"}, 0, "leaves the drawing's folder", {"work/net.json"}, {"work/r.txt"}},
    {"ClimbingResultsPathIsNotFollowed",
     [](const Folder& d) { HostileDrawing(d / "work/net.json", "r.txt", "sub\\..\\.."); },
     {"run", "net.json"}, 0, "leaves the drawing's folder", {"work/net.json"}, {"work/r.txt"}},
    {"AllowedResultsPathIsFollowed",
     [](const Folder& d) {
       fs::create_directories(d / "elsewhere");
       // The same drawing as in AbsoluteResultsPathIsNotFollowed. Only the option on the command
       // line differs, and the results now land in elsewhere/.
       HostileDrawing(d / "work/net.json", "r.txt", (d / "elsewhere").string());
     },
     {"--allow-results-path", "run", "net.json"}, 0, "", {"work/net.json"}, {"elsewhere/r.txt"}},
    {"ResultsOptionWins",
     [](const Folder& d) {
       fs::create_directories(d / "out");
       HostileDrawing(d / "work/net.json", "r.txt", "/nonexistent");
     },
     {"run", "net.json", "--results", "../out"}, 0, "", {"work/net.json"}, {"out/r.txt"}},
    {"SaveOntoADeviceNode",
     [](const Folder& d) {
       // Making a device node needs privilege, so an ordinary user gets a FIFO under the same
       // name. The expected message stops at "null: is a" because its end depends on which of the
       // two was made.
       if (::mknod((d / "work/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) ::mkfifo((d / "work/null").c_str(), 0666);
       HostileDrawing(d / "work/net.json", "r.txt", "");
     },
     {"run", "net.json", "--save", "null"}, 1, "null: is a", {"work/null", "work/net.json"}, {"work/r.txt"}},
    {"CaptureOntoAFifo",
     [](const Folder& d) {
       ::mkfifo((d / "work/fifo").c_str(), 0666);
       HostileDrawing(d / "work/net.json", "r.txt", "");
     },
     {"run", "net.json", "--pcap", "fifo"}, 1, "fifo: is a FIFO, not a regular file", {"work/fifo"}, {}},
    {"PictureOntoAFolder",
     [](const Folder& d) {
       fs::create_directories(d / "work/p.svg");
       HostileDrawing(d / "work/net.json", "r.txt", "");
     },
     {"picture", "net.json", "-o", "p.svg"}, 1, "p.svg: is a folder, not a regular file", {"work/p.svg"}, {}},
    {"LinksAtTheOldTemporaryNames",
     [](const Folder& d) {
       Victim(d, "victim.txt");
       // Each link leads to the victim, so a writer that opened one of these names for writing
       // would change victim.txt through it. The names with .writing are in the snapshot taken
       // before the run, and so are not mistaken for temporaries left behind.
       for (const char* name : {"r.txt.partial", "p.svg.writing", "run.pcapng.writing", "t.txt.writing"})
         fs::create_symlink(d / "victim.txt", d / "work" / name);
       HostileDrawing(d / "work/net.json", "r.txt", "");
     },
     {"run", "net.json", "--pcap", "run.pcapng", "--trace", "t.txt"}, 0, "", {"victim.txt", "work/r.txt.partial"},
     {"work/r.txt", "work/run.pcapng", "work/t.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Faults, FileFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& row) { return std::string(row.param.name); });

// A run cancelled by Ctrl-C exits 1, and what it sent is kept as a whole
// capture, as --save and --trace are.
TEST(CaptureFile, IsKeptWhenTheRunIsCancelled) {
  Folder dir;
  const Result made = Rstpsim(dir.path(), {"new", "grid", "8x8", "-o", "grid.json"});
  ASSERT_EQ(made.exit, 0) << made.err;
  tool::Options ctrl_c;
  ctrl_c.interrupt_on_stderr = "steps";
  const Result r = Rstpsim(dir.path(), {"run", "grid.json", "--progress", "--pcap", "run.pcapng"}, ctrl_c);
  // Exit 0 means the run finished first. Nothing was cancelled then, so there is nothing to judge
  // and the test is skipped, not failed.
  if (r.exit == 0) GTEST_SKIP() << "the run ended before Ctrl-C reached it";
  EXPECT_EQ(r.exit, 1) << r.err;
  ASSERT_TRUE(fs::exists(dir / "run.pcapng")) << r.err;
  const std::string capture = tool::ReadFile(dir / "run.pcapng");
  ASSERT_GE(capture.size(), 4u);
  // These four bytes read the same in either byte order, so the check does not depend on the
  // machine that wrote the capture.
  EXPECT_EQ(capture.substr(0, 4), std::string("\x0a\x0d\x0d\x0a", 4)) << "a pcapng section header first";
  EXPECT_FALSE(AnyTemporary(dir.path()));
}

// SIGTERM in the middle of a capture ends the tool as it would, and the
// capture's temporary goes with it.
TEST(CaptureFile, SigtermLeavesNoTemporary) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "grid", "10x10", "-o", "grid.json"}).exit, 0);
  // The test forks by itself because it needs the process id while the tool is still running. The
  // child leaves through _exit on failure, so it never returns into the test runner as a second
  // copy of it.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::string program = RSTPSIM_PROGRAM;
    // execv takes pointers to non-const characters, so the arguments are writable arrays and not
    // string literals.
    char run[] = "run", file[] = "grid.json", pcap[] = "--pcap", out[] = "run.pcapng";
    char* argv[] = {program.data(), run, file, pcap, out, nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  // Waits until the temporary exists, then ends the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    // WNOHANG makes this a poll. When it returns the pid the child has been reaped, and the number
    // may belong to another process from then on, which is why `ended` has to stop the test before
    // the kill below.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    if (AnyTemporary(dir.path())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (ended) GTEST_SKIP() << "the run ended before its capture was seen";
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
  // WIFSIGNALED holds only if the signal itself ended the process. A handler that tidied up and
  // then called exit would fail here, even with the temporary removed.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "ended by the signal, as before";
  EXPECT_FALSE(AnyTemporary(dir.path())) << "a half-written capture was left behind";
  EXPECT_FALSE(fs::exists(dir / "run.pcapng"));
}

}  // namespace
