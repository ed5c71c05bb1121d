// The edits the editor's inspector, settings form, undo and new page send,
// and the events that tell other pages of each edit, asked of the served
// program over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "tests/editor/editor_server.h"

namespace {

using nlohmann::json;

class EditorEditsTest : public ::testing::Test {
 protected:
  editor_test::ServedDrawing served{"worked_example.json"};
  httplib::Client client{"127.0.0.1", served.port()};

  void SetUp() override { ASSERT_FALSE(served.address().empty()) << served.err(); }

  std::string Path(const std::string& path) const { return path + "?token=" + served.token(); }
  json State() { return json::parse(client.Get(Path("/api/state").c_str())->body); }
  httplib::Result Edit(const json& edit) { return client.Post(Path("/api/edit").c_str(), edit.dump(), "application/json"); }
  std::string Drawing() { return client.Get(Path("/api/download").c_str())->body; }
  static const json& FirstBridge(const json& state) {
    for (const json& s : state["shapes"])
      if (s.contains("bridge")) return s;
    ADD_FAILURE() << "no bridge in the state";
    return state;
  }
  static std::string Setting(const json& state, const std::string& name) {
    for (const json& s : state["settings"])
      if (s["name"] == name) return s["value"];
    return "?";
  }
};

// Each value the inspector or the form sends: taken and shown, or refused
// with its range and the drawing left as it was.
TEST_F(EditorEditsTest, SetValuesAreCheckedAsTheToolChecksThemAndShown) {
  const int bridge = FirstBridge(State())["id"];
  struct Case {
    json edit;
    int status;
    const char* said;  // in the refusal
  };
  const Case cases[] = {
      {{{"field", "priority"}, {"value", "4096"}}, 200, ""},
      {{{"field", "priority"}, {"value", "65536"}}, 400, "0 to 65535"},
      {{{"field", "priority"}, {"value", "-1"}}, 400, "0 to 65535"},
      {{{"field", "number"}, {"value", "a1"}}, 200, ""},
      {{{"field", "number"}, {"value", "10000"}}, 400, "0 to ffff"},
      {{{"field", "number"}, {"value", "xyz"}}, 400, "hexadecimal"},
      {{{"field", "colour"}, {"value", "1"}}, 400, "\"priority\" or \"number\""},
      {{{"port", 4}, {"field", "cost"}, {"value", "4"}}, 200, ""},
      {{{"port", 4}, {"field", "cost"}, {"value", "0"}}, 400, "1 to 200000000"},
      {{{"port", 4}, {"field", "priority"}, {"value", "40"}}, 200, ""},
      {{{"port", 4}, {"field", "priority"}, {"value", "100"}}, 400, "0 to ff"},
      {{{"port", 9}, {"field", "cost"}, {"value", "4"}}, 400, "1 to 8"},
  };
  for (const Case& c : cases) {
    json edit = c.edit;
    edit["op"] = "set";
    edit["id"] = bridge;
    const std::string before = Drawing();
    auto res = Edit(edit);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << edit.dump() << " " << res->body.substr(0, 200);
    if (c.status != 200) {
      EXPECT_NE(json::parse(res->body)["error"].get<std::string>().find(c.said), std::string::npos) << res->body.substr(0, 300);
      EXPECT_EQ(Drawing(), before) << "a refused " << edit.dump() << " changed the drawing";
    }
  }
  const json b = FirstBridge(State())["bridge"];
  EXPECT_EQ(b["priority"], "4096");
  EXPECT_EQ(b["requestedNumber"], "a1");
  EXPECT_EQ(b["ports"][3]["cost"], "4");
  EXPECT_EQ(b["ports"][3]["priority"], "40");

  // The page's settings, by the form.
  ASSERT_EQ(Edit({{"op", "set"}, {"setting", "MaxAge"}, {"value", "6"}})->status, 200);
  EXPECT_EQ(Setting(State(), "MaxAge"), "6");
  auto res = Edit({{"op", "set"}, {"setting", "MaxAge"}, {"value", "40"}});
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(res->body.find("6 to 32 (seconds)"), std::string::npos) << res->body.substr(0, 200);
  EXPECT_EQ(Edit({{"op", "set"}, {"setting", "ResultsPath"}, {"value", "/tmp"}})->status, 400);
  EXPECT_EQ(Setting(State(), "MaxAge"), "6");
}

// Undo goes back edit by edit to the drawing as opened, redo forward again,
// and a new edit after an undo leaves nothing to redo.
TEST_F(EditorEditsTest, UndoAndRedoWalkTheDrawingsEditsBothWays) {
  const std::string opened = Drawing();
  const int bridge = FirstBridge(State())["id"];
  EXPECT_FALSE(State()["undo"]);
  EXPECT_EQ(Edit({{"op", "undo"}})->status, 409);
  ASSERT_EQ(Edit({{"op", "move"}, {"id", bridge}, {"x", 3.0}, {"y", 3.0}})->status, 200);
  const std::string moved = Drawing();
  ASSERT_EQ(Edit({{"op", "set"}, {"id", bridge}, {"field", "priority"}, {"value", "0"}})->status, 200);
  const std::string set = Drawing();
  // Selecting and playing are no edits of the drawing.
  ASSERT_EQ(Edit({{"op", "select"}, {"ids", json::array()}})->status, 200);

  ASSERT_EQ(Edit({{"op", "undo"}})->status, 200);
  EXPECT_EQ(Drawing(), moved);
  ASSERT_EQ(Edit({{"op", "undo"}})->status, 200);
  EXPECT_EQ(Drawing(), opened);
  EXPECT_FALSE(State()["undo"]);
  EXPECT_TRUE(State()["redo"]);
  ASSERT_EQ(Edit({{"op", "redo"}})->status, 200);
  EXPECT_EQ(Drawing(), moved);
  ASSERT_EQ(Edit({{"op", "redo"}})->status, 200);
  EXPECT_EQ(Drawing(), set);
  EXPECT_EQ(Edit({{"op", "redo"}})->status, 409);

  ASSERT_EQ(Edit({{"op", "undo"}})->status, 200);
  ASSERT_EQ(Edit({{"op", "move"}, {"id", bridge}, {"x", 4.0}, {"y", 3.0}})->status, 200);
  EXPECT_FALSE(State()["redo"]);
  // The drawing opened again still runs.
  auto res = Edit({{"op", "button"}, {"command", "CmdReCa_ToEnd"}});
  ASSERT_EQ(res->status, 200) << res->body.substr(0, 300);
  EXPECT_TRUE(json::parse(res->body)["messages"].empty()) << res->body.substr(0, 300);
}

// A new page starts with the page objects and no network; calculating it
// says so, and undo takes the page away again.
TEST_F(EditorEditsTest, ANewPageStartsEmpty) {
  ASSERT_EQ(Edit({{"op", "newPage"}})->status, 200);
  json s = State();
  EXPECT_EQ(s["page"], "Page-2");
  EXPECT_EQ(s["pages"].size(), 2u);
  for (const json& shape : s["shapes"]) EXPECT_FALSE(shape.contains("bridge")) << shape["name"];
  EXPECT_NE(Setting(s, "MaxAge"), "?");
  auto res = Edit({{"op", "button"}, {"command", "CmdReCa_ToEnd"}});
  ASSERT_TRUE(res);
  s = json::parse(res->status == 200 ? res->body : json::parse(res->body)["state"].dump());
  ASSERT_FALSE(s["messages"].empty());
  EXPECT_NE(s["messages"].back()["text"].get<std::string>().find("'Bridge'"), std::string::npos);
  ASSERT_EQ(Edit({{"op", "undo"}})->status, 200);
  EXPECT_EQ(State()["pages"].size(), 1u);
}

// A step typed into the Step box is gone to by the command that has no
// button, enabled as its sibling that goes to a typed time.
TEST_F(EditorEditsTest, AStepTypedIsGoneTo) {
  int step = 0;
  const json state = State();
  for (const json& s : state["shapes"])
    if (s["parent"] == 0 && s["name"].get<std::string>().rfind("StepNumb", 0) == 0) step = s["id"];
  ASSERT_NE(step, 0);
  ASSERT_EQ(Edit({{"op", "text"}, {"id", step}, {"text", "2"}})->status, 200);
  auto res = Edit({{"op", "button"}, {"command", "CmdPlay_ShowStep"}});
  EXPECT_EQ(res->status, 409) << "no scenario to show a step of: " << res->body.substr(0, 200);
  ASSERT_EQ(Edit({{"op", "button"}, {"command", "CmdReCa_ToEnd"}})->status, 200);
  ASSERT_EQ(Edit({{"op", "text"}, {"id", step}, {"text", "2"}})->status, 200);
  res = Edit({{"op", "button"}, {"command", "CmdPlay_ShowStep"}});
  ASSERT_EQ(res->status, 200) << res->body.substr(0, 200);
  std::string shown;
  const json answer = json::parse(res->body);
  for (const json& s : answer["shapes"])
    if (s["id"] == step) shown = s["text"];
  EXPECT_EQ(shown.substr(0, shown.find_first_of(" ")), "2") << shown;
}

// A page following the drawing hears the version now and after each edit,
// from another client's edit, without asking.
TEST_F(EditorEditsTest, EventsTellEachNewVersion) {
  std::string heard;
  std::mutex lock;
  httplib::Client listener("127.0.0.1", served.port());
  listener.set_read_timeout(60, 0);
  std::atomic<bool> stop{false};
  std::thread follow([&] {
    listener.Get(Path("/api/events").c_str(), [&](const char* data, std::size_t size) {
      std::lock_guard<std::mutex> hold(lock);
      heard.append(data, size);
      return !stop.load();
    });
  });
  auto wait = [&](const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> hold(lock);
        if (heard.find(what) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  EXPECT_TRUE(wait("event: version\ndata: {\"version\": 0}"));
  ASSERT_EQ(Edit({{"op", "select"}, {"ids", json::array()}})->status, 200);
  EXPECT_TRUE(wait("data: {\"version\": 1}"));
  stop = true;
  ASSERT_EQ(Edit({{"op", "select"}, {"ids", json::array()}})->status, 200);
  follow.join();
}

}  // namespace
