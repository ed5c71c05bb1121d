// Recorded link moves and power changes played through the page: the
// event-driven calculation and the per-millisecond reference give the same
// steps, the same archived bytes for every step, the same activity list and
// the same results file, trace included.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/addon/addon_fixture.h"

namespace addon_testing {
namespace {

struct PageOutcome {
  int steps = 0;
  std::vector<std::vector<std::uint8_t>> archived;
  std::string activity;
  std::string results;
};

class RecordedLoopEquivalenceTest : public PageStateTest {
 protected:
  // At 10 s the segment ab's end moves from b's slot 8 to its slot 1 and c
  // goes off; at 25 s c comes back and the end returns to slot 8.
  void RecordChanges() {
    ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
    RecordAt("10", [&] {
      Select(net.ab);
      ASSERT_EQ(host::stencil::Glue(net.ab, false, net.b, 1), host::kOk);
      Select(net.c);
      ASSERT_EQ(app->RunShapeAction(net.c, 0), host::kOk);
    });
    RecordAt("25", [&] {
      Select(net.c);
      ASSERT_EQ(app->RunShapeAction(net.c, 0), host::kOk);
      Select(net.ab);
      ASSERT_EQ(host::stencil::Glue(net.ab, false, net.b, 8), host::kOk);
    });
    ASSERT_EQ(Current()->changes().GetSize(), 6);
  }
  template <class Edits>
  void RecordAt(const std::string& seconds, Edits edits) {
    SetText(page, "Time", seconds);
    ASSERT_EQ(Press("CmdCalc_ToTime"), host::kOk);
    ASSERT_EQ(Press("CmdRec_OnOff"), host::kOk);
    ASSERT_EQ(State(), S2_Recording);
    edits();
    ASSERT_EQ(Press("CmdRec_OnOff"), host::kOk);
    ASSERT_EQ(State(), S1_Playable);
  }

  PageOutcome RecalculateWith(CalcLoop loop) {
    Current()->SetCalcLoop(loop);
    PageOutcome out;
    EXPECT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
    if (!Scenario()) return out;
    out.steps = Steps();
    for (SimWorld* w : Scenario()->Steps()) out.archived.push_back(w->ArchiveBytes());
    out.activity = TextOf("ActivityList");
    std::ifstream in(dir / "Net.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    out.results = text.str();
    return out;
  }
};

TEST_F(RecordedLoopEquivalenceTest, RecordedChangesPlayTheSameInBothLoopsWithEveryListing) {
  RecordChanges();
  const std::string yes = "   =   Yes", no = "   =   No";
  for (auto [tx, rx] : {std::pair{no, no}, std::pair{yes, no}, std::pair{yes, yes}}) {
    SCOPED_TRACE("tx" + tx + ", rx" + rx);
    SetText(page, "ListTxBpdus", "List  tx bpdus  (Yes, No)" + tx);
    SetText(page, "ListRxBpdus", "List  rx bpdus  (Yes, No)" + rx);
    const PageOutcome ref = RecalculateWith(CalcLoop::PerMillisecond);
    const PageOutcome fast = RecalculateWith(CalcLoop::EventDriven);
    EXPECT_TRUE(MessageTexts().empty());
    // The changes played: the results list them, and c is on again at the end.
    ASSERT_NE(ref.results.find(" 25.000"), std::string::npos);
    EXPECT_GT(Scenario()->tail->Time(), 25000);
    EXPECT_EQ(fast.steps, ref.steps);
    ASSERT_EQ(fast.archived.size(), ref.archived.size());
    for (std::size_t i = 0; i < ref.archived.size(); ++i)
      ASSERT_EQ(fast.archived[i], ref.archived[i]) << "step " << i + 1;
    EXPECT_EQ(fast.activity, ref.activity);
    EXPECT_EQ(fast.results, ref.results);
  }
}

}  // namespace
}  // namespace addon_testing
