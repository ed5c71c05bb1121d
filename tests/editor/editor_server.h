// Starts `rstpsim edit` on a copy of a drawing in a folder of its own and
// reads the address it prints; stops it with SIGTERM at the end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/apps/tool_runner.h"

namespace editor_test {

class ServedDrawing {
 public:
  // `example` is a file of examples/, or with `made_by`, the arguments of
  // `rstpsim new` that make the drawing; `rewrite`, when given, changes the
  // drawing's text before it is served.
  explicit ServedDrawing(const std::string& example, const std::vector<std::string>& made_by = {},
                         const std::function<void(std::string&)>& rewrite = {}) {
    file_ = folder_ / "drawing.json";
    if (made_by.empty()) {
      std::string text = tool::ReadFile(std::filesystem::path(RSTPSIM_SOURCE_DIR) / "examples" / example);
      if (rewrite) rewrite(text);
      tool::WriteFile(file_, text);
    } else {
      std::vector<std::string> args = {"new"};
      args.insert(args.end(), made_by.begin(), made_by.end());
      args.insert(args.end(), {"-o", file_.string()});
      tool::Rstpsim(folder_.path(), args);
      if (rewrite) {
        std::string text = tool::ReadFile(file_);
        rewrite(text);
        tool::WriteFile(file_, text);
      }
    }
    const std::filesystem::path out = folder_ / ".stdout", err = folder_ / ".stderr";
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder_.path().c_str()) != 0) ::_exit(127);
      const int fd_out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int fd_err = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd_out, 1);
      ::dup2(fd_err, 2);
      ::execl(RSTPSIM_PROGRAM, RSTPSIM_PROGRAM, "edit", file_.c_str(), "--no-browser", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = tool::ReadFile(out);
      const auto at = text.find("http://127.0.0.1:");
      const auto end = text.find('\n', at);
      if (at != std::string::npos && end != std::string::npos) {
        address_ = text.substr(at, end - at);
        port_ = std::stoi(address_.substr(17));
        token_ = address_.substr(address_.find("token=") + 6);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~ServedDrawing() {
    if (pid_ > 0 && exit_ < 0) Stop();
  }
  ServedDrawing(const ServedDrawing&) = delete;
  ServedDrawing& operator=(const ServedDrawing&) = delete;

  // Stops the server as Ctrl-C does; its exit status.
  int Stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_;
  }

  const std::string& address() const { return address_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::filesystem::path& file() const { return file_; }
  const tool::Folder& folder() const { return folder_; }
  std::string err() const { return tool::ReadFile(folder_ / ".stderr"); }

 private:
  tool::Folder folder_;
  std::filesystem::path file_;
  pid_t pid_ = -1;
  int exit_ = -1;
  std::string address_, token_;
  int port_ = 0;
};

}  // namespace editor_test
