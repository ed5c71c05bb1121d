/*
 * Takes a page's scenario from the drawing to its results. A rebuild undoes the recorded changes
 * on the drawing and extracts a new scenario from it; a calculation replays those changes, putting
 * each on the drawing first and merging it from there into the live world. Showing a step moves
 * the drawing to that step's time. Both rely on m_changesOnDrawing, which tells how many changes
 * from the front of the list the drawing holds. Writing results chooses and checks the file,
 * calculates with the BPDU trace on, then builds and writes the activity list.
 */
#include "addon/page_run.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <utility>

#include "addon/display_name.h"
#include "addon/page_report.h"
#include "files/atomic_file.h"
#include "drawing/extract.h"
#include "drawing/merge.h"
#include "drawing/page_scan.h"
#include "drawing/render.h"
#include "drawing/vocabulary.h"
#include "sim/activity_log.h"
#include "stp/analysis.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bpdu_listener.h"

namespace {

void ShowMessage(host::Application& app, const std::string& text) {
  (void)app.ShowMessageBox(kAddonDisplayName, text);  // an OK box: nothing to answer
}

// A run stopped by the memory limit keeps its steps and can be shown; the
// user is told why it ended early and what to change.
std::string StepMemoryFullText(const CZelPage& page, const CalcResult& result) {
  return "The calculation stopped at " + drawing::TimeText(result.timeMs) +
         " s: its recorded steps reached the memory limit of " + MemorySizeText(page.watch().stepMemoryLimitBytes) +
         ". The steps recorded so far are kept.";
}

bool EndsInTxt(const std::string& name) {
  static constexpr char kTxt[] = ".txt";
  // sizeof counts the closing null, so n is 4. Shorter names must fail before the index in the
  // loop could wrap.
  constexpr std::size_t n = sizeof kTxt - 1;
  if (name.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != kTxt[i]) return false;
  return true;
}

}  // namespace

