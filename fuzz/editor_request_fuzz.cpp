// The editor's edit requests as they arrive, one body a line, applied to a
// drawing held in memory: each is read as the server reads it and applied
// or refused with a status and a message; what the page shows is always
// readable; the drawing stays one that saves and reloads.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/rstpsim/editor_session.h"
#include "apps/rstpsim/layout.h"
#include "apps/rstpsim/topology.h"
#include "fuzz/fuzz_page_run.h"

using nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ResetProcessState();
  static const rstpsim::Topology topology =
      rstpsim::ParseTopology("bridge A\nbridge B\nbridge C\nlink A.1 B.1\nhub H A.2 C.2\nport B.4 edge\n", "net.txt");
  // The results file goes to a folder that cannot be made, so that a
  // calculation writes nothing; edits that would move it are not sent.
  host::Ref<host::MemDocument> doc = rstpsim::DrawTopology(topology, "fuzz");
  int results_id = -1;
  for (const auto& s : doc->pages().front()->shapes()) {
    if (s->name().rfind("ResultsPath", 0) == 0) {
      results_id = s->id();
      if (host::Failed(s->SetText("Path to Results file   =   /proc/rstpsim-fuzz")))
        fuzz::Fail("the results folder cannot be set", s->name());
    }
  }
  if (results_id < 0) fuzz::Fail("the drawing has no results folder", "");
  rstpsim::EditorSession session(doc);
  std::istringstream bodies(std::string(reinterpret_cast<const char*>(data), size));
  int applied = 0;
  for (std::string body; std::getline(bodies, body) && applied < 16; ++applied) {
    const json edit = json::parse(body, nullptr, false);
    if (edit.is_discarded()) continue;
    if (edit.is_object() && edit.value("op", json()) == "delete" && edit.value("id", json()) == results_id)
      continue;
    if (edit.is_object() && edit.value("op", json()) == "add" && edit.value("shape", json()) == "ResultsPath")
      continue;
    const unsigned long before = session.version();
    try {
      session.Apply(edit);
    } catch (const rstpsim::EditRefused& refused) {
      if (refused.message.empty()) fuzz::Fail("a refusal says nothing", body);
      if (session.version() != before) fuzz::Fail("a refused edit counts as applied", body);
    }
    session.State();
  }
  std::string error;
  host::Ref<host::MemDocument> again;
  if (host::Failed(host::ParseDrawing(session.DrawingText(), "saved.json", again, error)))
    fuzz::Fail("the edited drawing is refused on reading it back", error);
  return 0;
}
