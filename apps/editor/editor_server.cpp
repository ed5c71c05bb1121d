#include "apps/editor/editor_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "apps/editor/limited_server.h"
#include "host/thread_safety.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// An edit is a few hundred bytes; a long text of a setting or a list still fits.
constexpr std::size_t kMaxBody = 256 * 1024;
// Each page that follows the drawing holds a server thread; more tabs than
// this poll instead.
constexpr int kMaxEventStreams = 4;
// A quiet stream says it is there this often, which also finds a closed tab.
constexpr auto kEventKeepAlive = std::chrono::seconds(10);

std::string NewToken() {
  std::random_device device;
  std::string token;
  constexpr const char* kHex = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) token += kHex[device() % 16];
  return token;
}

// Compares in time that does not depend on where the texts first differ.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void SendJson(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // Named with its charset, the library leaves it uncompressed: on the
  // loopback compression gains nothing, and the brotli a browser asks for
  // took half a second for a small network's state.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json; charset=utf-8");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, status, {{"error", message}});
}

// The state a page shows already (`holds=SERIAL`), against which it is
// answered with what changed; 0 for none, as for anything but a number.
unsigned long Holds(const httplib::Request& req) {
  const std::string text = req.get_param_value("holds");
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoul(text);
}

// Holds the session's lock; counted among the requests waiting for it until it has it.
class RSTPSIM_SCOPED_CAPABILITY SessionHold {
 public:
  SessionHold(host::Mutex& lock, std::atomic<int>& waiting) RSTPSIM_ACQUIRE(lock) : lock_(lock) {
    ++waiting;
    lock_.lock();
    --waiting;
  }
  ~SessionHold() RSTPSIM_RELEASE() { lock_.unlock(); }
  SessionHold(const SessionHold&) = delete;
  SessionHold& operator=(const SessionHold&) = delete;

 private:
  host::Mutex& lock_;
};

}  // namespace

struct EditorServer::Impl {
  // The add-on runs one entry at a time: every request that reaches the
  // session holds this (docs/threading.md).
  host::Mutex lock;
  EditorSession& session RSTPSIM_GUARDED_BY(lock);
  // Atomics, read and set without the lock so that they answer while a
  // calculation holds it.
  EditorSession::Progress& progress;
  std::atomic<int> waiting{0};  // requests waiting for the lock
  std::function<void()> beforeEdit RSTPSIM_GUARDED_BY(lock);
  LimitedServer server;
  std::string token = NewToken();
  int port = -1;
  std::atomic<bool> listening{false}, stopAsked{false}, listenEnded{false};
  // The version the event streams tell the pages, and how many run.
  std::mutex eventsLock;
  std::condition_variable eventsChanged;
  unsigned long published = 0;
  int streams = 0;
  bool streamsEnd = false;

  void Publish(unsigned long version) {
    {
      std::lock_guard<std::mutex> hold(eventsLock);
      published = version;
    }
    eventsChanged.notify_all();
  }

  void EndStreams() {
    {
      std::lock_guard<std::mutex> hold(eventsLock);
      streamsEnd = true;
    }
    eventsChanged.notify_all();
  }

