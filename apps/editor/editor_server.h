// The editor's web server: the page and its JSON API on the loopback
// address only. Every request must carry the session's token and come from
// the page's own origin; bodies are bounded; edits go to one EditorSession
// at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "apps/editor/editor_session.h"

namespace rstpsim {

class EditorServer {
 public:
  explicit EditorServer(EditorSession& session);
  ~EditorServer();
  EditorServer(const EditorServer&) = delete;
  EditorServer& operator=(const EditorServer&) = delete;

  // Binds 127.0.0.1 on `port`, 0 for any free one; the port taken, or -1.
  int Bind(int port);
  // The address to open, token included.
  std::string Address() const;
  // Serves until Stop (from another thread).
  bool Listen();
  void Stop();
  // Serves a connection already open on `sock`, on this thread, under the
  // listener's limits, and closes it: for the fuzzer, which runs requests
  // without a port.
  void ServeConnection(int sock);
  // Runs `hook`, the session's lock held, before each edit is applied: the
  // fuzzer holds calculations to a budget there.
  void BeforeEdit(std::function<void()> hook);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The page's files, built into the program: empty for an unknown name.
std::string_view EditorAsset(std::string_view name);

}  // namespace rstpsim
