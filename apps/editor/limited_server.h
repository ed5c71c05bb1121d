// The HTTP server of the editor with the limits a server on this machine
// needs and the library leaves out: how many header fields and bytes a
// request may send and how long it may take to arrive, how many connections
// are served at once, and how fast one connection may ask. Each refusal is
// answered with its status and a JSON error, and ends the connection.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

namespace rstpsim {

struct ServerLimits {
  // Served at once, each on a worker of its own; one more is answered 503.
  std::size_t connections = 32;
  // A request's header, its request line included: 431 beyond (414 for a
  // request line too long).
  std::size_t headerFields = 100;
  std::size_t headerBytes = 64 * 1024;
  std::size_t lineBytes = 8192;
  // A request arrives whole within this of its first byte, with no pause
  // longer than the read timeout: 408 otherwise.
  std::chrono::milliseconds arrival{10'000};
  // One connection's steady rate and how far ahead of it a burst may run: 429 beyond.
  double requestsPerSecond = 30;
  double burst = 60;
};

class LimitedServer : public httplib::Server {
 public:
  explicit LimitedServer(ServerLimits limits = {});

  // The application's own check of each request, asked after the rate's. A
  // request that it answers is the connection's last: its body is unread.
  LimitedServer& set_pre_routing_handler(HandlerWithResponse handler);
  // Stops the listener, and every connection at its next wait.
  void stop();
  // Serves a connection already open on `sock` on this thread, as an
  // accepted one is served, and closes it.
  void ServeConnection(int sock);
  const ServerLimits& limits() const { return limits_; }

 private:
  bool process_and_close_socket(socket_t sock) override;
  void Serve(int sock);
  void Refuse(int sock);

  ServerLimits limits_;
  HandlerWithResponse gate_;
  std::atomic<bool> stopping_{false};
};

}  // namespace rstpsim
