/*
 * Applies JSON edit objects to a drawing held by an in-memory host application and describes that
 * drawing back as JSON. An edit enters through Apply, which finds its op in a table, runs the
 * member function named there and compares the drawing's text before and after to decide what undo
 * keeps. State answers with the page's shapes, glue, toolbar, messages and findings, leaving out
 * shapes whose content hash matches a state the caller holds. A refused edit is a thrown
 * EditRefused carrying an HTTP-style status; a drawing that cannot be opened is a CliFailure.
 * Document, window and calculation watch belong together: Show sets them up, Reopen replaces the
 * first two, and Apply renews the watch after each edit.
 */
#include "apps/editor/editor_session.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "addon/display_name.h"
#include "addon/library_entry.h"
#include "apps/cli/cli_io.h"
#include "apps/topology/settable.h"
#include "drawing/page_scan.h"
#include "drawing/vocabulary.h"
#include "files/atomic_file.h"
#include "host/drawing_file.h"
#include "host/formula.h"
#include "host/memory_toolbar.h"
#include "host/stencil.h"
#include "picture/line_ends.h"
#include "picture/picture.h"
#include "sim/scenario.h"
#include "stp/analysis.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

using host::MemShape;
using host::Ref;
using nlohmann::json;

// Counted in bytes, not characters, and applied by Text to each text field it reads. The refusal
// there spells out 4096, so the two change together.
constexpr std::size_t kMaxText = 4096;
// Drawing edits kept for undo, at most this many and this many bytes of
// drawing text (a large network's drawing runs to megabytes); the oldest go
// first.
constexpr std::size_t kMaxUndo = 200;
// 64 MiB, 67108864 bytes. Apply keeps the newest entry even when it alone is larger, so the last
// edit can be undone however big the drawing is.
constexpr std::size_t kMaxUndoBytes = 64u << 20;
// Positions beyond this many inches from the page's origin are refused.
constexpr double kMaxCoordinate = 1000;

// Marked noreturn so that code after a check can rely on it: Field dereferences its iterator
// straight after the test for a missing key.
[[noreturn]] void Refuse(int status, std::string message) { throw EditRefused{status, std::move(message)}; }

// The reference points into `edit` and lives no longer than it does, so callers must not pass a
// temporary and keep the result.
const json& Field(const json& edit, const char* key) {
  auto it = edit.find(key);
  if (it == edit.end()) Refuse(400, std::string("'") + key + "' is missing");
  return *it;
}

std::string Text(const json& edit, const char* key) {
  const json& v = Field(edit, key);
  if (!v.is_string()) Refuse(400, std::string("'") + key + "' must be a text");
  std::string s = v.get<std::string>();
  if (s.size() > kMaxText) Refuse(400, std::string("'") + key + "' is longer than 4096 bytes");
  return s;
}

// A coordinate in inches, from -1000 to 1000 with both ends allowed. The finite test stands apart
// because a NaN compares false with the limit and would pass it.
double Number(const json& edit, const char* key) {
  const json& v = Field(edit, key);
  if (!v.is_number()) Refuse(400, std::string("'") + key + "' must be a number");
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > kMaxCoordinate)
    Refuse(400, std::string("'") + key + "' is out of range");
  return d;
}

// The range is tested as a long long before the narrowing to int, which therefore cannot lose
// anything. A JSON 5.0 is a floating value and is refused, and an unsigned value too large for a
// long long reads as negative and fails the first bound.
int Integer(const json& edit, const char* key) {
  const json& v = Field(edit, key);
  if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 1000000000)
    Refuse(400, std::string("'") + key + "' must be a whole number from 0");
  return v.get<int>();
}

bool BeginEnd(const json& edit) {
  const std::string end = Text(edit, "end");
  if (end != "begin" && end != "end") Refuse(400, "'end' must be \"begin\" or \"end\"");
  return end == "begin";
}

bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The shapes a user can take from the stencil, dropped centred on (x, y).
using Maker = std::function<Ref<MemShape>(double, double)>;
// Built on the first call and shared from then on. The keys are both what State lists as the
// palette and what AddEdit looks up, so a shape entered here is offered and accepted without
// further changes.
const std::map<std::string, Maker>& Palette() {
  namespace st = host::stencil;
  static const std::map<std::string, Maker> palette = [] {
    // Makers that need two points derive them from the one given. At (4, 3) a segment runs from
    // (3.25, 3) to (4.75, 3), 1.5 inches long, while a port probe starts at the point itself and
    // ends at (4.8, 3.5).
    std::map<std::string, Maker> m = {
        {std::string(vocabulary::kBridgePrefix), [](double x, double y) { return st::Bridge(x, y); }},
        {std::string(vocabulary::kSegPrefix), [](double x, double y) { return st::Segment(x - 0.75, y, x + 0.75, y); }},
        {std::string(vocabulary::kHubPrefix), st::Hub},
        {std::string(vocabulary::kHubletPrefix), st::HubletRound},
        {std::string(vocabulary::kWalkFromPrefix), [](double x, double y) { return st::WalkFrom(x, y, std::string(vocabulary::kWalkFromPrefix)); }},
        {std::string(vocabulary::kPortProbePrefix), [](double x, double y) { return st::PortProbe(x, y, x + 0.8, y + 0.5); }},
        {std::string(vocabulary::kProbeOutputPrefix), st::ProbeOutput},
        {std::string(vocabulary::kVersionPrefix), st::VersionNumber},
        {std::string(vocabulary::kTimePrefix), st::Time},
        {std::string(vocabulary::kStepPrefix), st::StepNumb},
        {std::string(vocabulary::kChangeListPrefix), st::ChangeList},
        {std::string(vocabulary::kActivityListPrefix), st::ActivityList},
    };
    // The results folder is the drawing file's own: the editor writes only
    // the file it opened, so it offers no way to point the results elsewhere.
    for (const vocabulary::PageSetting& setting : vocabulary::kPageSettings)
      if (std::string_view(setting.name) != vocabulary::kResultsPathSetting.name)
        m.emplace(setting.name, [n = std::string(setting.name)](double x, double y) { return st::Setting(n, x, y); });
    return m;
  }();
  return palette;
}

json Point(double x, double y) { return json{{"x", x}, {"y", y}}; }

// stoi reads the leading number and ignores what follows, so "4 in" gives 4. It throws for an
// empty formula, a text without a number or one too large for an int, and each of those counts as
// 0.
int IntCell(const MemShape& s, const char* cell) {
  try {
    return std::stoi(s.Formula(cell));
  } catch (const std::exception&) {
    return 0;
  }
}

// Looks at direct children only and returns the first match, or null. The pointer is borrowed from
// the group and holds only as long as the group keeps that child.
const MemShape* Child(const MemShape& group, std::string_view prefix) {
  for (const auto& child : group.children())
    if (StartsWith(child->name(), prefix)) return child.Get();
  return nullptr;
}

