// Runs the built rstpsim program as a user would: in a folder of its own,
// with arguments, an optional standard input, and its exit status and
// both output streams collected.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tool {

struct Result {
  int exit = -1;  // 128 + signal when the program was killed
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Whether `text` holds `part` anywhere: what a test asks of a program's output.
inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A fresh folder under the system's temporary folder, removed afterwards.
class Folder {
 public:
  Folder() {
    std::string templ = (std::filesystem::temp_directory_path() / "rstpsim-test-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct Options {
  std::string stdin_text;
  bool has_stdin = false;
  std::string stdout_path;  // instead of collecting it (e.g. /dev/full)
  int timeout_s = 120;
  // Sends SIGINT, as Ctrl-C does, once standard error (or output) shows this text.
  std::string interrupt_on_stderr;
  std::string interrupt_on_stdout;
};

inline Result Rstpsim(const std::filesystem::path& cwd, const std::vector<std::string>& args, const Options& o = {}) {
  const std::filesystem::path out = cwd / ".stdout", err = cwd / ".stderr", in = cwd / ".stdin";
  if (o.has_stdin) WriteFile(in, o.stdin_text);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int fd_in = ::open(o.has_stdin ? in.c_str() : "/dev/null", O_RDONLY);
    const int fd_out = ::open(o.stdout_path.empty() ? out.c_str() : o.stdout_path.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fd_err = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd_in, 0);
    ::dup2(fd_out, 1);
    ::dup2(fd_err, 2);
    std::vector<char*> argv;
    std::string program = RSTPSIM_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  Result r;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout_s);
  bool interrupted = false;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (!o.interrupt_on_stderr.empty() && !interrupted &&
        ReadFile(err).find(o.interrupt_on_stderr) != std::string::npos) {
      ::kill(pid, SIGINT);
      interrupted = true;
    }
    if (!o.interrupt_on_stdout.empty() && !interrupted && ReadFile(out).find(o.interrupt_on_stdout) != std::string::npos) {
      ::kill(pid, SIGINT);
      interrupted = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (o.stdout_path.empty()) r.out = ReadFile(out);
  r.err = ReadFile(err);
  std::error_code ec;
  std::filesystem::remove(out, ec);
  std::filesystem::remove(err, ec);
  std::filesystem::remove(in, ec);
  return r;
}

inline std::string Example(const std::string& name) {
  return std::string(RSTPSIM_SOURCE_DIR) + "/examples/" + name;
}

}  // namespace tool