std::string MemorySizeText(std::int64_t bytes) {
  // Largest unit first, so the first that fits is used. Rounding to tenths comes before the choice
  // of format: 1572864 bytes give 15 tenths and "1.5 MB", while 1048575 bytes fall to KB, round to
  // 10240 tenths and read "1024 KB".
  static constexpr std::pair<std::int64_t, const char*> kUnits[] = {{std::int64_t{1} << 20, "MB"}, {1 << 10, "KB"}};
  for (const auto& [unit, name] : kUnits) {
    if (bytes < unit) continue;
    const double tenths = std::round(static_cast<double>(bytes) * 10 / static_cast<double>(unit));
    char text[48];
    if (std::fmod(tenths, 10) == 0)
      std::snprintf(text, sizeof text, "%.0f %s", tenths / 10, name);
    else
      std::snprintf(text, sizeof text, "%.1f %s", tenths / 10, name);
    return text;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

host::Status RebuildScenario(CZelPage& page, host::Application& app) {
  page.SetScenario(nullptr);
  host::Status status = drawing::ScanPage(page);
  if (!host::Failed(status)) status = page.LoadChangeList();
  if (!host::Failed(status)) status = page.ResolveChangeList();
  if (!host::Failed(status)) {
    page.ShowChangeList();
    // The page has no scenario here, so this only undoes changes on the drawing. ExtractNetwork
    // must read the network as it was before the first change, because Calculate plays them all
    // again.
    page.RestoreDrawing();
    page.SetScenario(std::make_unique<SimScenario>(page.m_scenarioTitle.c_str()));
    page.m_nextLanNumber = 1;
    page.m_nextBridgeNumber = 1;
    status = drawing::ExtractNetwork(page, *page.scenario(), app, true);
  }
  if (host::Failed(status)) {
    // A half-built scenario would be shown and played as if it were the page.
    page.SetScenario(nullptr);
    ShowMessage(app, drawing::ErrorText(status));
    return status;
  }
  // Random power-ons are set on the bridges of head, so they need the extracted network and come
  // before the first step is appended. They join the list after it was shown, hence the second
  // ShowChangeList.
  page.AddRandomPowerOn();
  page.ShowChangeList();
  SimScenario& scenario = *page.scenario();
  drawing::PrepareHeadWorld(*scenario.head);
  scenario.AppendStep();
  scenario.drawingWorld = scenario.currentWorld = scenario.tail;
  return status;
}

CalcResult Calculate(CZelPage& page, host::Application& app, CalcMode mode, std::int32_t targetTimeMs,
                     std::int32_t targetStep) {
  if (!page.m_pScenario) return {};
  host::Status mergeFailure = host::kOk;
  CalcInputs in;
  in.mode = mode;
  in.loop = page.m_calcLoop;
  in.targetTimeMs = targetTimeMs;
  in.targetStep = targetStep;
  in.listTxBpdus = page.m_listTxBpdus;
  in.listRxBpdus = page.m_listRxBpdus;
  in.stabilitySecs = page.m_stabilitySecs;
  in.backstopSecs = page.m_backstopSecs;
  const CLinePtrArray& changes = page.m_changeList;
  // With changes at 0 and 5000 ms, hasChangeAhead(5000) compares CountUpTo(4999) = 1 with a size
  // of 2 and is true; at 5001 the count is 2 and nothing is ahead. A change at t itself still
  // counts as ahead.
  in.hasChangeAt = [&changes](std::int32_t t) { return changes.HasChangeAt(t); };
  // Change times are never negative, so t - 1 cannot wrap.
  in.hasChangeAhead = [&changes](std::int32_t t) { return changes.CountUpTo(t - 1) < changes.GetSize(); };
  // The order matters: SyncDrawing takes its time from currentWorld, so the tail must be current
  // first, and MergeTopology must find the drawing already changed. Only the first failure is kept
  // for the message.
  in.changeHook = [&](SimScenario& scenario) {
    scenario.currentWorld = scenario.tail;
    page.SyncDrawing();
    const host::Status merged = drawing::MergeTopology(page, scenario, app);
    if (host::Failed(merged) && !host::Failed(mergeFailure)) mergeFailure = merged;
  };
  in.progress = page.m_watch.progress;
  in.stepMemoryLimitBytes = page.m_watch.stepMemoryLimitBytes;
  const CalcResult result = ::Calculate(*page.m_pScenario, in);
  page.m_lastCalcOutcome = result.outcome;
  if (result.outcome == CalcOutcome::StepMemoryFull) ShowMessage(app, StepMemoryFullText(page, result));
  // Every later run replays the same change, so a failure said once is enough.
  if (host::Failed(mergeFailure)) ShowMessage(app, drawing::ErrorText(mergeFailure));
  return result;
}

void ShowCurrentWorld(CZelPage& page) {
  SimScenario* scenario = page.scenario();
  if (!scenario) return;
  const SimWorld& shown = *scenario->currentWorld;
  // A text the host refuses leaves the old one; the drawing still follows.
  if (page.m_stepShape) (void)page.m_stepShape->SetText(drawing::StepText(shown.step, scenario->StepCount()));
  if (page.m_timeShape) (void)page.m_timeShape->SetText(drawing::TimeText(shown.Time()));
  // The drawing matches the current world only after this call, so drawingWorld is set and the
  // world rendered afterwards.
  page.SyncDrawing();
  scenario->drawingWorld = scenario->currentWorld;
  drawing::RenderWorld(page, shown);
  ShowActivityList(page);
  ReportProbe(page);
}

// Changes are undone last first and applied first to last. Going from 3 changes on the drawing to
// 1 undoes index 2, then 1; going back to 3 applies index 1, then 2.
void CZelPage::SyncDrawing() {
  if (!m_pScenario) return;
  const int wanted = m_changeList.CountUpTo(m_pScenario->currentWorld->Time());
  // The list may have shrunk under the drawing (cleared, or a change dropped).
  int& onDrawing = m_changesOnDrawing;
  // Without this clamp the undo loop would ask for changes past the end of the list.
  if (onDrawing > m_changeList.GetSize()) onDrawing = m_changeList.GetSize();
  for (; onDrawing < wanted; ++onDrawing) ApplyChange(*m_changeList.GetAt(onDrawing), true);
  for (; onDrawing > wanted; --onDrawing) ApplyChange(*m_changeList.GetAt(onDrawing - 1), false);
}

// Undoes the whole list, not just the changes counted in m_changesOnDrawing, so the result does
// not depend on that count. Going from last to first leaves an end that was moved twice at its
// earliest position.
void CZelPage::RestoreDrawing() {
  for (int i = m_changeList.GetSize() - 1; i >= 0; --i) ApplyChange(*m_changeList.GetAt(i), false);
  m_changesOnDrawing = 0;
  if (m_pScenario) {
    m_pScenario->GotoStep(1);
    m_pScenario->drawingWorld = m_pScenario->currentWorld;
  }
}

// Takes the drawing as already right for the current time and sets only the count, so the next
// SyncDrawing starts from there and replays nothing.
void CZelPage::CountChangesAsDrawn() {
  if (m_pScenario) m_changesOnDrawing = m_changeList.CountUpTo(m_pScenario->currentWorld->Time());
}

void BuildActivityList(CZelPage& page) {
  SimScenario* scenario = page.scenario();
  if (!scenario) return;
  const ChangeWriter changes = [&page](std::int32_t t, std::ostream& os) { page.WriteChangesAt(t, os); };
  const CalcWatch& watch = page.watch();
  // With neither an analysis nor a step callback wanted, the walk needs no visitor; otherwise one
  // walk serves both.
  if (!watch.analyse && !watch.eachStep)
    return ::BuildActivityList(*scenario, page.m_listTxBpdus, page.m_listRxBpdus, changes);
  // The front ends read the run's analysis: gathered in this walk, it needs
  // none of its own.
  std::optional<analysis::StepsGatherer> gatherer;
  if (watch.analyse) gatherer.emplace(*scenario);
  ::BuildActivityList(*scenario, page.m_listTxBpdus, page.m_listRxBpdus, changes, [&](const SimWorld& w) {
    if (gatherer) gatherer->Visit(w);
    if (watch.eachStep) watch.eachStep(w);
  });
  if (gatherer) gatherer->Keep();
}

// Folder and title are joined as plain text with no separator added: "runs\" and "Lab" give
// runs/Lab.txt, but "runs" and "Lab" give runsLab.txt. Repeated separators add no parts, and as
// the name ends in .txt the last part is never empty.
std::filesystem::path ResultsFilePath(const std::string& resultsPath, const std::string& title) {
  std::string name = resultsPath + title;
  if (!EndsInTxt(name)) name += ".txt";
  // A plain path: its parts are taken as they stand, nothing is expanded.
  std::filesystem::path path;
  std::string part;
  // A leading separator yields only an empty part, which is skipped, so without this an absolute
  // path would turn into a relative one.
  bool rooted = !name.empty() && (name.front() == '\\' || name.front() == '/');
  if (rooted) path = std::filesystem::path("/");
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) path /= part;
      part.clear();
    } else {
      part += c;
    }
  }
  path /= part;
  return path;
}