// What the inspector shows of a bridge group: its number as shown and as
// asked for, priority, power, protocol, and each port label's cost and
// priority ("" where the label sets none).
json BridgeState(const MemShape& group) {
  const MemShape* body = Child(group, vocabulary::kIBridgePrefix);
  const MemShape* number = Child(group, vocabulary::kIdOfBridgePrefix);
  json ports = json::array();
  for (int slot = 1; slot <= host::stencil::kPortSlots; ++slot) {
    // The whole name is compared, not a prefix, because the label of slot 1 would otherwise also
    // match that of slot 10. A slot without a label still gets an entry, so the list has one for
    // each slot, in order.
    const MemShape* label = nullptr;
    for (const auto& child : group.children())
      if (child->name() == std::string(vocabulary::kPortNumbPrefix) + std::to_string(slot)) label = child.Get();
    ports.push_back({{"slot", slot}, {"cost", label ? label->data(2) : ""}, {"priority", label ? label->data(3) : ""}});
  }
  // An empty priority stands both for a group without a body and for a body that sets none; either
  // way the default is shown. ShapeState asks for this description only when the body exists, so
  // the fallbacks for a null body serve a direct call.
  const std::string priority = body ? body->Formula(vocabulary::kBridgePriorityCell) : "";
  return json{{"body", body ? body->id() : 0},
              {"number", number ? number->text() : ""},
              {"requestedNumber", number ? number->data(1) : ""},
              {"priority", priority.empty() ? std::to_string(kDefaultBridgePriority) : priority},
              {"powered", !body || body->Formula(vocabulary::kLinePattern) != drawing::kPatternOff},
              {"rstp", !body || body->Formula(vocabulary::kLineColor) == drawing::kLineColorRstp},
              {"ports", ports}};
}

// Describes one shape without its children; AddTree adds those, and "parent" links them, with 0
// for a shape on the page itself. Whatever is read here must also go into ContentHash::Shape, or a
// page that already holds the shape is not sent the change.
json ShapeState(const MemShape& s) {
  json j = {{"id", s.id()}, {"name", s.name()}, {"text", s.text()},
            {"parent", s.parent() ? s.parent()->id() : 0}, {"linePattern", s.Formula(vocabulary::kLinePattern)}};
  if (s.kind() == host::ShapeKind::kConnector) {
    j["type"] = "connector";
    double bx = s.Inches(vocabulary::kBeginX), by = s.Inches("BeginY"), ex = s.Inches(vocabulary::kEndX), ey = s.Inches("EndY");
    s.ToPage(bx, by);
    s.ToPage(ex, ey);
    j["arrows"] = {s.Formula(vocabulary::kBeginArrow), s.Formula(vocabulary::kEndArrow)};
    // How the pictures draw the link by what its ports do; empty off a segment.
    j["link"] = StartsWith(s.name(), vocabulary::kSegPrefix)
                    ? picture::LookOfLink(picture::LinkStateOf(IntCell(s, vocabulary::kBeginArrow),
                                                               IntCell(s, vocabulary::kEndArrow)))
                          .name
                    : "";
    j["begin"] = Point(bx, by);
    j["end"] = Point(ex, ey);
  } else {
    j["type"] = "shape";
    // The shape's own point (0, 0), which ToPage converts in place, becomes the box's left and
    // bottom. The pin is sent as the PinX and PinY cells hold it, without that conversion.
    double x = 0, y = 0;
    s.ToPage(x, y);
    j["pin"] = Point(s.Inches("PinX"), s.Inches("PinY"));
    j["box"] = {{"left", x}, {"bottom", y}, {"width", s.Inches("Width")}, {"height", s.Inches("Height")}};
  }
  json points = json::array();
  if (auto it = s.sections().find(host::kSectionConnectionPoints); it != s.sections().end()) {
    for (const auto& row : it->second) {
      double x = 0, y = 0;
      if (row.cells.size() < 2 || host::Failed(host::FormulaToInches(row.cells[0]->formula(), x)) ||
          host::Failed(host::FormulaToInches(row.cells[1]->formula(), y)))
        continue;
      s.ToPage(x, y);
      points.push_back(Point(x, y));
    }
  }
  j["points"] = points;
  if (auto it = s.sections().find(host::kSectionActions); it != s.sections().end()) {
    json menu = json::array();
    // Each row gives one entry, an empty text if it has no cells, so an entry's position in the
    // menu stays the row's index. A formula that is not a quoted string is shown as it stands.
    for (const auto& row : it->second) {
      std::string text;
      if (!row.cells.empty() && !host::UnquoteString(row.cells[0]->formula(), text)) text = row.cells[0]->formula();
      menu.push_back(text);
    }
    j["menu"] = menu;
  }
  // The same three conditions SetEdit asks for before it changes a bridge: on the page itself,
  // named as one, and with a body. A shape that gets this entry is thus one whose bridge fields
  // can be set.
  if (!s.parent() && StartsWith(s.name(), vocabulary::kBridgePrefix) && Child(s, vocabulary::kIBridgePrefix))
    j["bridge"] = BridgeState(s);
  return j;
}

// The connection point number of a Connections.Xn cell name, 0 for another.
int PointNumber(const std::string& cell) {
  constexpr std::string_view prefix = vocabulary::kConnectionXPrefix;
  // Points are numbered from 1, so 0 is free to mean that the cell is no connection point. A cell
  // named with the prefix and then 3 gives 3.
  if (!StartsWith(cell, prefix)) return 0;
  try {
    return std::stoi(cell.substr(prefix.size()));
  } catch (const std::exception&) {
    return 0;
  }
}

// Null when the application has no custom toolbars or none with the add-on's caption. The pointer
// goes into the application's own toolbar data, so use it before running anything that may replace
// the toolbars; ButtonEdit takes its own reference to the button first.
const std::vector<Ref<host::MemToolbarItem>>* ToolbarItems(const host::MemApplication& app) {
  const auto& ui = app.custom_toolbars();
  if (!ui) return nullptr;
  for (const auto& [id, set] : ui->sets)
    for (const auto& bar : set->toolbars)
      if (bar->caption == kAddonDisplayName) return &bar->items;
  return nullptr;
}

// The buffer fits exactly: '#', six digits and the closing zero. The mask keeps higher bits from
// adding digits, and leading zeros stay, so 0x00ff00 gives "#00ff00".
std::string Hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xffffff));
  return text;
}

// The marks the page draws, with the legend's words, as the pictures show them.
json Legend() {
  json links = json::array();
  for (const picture::LinkLook& l : picture::LinkLooks())
    links.push_back({{"name", l.name}, {"colour", Hex(l.rgb)}, {"widthPt", l.widthPt},
                     {"dash", {l.dash[0], l.dash[1]}}, {"meaning", l.meaning}});
  json ends = json::array();
  for (const picture::LineEndLook& e : picture::LineEndLooks())
    if (e.atPort) ends.push_back({{"arrow", e.arrow}, {"colour", Hex(e.rgb)}, {"meaning", e.meaning}});
  return json{{"links", links}, {"ends", ends}, {"root", {{"colour", Hex(picture::kRootRgb)}, {"meaning", picture::kRootMeaning}}}};
}

