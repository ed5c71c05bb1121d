// The editor's server asked over HTTP as a browser, or another program on
// this machine, would ask it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <set>
#include <thread>

#include "tests/editor/editor_server.h"

namespace {

using nlohmann::json;

// Each test gets a fresh fixture, so its own served drawing and an edit in one test cannot show in
// the next. The members are initialised in the order they are declared: served has to come first,
// because the client needs its port and original needs its file.
class EditorHttpTest : public ::testing::Test {
 protected:
  editor_test::ServedDrawing served{"worked_example.json"};
  httplib::Client client{"127.0.0.1", served.port()};
  // The file's bytes before any request is sent, to be compared with what is on disk after refused
  // edits and before and after a save.
  std::string original = tool::ReadFile(served.file());

  // An empty address means there is no server to ask. A fatal failure here keeps the test body
  // from running, and prints what the program wrote as its error.
  void SetUp() override { ASSERT_FALSE(served.address().empty()) << served.err(); }

  // Adds the token as the first query parameter, so the path passed in must not have a query of
  // its own.
  std::string Path(const std::string& path) const { return path + "?token=" + served.token(); }
  json State() {
    auto res = client.Get(Path("/api/state").c_str());
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    return json::parse(res->body);
  }
  httplib::Result Edit(const json& edit) {
    return client.Post(Path("/api/edit").c_str(), edit.dump(), "application/json");
  }
  // The pointer returned points into the state passed in, so that state must outlive it and must
  // not be assigned anew while it is used; the tests below look a button up again after each
  // answer. Toolbar items without a command, such as separators, read as an empty command and are
  // passed over. A command that is not there gives nullptr.
  const json* Button(const json& state, const std::string& command) {
    for (const json& item : state["toolbar"])
      if (item.value("command", "") == command) return &item;
    return nullptr;
  }
};

TEST_F(EditorHttpTest, RefusesRequestsNotFromItsOwnPageAndChangesNothing) {
  const json before = State();
  // An edit the server accepts on a freshly opened drawing, as the toolbar test shows. Where a
  // case sends it and is refused, the cause is therefore the token, the header or the content type
  // and not the edit itself.
  const std::string recalc = json{{"op", "button"}, {"command", "CmdReCa_ToEnd"}}.dump();
  struct Case {
    const char* what;
    std::string path;
    httplib::Headers headers;
    std::string body;
    std::string type;
    int status;
  };
  const std::string token = served.token();
  // Most rows differ from an acceptable request in one thing, so the status shows which check
  // answered. The wrong token has the right length, and the one after it lacks its first
  // character. The oversized body is 307200 spaces, which is no JSON either: 413 instead of 400
  // shows that the size is judged before the body is parsed.
  const Case cases[] = {
      {"no token", "/api/edit", {}, recalc, "application/json", 403},
      {"a wrong token", "/api/edit?token=" + std::string(token.size(), '0'), {}, recalc, "application/json", 403},
      {"the token in another case", "/api/edit?token=" + token.substr(1), {}, recalc, "application/json", 403},
      {"another origin", Path("/api/edit"), {{"Origin", "http://evil.example"}}, recalc, "application/json", 403},
      {"an origin on another port", Path("/api/edit"), {{"Origin", "http://127.0.0.1:1"}}, recalc,
       "application/json", 403},
      {"another site's fetch", Path("/api/edit"), {{"Sec-Fetch-Site", "cross-site"}}, recalc, "application/json",
       403},
      {"another host name (rebinding)", Path("/api/edit"), {{"Host", "evil.example"}}, recalc, "application/json",
       403},
      {"a form post", Path("/api/edit"), {}, recalc, "application/x-www-form-urlencoded", 415},
      {"a body too large", Path("/api/edit"), {}, std::string(300 * 1024, ' '), "application/json", 413},
      {"malformed JSON", Path("/api/edit"), {}, "{\"op\": ", "application/json", 400},
      {"not an object", Path("/api/edit"), {}, "[1, 2]", "application/json", 400},
      {"an unknown edit", Path("/api/edit"), {}, R"({"op":"format-disk"})", "application/json", 400},
      {"no such shape", Path("/api/edit"), {}, R"({"op":"delete","id":99999})", "application/json", 404},
      {"a wrong type", Path("/api/edit"), {}, R"({"op":"move","id":"28","x":1,"y":1})", "application/json", 400},
      {"a position out of range", Path("/api/edit"), {}, R"({"op":"move","id":28,"x":1e300,"y":1})",
       "application/json", 400},
      {"a glue to a point that is not there", Path("/api/edit"), {},
       R"({"op":"glue","id":53,"end":"begin","to":28,"point":9})", "application/json", 400},
      {"a shape not in the stencil", Path("/api/edit"), {}, R"({"op":"add","shape":"Nuke","x":1,"y":1})",
       "application/json", 400},
      {"a disabled button", Path("/api/edit"), {}, R"({"op":"button","command":"CmdPlay_GotoStart"})",
       "application/json", 409},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = client.Post(c.path.c_str(), c.headers, c.body, c.type.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    // Parsing without exceptions turns a body that is not JSON into a discarded value, which fails
    // the object check below with the body printed, where a throw would end the test without it.
    const json body = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << res->body;
    EXPECT_FALSE(body.value("error", "").empty()) << res->body;
  }
  const json after = State();
  // The version goes up even for an accepted edit that leaves the drawing alone, such as a
  // selection, so an equal version means that none of the cases was taken as an edit.
  EXPECT_EQ(after["version"], before["version"]);
  EXPECT_EQ(after["shapes"], before["shapes"]);
  EXPECT_EQ(after["toolbar"], before["toolbar"]);
  EXPECT_EQ(tool::ReadFile(served.file()), original);
  // The page and its script need the token as much as the data does: asked for without it, each is
  // answered 403.
  for (const char* path : {"/", "/editor.js", "/api/state", "/api/download"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403) << path;
  }
}

// A refused edit leaves the drawing, the selection, the page turned to and
// the messages as they were: none of them is changed before the refusal.
TEST_F(EditorHttpTest, AnEditRefusedForAnyReasonChangesNothing) {
  // Shapes of worked_example.json: the bridge 27 and its body 28, the hub 51,
  // the segment 53, the Time box 1, ScenarioTitle 25 and ResultsPath 26.
  ASSERT_EQ(Edit({{"op", "select"}, {"ids", {51}}})->status, 200);
  // All the state but the serial it is shown under, with the pictures' SVG
  // read past the number it gives each drawing's surface.
  auto shown = [&] {
    json state = State();
    state.erase("shown");
    // The numbers have to go because they differ between two readings of an unchanged drawing:
    // "surface12" and "surface13" both become "surface".
    for (json& piece : state["pieces"])
      piece["svg"] = std::regex_replace(piece["svg"].get<std::string>(), std::regex("surface[0-9]+"), "surface");
    return state;
  };
  // Taken with the hub 51 selected, so a refusal that had first cleared or replaced the selection
  // would show as a difference.
  const json before = shown();
  struct Case {
    const char* what;
    json edit;
    int status;
  };
  // The statuses follow a pattern: 404 for a shape, button or page that is not there, 409 for a
  // button that is disabled or a results folder typed in, and 400 for a request that is wrong in
  // itself. The list of 27 and 99999 starts with a shape that exists, so it also shows that no
  // part of a list is taken. The backstop of 86401 is one second more than 24 times 3600. The
  // title with the NUL gives its length, 13, because a plain literal would end after the 12
  // letters of "drawing.json".
  const Case cases[] = {
      {"no op", json::object(), 400},
      {"an op that is no text", {{"op", 5}}, 400},
      {"a list with a shape not on the page", {{"op", "select"}, {"ids", {27, 99999}}}, 404},
      {"ids that are no list", {{"op", "select"}, {"ids", 27}}, 400},
      {"gluing a shape with no ends", {{"op", "glue"}, {"id", 27}, {"end", "begin"}, {"to", 28}, {"point", 1}}, 400},
      {"gluing neither end", {{"op", "glue"}, {"id", 53}, {"end", "middle"}, {"to", 28}, {"point", 1}}, 400},
      {"gluing to a shape with no points", {{"op", "glue"}, {"id", 53}, {"end", "begin"}, {"to", 1}, {"point", 1}}, 400},
      {"gluing a connector to itself", {{"op", "glue"}, {"id", 53}, {"end", "begin"}, {"to", 53}, {"point", 1}}, 400},
      {"point 0", {{"op", "glue"}, {"id", 53}, {"end", "end"}, {"to", 51}, {"point", 0}}, 400},
      {"moving the end of a shape with none", {{"op", "moveEnd"}, {"id", 27}, {"end", "end"}, {"x", 1}, {"y", 1}}, 400},
      {"an end moved off the page's range", {{"op", "moveEnd"}, {"id", 53}, {"end", "end"}, {"x", 1}, {"y", 5000}}, 400},
      {"moving a part of a group", {{"op", "move"}, {"id", 28}, {"x", 1}, {"y", 1}}, 400},
      {"a move without y", {{"op", "move"}, {"id", 27}, {"x", 1}}, 400},
      {"a setting the editor does not offer", {{"op", "add"}, {"shape", "ResultsPath"}, {"x", 1}, {"y", 1}}, 400},
      {"an added shape without a place", {{"op", "add"}, {"shape", "Bridge"}, {"x", 1}}, 400},
      {"deleting a part of a group", {{"op", "delete"}, {"id", 28}}, 400},
      {"a results folder typed in", {{"op", "text"}, {"id", 26}, {"text", "Path to Results file   =   /tmp"}}, 409},
      {"a scenario title with a folder", {{"op", "text"}, {"id", 25}, {"text", "../x"}}, 400},
      // A NUL would drop the ".txt" and name the edited drawing itself.
      {"a scenario title with a NUL", {{"op", "text"}, {"id", 25}, {"text", std::string("drawing.json\0", 13)}}, 400},
      {"a backstop past 24 hours", {{"op", "text"}, {"id", 24}, {"text", "Backstop, always stop at (secs)   =   86401"}}, 400},
      {"a text too long", {{"op", "text"}, {"id", 1}, {"text", std::string(5000, 'x')}}, 400},
      {"a button the toolbar lacks", {{"op", "button"}, {"command", "CmdFormat"}}, 404},
      {"a disabled button", {{"op", "button"}, {"command", "CmdPlay_FwdToEnd"}}, 409},
      {"a menu on what is no bridge", {{"op", "action"}, {"id", 53}, {"row", 0}}, 400},
      {"a menu on a bridge's body", {{"op", "action"}, {"id", 28}, {"row", 0}}, 400},
      {"a menu row a bridge lacks", {{"op", "action"}, {"id", 27}, {"row", 2}}, 400},
      {"a menu row below 0", {{"op", "action"}, {"id", 27}, {"row", -1}}, 400},
      {"a page the drawing lacks", {{"op", "turn"}, {"page", "Page-9"}}, 404},
      {"dismissing a negative count", {{"op", "dismiss"}, {"count", -1}}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = Edit(c.edit);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    const json body = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << res->body;
    EXPECT_FALSE(body.value("error", "").empty()) << res->body;
    // Compared after each case and not once at the end, so a change is reported under the case
    // that made it and cannot be undone unseen by a later one.
    EXPECT_EQ(shown(), before);
  }
  EXPECT_EQ(tool::ReadFile(served.file()), original);
}

TEST_F(EditorHttpTest, AResultsFolderTypedInIsRefused) {
  const json state = State();
  int id = 0;
  // Finds the shape by the start of its name, since a name may go on after the prefix, as
  // "Bridge.17" does. An id still 0 afterwards means that no shape matched.
  for (const json& s : state["shapes"])
    if (s["name"].get<std::string>().rfind("ResultsPath", 0) == 0) id = s["id"];
  ASSERT_NE(id, 0);
  auto res = Edit({{"op", "text"}, {"id", id}, {"text", "Path to Results file   =   /etc"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 409);
  // The other way to a results folder, adding the setting as a new shape, is closed too. It is
  // refused as a shape the editor does not offer (400), not as a conflict (409).
  res = Edit({{"op", "add"}, {"shape", "ResultsPath"}, {"x", 1}, {"y", 1}});
  EXPECT_EQ(res->status, 400);
}

TEST_F(EditorHttpTest, ServesThePageWithItsToken) {
  auto res = client.Get(Path("/").c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The page carries the token in an attribute. The policy checked below lets a browser load
  // things only from the page's own origin, unless a more specific directive says otherwise.
  EXPECT_NE(res->body.find("data-token=\"" + served.token() + "\""), std::string::npos);
  EXPECT_NE(res->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
  for (const char* asset : {"/editor.js", "/editor.css"}) {
    res = client.Get(Path(asset).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << asset;
    EXPECT_FALSE(res->body.empty()) << asset;
  }
}

// Follows one drawing through a calculation, a recording and a save. The order matters: playing is
// disabled until a scenario has been calculated, and disabled again while recording is on.
TEST_F(EditorHttpTest, TheToolbarFollowsTheAddOnAndSavingWritesTheOpenedFile) {
  json state = State();
  // The count takes in the separators, which the loop further down skips because they have no
  // enabled state to check.
  ASSERT_EQ(state["toolbar"].size(), 18u);
  ASSERT_TRUE(Button(state, "CmdReCa_ToEnd"));
  EXPECT_TRUE((*Button(state, "CmdReCa_ToEnd"))["enabled"]);
  EXPECT_FALSE((*Button(state, "CmdPlay_GotoStart"))["enabled"]);
  EXPECT_EQ((*Button(state, "CmdPlay_GotoStart"))["caption"], "Play - Goto start");

  auto res = Edit({{"op", "button"}, {"command", "CmdReCa_ToEnd"}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  state = json::parse(res->body);
  for (const json& item : state["toolbar"])
    if (!item.contains("separator")) {
      EXPECT_TRUE(item["enabled"]) << item["caption"];
    }

  // A second client on the same drawing sees what the first one did.
  httplib::Client other("127.0.0.1", served.port());
  // The drawing and its version belong to the server and not to a connection, so both clients must
  // read the same number.
  auto seen = other.Get(Path("/api/state").c_str());
  ASSERT_TRUE(seen);
  EXPECT_EQ(json::parse(seen->body)["version"], state["version"]);

  res = Edit({{"op", "button"}, {"command", "CmdRec_OnOff"}});
  ASSERT_EQ(res->status, 200);
  state = json::parse(res->body);
  EXPECT_TRUE((*Button(state, "CmdRec_OnOff"))["pressed"]);
  EXPECT_FALSE((*Button(state, "CmdPlay_GotoStart"))["enabled"]);

  // The calculation and the recording have changed only the drawing held by the server. The file
  // keeps its first bytes until the save edit is sent.
  EXPECT_EQ(tool::ReadFile(served.file()), original);
  res = Edit({{"op", "save"}});
  ASSERT_EQ(res->status, 200) << res->body;
  const std::string saved = tool::ReadFile(served.file());
  EXPECT_NE(saved, original);
  EXPECT_TRUE(json::parse(saved, nullptr, false).is_object());
  auto copy = client.Get(Path("/api/download").c_str());
  ASSERT_TRUE(copy);
  // The download and the save must give the same text, so a copy taken from the browser equals the
  // saved file byte for byte.
  EXPECT_EQ(copy->body, saved);
  EXPECT_EQ(served.Stop(), 0) << served.err();
}

// The state carries what the analysis finds in the last calculation: a
// line too long for Max Age keeps ageing out at its far end.
TEST(EditorFindings, TheStateCarriesTheFindingsOfTheLastCalculation) {
  // Uses a generated line in place of the worked example, so this test does without the fixture
  // and builds its own client and token.
  editor_test::ServedDrawing served("", {"line", "24"});
  ASSERT_FALSE(served.address().empty()) << served.err();
  httplib::Client client("127.0.0.1", served.port());
  // The recalculation answers only when done, which takes longer than the
  // client's own wait under the sanitizers.
  client.set_read_timeout(120, 0);
  const std::string token = "?token=" + served.token();
  auto before = client.Get(("/api/state" + token).c_str());
  ASSERT_TRUE(before);
  EXPECT_EQ(json::parse(before->body)["findings"], json::array()) << "nothing is calculated yet";
  auto res = client.Post(("/api/edit" + token).c_str(), R"({"op":"button","command":"CmdReCa_ToEnd"})",
                         "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  // The calculation answers without waiting for its analysis, which is
  // asked for after; from then on every state carries it.
  EXPECT_TRUE(json::parse(res->body)["findingsPending"]);
  // This request has to come before the next reading of the state: it is answered once the
  // analysis is done, and only then is findingsPending expected to be false.
  auto asked = client.Get(("/api/findings" + token).c_str());
  ASSERT_TRUE(asked);
  ASSERT_EQ(asked->status, 200) << asked->body;
  const json findings = json::parse(asked->body)["findings"];
  const json after = json::parse(client.Get(("/api/state" + token).c_str())->body);
  EXPECT_FALSE(after["findingsPending"]);
  EXPECT_EQ(after["findings"], findings);
  std::vector<std::string> ageing;
  for (const json& f : findings) {
    // A finding covers a stretch of time and may be a single moment, so equal ends are allowed.
    EXPECT_LE(f["fromMs"].get<int>(), f["toMs"].get<int>()) << f;
    if (f["kind"] == "ageing") ageing.push_back(f["text"]);
  }
  // Fatal, because the two lines below index the list. Their order is part of what is checked:
  // first the information that aged out, then the reason for it.
  ASSERT_EQ(ageing.size(), 2u) << findings;
  EXPECT_NE(ageing[0].find("the information of bridge 0x19 aged out"), std::string::npos) << ageing[0];
  EXPECT_NE(ageing[1].find("the bridge is too far from the root for Max Age"), std::string::npos) << ageing[1];
  EXPECT_EQ(served.Stop(), 0) << served.err();
}

// The names the drawing shows beneath the bridges: a user's, never a
// generator's (B1 is bridge 1). A bridge the user named "B" was once taken
// for a generated name before any calculation, when its number was not yet
// drawn and "B" followed by nothing matched it.
TEST(EditorBridgeNames, OnlyTheUsersNamesAreDrawnBeforeAndAfterACalculation) {
  // Renames one bridge in the drawing's text before it is served. The quotes are part of the
  // search, so a longer name such as "Bridge.B20" cannot match. If the generator stopped writing
  // this name, find would give npos and replace would throw, so the test cannot pass without its
  // renamed bridge.
  editor_test::ServedDrawing served("", {"ring", "3"}, [](std::string& text) {
    const std::string generated = "\"Bridge.B2\"";
    text.replace(text.find(generated), generated.size(), "\"Bridge.B\"");
  });
  ASSERT_FALSE(served.address().empty()) << served.err();
  httplib::Client client("127.0.0.1", served.port());
  client.set_read_timeout(120, 0);
  const std::string token = "?token=" + served.token();
  // The names drawn for bridges, as the pictures' text says them.
  auto drawnNames = [](const json& state) {
    // A set, so a name drawn more than once counts once; what is compared is which names appear,
    // not how often.
    std::set<std::string> names;
    // Takes the text of each element whose data-shape starts with "Bridge". The part up to ">"
    // skips the other attributes, and the captured group runs to the closing text tag.
    const std::regex text("data-shape=\"Bridge[^\"]*\"[^>]*>([^<]*)</text>");
    for (const json& piece : state["pieces"]) {
      // A copy in a variable of its own: the regex iterators point into this string and must not
      // outlive it.
      const std::string svg = piece["svg"];
      for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    }
    names.erase("root");  // the root bridge's tag, not a name
    return names;
  };
  const json before = json::parse(client.Get(("/api/state" + token).c_str())->body);
  const std::set<std::string> userOnly = {"B"};
  EXPECT_EQ(drawnNames(before), userOnly) << "before any calculation";
  auto res = client.Post(("/api/edit" + token).c_str(), R"({"op":"button","command":"CmdReCa_ToEnd"})",
                         "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(drawnNames(json::parse(res->body)), userOnly) << "after the calculation";
  EXPECT_EQ(served.Stop(), 0) << served.err();
}

// A page that names the state it shows is told only what changed: a step
// on a ring changes a few shapes, each sent whole with its parts and its
// picture; a state the server does not know is answered whole. (Whether the
// page then shows what a reload would is the steps browser test's.)
TEST(EditorDelta, AStepIsAnsweredWithTheShapesItChangedAndAnUnknownStateWhole) {
  editor_test::ServedDrawing served("", {"ring", "8"});
  ASSERT_FALSE(served.address().empty()) << served.err();
  httplib::Client client("127.0.0.1", served.port());
  client.set_read_timeout(120, 0);
  const std::string token = "?token=" + served.token();
  // Presses a toolbar button as a page that shows the state with the serial given in holds. The
  // serial for the next press is the "shown" value of the answer.
  auto press = [&](const char* command, const std::string& holds) {
    const json edit = {{"op", "button"}, {"command", command}};
    auto res = client.Post(("/api/edit" + token + "&holds=" + holds).c_str(), edit.dump(), "application/json");
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body.substr(0, 300);
    return json::parse(res->body);
  };
  // The ids of the shapes that stand by themselves. Parts of a group name their group as parent,
  // while a shape on the page itself has parent 0.
  auto tops = [](const json& state) {
    std::set<int> ids;
    for (const json& s : state["shapes"])
      if (s["parent"] == 0) ids.insert(s["id"].get<int>());
    return ids;
  };
  const json whole = press("CmdReCa_ToEnd", "0");
  // A since of 0 marks a whole state; any other value names the state that the answer's changes
  // are to be applied to.
  EXPECT_EQ(whole["since"], 0);
  EXPECT_EQ(tops(whole).size(), whole["order"].size());
  EXPECT_EQ(whole["pieces"].size(), whole["order"].size());
  const json back = press("CmdPlay_BackOneStep", std::to_string(whole["shown"].get<unsigned long>()));
  EXPECT_EQ(back["since"], whole["shown"]);
  // The order is sent in full even when only a few shapes are, so it tells which shapes the page
  // has while the shapes tell what changed in them.
  EXPECT_EQ(back["order"], whole["order"]);
  const std::set<int> changed = tops(back);
  EXPECT_FALSE(changed.empty());
  EXPECT_LT(changed.size(), whole["order"].size() / 2) << "a step changes a few shapes";
  std::set<int> drawn;
  for (const json& piece : back["pieces"]) drawn.insert(piece["id"].get<int>());
  EXPECT_EQ(drawn, changed) << "each shape sent has its picture";
  std::set<int> sent;
  for (const json& s : back["shapes"]) {
    // Walks the shapes in the order sent: a part passes only if its parent has already gone by, so
    // a reader can build the groups in one pass.
    EXPECT_TRUE(s["parent"] == 0 || sent.count(s["parent"].get<int>())) << "a part comes after its group: " << s["name"];
    sent.insert(s["id"].get<int>());
  }
  // A serial never given out, one that is no number and an empty one must all fall back to the
  // whole state. Each round goes one step forward and then back again, so that the next round has
  // a step to go forward to.
  for (const std::string unknown : {"999999", "x", ""}) {
    const json again = press("CmdPlay_FwdOneStep", unknown);
    EXPECT_EQ(again["since"], 0) << unknown;
    EXPECT_EQ(tops(again).size(), whole["order"].size()) << unknown;
    press("CmdPlay_BackOneStep", std::to_string(again["shown"].get<unsigned long>()));
  }
  // A browser asks for brotli, which took half a second for a small state:
  // the answers go uncompressed on the loopback.
  auto asked = client.Get(("/api/state" + token).c_str(), {{"Accept-Encoding", "br, gzip"}});
  ASSERT_TRUE(asked);
  // A header that is missing reads as an empty string, so this holds when the answer names no
  // encoding at all.
  EXPECT_EQ(asked->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(served.Stop(), 0) << served.err();
}

TEST(EditorProgress, ALongCalculationShowsItsProgressAndStopsWhenCancelled) {
  editor_test::ServedDrawing served("", {"grid", "10x10"});
  ASSERT_FALSE(served.address().empty()) << served.err();
  const std::string token = "?token=" + served.token();
  httplib::Client client("127.0.0.1", served.port());
  // After the cancel the answer still writes the results file and analyses
  // every kept step, which takes the sanitized build several seconds.
  client.set_read_timeout(120, 0);
  // The first client is held by the calculation until its answer comes, so the progress and the
  // cancel need a connection of their own.
  httplib::Client watcher("127.0.0.1", served.port());
  // Written by the thread and read only after the join, which is what makes plain variables enough
  // here.
  int answerStatus = 0;
  std::string answerBody;
  std::thread calculating([&] {
    auto answer = client.Post(("/api/edit" + token).c_str(), R"({"op":"button","command":"CmdReCa_ToEnd"})",
                         "application/json");
    if (answer) {
      answerStatus = answer->status;
      answerBody = answer->body;
    }
  });
  json progress;
  // The first readings may come before the calculation has started, so the loop waits until it is
  // running and has recorded a step. Its 2000 rounds with 5 ms of sleep give it at least 10
  // seconds.
  for (int i = 0; i < 2000; ++i) {
    auto res = watcher.Get(("/api/progress" + token).c_str());
    ASSERT_TRUE(res);
    progress = json::parse(res->body);
    if (progress["running"] && progress["steps"].get<int>() > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(progress["running"]) << "the calculation ended before its progress was seen";
  EXPECT_GT(progress["limitMs"].get<long long>(), 0);
  auto cancel = watcher.Post(("/api/cancel" + token).c_str(), "", "application/json");
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->status, 200);
  calculating.join();
  // A cancelled calculation is still answered as a success, not as an error.
  EXPECT_EQ(answerStatus, 200) << answerBody;
  auto after = watcher.Get(("/api/progress" + token).c_str());
  EXPECT_FALSE(json::parse(after->body)["running"]);
  EXPECT_EQ(served.Stop(), 0) << served.err();
}

}  // namespace