  // Server-sent events: the version now, then each new one as an edit makes
  // it, so that every page on the drawing follows without asking.
  void Events(httplib::Response& res) {
    {
      std::lock_guard<std::mutex> hold(eventsLock);
      if (streams >= kMaxEventStreams)
        return SendError(res, 503, "more than " + std::to_string(kMaxEventStreams) + " pages follow the drawing");
      ++streams;
    }
    auto told = std::make_shared<unsigned long>(~0ul);
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, told](std::size_t, httplib::DataSink& sink) {
          std::unique_lock<std::mutex> hold(eventsLock);
          eventsChanged.wait_for(hold, kEventKeepAlive, [&] { return streamsEnd || published != *told; });
          if (streamsEnd) return false;
          std::string chunk = ": waiting\n\n";
          if (published != *told) {
            *told = published;
            chunk = "event: version\ndata: {\"version\": " + std::to_string(published) + "}\n\n";
          }
          hold.unlock();
          return sink.write(chunk.data(), chunk.size());
        },
        [this](bool) {
          std::lock_guard<std::mutex> hold(eventsLock);
          --streams;
        });
  }

  explicit Impl(EditorSession& s) : session(s), progress(s.progress()), published(s.version()) {}

  // A request that waited for the lock while the editor was told to stop
  // is not begun: the stop would wait for it.
  bool Stopping(httplib::Response& res) const {
    if (!stopAsked) return false;
    SendError(res, 503, "the editor is stopping");
    return true;
  }

  bool OwnHost(const std::string& host) const {
    const std::string p = ":" + std::to_string(port);
    return host == kLoopback + p || host == "localhost" + p;
  }

  // Refuses a request that the page on its own address did not make.
  bool Refused(const httplib::Request& req, httplib::Response& res) const {
    if (!OwnHost(req.get_header_value("Host"))) {
      SendError(res, 403, "requests must be addressed to " + std::string(kLoopback) + ":" + std::to_string(port));
      return true;
    }
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin.rfind("http://", 0) != 0 || !OwnHost(origin.substr(7))) {
        SendError(res, 403, "requests from another origin (" + origin + ") are refused");
        return true;
      }
    }
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin" && site != "none") {
      SendError(res, 403, "requests from another site are refused");
      return true;
    }
    std::string given = req.get_param_value("token");
    if (given.empty()) given = req.get_header_value("X-Editor-Token");
    if (!SameSecret(given, token)) {
      SendError(res, 403, "this address needs the token that rstpsim edit printed");
      return true;
    }
    return false;
  }

  void Routes() {
    server.set_payload_max_length(kMaxBody);
    // A client that sends nothing, or holds a connection open idle, gives
    // its thread back within seconds rather than blocking the page's own.
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(100);
    server.set_default_headers({{"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"X-Frame-Options", "DENY"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Content-Security-Policy",
                                 "default-src 'self'; img-src 'self' data: blob:; style-src 'self'; "
                                 "frame-ancestors 'none'; form-action 'none'"}});
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return Refused(req, res) ? httplib::Server::HandlerResponse::Handled
                               : httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      if (res.status == 413)
        SendError(res, 413, "the request is larger than " + std::to_string(kMaxBody) + " bytes");
      else
        SendError(res, res.status, "no such request");
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
      std::string what = "the request failed";
      try {
        if (e) std::rethrow_exception(e);
      } catch (const std::exception& x) {
        what += std::string(": ") + x.what();
      } catch (...) {
      }
      SendError(res, 500, what);
    });
    auto asset = [this](const char* name, const char* type) {
      return [this, name, type](const httplib::Request&, httplib::Response& res) {
        std::string text(EditorAsset(name));
        if (std::string(name) == "index.html") {
          for (std::size_t at; (at = text.find("__TOKEN__")) != std::string::npos;) text.replace(at, 9, token);
        }
        res.set_content(text, type);
      };
    };
    server.Get("/", asset("index.html", "text/html; charset=utf-8"));
    server.Get("/editor.js", asset("editor.js", "text/javascript; charset=utf-8"));
    server.Get("/editor.css", asset("editor.css", "text/css; charset=utf-8"));
    // The drawing's names, as the add-on spells them, for the page's script.
    server.Get("/vocabulary.js", [](const httplib::Request&, httplib::Response& res) {
      nlohmann::json names = nlohmann::json::object();
      for (const vocabulary::Name& n : vocabulary::kNames) names[std::string(n.constant)] = n.text;
      res.set_content("const vocabulary = " + names.dump() + ";\n", "text/javascript; charset=utf-8");
    });
    server.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
      SessionHold hold(lock, waiting);
      if (!Stopping(res)) SendJson(res, 200, session.State(true, Holds(req)));
    });
    server.Get("/api/findings", [this](const httplib::Request&, httplib::Response& res) {
      SessionHold hold(lock, waiting);
      if (!Stopping(res)) SendJson(res, 200, session.Findings());
    });
    // These three answer while a calculation holds the session: a page
    // that checks its version every second would otherwise fill the
    // browser's few connections to this server and leave none for Cancel.
    server.Get("/api/version", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> hold(eventsLock);
      const unsigned long version = published;  // as the last edit left it
      hold.unlock();
      SendJson(res, 200, {{"version", version}});
    });
    server.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { Events(res); });
    server.Get("/api/progress", [this](const httplib::Request&, httplib::Response& res) {
      EditorSession::Progress& p = progress;
      SendJson(res, 200, {{"running", p.running.load()}, {"timeMs", p.timeMs.load()},
                          {"limitMs", p.limitMs.load()}, {"steps", p.steps.load()},
                          {"waiting", waiting.load()}});
    });
    server.Post("/api/cancel", [this](const httplib::Request&, httplib::Response& res) {
      progress.cancel = true;
      SendJson(res, 200, {{"cancelling", progress.running.load()}});
    });
    server.Get("/api/download", [this](const httplib::Request&, httplib::Response& res) {
      SessionHold hold(lock, waiting);
      if (Stopping(res)) return;
      res.set_header("Content-Disposition", "attachment; filename=\"drawing.json\"");
      res.set_content(session.DrawingText(), "application/json; charset=utf-8");
    });
    server.Post("/api/edit", [this](const httplib::Request& req, httplib::Response& res) {
      // A form or a plain text body is what another site could send without asking.
      if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
        return SendError(res, 415, "an edit is sent as application/json");
      nlohmann::json edit = nlohmann::json::parse(req.body, nullptr, false);
      if (edit.is_discarded()) return SendError(res, 400, "the edit is not valid JSON");
      SessionHold hold(lock, waiting);
      if (Stopping(res)) return;
      if (beforeEdit) beforeEdit();
      try {
        session.Apply(edit);
      } catch (const EditRefused& refused) {
        nlohmann::json body = {{"error", refused.message}, {"state", session.State(true, Holds(req))}};
        if (!refused.confirm.is_null()) body["confirm"] = refused.confirm;
        return SendJson(res, refused.httpStatus, body);
      }
      Publish(session.version());
      SendJson(res, 200, session.State(true, Holds(req)));
    });
  }
};

