// The one writer of every file: what it keeps of the old file, what it
// refuses, and what it leaves when it does not finish.
#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the file writers in a new temporary folder for each test and judges them by what is left in
// it. `WriteWholeFile` does its work in one call, while an `AtomicFile` is opened, streamed to,
// and replaces the target only on Commit. Until then its text sits in a temporary beside the
// target, so a leftover shows up as an extra name in Names.
class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "atomic-file-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer.
    dir = ::mkdtemp(templ.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir;
};

TEST_F(AtomicFileTest, KeepsTheOldFilesModeAndALinkStaysALink) {
  std::ofstream(dir / "real.txt") << "old";
  // Neither 0644, usual for a new file, nor 0600, which mkstemp gives, so 0640 afterwards must
  // have been carried over.
  ASSERT_EQ(::chmod((dir / "real.txt").c_str(), 0640), 0);
  fs::create_symlink("real.txt", dir / "link.txt");
  std::string error;
  ASSERT_TRUE(files::WriteWholeFile(dir / "link.txt", "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.txt")));
  EXPECT_EQ(Slurp(dir / "real.txt"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "real.txt").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"link.txt", "real.txt"}));
}

TEST_F(AtomicFileTest, RefusesWhatIsNoRegularFileNamingIt) {
  fs::create_directories(dir / "folder");
  // Opening a FIFO for writing blocks until a reader comes, so a writer that didn't check the kind
  // first would hang here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", dir / "to-fifo");
  const struct {
    const char* name;
    const char* said;
  } cases[] = {{"folder", "folder: is a folder, not a regular file"},
               {"fifo", "fifo: is a FIFO, not a regular file"},
               {"to-fifo", "is a FIFO, not a regular file"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(files::WriteWholeFile(dir / c.name, "x", error)) << c.name;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "folder", "to-fifo"}));
}

TEST_F(AtomicFileTest, AFileNotCommittedLeavesTheOldOneAndNoTemporary) {
  std::ofstream(dir / "kept.txt") << "old";
  {
    files::AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.Open(dir / "kept.txt", error)) << error;
    // One MiB is more than a stream usually buffers, so text really reaches the temporary.
    file.stream() << std::string(1 << 20, 'x');
    EXPECT_EQ(Names().size(), 2u) << "the temporary beside it";
  }
  EXPECT_EQ(Slurp(dir / "kept.txt"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"kept.txt"});
  // A temporary the signal handler removes is gone too.
  files::AtomicFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir / "kept.txt", error)) << error;
  files::RemoveTemporaries();
  EXPECT_EQ(Names(), std::vector<std::string>{"kept.txt"});
  // The temporary is gone although the file is still open, so Commit has nothing to put in place
  // and must report failure.
  EXPECT_FALSE(file.Commit(error));
  EXPECT_EQ(Slurp(dir / "kept.txt"), "old");
}

}  // namespace
