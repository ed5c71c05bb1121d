// The editor's server under clients that ask too much, too slowly or too
// often, sent over raw sockets to the built program: each is refused with
// its status and a message, and none delays the clients that behave.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/editor/editor_server.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The limits the editor serves under.
constexpr int kConnections = 32;
constexpr int kBurst = 60;

// One connection to the server, written and read as bytes.
class Raw {
 public:
  explicit Raw(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Raw() { ::close(fd_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool connected() const { return connected_; }
  // Whether all of it was sent; a server that has closed takes no more.
  bool Send(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // What the server sends until it closes, or until the deadline.
  std::string ReadToEnd(std::chrono::seconds within = std::chrono::seconds(60)) {
    std::string text;
    const auto deadline = Clock::now() + within;
    char buffer[65536];
    while (Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  // The server's first answer, read as far as its body's length.
  std::string ReadAnswer(std::chrono::seconds within = std::chrono::seconds(60)) {
    std::string text;
    const auto deadline = Clock::now() + within;
    char c;
    while (Clock::now() < deadline && !Whole(text)) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      if (::recv(fd_, &c, 1, 0) != 1) break;
      text += c;
    }
    return text;
  }
  bool closed() const { return closed_; }

 private:
  static bool Whole(const std::string& text) {
    const auto head = text.find("\r\n\r\n");
    if (head == std::string::npos) return false;
    const auto at = text.find("Content-Length: ");
    const std::size_t length = at < head ? std::stoul(text.substr(at + 16)) : 0;
    return text.size() >= head + 4 + length;
  }

  int fd_;
  bool connected_ = false, closed_ = false;
};

int Status(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}
std::string Error(const std::string& answer) {
  const auto body = answer.find("\r\n\r\n");
  if (body == std::string::npos) return "";
  const json j = json::parse(answer.substr(body + 4), nullptr, false);
  return j.is_object() ? j.value("error", "") : "";
}
int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class EditorLimitsTest : public ::testing::Test {
 protected:
  editor_test::ServedDrawing served{"ring_of_four.json"};

  void SetUp() override { ASSERT_FALSE(served.address().empty()) << served.err(); }

  std::string Get(const std::string& path, const std::string& fields = "") const {
    return "GET " + path + "?token=" + served.token() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
           std::to_string(served.port()) + "\r\n" + fields + "\r\n";
  }
  // A request that behaves, on a connection of its own.
  int Behaved() const {
    Raw raw(served.port());
    if (!raw.Send(Get("/api/version"))) return 0;
    return Status(raw.ReadAnswer());
  }
};

std::string Fields(int count, std::size_t length) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "X-Field-" + std::to_string(i) + ": " + std::string(length, 'y') + "\r\n";
  return text;
}

TEST_F(EditorLimitsTest, HeadersBeyondTheLimitsAreRefusedWithTheirStatus) {
  struct Case {
    const char* what;
    std::string request;
    int status;
    const char* error;
  };
  const Case cases[] = {
      // Host is one of them.
      {"a hundred fields", Get("/api/version", Fields(99, 10)), 200, ""},
      {"a hundred and one fields", Get("/api/version", Fields(100, 1)), 431, "more than 100 header fields"},
      {"a field of 9000 bytes", Get("/api/version", Fields(1, 9000)), 431, "a header field is longer than 8192 bytes"},
      {"nine fields of 8000 bytes", Get("/api/version", Fields(9, 8000)), 431,
       "the request's header is larger than 65536 bytes"},
      {"a request line of 9000 bytes", Get("/api/version/" + std::string(9000, 'a')), 414,
       "the request line is longer than 8192 bytes"},
      // As the 200 MiB header that used to stay in the server's memory begins.
      {"fields without end", Get("/api/version", Fields(4000, 1000)), 431,
       "the request's header is larger than 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Raw raw(served.port());
    ASSERT_TRUE(raw.connected());
    (void)raw.Send(c.request);  // refused part way, the rest finds the connection closing
    const std::string answer = raw.ReadAnswer();
    EXPECT_EQ(Status(answer), c.status) << answer.substr(0, 300);
    EXPECT_NE(Error(answer).find(c.error), std::string::npos) << answer.substr(0, 300);
    if (c.status != 200) {
      (void)raw.ReadToEnd();
      EXPECT_TRUE(raw.closed()) << "a refused connection is closed";
    }
  }
  EXPECT_EQ(Behaved(), 200);
}

TEST_F(EditorLimitsTest, ASlowClientDelaysNoOtherAndOneTooSlowIsCutOff) {
  const std::string request = Get("/api/version", Fields(4, 20));
  // One byte every 20 ms: slow, but whole within the limit.
  std::atomic<std::size_t> sent{0};
  std::string slowAnswer;
  std::thread slow([&] {
    Raw raw(served.port());
    for (char c : request) {
      if (!raw.Send(std::string(1, c))) return;
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    slowAnswer = raw.ReadAnswer();
  });
  // Silent part way, and trickling on past the whole request's time.
  std::string silentAnswer, tricklingAnswer;
  std::thread silent([&] {
    Raw raw(served.port());
    if (raw.Send(request.substr(0, 20))) silentAnswer = raw.ReadAnswer();
  });
  std::thread trickling([&] {
    Raw raw(served.port());
    for (std::size_t i = 0; i < request.size() && raw.Send(request.substr(i, 1)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    tricklingAnswer = raw.ReadAnswer();
  });
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (sent == 0 && Clock::now() < deadline) std::this_thread::yield();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Behaved(), 200);
  EXPECT_LT(sent.load(), request.size()) << "the others were answered only once the slow client had finished";
  slow.join();
  silent.join();
  trickling.join();
  EXPECT_EQ(Status(slowAnswer), 200) << slowAnswer;
  for (const std::string* answer : {&silentAnswer, &tricklingAnswer}) {
    EXPECT_EQ(Status(*answer), 408) << *answer;
    EXPECT_NE(Error(*answer).find("the request came too slowly"), std::string::npos) << *answer;
  }
}

TEST_F(EditorLimitsTest, ConnectionsBeyondTheLimitAreRefusedUntilOneCloses) {
  // Each held in the middle of its request, as a slow client holds it.
  std::vector<std::unique_ptr<Raw>> held;
  for (int i = 0; i < kConnections; ++i) {
    held.push_back(std::make_unique<Raw>(served.port()));
    ASSERT_TRUE(held.back()->Send("GET /api/"));
  }
  Raw extra(served.port());
  ASSERT_TRUE(extra.Send(Get("/api/version")));
  const std::string answer = extra.ReadAnswer();
  EXPECT_EQ(Status(answer), 503) << answer;
  EXPECT_NE(Error(answer).find("serves at most 32 connections at once"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos) << answer;
  held.clear();
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (status != 200 && Clock::now() < deadline) status = Behaved();
  EXPECT_EQ(status, 200) << "a connection closed frees its place";
}

TEST_F(EditorLimitsTest, AConnectionAskingTooFastIsRefusedAndClosed) {
  Raw raw(served.port());
  std::string requests;
  for (int i = 0; i < 3 * kBurst; ++i) requests += Get("/api/version");
  (void)raw.Send(requests);
  const std::string answers = raw.ReadToEnd();
  const int answered = CountOf(answers, "HTTP/1.1 200 ");
  EXPECT_GE(answered, kBurst);
  EXPECT_LT(answered, 3 * kBurst);
  EXPECT_EQ(CountOf(answers, "HTTP/1.1 429 "), 1) << "the refusal is the connection's last answer";
  const std::string refusal = answers.substr(answers.find("HTTP/1.1 429 "));
  EXPECT_NE(Error(refusal).find("faster than 30 requests a second"), std::string::npos) << refusal;
  EXPECT_TRUE(raw.closed());
  EXPECT_EQ(Behaved(), 200) << "another connection is served at once";
}

// A request refused before its body is read ends its connection: the
// body, here a request with the token, is never taken for a request.
TEST_F(EditorLimitsTest, ARefusedRequestsBodyIsNotReadAsARequest) {
  const std::string edit = R"({"op":"add","shape":"Hub","x":2,"y":2})";
  const std::string inner = "POST /api/edit?token=" + served.token() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                            std::to_string(served.port()) + "\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(edit.size()) + "\r\n\r\n" + edit;
  const std::string outer = "POST /api/edit HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.port()) +
                            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(inner.size()) +
                            "\r\n\r\n" + inner;
  Raw raw(served.port());
  ASSERT_TRUE(raw.Send(outer));
  const std::string answers = raw.ReadToEnd();
  EXPECT_EQ(Status(answers), 403) << answers;
  EXPECT_EQ(CountOf(answers, "HTTP/1.1 "), 1) << answers;
  httplib::Client client("127.0.0.1", served.port());
  auto version = client.Get(("/api/version?token=" + served.token()).c_str());
  ASSERT_TRUE(version);
  EXPECT_EQ(json::parse(version->body)["version"], 0) << "nothing was edited";
}

// A recalculation of a long ring holds the session for seconds. Requests
// that wait for it used to take every worker, and then progress and
// Cancel waited behind them.
class EditorCalculationTest : public ::testing::Test {
 protected:
  editor_test::ServedDrawing served{"", {"ring", "200"}};
  std::string token = "?token=" + served.token();
  httplib::Client calculating{"127.0.0.1", served.port()};
  std::thread recalculation;
  int answerStatus = 0;

  void SetUp() override {
    ASSERT_FALSE(served.address().empty()) << served.err();
    // Each answer draws the long ring, which takes the sanitized build seconds.
    calculating.set_read_timeout(300, 0);
    // The longest backstop, so that only a cancel or a stop ends the run
    // before the test has seen it running.
    auto state = calculating.Get(("/api/state" + token).c_str());
    ASSERT_TRUE(state);
    const json shapes = json::parse(state->body)["shapes"];
    for (const json& shape : shapes)
      if (shape["name"].get<std::string>().rfind("BackstopSecs", 0) == 0) {
        const json edit = {{"op", "text"}, {"id", shape["id"]}, {"text", "Backstop, always stop at (secs)   =   86400"}};
        auto res = calculating.Post(("/api/edit" + token).c_str(), edit.dump(), "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
      }
    recalculation = std::thread([this] {
      auto res = calculating.Post(("/api/edit" + token).c_str(), R"({"op":"button","command":"CmdReCa_ToEnd"})",
                                  "application/json");
      answerStatus = res ? res->status : -1;
    });
  }
  void TearDown() override {
    if (recalculation.joinable()) recalculation.join();
  }
  // Whether the recalculation was seen running.
  bool Running() {
    httplib::Client watcher("127.0.0.1", served.port());
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      auto res = watcher.Get(("/api/progress" + token).c_str());
      if (res && json::parse(res->body).value("running", false)) return true;
    }
    return false;
  }
  // Whether `count` requests are seen waiting for the session while it calculates.
  bool Waited(int count) {
    httplib::Client watcher("127.0.0.1", served.port());
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      auto res = watcher.Get(("/api/progress" + token).c_str());
      if (!res) continue;
      const json p = json::parse(res->body);
      if (!p.value("running", false)) return false;
      if (p.value("waiting", 0) >= count) return true;
    }
    return false;
  }
  // Requests that need the session, each on its own connection, started now.
  std::vector<std::thread> Waiting(int count, const std::string& path, std::vector<int>& statuses) {
    statuses.assign(static_cast<std::size_t>(count), 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
      threads.emplace_back([this, path, &statuses, i] {
        httplib::Client client("127.0.0.1", served.port());
        client.set_read_timeout(300, 0);
        auto res = path == "/api/state" ? client.Get((path + token).c_str())
                                        : client.Post((path + token).c_str(), R"({"op":"button","command":"CmdReCa_ToEnd"})",
                                                      "application/json");
        statuses[static_cast<std::size_t>(i)] = res ? res->status : -1;
      });
    return threads;
  }
};

TEST_F(EditorCalculationTest, ProgressAndCancelAreAnsweredWhileRequestsWaitForTheSession) {
  if (!Running()) GTEST_SKIP() << "the recalculation ended before it was seen running";
  std::vector<int> statuses;
  std::vector<std::thread> waiting = Waiting(20, "/api/state", statuses);
  const bool waited = Waited(20);
  httplib::Client watcher("127.0.0.1", served.port());
  auto progress = watcher.Get(("/api/progress" + token).c_str());
  ASSERT_TRUE(progress);
  const json seen = json::parse(progress->body);
  auto version = watcher.Get(("/api/version" + token).c_str());
  ASSERT_TRUE(version);
  EXPECT_EQ(json::parse(version->body)["version"], 1) << "the backstop's edit, and not yet the recalculation";
  auto cancel = watcher.Post(("/api/cancel" + token).c_str(), "", "application/json");
  ASSERT_TRUE(cancel);
  if (!waited) {
    for (std::thread& t : waiting) t.join();
    GTEST_SKIP() << "the recalculation ended before the requests were seen waiting for it";
  }
  EXPECT_EQ(json::parse(cancel->body)["cancelling"], true) << "answered while the recalculation ran";
  recalculation.join();
  EXPECT_EQ(answerStatus, 200);
  const json after = json::parse(watcher.Get(("/api/progress" + token).c_str())->body);
  EXPECT_FALSE(after["running"]);
  EXPECT_LT(after["timeMs"].get<long long>(), after["limitMs"].get<long long>()) << "the cancel ended it early";
  EXPECT_GE(after["timeMs"].get<long long>(), seen["timeMs"].get<long long>());
  for (std::thread& t : waiting) t.join();
  for (int status : statuses) EXPECT_EQ(status, 200);
}

// A stop used to let each edit queued behind the calculation run whole
// after it, since an edit's start clears the cancel.
TEST_F(EditorCalculationTest, AStopRunsNoneOfTheEditsWaitingForTheSession) {
  if (!Running()) GTEST_SKIP() << "the recalculation ended before it was seen running";
  std::vector<int> statuses;
  std::vector<std::thread> waiting = Waiting(3, "/api/edit", statuses);
  const bool waited = Waited(3);
  EXPECT_EQ(served.Stop(), 0) << served.err();
  for (std::thread& t : waiting) t.join();
  if (!waited) GTEST_SKIP() << "the recalculation ended before the edits were seen waiting for it";
  for (int status : statuses) EXPECT_NE(status, 200) << "an edit ran after the stop";
}

}  // namespace