// The page's settable settings with their ranges and the shape that holds
// each (0 where the page has none).
json Settings(const host::MemPage& page) {
  json settings = json::array();
  for (const PageSettingRule& rule : PageSettingRules()) {
    int id = 0;
    std::string value;
    // There is no break, so where several shapes match a rule the last one that is not deleted
    // supplies both the id and the value.
    for (const auto& shape : page.shapes()) {
      if (shape->deleted() || !StartsWith(shape->name(), rule.name)) continue;
      id = shape->id();
      const std::string& text = shape->text();
      // The value is what follows the last '=', trimmed: "Name = 20" gives "20", and a text
      // without '=' is taken whole. A value of blanks alone becomes empty at the first erase, and
      // the second then starts at npos + 1, which is 0, and has nothing to remove.
      const std::size_t eq = text.rfind('=');
      value = text.substr(eq == std::string::npos ? 0 : eq + 1);
      value.erase(0, value.find_first_not_of(" \t\r\n"));
      value.erase(value.find_last_not_of(" \t\r\n") + 1);
    }
    settings.push_back({{"name", rule.name}, {"id", id}, {"value", value}, {"low", rule.low}, {"high", rule.high},
                        {"unit", rule.unit}, {"words", rule.words}});
  }
  return settings;
}

// A bridge number asked for in its label: hexadecimal, 0 for the next free one.
Checked CheckBridgeNumber(const std::string& text) {
  Checked c;
  unsigned long value = 0;
  std::size_t used = 0;
  // stoul accepts more than is wanted, hence the checks below. It stops at the first character
  // that is no digit, so "12g" uses 2 of 3 characters and is refused, and it takes a minus sign
  // and wraps the value round, so a leading sign is refused by itself.
  try {
    value = std::stoul(text, &used, 16);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || text[0] == '-' || text[0] == '+' || value > 0xffff) {
    c.error = "bridge number '" + text + "' is not a hexadecimal number from 0 to ffff (0 takes the next free number)";
    return c;
  }
  c.value = static_cast<long>(value);
  // Four digits at most, since the value is no more than 0xffff by now. Writing the number again
  // from its value gives one spelling for each: "001F" is kept as "1f".
  char hex[8];
  std::snprintf(hex, sizeof hex, "%lx", value);
  c.text = hex;
  return c;
}

}  // namespace

EditorSession::EditorSession(std::filesystem::path file)
    : file_(std::move(file)), app_(host::MemApplication::Create()) {
  // The file's own bytes are kept beside the parsed drawing, so that Save can tell whether the
  // file has changed on disk since.
  onDisk_ = ReadInput(file_.string());
  doc_ = OpenDrawing(*app_, file_.string());
  Show();
  // Taken after Show, from the drawing and not from the file's bytes: differences in formatting,
  // or anything that loading the add-on does to the drawing, then do not count as unsaved changes.
  savedText_ = DrawingText();
}

// A session without a file: file_ stays empty, so Unsaved answers false and a plain save is
// refused until a save under a name gives it a file.
EditorSession::EditorSession(host::Ref<host::MemDocument> doc) : app_(host::MemApplication::Create()), doc_(doc) {
  if (host::Failed(app_->AddDocument(doc_))) throw CliFailure{kExitFailed, "the drawing cannot be opened"};
  Show();
}

// The document must already be in the application. The library is loaded before the window opens,
// so the add-on is present when the page is first shown, and the watch is set last, with a page
// open.
void EditorSession::Show() {
  if (doc_->pages().empty()) throw CliFailure{kExitFailed, file_.string() + ": the drawing has no page"};
  if (host::Failed(app_->LoadLibrary(AddonLibMain)))
    throw CliFailure{kExitFailed, "the add-on library did not load"};
  window_ = app_->OpenWindow(doc_->pages().front());
  WatchProgress();
}

void EditorSession::WatchProgress(bool resultsOutside) {
  CalcWatch watch;
  watch.stepMemoryLimitBytes = StepMemoryLimit();
  // The drawing may come from anyone: its results file stays in its folder
  // unless the person says otherwise, for one recalculation at a time.
  watch.results.confined = true;
  watch.results.drawingFolder = file_.parent_path();
  // Two ways to allow a place outside: the answer given for this one recalculation, or the
  // standing permission. Called without an argument, as after each edit, it falls back to the
  // standing one.
  watch.results.allowOutside = resultsOutside || ResultsPathAllowed();
  // Called during a calculation, which goes on while this returns true. The two flags are atomics,
  // so another thread can set them while the calculation runs; Apply clears cancel at the start of
  // each edit but leaves stop as it is.
  watch.progress = [this](const CalcProgress& p) {
    progress_.running = true;
    progress_.timeMs = p.timeMs;
    progress_.steps = p.steps;
    progress_.limitMs = p.limitMs;
    return !progress_.cancel.load() && !progress_.stop.load();
  };
  (void)AddonWatchCalculations(std::move(watch));
}

// Unloaded here, while the members still exist, because the watch handed to the add-on captured
// `this` and writes to progress_.
EditorSession::~EditorSession() { app_->UnloadLibrary(AddonLibMain); }

// Looks on the page now shown, so an id from another page is not found or names a different shape.
// Parts of groups can be returned too; an edit that needs a shape on the page itself has to test
// parent().
Ref<MemShape> EditorSession::Shape(const json& edit, const char* key) const {
  const int id = Integer(edit, key);
  Ref<MemShape> s = page().FindById(id);
  if (!s) Refuse(404, "no shape " + std::to_string(id) + " on page '" + page().name() + "'");
  return s;
}

// Returns the run's findings, or, with `analyse` false, returns none and sets `pending` if this
// run has not been analysed yet. A run is known by its scenario's address, its revision and the
// settings that bear on the analysis. With no calculation there is nothing to find, and nothing is
// pending.
json EditorSession::FindingsOf(bool analyse, bool& pending) {
  json findings = json::array();
  pending = false;
  const std::optional<PageView> v = AddonCurrentPage();
  if (!v || !v->scenario()) return findings;
  const SimScenario& scenario = *v->scenario();
  analysis::RunInfo run;
  // Settings are in seconds and step times in milliseconds. With a backstop of 60 s, a run whose
  // last step is at 45000 ms counts as settled and one whose last step is at 60001 ms does not.
  run.settled = scenario.StepTime(scenario.StepCount()) <= v->settings().m_backstopSecs * 1000;
  run.stabilityMs = v->settings().m_stabilitySecs * 1000;
  run.everyBpduRecorded = v->settings().m_listTxBpdus;
  const Analysed now{&scenario, scenario.Revision(), run};
  if (!analyse && !(now == analysed_)) {
    pending = true;
    return findings;
  }
  // Kept with the recorded steps, so asking again costs no walk of the run.
  for (const analysis::Finding& f : analysis::AnalysisOf(scenario, run).findings)
    findings.push_back({{"kind", analysis::FindingKindName(f.kind)},
                        {"fromMs", f.fromMs},
                        {"toMs", f.toMs},
                        {"lastsToEnd", f.lastsToEnd},
                        {"text", f.text}});
  analysed_ = now;
  return findings;
}

