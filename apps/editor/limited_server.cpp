/*
 * Runs an HTTP server in which a connection count, header sizes, arrival times and a request rate
 * are all bounded. The queue decides what becomes of an accepted connection and tells
 * process_and_close_socket through a thread-local mode, since the library's job is a plain
 * closure. A served connection then loops in Serve, where the library reads through a stream that
 * counts header bytes and records the first limit passed as a fault. Refusals for such faults are
 * written straight to the socket after the library has returned. One stop flag, polled by the
 * socket waits, ends them all.
 */
#include "apps/editor/limited_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rstpsim {

namespace {

using Clock = std::chrono::steady_clock;

// What the thread that runs an accepted connection is to do with it.
enum class Mode { kServe, kRefuse, kDrop };
// Set by the thread that runs the job, and read by process_and_close_socket on that same thread.
thread_local Mode t_mode = Mode::kServe;

// Every connection within the limit gets a worker at once, so that one that
// is slow, or waits for the session, delays no other; those beyond it are
// answered 503 by a worker of their own, and closed unanswered when even
// that one has too many waiting.
class ConnectionQueue final : public httplib::TaskQueue {
 public:
  // Starts one thread more than `served`: the last one takes refusals, so turning a connection
  // away uses up no serving worker.
  explicit ConnectionQueue(std::size_t served) : served_(served) {
    for (std::size_t i = 0; i < served; ++i) workers_.emplace_back([this] { Work(jobs_, Mode::kServe); });
    workers_.emplace_back([this] { Work(refusals_, Mode::kRefuse); });
  }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // A connection counts from when it is queued until its job returns. With served_ at 2, two
      // open connections make busy_ 2, and a third goes to the refusals although jobs_ may be
      // empty.
      if (busy_ < served_) {
        ++busy_;
        jobs_.push_back(std::move(fn));
        // Workers of both queues sleep on the one condition. Waking a single one could pick the
        // worker of the other queue, which would sleep again and leave this job waiting.
        wake_.notify_all();
        return;
      }
      if (refusals_.size() < kRefusalsWaiting) {
        refusals_.push_back(std::move(fn));
        wake_.notify_all();
        return;
      }
    }
    // Runs the job on the calling thread, outside the lock. In this mode it just closes the
    // socket, so the caller is not held up; the mode is put back afterwards because the thread
    // lives on.
    t_mode = Mode::kDrop;
    fn();
    t_mode = Mode::kServe;
  }

  // Serves what is queued, then ends every worker.
  void shutdown() override {
    {
      // Set under the mutex, so that a worker between testing its condition and falling asleep
      // cannot miss the wake-up.
      std::lock_guard<std::mutex> hold(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

 private:
  static constexpr std::size_t kRefusalsWaiting = 64;

  void Work(std::deque<std::function<void()>>& queue, Mode mode) {
    t_mode = mode;
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        wake_.wait(hold, [&] { return !queue.empty() || ending_; });
        // Waking with an empty queue means the end was asked for. Testing the queue rather than
        // ending_ is what lets queued jobs finish first.
        if (queue.empty()) return;
        fn = std::move(queue.front());
        queue.pop_front();
      }
      fn();
      // Refusals never raised busy_, so they must not lower it: it is unsigned and would wrap
      // below zero.
      if (mode == Mode::kServe) {
        std::lock_guard<std::mutex> hold(mutex_);
        --busy_;
      }
    }
  }

  const std::size_t served_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_, refusals_;
  std::size_t busy_ = 0;  // queued or running, never more than the workers
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

// Waits for `events` until `until`, a slice at a time so that a stop is
// seen within a tenth of a second.
bool WaitFor(int sock, short events, Clock::time_point until, const std::atomic<bool>& stopping) {
  for (;;) {
    if (stopping) return false;
    const auto now = Clock::now();
    if (now >= until) return false;
    // Rounded up, because 0.4 ms cut down to 0 would make poll return at once and spin until the
    // deadline. With 250 ms left and nothing happening, the slices are about 100, 100 and 50 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd p{sock, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (ready > 0) return true;  // a hang-up or an error too: the read or write that follows says which
    // An interrupted poll goes round again, where the stop flag and the time are tested afresh.
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Joins the library's split timeouts: 5 s and 250000 µs give 5250 ms. Anything under a millisecond
// is cut off.
std::chrono::milliseconds Millis(time_t sec, time_t usec) {
  return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

enum class Fault { kNone, kUriTooLong, kLineTooLong, kTooManyFields, kHeaderTooLarge, kTooSlow, kStopped };

// A connection's socket as the library reads and writes it, counting the
// header of each request as it is handed out. Once a limit is passed,
// reads fail and what the library would answer is dropped, so that the
// refusal written after it is the one answer.
class ConnectionStream final : public httplib::Stream {
 public:
  // Keeps references to the limits and the stop flag, which must outlive the stream. It does not
  // own the socket; whoever made the stream closes it.
  ConnectionStream(int sock, const ServerLimits& limits, std::chrono::milliseconds readTimeout,
                   std::chrono::milliseconds writeTimeout, const std::atomic<bool>& stopping)
      : sock_(sock), limits_(limits), readTimeout_(readTimeout), writeTimeout_(writeTimeout), stopping_(stopping) {}

  // Whether a request begins before `until`, or the peer has closed.
  bool AwaitRequest(Clock::time_point until) {
    // Bytes left over from the last read may already hold the next request, and poll would not
    // report those.
    return begin_ < end_ || WaitFor(sock_, POLLIN, until, stopping_);
  }
  // Must be called before each request is processed. It resets the counts but leaves the buffer
  // alone, which may hold the request's first bytes. The deadline covers the body as well as the
  // header.
  void BeginRequest() {
    inHeader_ = true;
    headerBytes_ = lineBytes_ = lines_ = 0;
    lineHasText_ = false;
    deadline_ = Clock::now() + limits_.arrival;
  }
  Fault fault() const { return fault_; }

  bool is_readable() const override {
    return fault_ == Fault::kNone &&
           (begin_ < end_ || WaitFor(sock_, POLLIN, std::min(Clock::now() + readTimeout_, deadline_), stopping_));
  }
  bool is_writable() const override {
    // After a fault it claims to be writable without waiting, so that the library goes on to write
    // the answer that write() discards.
    return fault_ != Fault::kNone || WaitFor(sock_, POLLOUT, Clock::now() + writeTimeout_, stopping_);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (fault_ != Fault::kNone) return -1;
    if (size == 0) return 0;
    if (begin_ == end_) {
      // The earlier limit wins: with a read timeout of 5 s and 2 s left for the whole request, the
      // wait is 2 s.
      if (!WaitFor(sock_, POLLIN, std::min(Clock::now() + readTimeout_, deadline_), stopping_)) {
        fault_ = stopping_ ? Fault::kStopped : Fault::kTooSlow;
        return -1;
      }
      ssize_t n;
      do n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      // A closed peer or a socket error sets no fault, so no refusal is sent for it.
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    std::size_t given = 0;
    while (given < size && begin_ < end_) {
      const char c = buffer_[begin_];
      // The byte that passes a limit is not handed out. Those before it in this call still are,
      // and the next read fails on the fault.
      if (inHeader_ && !Count(c)) break;
      ptr[given++] = c;
      ++begin_;
    }
    return given > 0 ? static_cast<ssize_t>(given) : -1;
  }

  ssize_t write(const char* ptr, size_t size) override {
    // Reports everything as written, so that the library takes the dropped answer for sent and
    // does not try again.
    if (fault_ != Fault::kNone) return static_cast<ssize_t>(size);
    if (!WaitFor(sock_, POLLOUT, Clock::now() + writeTimeout_, stopping_)) return -1;
    ssize_t n;
    do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    // This can be less than `size` when the socket takes only part; the caller has to send the
    // rest.
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(::getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // Counts one byte of the header; false, with the fault, when it passes a limit.
  bool Count(char c) {
    ++headerBytes_;
    ++lineBytes_;
    if (lineBytes_ > limits_.lineBytes) fault_ = lines_ == 0 ? Fault::kUriTooLong : Fault::kLineTooLong;
    else if (headerBytes_ > limits_.headerBytes) fault_ = Fault::kHeaderTooLarge;
    if (fault_ != Fault::kNone) return false;
    if (c != '\n') {
      lineHasText_ = lineHasText_ || c != '\r';
      return true;
    }
    // An empty line before any other does not end the header; it is counted as a line below.
    if (!lineHasText_ && lines_ > 0) {
      inHeader_ = false;  // the empty line: the body follows, uncounted
      return true;
    }
    // The one extra is the request line. With 100 fields allowed, lines_ reaches 101 at the
    // hundredth field and passes; the next makes it 102 and fails.
    if (++lines_ > limits_.headerFields + 1) {
      fault_ = Fault::kTooManyFields;
      return false;
    }
    lineBytes_ = 0;
    lineHasText_ = false;
    return true;
  }

  template <class Name>
  void Address(Name name, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    // On failure the caller gets an empty address and port 0.
    if (name(sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
      if (::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text)) ip = text;
      port = ntohs(a->sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
      if (::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text)) ip = text;
      port = ntohs(a->sin6_port);
    }
  }

  int sock_;
  const ServerLimits& limits_;
  std::chrono::milliseconds readTimeout_, writeTimeout_;
  const std::atomic<bool>& stopping_;
  char buffer_[4096];
  // The unread bytes of buffer_ lie from begin_ up to, not including, end_; equal means empty.
  std::size_t begin_ = 0, end_ = 0;
  bool inHeader_ = false, lineHasText_ = false;
  std::size_t headerBytes_ = 0, lineBytes_ = 0, lines_ = 0;
  // Without a request begun there is no deadline, and the read timeout alone decides.
  Clock::time_point deadline_ = Clock::time_point::max();
  Fault fault_ = Fault::kNone;
};

// One connection's allowance of requests: a bucket that fills at the steady
// rate up to the burst, and that each request empties by one.
struct Connection {
  double requests;
  Clock::time_point last = Clock::now();
  bool answeredByGate = false;

  // Refills for the time since the last call, then takes one if a whole one is there. From empty
  // at 10 a second, 0.25 s gives 2.5, and a request leaves 1.5. A refused request costs nothing,
  // and the fraction gathered is kept.
  bool Take(const ServerLimits& limits) {
    const auto now = Clock::now();
    requests = std::min(limits.burst,
                        requests + std::chrono::duration<double>(now - last).count() * limits.requestsPerSecond);
    last = now;
    if (requests < 1) return false;
    requests -= 1;
    return true;
  }
};
// Lets the pre-routing handler, which the library calls on the serving thread, find that
// connection's allowance. Null whenever Serve is not running on the thread.
thread_local Connection* t_connection = nullptr;

std::string ErrorBody(const std::string& message) {
  // Bytes that are not valid UTF-8 are replaced; by default dump would throw on them.
  return nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct Refusal {
  int status;
  const char* reason;
  std::string message;
};

Refusal RefusalOf(Fault fault, const ServerLimits& limits, std::chrono::milliseconds readTimeout) {
  const auto seconds = [](std::chrono::milliseconds ms) {
    return std::to_string(ms.count() / 1000) + (ms.count() % 1000 ? "." + std::to_string(ms.count() % 1000) : "") +
           " s";
  };
  switch (fault) {
    case Fault::kUriTooLong:
      return {414, "URI Too Long", "the request line is longer than " + std::to_string(limits.lineBytes) + " bytes"};
    case Fault::kLineTooLong:
      return {431, "Request Header Fields Too Large",
              "a header field is longer than " + std::to_string(limits.lineBytes) + " bytes"};
    case Fault::kTooManyFields:
      return {431, "Request Header Fields Too Large",
              "the request has more than " + std::to_string(limits.headerFields) + " header fields"};
    case Fault::kHeaderTooLarge:
      return {431, "Request Header Fields Too Large",
              "the request's header is larger than " + std::to_string(limits.headerBytes) + " bytes"};
    case Fault::kTooSlow:
      return {408, "Request Timeout",
              "the request came too slowly: each part is due within " + seconds(readTimeout) +
                  " of the last, and all of it within " + seconds(limits.arrival) + " of its first byte"};
    case Fault::kNone:
    case Fault::kStopped:
      break;
  }
  // Status 0 tells Serve to close without an answer.
  return {0, "", ""};
}

// Writes to the socket itself, since a ConnectionStream with a fault drops what it is given. The
// whole answer has one second, however many partial sends it takes.
void Send(int sock, const Refusal& r, const std::atomic<bool>& stopping) {
  const std::string body = ErrorBody(r.message);
  const std::string text = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n" +
                           (r.status == 503 ? "Retry-After: 1\r\n" : "") + "\r\n" + body;
  const auto until = Clock::now() + std::chrono::seconds(1);
  for (std::size_t sent = 0; sent < text.size() && WaitFor(sock, POLLOUT, until, stopping);) {
    const ssize_t n = ::send(sock, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Closes after a refusal: reads a little of what the client still sends,
// so that closing on unread bytes does not reset the connection before the
// client has read the answer.
void LingerAndClose(int sock, const std::atomic<bool>& stopping) {
  ::shutdown(sock, SHUT_WR);
  // Sending has ended but reading still works. One second or 1 MiB, whichever comes first, bounds
  // how long a client that keeps sending can hold the worker.
  const auto until = Clock::now() + std::chrono::seconds(1);
  char scrap[4096];
  for (std::size_t drained = 0; drained < (1u << 20) && WaitFor(sock, POLLIN, until, stopping);) {
    const ssize_t n = ::recv(sock, scrap, sizeof scrap, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  ::close(sock);
}

}  // namespace

LimitedServer::LimitedServer(ServerLimits limits) : limits_(limits) {
  new_task_queue = [this] { return new ConnectionQueue(limits_.connections); };
  // The base class's setter is named in full because this class's own one merely stores gate_. An
  // unqualified call would put this lambda there, and the library would never ask it.
  httplib::Server::set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    Connection* connection = t_connection;
    // The rate is tested before the gate, so a request over it does not reach the gate at all.
    if (connection && !connection->Take(limits_)) {
      res.status = 429;
      res.set_header("Retry-After", "1");
      res.set_content(ErrorBody("this connection asks faster than " +
                                    std::to_string(static_cast<long>(limits_.requestsPerSecond)) +
                                    " requests a second, " + std::to_string(static_cast<long>(limits_.burst)) +
                                    " at most in a burst; wait a moment and ask again"),
                      "application/json");
    } else if (!gate_ || gate_(req, res) == HandlerResponse::Unhandled) {
      return HandlerResponse::Unhandled;
    }
    // Reached for a rate refusal and for an answer by the gate. The library asks this handler
    // before reading a body, so one may still be unread and must not be taken for the next
    // request; Serve therefore ends the connection.
    res.set_header("Connection", "close");
    if (connection) connection->answeredByGate = true;
    return HandlerResponse::Handled;
  });
}

LimitedServer& LimitedServer::set_pre_routing_handler(HandlerWithResponse handler) {
  gate_ = std::move(handler);
  return *this;
}

void LimitedServer::stop() {
  // Set first, so that waits on open connections give up within a tenth of a second instead of
  // running to their timeouts while shutdown joins the workers.
  stopping_ = true;
  httplib::Server::stop();
}

// Serves on the calling thread, past the queue and its connection limit, and returns once the
// socket is closed.
void LimitedServer::ServeConnection(int sock) { Serve(sock); }

// Takes the place of the library's own connection loop. Every path closes the socket exactly once:
// Serve and Refuse do it themselves, a dropped one is closed here.
bool LimitedServer::process_and_close_socket(socket_t sock) {
  switch (t_mode) {
    case Mode::kServe:
      Serve(sock);
      return true;
    case Mode::kRefuse:
      Refuse(sock);
      return true;
    case Mode::kDrop:
      break;
  }
  ::close(sock);
  return false;
}

// Answers without reading the request; what the client sent is drained afterwards.
void LimitedServer::Refuse(int sock) {
  Send(sock,
       {503, "Service Unavailable",
        "the editor serves at most " + std::to_string(limits_.connections) +
            " connections at once; close one, or try again in a moment"},
       stopping_);
  LingerAndClose(sock, stopping_);
}

void LimitedServer::Serve(int sock) {
  const std::chrono::milliseconds readTimeout = Millis(read_timeout_sec_, read_timeout_usec_);
  ConnectionStream stream(sock, limits_, readTimeout, Millis(write_timeout_sec_, write_timeout_usec_), stopping_);
  Connection connection{limits_.burst};
  t_connection = &connection;
  bool linger = false;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    // Nothing arriving in the keep-alive time is no fault: the connection is closed without an
    // answer.
    if (!stream.AwaitRequest(Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_))) break;
    stream.BeginRequest();
    bool closed = false;
    // On the last request allowed, or when stopping, the library is told to close, so the client
    // learns of it from the answer.
    const bool answered = process_request(stream, left == 1 || stopping_, closed, nullptr);
    // Looked at before the library's own result, which after a fault may rest on an answer that
    // was dropped.
    if (stream.fault() != Fault::kNone) {
      const Refusal refusal = RefusalOf(stream.fault(), limits_, readTimeout);
      if (refusal.status != 0) {
        Send(sock, refusal, stopping_);
        linger = true;
      }
      break;
    }
    if (connection.answeredByGate) {
      linger = true;
      break;
    }
    if (!answered || closed) break;
  }
  // Points at a local of this call, so it must be cleared before the thread takes another
  // connection.
  t_connection = nullptr;
  if (linger) {
    LingerAndClose(sock, stopping_);
  } else {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }
}

}  // namespace rstpsim
