#include "apps/cli/edit_cmd.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "apps/cli/cli_io.h"
#include "apps/editor/editor_server.h"
#include "apps/editor/editor_session.h"
#include "files/atomic_file.h"

extern char** environ;

namespace rstpsim {

namespace {

// A page that sends the browser on to the address, in a folder only this
// user may read: the token goes to the browser through the file, never
// through an argument list every local user can read. Removed when the
// editor ends.
class LaunchPage {
 public:
  explicit LaunchPage(const std::string& address) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path base =
        runtime && *runtime ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path();
    std::string folder = (base / "rstpsim-edit-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return;  // made 0700
    folder_ = folder;
    const std::string html = "<!DOCTYPE html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0;url=" +
                             address + "\"><title>rstpsim edit</title><a href=\"" + address + "\">Open the editor</a>\n";
    std::string error;
    if (files::WriteWholeFile(folder_ / "open.html", html, error)) file_ = folder_ / "open.html";
  }
  ~LaunchPage() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  LaunchPage(const LaunchPage&) = delete;
  LaunchPage& operator=(const LaunchPage&) = delete;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path folder_, file_;
};

// Asks the desktop to open the launch page; no browser is no failure.
void OpenBrowser(const LaunchPage& page) {
  if (page.file().empty()) {
    std::fprintf(stderr, "rstpsim: cannot make the page that opens the browser; open the address above\n");
    return;
  }
  const std::string target = page.file().string();
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    std::fprintf(stderr, "rstpsim: no browser found; open the address above\n");
    return;
  }
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

void EditCommand::Add(CLI::App& command) {
  command.add_option("FILE", file_, "the drawing file; saving writes it")->required();
  command.add_option("--port", port_, "the port on 127.0.0.1 (default: any free one)")->check(CLI::Range(0, 65535));
  command.add_flag("--no-browser", noBrowser_, "only print the address to open");
}

int EditCommand::Run() {
  EditorSession session(file_);
  EditorServer server(session);
  if (server.Bind(port_) < 0)
    throw CliFailure{kExitFailed, "cannot listen on 127.0.0.1:" + std::to_string(port_) +
                                      ": the port is in use (another editor?); pick another with --port, or leave it "
                                      "out for any free one"};
  // Ctrl-C or a termination stops the server, and the command ends normally.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stop, &signal);
    server.Stop();
  });
  const std::string address = server.Address();
  std::printf("Editing %s at %s\nPress Ctrl-C to stop.\n", file_.c_str(), address.c_str());
  std::fflush(stdout);
  std::optional<LaunchPage> launch;
  if (!noBrowser_) OpenBrowser(launch.emplace(address));
  const bool served = server.Listen();
  if (!served) {
    pthread_kill(waiter.native_handle(), SIGTERM);
  }
  waiter.join();
  // Stopped with edits not saved: they go to a file of their own.
  if (session.Unsaved()) {
    std::string error;
    const std::filesystem::path kept = session.WriteRecovery(error);
    if (kept.empty()) {
      std::fprintf(stderr, "rstpsim: the unsaved edits could not be kept: %s\n", error.c_str());
      return kExitFailed;
    }
    std::fprintf(stderr, "rstpsim: the unsaved edits are in %s\n", kept.c_str());
  }
  return served ? kExitDone : kExitFailed;
}

}  // namespace rstpsim
