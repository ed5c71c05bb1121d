// Whole scripts of `rstpsim script`, run as they arrive on a small page held
// in memory: any text reads into command lines whose numbers rise and stay
// within the text, each of words with no blank and no comment in them; each
// command runs or fails with a message (the next line still runs, to reach
// further); the page still shows its state, and saves and reloads. Nothing is
// written: saving is refused and the results folder cannot be made.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "addon/addon.h"
#include "addon/page.h"
#include "addon/test_access.h"
#include "apps/cli/cli_io.h"
#include "apps/cli/commands.h"
#include "apps/topology/layout.h"
#include "apps/script/script_text.h"
#include "apps/cli/session.h"
#include "apps/topology/topology.h"
#include "fuzz/fuzz_page_run.h"
#include "host/stencil.h"

namespace {

constexpr std::size_t kMaxLines = 48;
// A calculation of the page past this simulated time stops as a Ctrl-C
// stops it: beyond twice the page's backstop, the furthest a run to a step
// goes.
constexpr std::int32_t kBudgetMs = 110'000;

host::Ref<host::MemDocument> SmallPage() {
  static const rstpsim::Topology topology = rstpsim::ParseTopology(
      "bridge A\nbridge B\nbridge C number=1\nlink A.1 B.1\nlink B.2 C.1\nhub H A.2 C.2\nport B.4 edge cost=7\n",
      "net.txt");
  host::Ref<host::MemDocument> doc = rstpsim::DrawTopology(topology, "fuzz");
  const host::Ref<host::MemPage>& page = doc->pages().front();
  fuzz::QuickAndWritingNothing(*page);
  page->Drop(host::stencil::PortProbe(0.5, 2.3, 1.5, 2.6));
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // What the commands print is not looked at; the fuzzer reports on stderr.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const long line_count = std::count(text.begin(), text.end(), '\n') + 1;
  int last = 0;
  const std::vector<rstpsim::ScriptLine> lines = rstpsim::ReadScriptLines(text);
  for (const auto& line : lines) {
    if (line.number <= last || line.number > line_count) fuzz::Fail("a line number out of order", text);
    last = line.number;
    if (line.words.empty()) fuzz::Fail("a line with no command", text);
    for (const auto& word : line.words) {
      if (word.empty() || word.find_first_of(" \t\n\v\f\r#") != std::string::npos)
        fuzz::Fail("a word holds a blank or a comment", word);
    }
  }

  fuzz::ResetProcessState();
  const host::Ref<host::MemDocument> doc = SmallPage();
  {
    rstpsim::Session session(doc, "");
    session.Start(false);
    for (std::size_t i = 0; i < lines.size() && i < kMaxLines; ++i) {
      fuzz::HoldToBudget(LoadedAddon() ? LoadedAddon()->m_pCurrentPage : nullptr, kBudgetMs);
      try {
        rstpsim::RunScriptLine(session, lines[i].words, nullptr, nullptr);
      } catch (const rstpsim::CliFailure& failure) {
        if (failure.message.empty()) fuzz::Fail("a command failed saying nothing", text);
      }
    }
    try {
      rstpsim::RunScriptLine(session, {"show", "all"}, nullptr, nullptr);
    } catch (const rstpsim::CliFailure& failure) {
      fuzz::Fail("the page's state cannot be shown", failure.message);
    }
  }
  // Saving and reloading costs as much as a calculation: a quarter of the
  // inputs, chosen by their text so that a finding replays alike.
  if (std::hash<std::string>{}(text) % 4 == 0) fuzz::SaveAndReload(*doc);
  return 0;
}
