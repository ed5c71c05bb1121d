/*
 * Drives the add-on as a user at the host would. A constructor opens the drawing and picks the
 * page, Start loads the library, opens the window and installs the watch on calculations, and only
 * then do Press and RunCommand have a progress bar to work with. The acts return an empty string
 * on success and a reason otherwise, while failures to open or start throw CliFailure. Ctrl-C
 * travels from the progress bar through the watch into cancelled_, which stays set until the
 * caller clears it.
 */
#include "apps/cli/session.h"

#include <cstdint>
#include <cstdio>

#include "addon/addon_toolbar.h"
#include "addon/display_name.h"
#include "addon/library_entry.h"
#include "apps/cli/check.h"
#include "apps/cli/facts.h"
#include "apps/topology/page_advice.h"
#include "host/memory_toolbar.h"
#include "host/toolbar.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

// The enable flags of a page state. A state that is neither playable nor recording gets the table
// for a page with no scenario.
const ToolbarVector& VectorOf(int state) {
  switch (state) {
    case S1_Playable: return kToolbarPlayable;
    case S2_Recording: return kToolbarRecording;
    default: return kToolbarNoScenario;
  }
}

}  // namespace

// The name "-" stands for a drawing that does not come from a file in a folder, so from_file_ is
// false and Rule gives no drawing folder for it.
Session::Session(const std::string& file, const std::string& page_name, Files& files)
    : file_(file), from_file_(file != "-"), interrupts_(std::make_unique<InterruptGuard>()) {
  files.Input(file);
  app_ = host::MemApplication::Create();
  doc_ = OpenDrawing(*app_, file);
  page_ = PickPage(*doc_, file, page_name);
}

// Members are initialised in the order the class declares them, so file_ reads the document's name
// before doc_ moves the reference away. Declaring doc_ first would leave file_ reading an empty
// reference.
Session::Session(host::Ref<host::MemDocument> doc, const std::string& page_name)
    : file_(doc->name()), app_(host::MemApplication::Create()), doc_(std::move(doc)),
      interrupts_(std::make_unique<InterruptGuard>()) {
  if (host::Failed(app_->AddDocument(doc_))) throw CliFailure{kExitFailed, file_ + ": the drawing cannot be opened"};
  page_ = PickPage(*doc_, file_, page_name);
}

// Runs before the members are destroyed, while app_ is still there to unload from. A session that
// was never started has nothing to unload.
Session::~Session() {
  if (loaded_) app_->UnloadLibrary(AddonLibMain);
}

void Session::Start(bool force_progress, bool analyse) {
  if (host::Failed(app_->LoadLibrary(AddonLibMain))) throw CliFailure{kExitFailed, "the add-on library did not load"};
  // Set as soon as the library is in, so that the destructor unloads it even when a later step of
  // Start throws.
  loaded_ = true;
  window_ = app_->OpenWindow(page_);
  // Shown before the test below, so that what the add-on said about the page reaches the user
  // ahead of the failure.
  ReportMessages();
  if (!View()) {
    throw CliFailure{kExitFailed, file_ + ": page '" + page_->name() +
                                      "': the add-on does not take this page (see its activation icon; "
                                      "'rstpsim check' says more)"};
  }
  // Made before the watch, whose hook draws on it.
  progress_ = std::make_unique<ProgressBar>(force_progress);
  // The page's progress hook is the one thing the host's window shows of a
  // running calculation; it draws the bar and carries Ctrl-C back.
  CalcWatch watch;
  watch.stepMemoryLimitBytes = StepMemoryLimit();
  watch.results = Rule();
  watch.analyse = analyse;
  watch.eachStep = each_step_;
  // The hook holds this session's address, so the session must stay where it is while calculations
  // run. Returning false is what asks the calculation to stop.
  watch.progress = [this](const CalcProgress& p) {
    const bool go_on = progress_->Update(p.timeMs, static_cast<std::int32_t>(p.limitMs), p.steps);
    if (!go_on) cancelled_ = true;
    return go_on;
  };
  (void)AddonWatchCalculations(std::move(watch));
}

// For "nets/ring.json" the drawing folder is "nets". A drawing held in memory or named "-" leaves
// it unset.
ResultsRule Session::Rule() const {
  ResultsRule rule;
  rule.confined = true;
  if (from_file_) rule.drawingFolder = std::filesystem::path(file_).parent_path();
  rule.allowOutside = ResultsPathAllowed();
  rule.folder = results_folder_;
  return rule;
}

// The add-on has one current page for the whole process, so its view counts only when it is of
// this session's very page object.
std::optional<PageView> Session::View() const {
  std::optional<PageView> view = AddonCurrentPage();
  if (view && view->page() != page_.Get()) view.reset();
  return view;
}

