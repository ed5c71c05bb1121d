// A sweep handed to the schedulers it is written for, each started here for
// the test alone: a single-node Slurm (munged with a fresh key, slurmctld and
// slurmd on free ports, with state and spool folders of their own) runs it as
// a job array, and GNU parallel runs its shards; the merged shards are the
// local sweep's output byte for byte.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/apps/tool_runner.h"

namespace {

namespace fs = std::filesystem;

bool Installed(const std::string& program) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/bin", "/usr/local/sbin", "/bin", "/sbin"})
    if (::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string Which(const std::string& program) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/bin", "/usr/local/sbin", "/bin", "/sbin"}) {
    const fs::path p = fs::path(dir) / program;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return program;
}

// Starts `argv` in `cwd` with its output in `log`; its process id.
pid_t Launch(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Runs a program to its end (or kills it at the deadline); exit status and
// output.
tool::Result RunToEnd(const std::vector<std::string>& argv, const fs::path& cwd, int timeout_s = 120) {
  const fs::path log = cwd / ".run-output";
  std::error_code ec;
  fs::remove(log, ec);
  const pid_t pid = Launch(argv, cwd, log);
  tool::Result r;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = tool::ReadFile(log);
  fs::remove(log, ec);
  return r;
}

// Waits for `done` to hold, asking at most every 200 ms until the deadline.
template <class Fn>
bool WaitFor(Fn done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return done();
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// The drawing, the folder it is in, and the local sweep that the
// schedulers' shards must merge to, run by the tests that compare with it.
class Schedulers : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tool::Rstpsim(folder_.path(), {"new", "ring", "6", "-o", "ring.json"}).exit, 0);
  }
  std::string Local() {
    const tool::Result r = tool::Rstpsim(folder_.path(), {"sweep", "ring.json", "--fail", "links", "-o", "local.jsonl"});
    EXPECT_EQ(r.exit, 0) << r.err;
    const std::string local = tool::ReadFile(folder_ / "local.jsonl");
    EXPECT_FALSE(local.empty());
    return local;
  }
  std::string Merge(const std::vector<std::string>& shards) {
    std::vector<std::string> args = {"sweep", "merge"};
    args.insert(args.end(), shards.begin(), shards.end());
    args.insert(args.end(), {"-o", "merged.jsonl"});
    const tool::Result r = tool::Rstpsim(folder_.path(), args);
    EXPECT_EQ(r.exit, 0) << r.err;
    return tool::ReadFile(folder_ / "merged.jsonl");
  }
  tool::Folder folder_;
};

// A Slurm of one node and its munged, run by the user the test runs as
// (root here); every daemon it started is stopped when it goes.
class SingleNodeSlurm {
 public:
  explicit SingleNodeSlurm(const fs::path& dir) : dir_(dir) {}
  ~SingleNodeSlurm() { Stop(); }

