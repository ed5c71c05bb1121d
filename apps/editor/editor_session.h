// The drawing that `rstpsim edit` serves: the opened file in the in-memory
// host with the add-on loaded through its library entry. Every edit the page
// sends is made through the host, so the add-on hears the same events the
// drawing host would raise for the same user action.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/memory_host.h"
#include "picture/picture.h"
#include "stp/analysis.h"

namespace rstpsim {

// An edit that cannot be made as asked; nothing was changed.
struct EditRefused {
  int httpStatus;  // 400 malformed, 404 no such shape or page, 409 not now
  std::string message;
  nlohmann::json confirm = nullptr;  // what the person is asked before the edit is sent again
};

class EditorSession {
 public:
  // Opens the file (throws CliFailure when it cannot be read) and shows its
  // first page in a window, with the add-on loaded.
  explicit EditorSession(std::filesystem::path file);
  // The same on a document with no file behind it: a "save" is refused.
  explicit EditorSession(host::Ref<host::MemDocument> doc);
  ~EditorSession();
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  // What the page shows: pages, shapes with their geometry, selection,
  // toolbar, the message boxes not yet dismissed, and the picture, shape by
  // shape. Each state is `shown` under a serial of its own; `holds` names
  // one a page still shows, and the answer then carries only the shapes and
  // pictures that changed since (`since`), or all of them when that one is
  // no longer known. Without `withPicture` the pictures are left out, all
  // else the same, for a caller that does not draw them.
  nlohmann::json State(bool withPicture = true, unsigned long holds = 0);
  // What the analysis finds in the page's last calculation, made now if
  // it was not yet; the state carries them only once they are made.
  nlohmann::json Findings();
  // Applies one edit; throws EditRefused, having changed nothing.
  void Apply(const nlohmann::json& edit);
  // The drawing as a file, for a download.
  std::string DrawingText() const;
  const std::filesystem::path& file() const { return file_; }
  // Grows with every applied edit, so a page can tell it is behind.
  unsigned long version() const { return version_; }
  // Whether an undo or a redo of a drawing edit is there to make.
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }

  // How the running calculation advances, readable while Apply runs.
  struct Progress {
    std::atomic<bool> running{false};
    std::atomic<std::int32_t> timeMs{0}, steps{0};
    std::atomic<std::int64_t> limitMs{0};
    std::atomic<bool> cancel{false};  // asked by the page; the calculation stops at its next report
    std::atomic<bool> stop{false};    // the editor is stopping: so does every calculation, whatever the page asks
  };
  Progress& progress() { return progress_; }

  // Whether the drawing differs from what was opened or last saved.
  bool Unsaved() const;
  // Writes the drawing beside its file under a fresh name and returns it;
  // empty, with `error`, when that fails.
  std::filesystem::path WriteRecovery(std::string& error) const;

 private:
  std::filesystem::path file_;
  host::Ref<host::MemApplication> app_;
  host::Ref<host::MemDocument> doc_;
  host::Ref<host::MemWindow> window_;
  std::size_t messagesSeen_ = 0;
  unsigned long version_ = 0;
  Progress progress_;
  // The file's bytes when opened or last saved, to see a change made on
  // disk meanwhile; and the drawing's text then, to see unsaved edits.
  std::string onDisk_;
  std::string savedText_;
  // The drawing's text before each drawing edit, and after each undone
  // one: an undo or a redo opens it again as a document, which leaves the
  // calculation behind, since only the drawing's edits are undone.
  std::vector<std::string> undo_, redo_;
  // The run whose findings were last made, which the state then shows.
  struct Analysed {
    const void* scenario = nullptr;
    std::uint64_t revision = 0;
    analysis::RunInfo run;
    friend bool operator==(const Analysed&, const Analysed&) = default;
  };
  Analysed analysed_;
  // The page's top-level shapes as the last few states showed them: each
  // id with a hash of everything the shape and its parts hold, which is all
  // its state and its picture are made of.
  struct Shown {
    unsigned long serial = 0;
    double pageHeight = 0;
    std::vector<std::pair<int, std::uint64_t>> shapes;
  };
  std::vector<Shown> shown_;
  unsigned long shownSerial_ = 0;
  // Each shape's picture by that hash, on a page of that height, so that a
  // step gone to again, or a run calculated again, draws nothing anew.
  std::unordered_map<std::uint64_t, picture::Piece> pieces_;
  std::size_t pieceBytes_ = 0;
  double piecesHeight_ = 0;
  const picture::Piece& PieceOf(const host::MemShape& shape, std::uint64_t hash, double pageHeight, std::string& error);
  nlohmann::json FindingsOf(bool analyse, bool& pending);

  host::MemPage& page() const { return *window_->page(); }
  host::Ref<host::MemShape> Shape(const nlohmann::json& edit, const char* key) const;
  void Save(const std::filesystem::path& to);
  std::filesystem::path FreshBeside(const std::string& tag) const;

  // The edits, one for each "op" of the page's requests.
  struct Operation {
    const char* op;
    void (EditorSession::*apply)(const nlohmann::json& edit);
    bool drawingEdit;  // undone by "undo"
  };
  static const Operation* OperationOf(const std::string& op);
  void SelectEdit(const nlohmann::json& edit);
  void GlueEdit(const nlohmann::json& edit);
  void MoveEndEdit(const nlohmann::json& edit);
  void MoveEdit(const nlohmann::json& edit);
  void AddEdit(const nlohmann::json& edit);
  void DeleteEdit(const nlohmann::json& edit);
  void TextEdit(const nlohmann::json& edit);
  void ButtonEdit(const nlohmann::json& edit);
  void ActionEdit(const nlohmann::json& edit);
  void TurnEdit(const nlohmann::json& edit);
  void DismissEdit(const nlohmann::json& edit);
  void SaveEdit(const nlohmann::json& edit);
  void SetEdit(const nlohmann::json& edit);
  void UndoEdit(const nlohmann::json& edit);
  void RedoEdit(const nlohmann::json& edit);
  void NewPageEdit(const nlohmann::json& edit);
  // Opens the drawing of `text` in place of the one shown, on the page of
  // the same name if it has one.
  void Reopen(const std::string& text);
  void SwapDrawing(std::vector<std::string>& from, std::vector<std::string>& to);
  void SelectOnly(const host::Ref<host::MemShape>& s);
  // The cells an edit sets, all found before the first is set, so that an
  // edit refused for a missing cell has set none.
  struct CellEdit {
    host::Ref<host::Cell> cell;
    double inches;
  };
  static std::vector<CellEdit> Cells(const host::Ref<host::MemShape>& s,
                                     std::initializer_list<std::pair<const char*, double>> wanted);
  void SetCells(const host::Ref<host::MemShape>& s, const std::vector<CellEdit>& cells);
  void Show();
  // The current page's progress display, as the host's window shows one.
  void WatchProgress(bool resultsOutside = false);
  void ConfirmResultsPlace(const nlohmann::json& edit, const std::string& command);
  // The place out of the drawing's folder the person was last asked about,
  // and whether they said the results file goes there.
  std::string resultsAsked_;
  bool resultsOutside_ = false;
};

}  // namespace rstpsim