std::string Session::StateName() const {
  const std::optional<PageView> v = View();
  if (!v) return "idle";
  switch (v->state()) {
    case S1_Playable: return "playable";
    case S2_Recording: return "recording";
    default: return "no scenario";
  }
}

namespace {

std::string Refusal(const std::string& what, const std::string& state) {
  return what + " is disabled while the page is in state '" + state + "'";
}

// Empty when the host ran the add-on with `command`; else that it did not.
std::string NotRun(host::Status status, const std::string& command) {
  if (!host::Failed(status)) return {};
  char code[16];
  // Eight hex digits and the closing zero fit the 16 bytes; a status of -1 prints as ffffffff.
  std::snprintf(code, sizeof code, "%08x", static_cast<std::uint32_t>(status));
  return "the host did not run the add-on for " + command + " (status " + code + ")";
}

}  // namespace

// Looks through the add-on's own bars for the first button whose arguments equal the command, and
// answers from that button alone. The bar is cleared before the press, so that other output does
// not land on its line, and again after it.
std::string Session::Press(const std::string& command) {
  const host::Ref<host::MemUIObject>& ui = app_->custom_toolbars();
  if (ui) {
    for (const auto& [id, set] : ui->sets) {
      for (const auto& bar : set->toolbars) {
        if (bar->caption != kAddonDisplayName) continue;
        for (const auto& item : bar->items) {
          if (item->addon_args != command) continue;
          if (!item->enabled) return Refusal("the button \"" + item->caption + "\"", StateName());
          progress_->Finish();
          const host::Status status = app_->PressButton(item);
          progress_->Finish();
          return NotRun(status, command);
        }
      }
    }
  }
  return "the toolbar has no button for " + command;
}

std::string Session::RunCommand(const std::string& command) {
  const std::optional<PageView> v = View();
  // Stays -1 for a command outside the table, which then goes to the host unchecked. The same
  // happens when there is no view to take a state from.
  int flag = -1;
  static const std::pair<const char*, int> kButtonless[] = {
      {vocabulary::CmdPlay_ShowStep, kTbPlayShowStep}, {vocabulary::CmdReCa_ToStep, kTbReCaToStep}, {vocabulary::CmdCalc_ToStep, kTbCalcToStep}};
  for (const auto& [name, f] : kButtonless) {
    if (command == name) flag = f;
  }
  if (flag >= 0 && v && !VectorOf(v->state())[static_cast<std::size_t>(flag)]) {
    return Refusal("the command " + command, StateName());
  }
  const host::Status status = app_->RunAddon(kAddonDisplayName, command);
  progress_->Finish();
  return NotRun(status, command);
}

// A page without the TIME object is left as it is, and nothing is reported; TypeStep does the
// same.
void Session::TypeTime(std::int32_t ms) {
  if (host::Ref<host::MemShape> time = page_->FindByName(std::string(vocabulary::kTimePrefix)))
    (void)time->SetText(Seconds(ms));
}

void Session::TypeStep(std::int32_t step) {
  if (host::Ref<host::MemShape> shape = page_->FindByName(std::string(vocabulary::kStepPrefix)))
    (void)shape->SetText(std::to_string(step));
}

void Session::Select(const host::Ref<host::MemShape>& shape) {
  if (shape) {
    window_->Select({shape});
  } else {
    window_->SelectNone();
  }
}

host::Status Session::Glue(const host::Ref<host::Cell>& end, const host::Ref<host::Cell>& point) {
  return end->GlueTo(point);
}

void Session::SetFormula(const host::Ref<host::Cell>& cell, const std::string& formula) {
  (void)cell->SetFormula(formula);
}

std::string Session::RunAction(const host::Ref<host::MemShape>& shape, int row) {
  if (host::Failed(app_->RunShapeAction(shape, row))) return "the shape " + shape->name() + " has no such menu entry";
  return {};
}

// messages_seen_ carries over between calls, so a message is printed once: with 3 seen and 5
// recorded, this prints 2 and returns 2.
int Session::ReportMessages() {
  const auto& messages = app_->messages();
  int shown = 0;
  for (; messages_seen_ < messages.size(); ++messages_seen_, ++shown) {
    const host::MessageBoxRecord& m = messages[messages_seen_];
    std::fprintf(stderr, "%s: %s\n", m.caption.c_str(), m.text.c_str());
    const std::string where = LocateMessageFault(*page_, m.text);
    if (!where.empty()) std::fprintf(stderr, "  %s\n", where.c_str());
    const std::string advice = PageAdvice(m.text);
    if (!advice.empty()) std::fprintf(stderr, "  %s\n", advice.c_str());
  }
  return shown;
}

}  // namespace rstpsim