  // Empty when the node is up and idle; else what went wrong.
  std::string Start() {
    for (const char* sub : {"munge", "state", "spool"}) fs::create_directories(dir_ / sub);
    fs::permissions(dir_ / "munge", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    {
      std::string key(1024, '\0');
      std::FILE* random = std::fopen("/dev/urandom", "rb");
      if (!random || std::fread(key.data(), 1, key.size(), random) != key.size()) return "no random key";
      std::fclose(random);
      tool::WriteFile(dir_ / "munge/munge.key", key);
      fs::permissions(dir_ / "munge/munge.key", fs::perms::owner_read);
    }
    const std::string socket = (dir_ / "munge/socket").string();
    pids_.push_back(Launch({Which("munged"), "--foreground", "--force", "--key-file=" + (dir_ / "munge/munge.key").string(),
                           "--socket=" + socket, "--pid-file=" + (dir_ / "munge/munged.pid").string(),
                           "--log-file=" + (dir_ / "munge/munged.log").string(),
                           "--seed-file=" + (dir_ / "munge/seed").string()},
                          dir_, dir_ / "munged.out"));
    if (!WaitFor([&] { return fs::exists(socket); }, 60)) return "munged did not start:\n" + Logs();

    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const passwd* user = ::getpwuid(::getuid());
    const std::string d = dir_.string(), name = user ? user->pw_name : "root";
    const unsigned cpus = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
    tool::WriteFile(dir_ / "plugstack.conf", "");
    tool::WriteFile(dir_ / "slurm.conf",
                    "ClusterName=rstpsimsweep\n"
                    "SlurmctldHost=" + std::string(host) + "(127.0.0.1)\n"
                    "SlurmctldPort=" + std::to_string(FreePort()) + "\n"
                    "SlurmdPort=" + std::to_string(FreePort()) + "\n"
                    "SlurmUser=" + name + "\nSlurmdUser=" + name + "\n"
                    "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" + socket + "\n"
                    "StateSaveLocation=" + d + "/state\nSlurmdSpoolDir=" + d + "/spool\n"
                    "SlurmctldPidFile=" + d + "/slurmctld.pid\nSlurmdPidFile=" + d + "/slurmd.pid\n"
                    "SlurmctldLogFile=" + d + "/slurmctld.log\nSlurmdLogFile=" + d + "/slurmd.log\n"
                    "PlugStackConfig=" + d + "/plugstack.conf\n"
                    "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\nSwitchType=switch/none\nMpiDefault=none\n"
                    "SchedulerType=sched/builtin\nSelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\n"
                    "ReturnToService=2\nJobCompType=jobcomp/none\nAccountingStorageType=accounting_storage/none\n"
                    "JobAcctGatherType=jobacct_gather/none\n"
                    "NodeName=sweepnode NodeHostname=" + std::string(host) + " NodeAddr=127.0.0.1 CPUs=" +
                        std::to_string(cpus) + " State=UNKNOWN\n"
                    "PartitionName=sweep Nodes=sweepnode Default=YES MaxTime=INFINITE State=UP\n");
    ::setenv("SLURM_CONF", (dir_ / "slurm.conf").c_str(), 1);
    const std::string conf = (dir_ / "slurm.conf").string();
    pids_.push_back(Launch({Which("slurmctld"), "-D", "-f", conf}, dir_, dir_ / "slurmctld.out"));
    pids_.push_back(Launch({Which("slurmd"), "-D", "-f", conf, "-N", "sweepnode"}, dir_, dir_ / "slurmd.out"));
    const bool idle = WaitFor(
        [&] {
          const tool::Result r = RunToEnd({Which("sinfo"), "-h", "-o", "%t"}, dir_, 30);
          return r.exit == 0 && r.out.find("idle") != std::string::npos;
        },
        90);
    return idle ? "" : "the node did not come up idle:\n" + Logs();
  }

  // What the daemons and the jobs wrote, for a failure's message.
  std::string Logs() const {
    std::string text;
    for (const char* f : {"munge/munged.log", "munged.out", "slurmctld.log", "slurmctld.out", "slurmd.log", "slurmd.out"}) {
      const std::string t = tool::ReadFile(dir_ / f);
      text += std::string("--- ") + f + "\n" + (t.size() > 3000 ? t.substr(t.size() - 3000) : t);
    }
    return text;
  }

  void Stop() {
    ::unsetenv("SLURM_CONF");
    // slurmd and slurmctld first, munged last: they talk to it as they end.
    for (auto p = pids_.rbegin(); p != pids_.rend(); ++p) {
      if (*p <= 0) continue;
      ::kill(*p, SIGTERM);
      int status = 0;
      const bool ended = WaitFor([&] { return ::waitpid(*p, &status, WNOHANG) == *p; }, 30);
      if (!ended) {
        ::kill(*p, SIGKILL);
        ::waitpid(*p, &status, 0);
      }
    }
    pids_.clear();
  }

 private:
  fs::path dir_;
  std::vector<pid_t> pids_;  // in the order started
};

TEST_F(Schedulers, SlurmJobArrayMergesToTheLocalSweep) {
  for (const char* p : {"munged", "slurmctld", "slurmd", "sbatch", "squeue", "sinfo"})
    if (!Installed(p)) GTEST_SKIP() << p << " is not installed (Debian: slurm-wlm, munge; scripts/setup installs them)";
  SingleNodeSlurm slurm(folder_ / "slurm");
  const std::string down = slurm.Start();
  ASSERT_EQ(down, "");

  const tool::Result r = tool::Rstpsim(
      folder_.path(), {"sweep", "ring.json", "--fail", "links", "--slurm", "4", "--slurm-dir", "array", "--submit"});
  ASSERT_EQ(r.exit, 0) << r.err << slurm.Logs();
  EXPECT_NE(r.out.find("Submitted batch job"), std::string::npos) << r.out;
  const std::string script = tool::ReadFile(folder_ / "array/sweep.sbatch");
  EXPECT_NE(script.find("#SBATCH --array=1-4"), std::string::npos) << script;
  EXPECT_NE(script.find("--shard \"$k/4\""), std::string::npos) << script;

  std::vector<std::string> shards;
  for (int k = 1; k <= 4; ++k) shards.push_back("array/shard-" + std::to_string(k) + ".jsonl");
  // Each shard file appears whole (renamed into place); then the queue empties.
  const bool finished = WaitFor(
      [&] {
        for (const std::string& s : shards)
          if (!fs::exists(folder_ / s)) return false;
        const tool::Result q = RunToEnd({Which("squeue"), "-h"}, folder_.path(), 30);
        return q.exit == 0 && q.out.empty();
      },
      240);
  std::string jobs;
  for (const auto& e : fs::directory_iterator(folder_ / "array"))
    if (e.path().filename().string().starts_with("slurm-")) jobs += tool::ReadFile(e.path());
  ASSERT_TRUE(finished) << "the job array did not finish\n" << jobs << slurm.Logs();
  EXPECT_EQ(Merge(shards), Local()) << jobs;
  slurm.Stop();
}

// The script's task is plain sh: run as Slurm would run task 2 of 3, it
// writes shard 2/3 of the sweep, whatever the drawing's name holds.
TEST_F(Schedulers, SlurmScriptRunsItsTasksShardUnderSh) {
  const std::string odd = "it's a $(grid); `x`.json";
  fs::copy_file(folder_ / "ring.json", folder_ / odd);
  tool::Result r = tool::Rstpsim(folder_.path(), {"sweep", odd, "--fail", "links", "--slurm", "3", "--slurm-dir", "batch"});
  ASSERT_EQ(r.exit, 0) << r.err;
  r = tool::Rstpsim(folder_.path(), {"sweep", odd, "--fail", "links", "--shard", "2/3", "-o", "direct.jsonl"});
  ASSERT_EQ(r.exit, 0) << r.err;
  ::setenv("SLURM_ARRAY_TASK_ID", "2", 1);
  const tool::Result task = RunToEnd({"/bin/sh", (folder_ / "batch/sweep.sbatch").string()}, folder_.path());
  ::unsetenv("SLURM_ARRAY_TASK_ID");
  ASSERT_EQ(task.exit, 0) << task.out;
  EXPECT_EQ(tool::ReadFile(folder_ / "batch/shard-2.jsonl"), tool::ReadFile(folder_ / "direct.jsonl"));
  EXPECT_FALSE(fs::exists(folder_ / "x")) << "a word of the name was run";
}

TEST_F(Schedulers, GnuParallelShardsMergeToTheLocalSweep) {
  if (!Installed("parallel")) GTEST_SKIP() << "GNU parallel is not installed (Debian: parallel; scripts/setup installs it)";
  const tool::Result r =
      RunToEnd({Which("parallel"), "--will-cite", "--halt", "now,fail=1", RSTPSIM_PROGRAM, "sweep", "ring.json", "--fail",
                "links", "--jobs", "1", "--shard", "{}/3", "-o", "shard-{}.jsonl", ":::", "1", "2", "3"},
               folder_.path());
  ASSERT_EQ(r.exit, 0) << r.out;
  EXPECT_EQ(Merge({"shard-3.jsonl", "shard-1.jsonl", "shard-2.jsonl"}), Local());
}

}  // namespace
