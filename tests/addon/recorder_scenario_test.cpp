// The recorder's main scenario from button presses alone, a save and reopen
// that replays it, and the add-on staying deaf to its own edits.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/addon/addon_fixture.h"

namespace addon_testing {
namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether the changes stand, in order, right under the activity line of the
// step at `time`.
::testing::AssertionResult UnderStepAt(const std::string& text, const std::string& time,
                                       const std::vector<std::string>& changes) {
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t i = 0; i + changes.size() < lines.size(); ++i) {
    if (lines[i].find(time + "  ") == std::string::npos || lines[i].find(time) > 8) continue;
    for (std::size_t k = 0; k < changes.size(); ++k) {
      if (lines[i + 1 + k].find(changes[k]) == std::string::npos)
        return ::testing::AssertionFailure() << "under \"" << lines[i] << "\": \"" << lines[i + 1 + k] << '"';
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no step at " << time << " in\n" << text;
}

// The line of a text that holds `part`; empty when none does.
std::string LineWith(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) return line;
  }
  return {};
}

class RecorderScenarioTest : public PageStateTest {
 protected:
  // Recalc to the end, calculate to 10 s, record the segment ab's end moved
  // from b's slot 8 to its slot 1 and bridge c switched off, and stop.
  void RecordLinkAndPowerFailure() {
    ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
    SetText(page, "Time", "10");
    ASSERT_EQ(Press("CmdCalc_ToTime"), host::kOk);
    ASSERT_EQ(TextOf("Time"), "10.000");
    ASSERT_EQ(Press("CmdRec_OnOff"), host::kOk);
    ASSERT_EQ(State(), S2_Recording);
    Select(net.ab);
    ASSERT_EQ(host::stencil::Glue(net.ab, false, net.b, 1), host::kOk);
    Select(net.c);
    ASSERT_EQ(app->RunShapeAction(net.c, 0), host::kOk);
    ASSERT_EQ(Press("CmdRec_OnOff"), host::kOk);
    ASSERT_EQ(State(), S1_Playable);
  }
  // The display texts of the recorded changes.
  std::vector<std::string> ChangeTexts() {
    std::vector<std::string> texts;
    const CLinePtrArray& list = Current()->changes();
    for (int i = 0; i < list.GetSize(); ++i) {
      std::string line;
      texts.push_back(list.GetAt(i)->FormatDisplay(line));
    }
    return texts;
  }
  std::filesystem::path Results() const { return dir / "Net.txt"; }
};

TEST_F(RecorderScenarioTest, ALinkMoveAndAPowerFailureRecordedFromTheToolbarReplayInEveryRun) {
  RecordLinkAndPowerFailure();
  // The segment end left b's slot 8 and came to its slot 1; c went off.
  const std::vector<std::string> changes = ChangeTexts();
  ASSERT_EQ(changes.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Current()->changes().GetAt(i)->m_timeMs, 10000);
  EXPECT_NE(changes[2].find("pow_ON"), std::string::npos);
  EXPECT_NE(changes[2].find("pow_OFF"), std::string::npos);
  EXPECT_EQ(StoredRows(), 3u);
  for (const std::string& change : changes) {
    EXPECT_EQ(LineWith(ChangeListText(), change), " 10.000  " + change);
  }

  ASSERT_EQ(Press("CmdCalc_FwdToEnd"), host::kOk);
  EXPECT_GT(Scenario()->tail->Time(), 10000);
  EXPECT_TRUE(UnderStepAt(TextOf("ActivityList"), "10.000", changes));

  // Every recalculation replays them, and the results file lists them.
  ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
  ASSERT_EQ(State(), S1_Playable);
  EXPECT_GT(Scenario()->tail->Time(), 10000);
  const std::string results = Slurp(Results());
  EXPECT_TRUE(UnderStepAt(results, "10.000", changes));
  EXPECT_EQ(Power(net.c), "3") << "the last step shows c off";

  // A save and reopen replays the same steps.
  const int steps = Steps();
  const std::string activity = TextOf("ActivityList");
  std::string error;
  ASSERT_EQ(doc->Save(dir / "saved.json", error), host::kOk) << error;
  ASSERT_EQ(app->UnloadLibrary(AddonLibMain), host::kOk);

  Ref<MemApplication> again = MemApplication::Create();
  Ref<MemDocument> reopened;
  ASSERT_EQ(again->OpenDrawing(dir / "saved.json", reopened, error), host::kOk) << error;
  ASSERT_EQ(again->LoadLibrary(AddonLibMain), host::kOk);
  Ref<MemPage> p = reopened->pages().front();
  again->OpenWindow(p);
  ASSERT_NE(Current(), nullptr);
  ASSERT_EQ(again->RunAddon(kAddonDisplayName, "CmdReCa_ToEnd"), host::kOk);
  EXPECT_TRUE(again->messages().empty());
  EXPECT_EQ(Current()->state(), S1_Playable);
  EXPECT_EQ(Current()->changes().GetSize(), 3);
  EXPECT_EQ(Current()->scenario()->StepCount(), steps);
  EXPECT_EQ(p->FindByName("ActivityList")->text(), activity);
  EXPECT_EQ(Slurp(Results()), results);
  ASSERT_EQ(again->UnloadLibrary(AddonLibMain), host::kOk);
}

TEST_F(RecorderScenarioTest, TheAddonsOwnEditsOfTheDrawingDoNotReachThePage) {
  RecordLinkAndPowerFailure();
  // The replay glues ab's end back and forth while ab is selected; were
  // those events heard, the page would drop its scenario as for a user's edit.
  Select(net.ab);
  ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
  EXPECT_EQ(State(), S1_Playable);
  ASSERT_EQ(Press("CmdPlay_GotoStart"), host::kOk);
  EXPECT_EQ(State(), S1_Playable);
  ASSERT_EQ(Press("CmdPlay_FwdToEnd"), host::kOk);
  EXPECT_EQ(State(), S1_Playable);
  EXPECT_EQ(Current()->changes().GetSize(), 3);
}

// Regression: a handler ended by an exception left the busy flag set, and
// the add-on ignored every command and event from then on.
TEST_F(RecorderScenarioTest, AHandlerEndedByAnExceptionLeavesTheAddonListening) {
  RecordLinkAndPowerFailure();
  struct Throwing : host::EventSink {
    void OnHostEvent(int, const host::HostRef&) override { throw std::runtime_error("sink"); }
  };
  Ref<host::EventList> list;
  ASSERT_EQ(app->GetEventList(list), host::kOk);
  Ref<host::Event> advise;
  ASSERT_EQ(list->AddAdvise(host::kEventConnectionsAdded, Ref<host::EventSink>(new Throwing), advise), host::kOk);
  EXPECT_THROW(Press("CmdReCa_ToEnd"), std::runtime_error);
  EXPECT_EQ(Addon().m_busy, 0);
  ASSERT_EQ(advise->Delete(), host::kOk);
  ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
  EXPECT_EQ(State(), S1_Playable);
  EXPECT_GT(Scenario()->tail->Time(), 10000);
  Show(AddActivePage("Other"));
  EXPECT_NE(Current()->m_page.Get(), static_cast<host::Page*>(page.Get())) << "events are heard again";
}

}  // namespace
}  // namespace addon_testing
