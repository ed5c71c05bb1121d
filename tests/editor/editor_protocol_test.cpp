// The editor's server held to its document, docs/editor-protocol.md: every
// request example there is sent to a served drawing, in order, and each
// answer must be like the document's example of it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <set>
#include <sstream>

#include "tests/editor/editor_server.h"

namespace {

using nlohmann::json;

// Cuts the fenced blocks out of the protocol document and replays them against one running server,
// whose state carries over from request to request, so the document's order matters. For an edit
// the block's body is the request; for a get or post it is the answer to expect. Answers are
// compared by structure, not by value: the same JSON kinds and the same object fields, with
// differing numbers and texts allowed.
struct Example {
  std::string kind;  // "get /api/state", "edit", ...
  json body;
  // Line of the opening fence, counted from 1, so that a failure can point into the document.
  int line = 0;
};

// The blocks fenced as ```json KIND.
std::vector<Example> Examples(const std::string& text) {
  std::vector<Example> examples;
  std::istringstream in(text);
  std::string line, body;
  // Points into the vector, which stays valid because push_back runs only while no block is open.
  Example* open = nullptr;
  for (int number = 1; std::getline(in, line); ++number) {
    if (open) {
      if (line == "```") {
        // With exceptions off, bad JSON becomes a discarded value, which the first test reports
        // with its line.
        open->body = json::parse(body, nullptr, false);
        open = nullptr;
      } else {
        body += line + "\n";
      }
    } else if (line.rfind("```json ", 0) == 0) {
      // The prefix is 8 characters long, so "```json edit" gives the kind "edit".
      examples.push_back({line.substr(8), json(), number});
      open = &examples.back();
      body.clear();
    }
  }
  return examples;
}

// The library has separate types for signed, unsigned and floating numbers; without the first test
// 1 would be unlike 1.5.
bool SameKind(const json& a, const json& b) { return (a.is_number() && b.is_number()) || a.type() == b.type(); }

// Whether `real` is like the document's `doc`; `why` names the first place
// it is not.
bool Alike(const json& doc, const json& real, const std::string& where, std::string& why) {
  if (!SameKind(doc, real)) {
    why = where + ": " + real.dump().substr(0, 80) + " is not of the kind of " + doc.dump().substr(0, 80);
    return false;
  }
  // An empty object in the document fixes no fields and matches any object.
  if (doc.is_object() && !doc.empty()) {
    std::set<std::string> docKeys, realKeys;
    for (const auto& [k, v] : doc.items()) docKeys.insert(k);
    for (const auto& [k, v] : real.items()) realKeys.insert(k);
    if (docKeys != realKeys) {
      why = where + ": the fields are " + json(realKeys).dump() + ", the document's " + json(docKeys).dump();
      return false;
    }
    // The key sets are equal by now, which real[k] relies on: reading an absent key of a const
    // json is undefined.
    for (const auto& [k, v] : doc.items())
      if (!Alike(v, real[k], where + "." + k, why)) return false;
  }
  // Each real element must be like at least one documented element, in any order: [2, 3, "b"] is
  // like [1, "a"], but [true] is not. An empty real array passes, and an empty documented one
  // accepts any elements.
  if (doc.is_array() && !doc.empty()) {
    for (std::size_t i = 0; i < real.size(); ++i) {
      bool like = false;
      std::string unused;
      for (const json& d : doc) like = like || Alike(d, real[i], where, unused);
      if (!like) {
        // Compared once more, with the first documented element, to get a reason that names the
        // index.
        Alike(doc.front(), real[i], where + "[" + std::to_string(i) + "]", why);
        if (why.empty()) why = where + "[" + std::to_string(i) + "] is like none of the document's elements";
        return false;
      }
    }
  }
  return true;
}

class EditorProtocolTest : public ::testing::Test {
 protected:
  editor_test::ServedDrawing served{"worked_example.json"};
  // Declared after `served`, since members are built in order and the port is read from it.
  httplib::Client client{"127.0.0.1", served.port()};
  std::vector<Example> examples =
      Examples(tool::ReadFile(std::filesystem::path(RSTPSIM_SOURCE_DIR) / "docs" / "editor-protocol.md"));

  void SetUp() override { ASSERT_FALSE(served.address().empty()) << served.err(); }

  std::string Path(const std::string& path) const { return path + "?token=" + served.token(); }
  const Example* Find(const std::string& kind) const {
    for (const Example& e : examples)
      if (e.kind == kind) return &e;
    return nullptr;
  }
};

TEST_F(EditorProtocolTest, EveryExampleIsValidJsonAndEveryEditOfThePageIsDocumented) {
  ASSERT_FALSE(examples.empty());
  for (const Example& e : examples) EXPECT_FALSE(e.body.is_discarded()) << "line " << e.line << ": " << e.kind;
  std::set<std::string> documented;
  for (const Example& e : examples)
    if (e.kind == "edit") {
      // insert reports false for a repeated op, so two edit examples of one op fail here.
      EXPECT_TRUE(documented.insert(e.body.value("op", "")).second) << "line " << e.line;
    }
  // Each op the page sends.
  const std::string script = tool::ReadFile(std::filesystem::path(RSTPSIM_SOURCE_DIR) / "apps/editor/page/editor.js");
  const std::regex op("op: *\"([A-Za-z]+)\"");
  std::set<std::string> sent;
  for (auto it = std::sregex_iterator(script.begin(), script.end(), op); it != std::sregex_iterator(); ++it)
    sent.insert((*it)[1]);
  EXPECT_FALSE(sent.empty());
  // Equality works both ways: an op sent but not documented fails, and so does one documented but
  // not sent.
  EXPECT_EQ(sent, documented);
}

TEST_F(EditorProtocolTest, TheServerAnswersEveryExampleAsDocumented) {
  const Example* state = Find("get /api/state");
  ASSERT_TRUE(state);
  const Example* refusal = Find("refusal");
  ASSERT_TRUE(refusal);
  for (const Example& e : examples) {
    SCOPED_TRACE("docs/editor-protocol.md:" + std::to_string(e.line) + " " + e.kind);
    const bool edit = e.kind == "edit" || e.kind == "refused-edit";
    if (!edit && e.kind.rfind("get ", 0) != 0 && e.kind.rfind("post ", 0) != 0) continue;  // an answer alone
    const json* like = &e.body;
    int status = 200;
    if (edit) {
      // A successful edit answers with the whole state, so the one state example serves as the
      // pattern for all edits.
      like = e.kind == "edit" ? &state->body : &refusal->body;
      status = e.kind == "edit" ? 200 : 404;
    }
    // substr(4) drops "get " and substr(5) drops "post ", leaving the path.
    httplib::Result res = edit ? client.Post(Path("/api/edit").c_str(), e.body.dump(), "application/json")
                          : e.kind[0] == 'g' ? client.Get(Path(e.kind.substr(4)).c_str())
                                             : client.Post(Path(e.kind.substr(5)).c_str(), "", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, status) << res->body.substr(0, 300);
    const json answer = json::parse(res->body, nullptr, false);
    std::string why;
    EXPECT_TRUE(Alike(*like, answer, "answer", why)) << why;
    if (e.kind == "refused-edit") {
      EXPECT_TRUE(Alike(state->body, answer["state"], "answer.state", why)) << why;
    }
  }
  // The save wrote the opened file.
  EXPECT_NE(tool::ReadFile(served.file()).find("worked_example_2.txt"), std::string::npos);
}

}  // namespace
