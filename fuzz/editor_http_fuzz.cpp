// What a client sends the editor's server on one connection, as bytes, read
// under the server's real limits: every answer is a whole HTTP answer, each
// refusal names what was wrong, and the drawing stays one that saves and
// reloads. "$TOKEN" and "$HOST" in the input stand for the session's token
// and the server's own address, which a mutation rarely guesses.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "addon/addon.h"
#include "addon/library_entry.h"
#include "addon/test_access.h"
#include "apps/editor/editor_server.h"
#include "apps/editor/editor_session.h"
#include "fuzz/fuzz_editor.h"

namespace {

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// Reads the answers to their end. An event stream never ends on its own:
// the editor is stopped then, as Ctrl-C stops it, which ends the stream.
std::string ReadAnswers(int sock, rstpsim::EditorServer& server) {
  std::string text;
  char buffer[65536];
  bool stopped = false;
  for (;;) {
    const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (!stopped && text.find("Content-Type: text/event-stream") != std::string::npos) {
      server.Stop();
      stopped = true;
    }
  }
  ::close(sock);
  return text;
}

// Walks the answers one by one: a status line, the fields, a body of the
// length they give; an error's body names what was wrong.
void CheckAnswers(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 9, "HTTP/1.1 ") != 0) fuzz::Fail("an answer that is no HTTP answer", text.substr(at, 200));
    const std::size_t head = text.find("\r\n\r\n", at);
    if (head == std::string::npos) fuzz::Fail("an answer cut short in its header", text.substr(at, 200));
    const int status = std::stoi(text.substr(at + 9, 3));
    const std::string fields = text.substr(at, head - at);
    if (fields.find("Content-Type: text/event-stream") != std::string::npos) return;  // chunked, and the last
    std::size_t length = 0;
    if (const std::size_t field = fields.find("\r\nContent-Length: "); field != std::string::npos)
      length = std::stoul(fields.substr(field + 18));
    if (head + 4 + length > text.size()) fuzz::Fail("an answer cut short in its body", fields);
    const std::string body = text.substr(head + 4, length);
    if (status >= 400) {
      const nlohmann::json error = nlohmann::json::parse(body, nullptr, false);
      if (!error.is_object() || error.value("error", std::string()).empty())
        fuzz::Fail("a refusal that does not say why", fields + "\n" + body);
    }
    at = head + 4 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rstpsim::EditorSession session(fuzz::EditorDrawing());
  rstpsim::EditorServer server(session);
  server.BeforeEdit([] { fuzz::HoldToBudget(LoadedAddon() ? LoadedAddon()->m_pCurrentPage : nullptr, fuzz::kEditorBudgetMs); });
  const std::string address = server.Address();  // http://HOST/?token=TOKEN
  std::string text(reinterpret_cast<const char*>(data), size);
  Replace(text, "$TOKEN", address.substr(address.find("token=") + 6));
  Replace(text, "$HOST", address.substr(7, address.find('/', 7) - 7));
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) fuzz::Fail("no socket pair", "");
  // A socket pair holds more than an input, so the whole request goes in
  // before the server reads.
  const int buffer = 1 << 20;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t n = ::send(pair[0], text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) fuzz::Fail("the request could not be sent", "");
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(pair[0], SHUT_WR);
  std::string answers;
  std::thread reader([&] { answers = ReadAnswers(pair[0], server); });
  server.ServeConnection(pair[1]);
  reader.join();
  CheckAnswers(answers);
  if (std::hash<std::string>{}(text) % 8 == 4) {
    std::string error;
    host::Ref<host::MemDocument> again;
    if (host::Failed(host::ParseDrawing(session.DrawingText(), "saved.json", again, error)))
      fuzz::Fail("the edited drawing is refused on reading it back", error);
  }
  return 0;
}
