// The editor's edit requests as they arrive, one body a line, applied to a
// drawing held in memory: each is read as the server reads it and applied
// or refused with a status and a message; what the page shows is always
// readable; the drawing stays one that saves and reloads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "addon/addon.h"
#include "addon/library_entry.h"
#include "addon/test_access.h"
#include "apps/editor/editor_session.h"
#include "fuzz/fuzz_editor.h"

using nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::Ref<host::MemDocument> doc = fuzz::EditorDrawing();
  const host::Ref<host::MemPage>& page = doc->pages().front();
  // Edits that would move the results folder are not sent.
  const int results_id = page->FindByName("ResultsPath")->id();
  rstpsim::EditorSession session(doc);
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Showing the page (its picture most of all) and saving the drawing cost
  // far more than the requests: a sixteenth of the inputs shows the state
  // with its picture after every request, as the server does, the rest only
  // once at the end and without the picture; an eighth saves and reloads.
  // The share goes by the text, so that a finding replays alike.
  const std::size_t share = std::hash<std::string>{}(text) % 16;
  const bool every_state = share == 0, reload = share % 8 == 4;
  std::istringstream bodies(text);
  int applied = 0;
  for (std::string body; std::getline(bodies, body) && applied < 16; ++applied) {
    const json edit = json::parse(body, nullptr, false);
    if (edit.is_discarded()) continue;
    if (edit.is_object() && edit.value("op", json()) == "delete" && edit.value("id", json()) == results_id)
      continue;
    if (edit.is_object() && edit.value("op", json()) == "add" && edit.value("shape", json()) == "ResultsPath")
      continue;
    const unsigned long before = session.version();
    fuzz::HoldToBudget(LoadedAddon() ? LoadedAddon()->m_pCurrentPage : nullptr, fuzz::kEditorBudgetMs);
    try {
      session.Apply(edit);
    } catch (const rstpsim::EditRefused& refused) {
      if (refused.message.empty()) fuzz::Fail("a refusal says nothing", body);
      if (session.version() != before) fuzz::Fail("a refused edit counts as applied", body);
    }
    if (every_state) session.State(true);
  }
  if (!every_state) session.State(false);
  if (!reload) return 0;
  std::string error;
  host::Ref<host::MemDocument> again;
  if (host::Failed(host::ParseDrawing(session.DrawingText(), "saved.json", again, error)))
    fuzz::Fail("the edited drawing is refused on reading it back", error);
  return 0;
}