// Does the analysis now if it has not been done, which is what later lets State include the
// findings without waiting. The version tells the page which state of the drawing they belong to.
json EditorSession::Findings() {
  bool pending = false;
  json findings = FindingsOf(true, pending);
  return json{{"version", version_}, {"findings", findings}};
}

namespace {

// FNV-1a over everything a shape and its parts hold, each text with its
// length so that no two lists of texts run together alike.
struct ContentHash {
  std::uint64_t value = 14695981039346656037ull;
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
  // The length goes in first: "ab" then "c" feeds 2, ab, 1, c, while "a" then "bc" feeds 1, a, 2,
  // bc. Without it both would feed the same three bytes.
  void Text(const std::string& text) {
    const std::size_t size = text.size();
    Bytes(&size, sizeof size);
    Bytes(text.data(), size);
  }
  void Number(long long n) { Bytes(&n, sizeof n); }
  // Counts are fed before the cells, rows and children for the same reason as the lengths of
  // texts. Children are included, so a change in any part of a group changes the hash of the top
  // shape, which is the unit State compares and sends.
  void Shape(const MemShape& s) {
    Number(s.id());
    Number(static_cast<int>(s.kind()));
    Text(s.name());
    Text(s.text());
    for (int n = 1; n <= 3; ++n) Text(s.data(n));
    Number(static_cast<long long>(s.cells().size()));
    for (const auto& cell : s.cells()) {
      Text(cell->name());
      Text(cell->formula());
    }
    for (const auto& [section, rows] : s.sections()) {
      Number(section);
      Number(static_cast<long long>(rows.size()));
      for (const auto& row : rows) {
        Number(row.tag);
        Number(static_cast<long long>(row.cells.size()));
        for (const auto& cell : row.cells) Text(cell->formula());
      }
    }
    Number(static_cast<long long>(s.children().size()));
    for (const auto& child : s.children()) Shape(*child);
  }
};

// Adds a parent before its children, in one flat list, so a reader going through it in order has
// met each parent by the time a child names it.
void AddTree(const MemShape& s, json& shapes) {
  shapes.push_back(ShapeState(s));
  for (const auto& child : s.children()) AddTree(*child, shapes);
}

// States kept to answer a page that holds one of them with what changed.
constexpr std::size_t kShownKept = 16;

}  // namespace

// At most this many bytes of pictures are kept; past it they are all let go.
constexpr std::size_t kMaxPieceBytes = 64u << 20;

// Pictures are kept by content hash, so a shape that returns to an earlier content, as after an
// undo, finds its picture again while the cache holds it. The reference may die at the next call,
// which can empty the cache; State copies the piece into its answer at once.
const picture::Piece& EditorSession::PieceOf(const MemShape& shape, std::uint64_t hash, double pageHeight,
                                             std::string& error) {
  // The page height goes into the rendering, so pictures made for another height are of no use.
  // The size is tested before a piece is added, which means the total can pass the limit by one
  // piece until the next call.
  if (pageHeight != piecesHeight_ || pieceBytes_ > kMaxPieceBytes) {
    pieces_.clear();
    pieceBytes_ = 0;
    piecesHeight_ = pageHeight;
  }
  if (auto it = pieces_.find(hash); it != pieces_.end()) return it->second;
  static const picture::Piece kNone;
  picture::Piece piece;
  if (!picture::RenderPiece(shape, pageHeight, piece, error)) return kNone;  // not kept: asked again next time
  pieceBytes_ += piece.svg.size();
  return pieces_.emplace(hash, std::move(piece)).first->second;
}

// `holds` is the serial of the state the caller already has, 0 for none. If that state is still
// kept, only the top shapes that differ from it are sent, with their parts; otherwise all of them
// are.
json EditorSession::State(bool withPicture, unsigned long holds) {
  json pages = json::array();
  for (const auto& p : doc_->pages()) pages.push_back(p->name());
  double width = 11, height = 8.5;  // a size that does not parse keeps the letter page
  (void)host::FormulaToInches(page().width, width);
  (void)host::FormulaToInches(page().height, height);
  // The serial is raised before use, so a state gets a number of its own, and 0 stays free to mean
  // no state. The shapes are added in page order, and the loop below relies on that to pair them
  // by index.
  Shown now{++shownSerial_, height, {}};
  for (const auto& s : page().shapes()) {
    ContentHash hash;
    hash.Shape(*s);
    now.shapes.emplace_back(s->id(), hash.value);
  }
  // The shapes as the state the page holds showed them, if it is known.
  const Shown* held = nullptr;
  // The height must match as well: piece positions are made for one page height, so a state shown
  // at another cannot be built upon even where no shape changed.
  for (const Shown& old : shown_)
    if (old.serial == holds && old.pageHeight == height && holds != 0) held = &old;
  std::map<int, std::uint64_t> before;
  if (held)
    for (const auto& [id, hash] : held->shapes) before.emplace(id, hash);
  json order = json::array(), shapes = json::array(), pieces = json::array();
  std::string error;
  for (std::size_t i = 0; i < page().shapes().size(); ++i) {
    const MemShape* s = page().shapes()[i].Get();
    order.push_back(s->id());
    const auto was = before.find(s->id());
    // Say the held state has 3 with hash a and 5 with hash b, and the page now has 3 with a, 5
    // with c and 8 with d. Then the order is 3, 5, 8, and only 5 and 8 are sent, 5 for its new
    // hash and 8 because it was not there before.
    if (was != before.end() && was->second == now.shapes[i].second) continue;
    AddTree(*s, shapes);
    if (!withPicture) continue;
    std::string pieceError;
    const picture::Piece& piece = PieceOf(*s, now.shapes[i].second, height, pieceError);
    if (error.empty()) error = pieceError;
    pieces.push_back({{"id", s->id()}, {"left", piece.left}, {"top", piece.top}, {"width", piece.width},
                      {"height", piece.height}, {"svg", piece.svg}});
  }
  // "since" names the state the answer builds on, and 0 tells the page that it holds every shape
  // and replaces what the page had.
  const unsigned long since = held ? held->serial : 0, serial = withPicture ? now.serial : 0;
  // A state without its pictures cannot be followed: no page holds it.
  if (withPicture) {
    // The oldest state goes first. A page that still holds a dropped one is not refused; its
    // serial is just not found, and it gets the whole page again.
    if (shown_.size() == kShownKept) shown_.erase(shown_.begin());
    shown_.push_back(std::move(now));
  }
  json glue = json::array();
  for (const auto& c : page().connects()) {
    glue.push_back({{"from", c->from()->id()},
                    {"end", c->from_cell()->name() == vocabulary::kBeginX ? "begin" : "end"},
                    {"to", c->to()->id()},
                    {"point", PointNumber(c->to_cell()->name())}});
  }
  json selection = json::array();
  for (const auto& s : window_->selection()) selection.push_back(s->id());
  json toolbar = json::array();
  if (const auto* items = ToolbarItems(*app_)) {
    for (const auto& item : *items) {
      if (item->control_type == host::kControlSeparator) {
        toolbar.push_back({{"separator", true}});
        continue;
      }
      // "command" is what the page sends back as a button edit; ButtonEdit finds the item again by
      // that same text.
      toolbar.push_back({{"caption", item->caption},
                         {"command", item->addon_args},
                         {"face", item->face_id},
                         {"enabled", item->enabled},
                         {"toggle", item->control_type == host::kControlToggleButton},
                         {"pressed", item->state != 0}});
    }
  }
  json messages = json::array();
  const auto& shown = app_->messages();
  // Starts after the messages already dismissed. The application's list itself is left alone, and
  // DismissEdit moves the start forward.
  for (std::size_t i = messagesSeen_; i < shown.size(); ++i)
    messages.push_back({{"caption", shown[i].caption}, {"text", shown[i].text}});
  // What the analysis found in the page's last calculation, once it has
  // been asked for: a calculation's answer does not wait for it.
  bool pending = false;
  json findings = FindingsOf(false, pending);
  return json{{"version", version_},
              {"shown", serial},
              {"since", since},
              {"file", file_.filename().string()},
              {"document", doc_->name()},
              {"pages", pages},
              {"page", page().name()},
              {"width", width},
              {"height", height},
              {"order", order},
              {"shapes", shapes},
              {"glue", glue},
              {"selection", selection},
              {"toolbar", toolbar},
              {"messages", messages},
              {"findings", findings},
              {"findingsPending", pending},
              {"palette", [] {
                 json names = json::array();
                 for (const auto& [name, maker] : Palette()) names.push_back(name);
                 return names;
               }()},
              {"settings", Settings(page())},
              {"legend", Legend()},
              {"undo", CanUndo()},
              {"redo", CanRedo()},
              {"pieces", pieces},
              {"pictureError", error}};
}

