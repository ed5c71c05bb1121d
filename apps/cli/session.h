// One sitting at the drawing host: a drawing opened on the in-memory host,
// the add-on library loaded through its entry, a window on the page, and
// the user's acts: pressing toolbar buttons, typing into the TIME and Step
// of N objects, selecting shapes, gluing segment ends and picking a
// bridge's menu entries. The add-on sees nothing the host would not show it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "addon/page_view.h"
#include "apps/cli/cli_io.h"
#include "apps/cli/progress.h"
#include "host/memory_host.h"

namespace rstpsim {

class Session {
 public:
  // Opens the drawing (an input of `files`) and picks the page; the add-on
  // is not loaded yet, so edits made now raise no events it would see.
  Session(const std::string& file, const std::string& page_name, Files& files);
  // The same on a drawing held in memory, with no file behind it.
  Session(host::Ref<host::MemDocument> doc, const std::string& page_name);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Loads the library and opens a window on the page, which activates it.
  // Throws CliFailure when the add-on does not take the page. Without
  // `analyse`, the calculations gather no analysis of their runs.
  void Start(bool force_progress, bool analyse = true);
  // Shows `each` every step of the walk that follows each calculation, from
  // step 1 on (CalcWatch::eachStep); given before Start.
  void WatchSteps(std::function<void(const SimWorld&)> each) { each_step_ = std::move(each); }

  host::MemApplication& app() { return *app_; }
  host::MemDocument& doc() { return *doc_; }
  host::MemPage& page() { return *page_; }
  const std::string& file() const { return file_; }

  // What the add-on shows of the page; none before Start, and none while
  // another page is current.
  std::optional<PageView> View() const;
  // "no scenario", "playable", "recording".
  std::string StateName() const;

  // Presses the toolbar button that runs `command`; empty when it was
  // pressed and the host ran the add-on, else why not.
  std::string Press(const std::string& command);
  // Runs a command that has no button (the host runs the add-on with its
  // text); refused as the toolbar's enable flag of that command says, and
  // failed when the host does not run it.
  std::string RunCommand(const std::string& command);
  // Types into the TIME or Step of N object, as a user edits its text.
  void TypeTime(std::int32_t ms);
  void TypeStep(std::int32_t step);
  void Select(const host::Ref<host::MemShape>& shape);
  // Drags a connector end onto a connection point, or elsewhere by its
  // formula; the host raises the glue events.
  host::Status Glue(const host::Ref<host::Cell>& end, const host::Ref<host::Cell>& point);
  void SetFormula(const host::Ref<host::Cell>& cell, const std::string& formula);
  // Picks a row of the shape's action menu; empty when done.
  std::string RunAction(const host::Ref<host::MemShape>& shape, int row);

  // Message boxes shown since the last call, to standard error with their
  // caption, each followed by the shape at fault when the drawing shows it.
  // Returns how many there were.
  int ReportMessages();
  // Whether the user asked to stop the last calculation.
  bool Cancelled() const { return cancelled_; }
  void ClearCancelled() { cancelled_ = false; }

  // Results files go into `folder`, whatever the page says (--results).
  void ResultsInto(const std::string& folder) { results_folder_ = folder; }
  // Where the page's results files may go: the drawing's folder unless the
  // user allowed more; set on the page by Start.
  ResultsRule Rule() const;

 private:
  std::string file_;
  host::Ref<host::MemApplication> app_;
  host::Ref<host::MemDocument> doc_;
  host::Ref<host::MemPage> page_;
  host::Ref<host::MemWindow> window_;
  bool loaded_ = false;
  std::size_t messages_seen_ = 0;
  bool cancelled_ = false;
  std::string results_folder_;
  std::function<void(const SimWorld&)> each_step_;
  bool from_file_ = false;
  // From the start, so that a Ctrl-C before the calculation cancels it as
  // soon as it begins rather than ending the tool with the drawing half read.
  std::unique_ptr<InterruptGuard> interrupts_;
  std::unique_ptr<ProgressBar> progress_;
};

}  // namespace rstpsim