namespace {

std::string TitleRefusal(const std::string& title) {
  for (char c : title) {
    // A plain char may be signed; without the cast, bytes from 0x80 up, as in UTF-8 letters, could
    // be negative and be refused as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      return "ScenarioTitle: the title names the results file and may hold no control character; "
             "no results file was written";
    if (c == '/' || c == '\\')
      return "ScenarioTitle: the title names the results file and may hold no / or \\; "
             "no results file was written";
  }
  return {};
}

}  // namespace

// The first case that fits decides, so the order of the tests is the order of precedence. In the
// last case a drawing folder /labs with "runs/" and "Lab" gives /labs/runs/Lab.txt.
ResultsPlace PlaceResultsFile(const std::string& resultsPath, const std::string& title, const ResultsRule& rule) {
  ResultsPlace place;
  place.refusal = TitleRefusal(title);
  if (!place.refusal.empty()) return place;
  place.path = ResultsFilePath(resultsPath, title);
  if (!rule.confined) return place;
  const std::filesystem::path name = place.path.filename();
  if (!rule.folder.empty()) {
    place.path = rule.folder / name;
    return place;
  }
  // A page that names no folder writes into the current one, as the user
  // who runs it chose; a folder it names is taken from the drawing's.
  if (resultsPath.empty()) return place;
  const std::filesystem::path base = rule.drawingFolder.empty() ? std::filesystem::path(".") : rule.drawingFolder;
  // Normalised first, so that "a/../b" becomes "b" and stays inside, while "a/../../b" becomes
  // "../b" and climbs. A ResultsPath without a separator leaves the folder empty, with no first
  // element to read.
  const std::filesystem::path folder = place.path.parent_path().lexically_normal();
  const bool climbs = !folder.empty() && *folder.begin() == "..";
  if (place.path.is_absolute() || climbs) {
    if (rule.allowOutside) return place;
    place.notice = "ResultsPath '" + resultsPath.substr(0, resultsPath.size() - (resultsPath.empty() ? 0 : 1)) +
                   "' leaves the drawing's folder, so the results file is written beside the drawing";
    place.path = (base / name).lexically_normal();
    return place;
  }
  place.path = (base / place.path).lexically_normal();
  return place;
}