namespace {

Ref<MemShape> Connector(const Ref<MemShape>& s) {
  if (s->kind() != host::ShapeKind::kConnector) Refuse(400, "shape " + s->name() + " has no ends to move");
  return s;
}

}  // namespace

// Each edit checks everything it is given before it changes anything: the
// selection, a cell, the page. What it changes is the user's action itself.
void EditorSession::SelectOnly(const Ref<MemShape>& s) {
  // The shape or connector end the user grabs gets selected first, as a
  // click or a drag on the drawing selects it.
  if (window_->selection().size() != 1 || window_->selection().front() != s) window_->Select({s});
}

// Looks up every cell and writes none, so a cell that cannot be had refuses the edit before the
// selection or the drawing changes. SetCells takes the result and does the writing.
std::vector<EditorSession::CellEdit> EditorSession::Cells(
    const Ref<MemShape>& s, std::initializer_list<std::pair<const char*, double>> wanted) {
  std::vector<CellEdit> cells;
  for (const auto& [name, inches] : wanted) {
    Ref<host::Cell> c;
    if (host::Failed(s->GetCell(name, c))) Refuse(409, std::string("cannot set ") + name + " of " + s->name());
    cells.push_back({c, inches});
  }
  return cells;
}

void EditorSession::SetCells(const Ref<MemShape>& s, const std::vector<CellEdit>& cells) {
  SelectOnly(s);
  for (const CellEdit& c : cells)
    if (host::Failed(c.cell->SetFormula(host::InchesFormula(c.inches))))
      Refuse(409, "cannot set the cells of " + s->name());
}

void EditorSession::SelectEdit(const json& edit) {
  const json& ids = Field(edit, "ids");
  if (!ids.is_array() || ids.size() > 10000) Refuse(400, "'ids' must be a list of shape ids");
  std::vector<Ref<MemShape>> shapes;
  for (const json& id : ids) {
    // Each id is wrapped in an object so that it passes the same checks as any other shape id. All
    // are looked up before Select is called, so one bad id leaves the selection as it was.
    json one = {{"id", id}};
    shapes.push_back(Shape(one, "id"));
  }
  window_->Select(shapes);
}

void EditorSession::GlueEdit(const json& edit) {
  Ref<MemShape> line = Connector(Shape(edit, "id"));
  const bool begin = BeginEnd(edit);
  // What the user drops an end on may be a part or a whole group; BodyOf gives the shape whose
  // connection points count. Points are numbered from 1: with four rows, 1 to 4 pass and 0 and 5
  // are refused.
  Ref<MemShape> target = host::stencil::BodyOf(Shape(edit, "to"));
  const int point = Integer(edit, "point");
  auto it = target->sections().find(host::kSectionConnectionPoints);
  if (target == line || it == target->sections().end() || point < 1 || point > static_cast<int>(it->second.size()))
    Refuse(400, target->name() + " has no connection point " + std::to_string(point));
  // The two cells are fetched only to learn that they exist, before the selection changes. Glue
  // finds them again by itself.
  Ref<host::Cell> end, to;
  if (host::Failed(line->GetCell(begin ? vocabulary::kBeginX : vocabulary::kEndX, end)) ||
      host::Failed(target->GetCell(std::string(vocabulary::kConnectionXPrefix) + std::to_string(point), to)))
    Refuse(409, "cannot glue " + line->name() + " to " + target->name());
  SelectOnly(line);
  if (host::Failed(host::stencil::Glue(line, begin, target, point)))
    Refuse(409, "cannot glue " + line->name() + " to " + target->name());
}

void EditorSession::MoveEndEdit(const json& edit) {
  Ref<MemShape> line = Connector(Shape(edit, "id"));
  const bool begin = BeginEnd(edit);
  const double x = Number(edit, "x"), y = Number(edit, "y");
  if (line->parent()) Refuse(400, "only a connector on the page itself can be moved");
  SetCells(line, Cells(line, {{begin ? vocabulary::kBeginX : vocabulary::kEndX, x}, {begin ? "BeginY" : "EndY", y}}));
}

void EditorSession::MoveEdit(const json& edit) {
  Ref<MemShape> s = Shape(edit, "id");
  const double x = Number(edit, "x"), y = Number(edit, "y");
  if (s->parent()) Refuse(400, s->name() + " is part of a group; move the group");
  if (s->kind() == host::ShapeKind::kConnector) {
    // A connector has no pin, so its begin goes to the point and its end moves by the same
    // distance. A line from (1, 1) to (3, 2) moved to (2, 4) shifts by 1 and 3, and its end lands
    // on (4, 5). Both old ends are read before any cell is written.
    const double dx = x - s->Inches(vocabulary::kBeginX), dy = y - s->Inches("BeginY");
    SetCells(s, Cells(s, {{vocabulary::kBeginX, x}, {"BeginY", y}, {vocabulary::kEndX, s->Inches(vocabulary::kEndX) + dx}, {"EndY", s->Inches("EndY") + dy}}));
  } else {
    SetCells(s, Cells(s, {{"PinX", x}, {"PinY", y}}));
  }
}

