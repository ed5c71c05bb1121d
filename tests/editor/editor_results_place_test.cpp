// A drawing whose ResultsPath leads out of its folder: the editor writes
// the results file there only once the person has said yes in the page,
// and nothing at all before they have answered.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "tests/editor/editor_server.h"

namespace {

using nlohmann::json;

// Serves a drawing whose results path points into a second temporary folder, and presses the
// recalculation button over HTTP with differing answers. After each request the test looks at
// which of the two possible files, `outside` and `beside`, exist. The server remembers the last
// answer, so the steps build on one another and depend on their order.
class EditorResultsPlaceTest : public ::testing::Test {
 protected:
  // Must come before `served`, whose rewrite reads this folder's path during construction.
  tool::Folder elsewhere;
  editor_test::ServedDrawing served{"worked_example.json", {}, [this](std::string& text) {
                                      const std::string from = "Path to Results file   =   ";
                                      // Puts the folder after the label and keeps the rest of the
                                      // line. If the label were absent, replace would throw on
                                      // npos, so an unchanged drawing can't be served by mistake.
                                      text.replace(text.find(from), from.size(), from + elsewhere.path().string() + "/");
                                    }};
  httplib::Client client{"127.0.0.1", served.port()};
  std::filesystem::path outside = elsewhere / "worked_example.txt";
  std::filesystem::path beside = served.folder() / "worked_example.txt";

  void SetUp() override {
    ASSERT_FALSE(served.address().empty()) << served.err();
    client.set_read_timeout(120, 0);
  }
  // A recalculation with the answer given, if any; its status and body.
  std::pair<int, json> Recalculate(const json& answer = nullptr) {
    json edit = {{"op", "button"}, {"command", "CmdReCa_ToEnd"}};
    // Null means no answer and leaves the field out, while false is an answer and is sent.
    if (!answer.is_null()) edit["resultsOutside"] = answer;
    auto res = client.Post(("/api/edit?token=" + served.token()).c_str(), edit.dump(), "application/json");
    // Status 0 equals no expected status, so a lost connection fails the step.
    if (!res) return {0, json()};
    return {res->status, json::parse(res->body, nullptr, false)};
  }
};

TEST_F(EditorResultsPlaceTest, TheResultsFileGoesOutOfTheFolderOnlyWhereThePersonSaidYes) {
  struct Step {
    const char* what;
    json answer;
    int status;
    bool outsideWritten, besideWritten;
  };
  // Only the exact outside path counts as yes; another path is asked about again. The file beside
  // the drawing stays from the "no" steps, so it still exists after "yes".
  const Step steps[] = {
      {"not yet asked", nullptr, 409, false, false},
      {"an answer for another place", (elsewhere / "other.txt").string(), 409, false, false},
      {"no", false, 200, false, true},
      {"no, remembered", nullptr, 200, false, true},
      {"yes after all", outside.string(), 200, true, true},
      {"yes, remembered", nullptr, 200, true, true},
  };
  int version = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto [status, body] = Recalculate(step.answer);
    ASSERT_EQ(status, step.status) << body;
    if (status == 409) {
      const json& confirm = body["confirm"];
      EXPECT_EQ(confirm.value("path", ""), outside.string()) << body;
      EXPECT_EQ(confirm.value("beside", ""), "worked_example.txt") << body;
      EXPECT_NE(confirm.value("question", "").find("outside the drawing's folder. Write it there?"), std::string::npos);
      EXPECT_NE(body.value("error", "").find("'resultsOutside'"), std::string::npos) << body;
      EXPECT_EQ(body["state"]["version"], version) << "nothing was calculated";
    } else {
      // Each completed recalculation raises the version by one, so the four accepted steps give 1
      // to 4, after two refusals at 0.
      EXPECT_EQ(body["version"], ++version);
    }
    EXPECT_EQ(std::filesystem::exists(outside), step.outsideWritten);
    EXPECT_EQ(std::filesystem::exists(beside), step.besideWritten);
  }
  EXPECT_EQ(Recalculate(json::array()).first, 400) << "an answer is a place or false";
}

}  // namespace