EditorServer::EditorServer(EditorSession& session) : impl_(std::make_unique<Impl>(session)) { impl_->Routes(); }

EditorServer::~EditorServer() = default;

int EditorServer::Bind(int port) {
  // The library's default lets a second server share a port and take half
  // the first one's requests; only a port in TIME_WAIT may be bound again.
  impl_->server.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  impl_->port = port == 0 ? impl_->server.bind_to_any_port(kLoopback)
                          : (impl_->server.bind_to_port(kLoopback, port) ? port : -1);
  return impl_->port;
}

std::string EditorServer::Address() const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

// The server's own stop does nothing before it runs, so a stop that comes
// between Bind and the start of Listen (a Ctrl-C as the address is printed)
// would be lost: Listen looks for one first, and Stop waits for a Listen
// that has begun to run.
bool EditorServer::Listen() {
  impl_->listening = true;
  const bool served = impl_->stopAsked || impl_->server.listen_after_bind();
  impl_->listenEnded = true;
  return served;
}

void EditorServer::ServeConnection(int sock) { impl_->server.ServeConnection(sock); }

void EditorServer::BeforeEdit(std::function<void()> hook) {
  host::MutexLock hold(impl_->lock);
  impl_->beforeEdit = std::move(hook);
}

void EditorServer::Stop() {
  // A running calculation stops at its next report, so the server ends at
  // once; a request waiting for the session sees the stop first.
  impl_->stopAsked = true;
  impl_->progress.stop = true;
  impl_->EndStreams();
  if (!impl_->listening) return;
  while (!impl_->listenEnded && !impl_->server.is_running()) std::this_thread::yield();
  impl_->server.stop();
}

}  // namespace rstpsim