std::string ResultsFileRefusal(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  char head[4096];
  in.read(head, sizeof head);
  // A file shorter than the buffer ends the read early; gcount still tells how many bytes arrived.
  const std::string_view text(head, static_cast<std::size_t>(in.gcount()));
  if (text.empty()) return {};
  // Three empty lines and a title line: how every results file begins.
  const std::size_t end = text.find('\n', 3);
  // The search starts at index 3, the first character of the title, so end > 3 asks for a title of
  // at least one character.
  if (text.substr(0, 3) == "\n\n\n" && end != std::string_view::npos && end > 3) return {};
  return path.string() + " is not a results file this tool wrote; it is left as it is and no results file was written";
}

host::Status WriteResultsFile(CZelPage& page, host::Application& app) {
  SimScenario* scenario = page.scenario();
  if (!scenario) return host::kInvalidArgument;
  const ResultsPlace place = PlaceResultsFile(page.m_resultsPath, page.m_scenarioTitle, page.watch().results);
  std::string refusal = place.refusal;
  if (refusal.empty()) refusal = ResultsFileRefusal(place.path);
  // Written whole or not at all; a refused or failed file swallows every
  // write and the run goes on.
  files::AtomicFile file;
  std::string error;
  // A refusal keeps Open from being called. The calculation below runs all the same, and the
  // message waits until it is over.
  const bool open = refusal.empty() && file.Open(place.path, error);
  std::ostream& os = file.stream();

  // These three newlines and the title line are what ResultsFileRefusal looks for. Change one
  // without the other and the next run would refuse to replace this file.
  os << '\n' << std::flush << '\n';
  os << '\n' << scenario->title << '\n';
  for (const RString& description : scenario->descriptions)
    if (!description.empty()) os << description << '\n';
  os << '\n';
  {
    // The braces end the trace with the calculation, before the activity list is written to the
    // same stream.
    ScopedBpduTrace trace(*scenario, os);
    (void)Calculate(page, app, ToStability, 0, 0);  // settled or not, the file tells what ran
  }
  os << "\n\n";
  BuildActivityList(page);
  WriteActivityList(*scenario, os);
  os << "\n\n";

  if (!refusal.empty()) {
    ShowMessage(app, refusal);
    return host::kRefused;
  }
  // Commit is tried only on a file that opened, so error holds the reason from whichever of Open
  // and Commit failed.
  if (open && file.Commit(error)) return host::kOk;
  ShowMessage(app, "The results file could not be written:\n" + error);
  return host::kRefused;
}

host::Status RebuildAndWriteResults(CZelPage& page, host::Application& app) {
  const host::Status status = RebuildScenario(page, app);
  // A results file that cannot be written has been told; the run stands.
  if (!host::Failed(status)) (void)WriteResultsFile(page, app);
  return status;
}