void EditorSession::AddEdit(const json& edit) {
  const std::string name = Text(edit, "shape");
  auto it = Palette().find(name);
  if (it == Palette().end()) Refuse(400, "the stencil has no shape '" + name + "'");
  const double x = Number(edit, "x"), y = Number(edit, "y");
  // Making the shape does not yet put it on the page; Drop does. The name and both coordinates
  // have been checked by then.
  Ref<MemShape> s = it->second(x, y);
  if (host::Failed(page().Drop(s))) Refuse(409, "cannot drop " + name + " on the page");
  window_->Select({s});
}

void EditorSession::DeleteEdit(const json& edit) {
  Ref<MemShape> s = Shape(edit, "id");
  if (s->parent()) Refuse(400, s->name() + " is part of a group; delete the group");
  if (host::Failed(s->Delete())) Refuse(409, "cannot delete " + s->name());
}

void EditorSession::TextEdit(const json& edit) {
  Ref<MemShape> s = Shape(edit, "id");
  const std::string text = Text(edit, "text");
  if (StartsWith(s->name(), vocabulary::kResultsPathSetting.name))
    Refuse(409, "the results folder is the drawing file's own and is not changed from the editor");
  // The cast to unsigned char matters where char is signed: the bytes of a UTF-8 letter beyond
  // ASCII would otherwise be negative, count as below 0x20 and have the title refused.
  if (StartsWith(s->name(), vocabulary::kScenarioTitleSetting.name) &&
      (text.find_first_of("/\\") != std::string::npos ||
       std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })))
    Refuse(400, "a scenario title names the results file and may hold no / or \\ and no control character");
  if (StartsWith(s->name(), vocabulary::kBackstopSecsSetting.name) && drawing::SettingNumber(text) > drawing::kMaxBackstopSecs)
    Refuse(400, "BackstopSecs: the backstop is at most " + std::to_string(drawing::kMaxBackstopSecs) +
                    " s (24 hours of simulated time)");
  if (host::Failed(s->SetText(text))) Refuse(409, "cannot set the text of " + s->name());
}

void EditorSession::ButtonEdit(const json& edit) {
  const std::string command = Text(edit, "command");
  // Going to a typed step has no button: it is enabled as its sibling that
  // goes to a typed time is, and the host runs the add-on with its text.
  static const std::pair<const char*, const char*> kButtonless[] = {{vocabulary::CmdPlay_ShowStep, vocabulary::CmdPlay_ShowTime},
                                                                   {vocabulary::CmdCalc_ToStep, vocabulary::CmdCalc_ToTime},
                                                                   {vocabulary::CmdReCa_ToStep, vocabulary::CmdReCa_ToTime}};
  // `pressed` is the item looked for and tested, `command` what is run. They differ only for the
  // commands without a button, where the sibling lends its enabled state and nothing else.
  std::string pressed = command;
  for (const auto& [buttonless, sibling] : kButtonless)
    if (command == buttonless) pressed = sibling;
  const auto* items = ToolbarItems(*app_);
  Ref<host::MemToolbarItem> button;
  if (items)
    for (const auto& item : *items)
      if (item->control_type != host::kControlSeparator && item->addon_args == pressed) button = item;
  if (!button) Refuse(404, "the toolbar has no button for '" + command + "'");
  if (!button->enabled) Refuse(409, "\"" + (pressed == command ? button->caption : command) + "\" is disabled");
  // Asked only once the command is known to be enabled, so nobody has to answer for a calculation
  // that would then be refused. It throws while the answer is outstanding, so nothing below runs.
  ConfirmResultsPlace(edit, command);
  if (pressed == command)
    app_->PressButton(button);
  else
    (void)app_->RunAddon(kAddonDisplayName, command);
}

// A recalculation writes the results file. Where the drawing's ResultsPath
// sends it out of the drawing's folder, the person says in the page whether
// it goes there, asked again whenever that place changes; until they have
// answered, nothing is calculated. No is the tool's own way: beside the
// drawing. The command line's --allow-results-path has said yes already.
void EditorSession::ConfirmResultsPlace(const json& edit, const std::string& command) {
  static const char* const kRecalculations[] = {vocabulary::CmdReCa_GotoStart, vocabulary::CmdReCa_ToTime,
                                                vocabulary::CmdReCa_ToStep, vocabulary::CmdReCa_ToEnd};
  if (std::none_of(std::begin(kRecalculations), std::end(kRecalculations),
                   [&](const char* c) { return command == c; }) ||
      ResultsPathAllowed())
    return;
  // The place is worked out twice. Confined to the drawing's folder, a notice says that the path
  // had to be brought inside, and no notice means there is nothing to ask. Allowed outside, the
  // same call gives the path the drawing asks for, which the question names.
  ResultsRule rule;
  rule.confined = true;
  rule.drawingFolder = file_.parent_path();
  const ResultsPlace beside = AddonResultsFile(page(), rule);
  if (beside.notice.empty()) return;
  rule.allowOutside = true;
  const std::string there = AddonResultsFile(page(), rule).path.string();
  if (const auto answer = edit.find("resultsOutside"); answer != edit.end()) {
    if (!answer->is_boolean() && !answer->is_string())
      Refuse(400, "'resultsOutside' is the place the results file was asked to go, or false");
    // Yes is given by repeating the place itself, not by true, so an answer to an earlier question
    // cannot agree to a path that has changed since. An answer that names another place, or a
    // plain true, settles nothing. A valid one is remembered for later recalculations to the same
    // place.
    if (*answer == false || *answer == there) {
      resultsAsked_ = there;
      resultsOutside_ = *answer != false;
    }
  }
  if (resultsAsked_ != there) {
    const std::string at = beside.path.filename().string();
    throw EditRefused{409,
                      "the drawing's ResultsPath puts the results file at " + there +
                          ", outside the drawing's folder: send the edit again with 'resultsOutside' set to that "
                          "place to write it there, or to false to write it beside the drawing, as " + at,
                      {{"path", there},
                       {"beside", at},
                       {"question", "The drawing's ResultsPath puts the results file at\n\n" + there +
                                        "\n\noutside the drawing's folder. Write it there?\n\n(Cancel writes it "
                                        "beside the drawing, as " + at + ".)"}}};
  }
  WatchProgress(resultsOutside_);  // until the edit ends
}

void EditorSession::ActionEdit(const json& edit) {
  Ref<MemShape> s = Shape(edit, "id");
  const int row = Integer(edit, "row");
  if (s->parent() || !StartsWith(s->name(), vocabulary::kBridgePrefix)) Refuse(400, s->name() + " is not a bridge");
  // Integer has already refused negative numbers, so the upper bound is enough to leave 0 and 1.
  if (row > 1) Refuse(400, "a bridge's menu has rows 0 and 1");
  // The right-click selects the bridge, which installs its menu; a row that
  // is still missing then gives the user back the selection they had.
  const std::vector<Ref<MemShape>> had = window_->selection();
  SelectOnly(s);
  if (host::Failed(app_->RunShapeAction(s, row))) {
    if (window_->selection() != had) window_->Select(had);
    Refuse(409, s->name() + " has no menu row " + std::to_string(row));
  }
}

void EditorSession::TurnEdit(const json& edit) {
  const std::string name = Text(edit, "page");
  Ref<host::MemPage> to;
  for (const auto& p : doc_->pages())
    if (p->name() == name) to = p;
  if (!to) Refuse(404, "no page '" + name + "'");
  if (to != window_->page()) window_->TurnTo(to);
}

void EditorSession::DismissEdit(const json& edit) {
  const std::size_t count = static_cast<std::size_t>(Integer(edit, "count"));
  // `count` is how many messages the page has shown, so any that arrived since stay. With 5
  // messages of which 2 are dismissed, a count of 2 moves the mark to 4, and a count of 9 stops at
  // 5.
  messagesSeen_ += std::min(app_->messages().size() - messagesSeen_, count);
}

// {"op": "save"} writes the opened file; {"op": "save", "as": NAME} a new
// file of that name beside it, which is then the file being edited.
void EditorSession::SaveEdit(const json& edit) {
  if (!edit.contains("as")) return Save(file_);
  const std::string name = Text(edit, "as");
  // Refusing a leading dot covers "." and ".." as well as hidden names. With both slashes refused
  // too, the result stays directly in the drawing's folder.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name[0] == '.' ||
      std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    Refuse(400, "save as takes a file name beside the drawing, without folders: '" + name + "'");
  const std::filesystem::path to = file_.parent_path() / name;
  std::error_code ec;
  // symlink_status looks at a link itself, so a link whose target is gone still counts as a name
  // in use; following it would report nothing there. The error code keeps the call from throwing.
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec)))
    Refuse(409, to.string() + " already exists; save as another name");
  Save(to);
}

// {"op": "set", "id": BRIDGE, "field": "priority"|"number", "value": V},
// {"op": "set", "id": BRIDGE, "port": SLOT, "field": "cost"|"priority", "value": V},
// {"op": "set", "setting": NAME, "value": V}: checked as the tool checks
// them, written where the add-on reads them.
void EditorSession::SetEdit(const json& edit) {
  const std::string value = Text(edit, "value");
  // A page setting is told apart by its key and needs no shape id. The value arrives as a text in
  // every form of this edit, so a priority is sent as "4096" and not as 4096.
  if (edit.contains("setting")) {
    const std::string name = Text(edit, "setting");
    const PageSettingRule* rule = FindPageSetting(name);
    if (!rule) Refuse(400, "'" + name + "' is not a setting the editor sets");
    const Checked c = CheckPageSetting(*rule, value);
    if (!c.error.empty()) Refuse(400, c.error);
    if (const std::string error = WritePageSetting(page(), *rule, c.text); !error.empty()) Refuse(409, error);
    return;
  }
  Ref<MemShape> bridge = Shape(edit, "id");
  const std::string field = Text(edit, "field");
  if (bridge->parent() || !StartsWith(bridge->name(), vocabulary::kBridgePrefix) ||
      !Child(*bridge, vocabulary::kIBridgePrefix))
    Refuse(400, bridge->name() + " is not a bridge");
  std::string error;
  if (edit.contains("port")) {
    const int slot = Integer(edit, "port");
    if (slot < 1 || slot > host::stencil::kPortSlots)
      Refuse(400, "a bridge's ports are 1 to " + std::to_string(host::stencil::kPortSlots));
    if (field != "cost" && field != "priority") Refuse(400, "a port sets its \"cost\" or \"priority\"");
    const Checked c = field == "cost" ? CheckPortCost(value) : CheckPortPriority(value);
    if (!c.error.empty()) Refuse(400, bridge->name() + " port " + std::to_string(slot) + ": " + c.error);
    // The bridge is selected after the last check, here and in the branches below, so a refused
    // value leaves the selection alone. A bad value is refused with 400, a write that fails with
    // 409 at the end.
    SelectOnly(bridge);
    error = field == "cost" ? WritePortCost(*bridge, slot, static_cast<int>(c.value))
                            : WritePortPriority(*bridge, slot, static_cast<int>(c.value));
  } else if (field == "priority") {
    const Checked c = CheckBridgePriority(value);
    if (!c.error.empty()) Refuse(400, bridge->name() + ": " + c.error);
    SelectOnly(bridge);
    error = WriteBridgePriority(*bridge, static_cast<int>(c.value));
  } else if (field == "number") {
    const Checked c = CheckBridgeNumber(value);
    if (!c.error.empty()) Refuse(400, bridge->name() + ": " + c.error);
    const MemShape* label = Child(*bridge, vocabulary::kIdOfBridgePrefix);
    if (!label) Refuse(409, "bridge " + bridge->name() + " has no number label");
    SelectOnly(bridge);
    // The cast only undoes the const that Child adds; the bridge itself is not const here. Field 1
    // is what BridgeState reports as the requested number, and 0 is stored as an empty text,
    // meaning that no particular number is asked for.
    if (host::Failed(const_cast<MemShape*>(label)->SetData(1, c.value == 0 ? "" : c.text)))
      error = "the host refused to write the bridge's number";
  } else {
    Refuse(400, "a bridge sets its \"priority\" or \"number\"");
  }
  if (!error.empty()) Refuse(409, error);
}

// The kept text is parsed in full before the open document is closed, so one that cannot be read
// leaves the session as it was. The page name is copied first because the window it comes from is
// replaced; if the restored drawing has no page of that name, its first page is shown.
void EditorSession::Reopen(const std::string& text) {
  Ref<host::MemDocument> doc;
  std::string error;
  if (host::Failed(host::ParseDrawing(text, file_.string(), doc, error)) || doc->pages().empty())
    Refuse(500, "the drawing kept for undo cannot be read again: " + error);
  doc->set_name(doc_->name());
  const std::string shown = page().name();
  app_->CloseDocument(doc_);
  doc_ = doc;
  if (host::Failed(app_->AddDocument(doc_))) Refuse(500, "the drawing kept for undo cannot be opened again");
  Ref<host::MemPage> to = doc_->pages().front();
  for (const auto& p : doc_->pages())
    if (p->name() == shown) to = p;
  window_ = app_->OpenWindow(to);
}

// Undo and redo each take the drawing kept on one stack and keep the one
// shown on the other.
void EditorSession::UndoEdit(const json&) {
  if (undo_.empty()) Refuse(409, "there is no edit to undo");
  SwapDrawing(undo_, redo_);
}

void EditorSession::RedoEdit(const json&) {
  if (redo_.empty()) Refuse(409, "there is no undone edit to redo");
  SwapDrawing(redo_, undo_);
}

// `from` must not be empty; both callers test it. With A and B kept for undo and C shown, an undo
// leaves A there, puts C on the redo stack and shows B, and a redo then brings back exactly the
// arrangement before.
void EditorSession::SwapDrawing(std::vector<std::string>& from, std::vector<std::string>& to) {
  std::string text = std::move(from.back());
  from.pop_back();
  to.push_back(DrawingText());
  Reopen(text);
}

// A page with the page objects and settings and no network, shown at once.
void EditorSession::NewPageEdit(const json&) {
  std::string name;
  // Counting starts one past the number of pages and goes on while the name is taken. With Page-1
  // and Page-3 it tries Page-3 first, finds it in use and settles on Page-4.
  for (int n = static_cast<int>(doc_->pages().size()) + 1;; ++n) {
    name = "Page-" + std::to_string(n);
    if (std::none_of(doc_->pages().begin(), doc_->pages().end(), [&](const auto& p) { return p->name() == name; }))
      break;
  }
  Ref<host::MemPage> added = doc_->AddPage(name);
  if (!added || host::Failed(host::stencil::AddPageObjects(*added))) Refuse(500, "cannot make a new page");
  window_->TurnTo(added);
}

// The flag in each row says whether Apply may record the edit for undo. Undo and redo must have it
// false: they move the stacks themselves, and recording them would clear the redo stack they fill.
const EditorSession::Operation* EditorSession::OperationOf(const std::string& op) {
  static const Operation kOperations[] = {
      {"select", &EditorSession::SelectEdit, false},   {"glue", &EditorSession::GlueEdit, true},
      {"moveEnd", &EditorSession::MoveEndEdit, true},  {"move", &EditorSession::MoveEdit, true},
      {"add", &EditorSession::AddEdit, true},          {"delete", &EditorSession::DeleteEdit, true},
      {"text", &EditorSession::TextEdit, true},        {"button", &EditorSession::ButtonEdit, false},
      {"action", &EditorSession::ActionEdit, true},    {"turn", &EditorSession::TurnEdit, false},
      {"dismiss", &EditorSession::DismissEdit, false}, {"save", &EditorSession::SaveEdit, false},
      {"set", &EditorSession::SetEdit, true},          {"undo", &EditorSession::UndoEdit, false},
      {"redo", &EditorSession::RedoEdit, false},       {"newPage", &EditorSession::NewPageEdit, true},
  };
  for (const Operation& o : kOperations)
    if (op == o.op) return &o;
  return nullptr;
}

void EditorSession::Apply(const json& edit) {
  if (!edit.is_object()) Refuse(400, "an edit is a JSON object with an 'op'");
  const std::string op = Text(edit, "op");
  const Operation* operation = OperationOf(op);
  if (!operation) Refuse(400, "unknown edit '" + op + "'");
  // Cleared before the edit runs, so that a cancel meant for an earlier calculation does not end
  // this one at its first progress report.
  progress_.cancel = false;
  // A new run may take the place of the last at the same address: only
  // selecting, dismissing and playing keep the findings made.
  const bool playing = op == "button" && edit.contains("command") && edit["command"].is_string() &&
                       StartsWith(edit["command"].get<std::string>(), "CmdPlay_");
  if (op != "select" && op != "dismiss" && !playing) analysed_ = {};
  // A destructor does this so that it also happens when the edit throws. It ends any permission to
  // write results outside the folder that ConfirmResultsPlace gave for this edit.
  struct Finished {
    EditorSession& session;
    ~Finished() {
      session.progress_.running = false;
      session.WatchProgress();  // a page turned to may have a controller of its own
    }
  } finished{*this};
  // Typing a time or a step goes there, which is no edit of the drawing.
  bool drawingEdit = operation->drawingEdit;
  // Looked up leniently, without refusing: a bad or unknown id is left for TextEdit, which reports
  // it in its own words.
  if (op == "text" && edit.contains("id") && edit["id"].is_number_integer())
    if (Ref<MemShape> s = page().FindById(edit["id"].get<int>()))
      drawingEdit = !StartsWith(s->name(), vocabulary::kTimePrefix) && !StartsWith(s->name(), vocabulary::kStepPrefix);
  std::string before;
  if (drawingEdit) before = DrawingText();
  (this->*operation->apply)(edit);
  // An edit that leaves the text as it was adds no undo step and keeps the redo stack. One that
  // throws never gets here, so neither the stacks nor the version change.
  if (drawingEdit && DrawingText() != before) {
    undo_.push_back(std::move(before));
    std::size_t bytes = 0;
    for (const std::string& text : undo_) bytes += text.size();
    // Entries go from the oldest on until both limits hold. Three texts of 30 MiB make 90;
    // dropping one leaves 60, which is under 64, and two steps remain.
    while (undo_.size() > kMaxUndo || (undo_.size() > 1 && bytes > kMaxUndoBytes)) {
      bytes -= undo_.front().size();
      undo_.erase(undo_.begin());
    }
    redo_.clear();
  }
  ++version_;
}

// Picks a name and creates nothing. For net.json and the tag "mine" it tries net.mine.json, then
// net.mine-2.json, net.mine-3.json and so on. A dangling link counts as taken, as in SaveEdit.
std::filesystem::path EditorSession::FreshBeside(const std::string& tag) const {
  const std::filesystem::path folder = file_.parent_path();
  const std::string stem = file_.stem().string();
  std::error_code ec;
  for (int n = 1;; ++n) {
    const std::filesystem::path p = folder / (stem + "." + tag + (n == 1 ? "" : "-" + std::to_string(n)) + ".json");
    if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return p;
  }
}

void EditorSession::Save(const std::filesystem::path& to) {
  if (to.empty()) Refuse(409, "the drawing has no file to save to");
  // Only the file being edited is compared with what was last read or written; for a new name
  // SaveEdit has already refused one that exists.
  if (to == file_) {
    // Someone changed the file since it was opened or saved here: writing
    // over it would lose their work.
    std::string now;
    try {
      now = ReadInput(file_.string());
    } catch (const CliFailure&) {
      now = onDisk_;  // gone or unreadable: nothing of theirs to lose
    }
    if (now != onDisk_)
      Refuse(409, file_.string() + " changed on disk since it was opened or last saved, so it was not written; "
                  "save as " + FreshBeside("mine").filename().string() + " to keep both");
  }
  std::string error;
  const std::string text = DrawingText();
  if (!files::WriteWholeFile(to, text, error)) Refuse(500, error);
  // Changed only after the write succeeded, so a failed save leaves the session on its old file
  // and still unsaved. From here on the new file is the one that later saves compare and write.
  file_ = to;
  onDisk_ = text;
  savedText_ = text;
}

// Compares content and not a flag, so undoing back to the saved drawing makes it saved again. Each
// call formats the whole drawing, which takes time on a large one.
bool EditorSession::Unsaved() const { return !file_.empty() && doc_ && DrawingText() != savedText_; }

// Leaves the session's file and saved text untouched, so the drawing still counts as unsaved
// afterwards. An empty path means that the write failed, and `error` says why.
std::filesystem::path EditorSession::WriteRecovery(std::string& error) const {
  const std::filesystem::path to = FreshBeside("recovered");
  if (!files::WriteWholeFile(to, DrawingText(), error)) return {};
  return to;
}

// The one text form used for saving, for undo and for telling whether anything changed. Those
// comparisons need an unchanged drawing to give the same text each time.
std::string EditorSession::DrawingText() const { return host::FormatDrawing(*doc_); }

}  // namespace rstpsim
