/*
 * Carries out run, show and script by driving the add-on through a Session as a user would: times
 * and steps are typed, buttons pressed, shapes selected and glued, and the outcome is read back
 * from the page. The commands prepare in a fixed order: protocol option, place of the results
 * file, check of the output paths, then Start, because the calculation writes the results file. A
 * script line goes through Script::Run to its row in kWords, and its edits find their shapes with
 * FindBridge, FindPoint, FindSegmentEnd and FindLink. Refusals and add-on messages become a
 * CliFailure in Must.
 */
#include "apps/cli/commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <vector>

#include "addon/library_entry.h"
#include "apps/cli/analysis_cmd.h"
#include "apps/cli/cli_io.h"
#include "apps/cli/facts.h"
#include "apps/cli/protocol_option.h"
#include "apps/script/script_text.h"
#include "apps/topology/settable.h"
#include "apps/topology/topology.h"
#include "apps/cli/session.h"
#include "drawing/extract.h"
#include "drawing/page_scan.h"
#include "drawing/vocabulary.h"
#include "files/atomic_file.h"
#include "host/formula.h"
#include "host/stencil.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bpdu_listener.h"
#include "stp/bridge.h"
#include "stp/port.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

using host::MemShape;
using host::Ref;

bool Prefixed(const std::string& name, std::string_view prefix) { return vocabulary::NameHasPrefix(name, prefix); }

// Seconds with up to three decimals ("10", "12.5", "0.250") as ms.
std::optional<std::int32_t> ParseSeconds(const std::string& text) {
  // "12.5" splits into the whole part "12" and the fraction "5"; without a dot the fraction stays
  // empty and counts as zero.
  const std::size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  // Refuses ".5", "5." and "1.2345": digits are needed on both sides of a dot, and no more than
  // three after it.
  if (whole.empty() || fraction.size() > 3 || (dot != std::string::npos && fraction.empty())) return std::nullopt;
  int w = 0, f = 0;
  auto r = std::from_chars(whole.data(), whole.data() + whole.size(), w);
  // The cap keeps the result inside 32 bits: 2000000 * 1000 + 999 is 2000000999, below 2147483647.
  if (r.ec != std::errc() || r.ptr != whole.data() + whole.size() || w < 0 || w > 2000000) return std::nullopt;
  if (!fraction.empty()) {
    auto rf = std::from_chars(fraction.data(), fraction.data() + fraction.size(), f);
    if (rf.ec != std::errc() || rf.ptr != fraction.data() + fraction.size()) return std::nullopt;
    // Scales the fraction to thousandths by its written length: "5" becomes 500, "25" becomes 250
    // and "250" stays as it is.
    for (std::size_t i = fraction.size(); i < 3; ++i) f *= 10;
  }
  return w * 1000 + f;
}

// The whole text has to be a number that fits an int, so "12x", "" and an overflow give no value.
// In base 16 a leading "0x" is cut off first, because from_chars does not accept it: "0x1f" and
// "1f" both give 31.
std::optional<int> ParseInt(const std::string& text, int base = 10) {
  int v = 0;
  const std::string t = base == 16 && Prefixed(text, "0x") ? text.substr(2) : text;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

// For times in script lines. Command-line options go through TimeOption, which also checks the
// upper bound and names the option.
std::int32_t SecondsOrFail(const std::string& text) {
  auto ms = ParseSeconds(text);
  if (!ms) throw CliFailure{kExitUsage, "'" + text + "' is not a time in seconds (such as 10 or 12.5)"};
  return *ms;
}

// How the last run to stability ended, from what the page holds.
std::string Outcome(Session& s);

// The lines of a results file between its header and its activity list.
std::string TraceOfResults(const std::filesystem::path& results) {
  // A file that cannot be opened gives no lines, and so an empty trace rather than a failure.
  std::ifstream in(results);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::size_t i = 4;  // three empty lines and the title
  while (i < lines.size() && !lines[i].empty()) ++i;
  std::string trace;
  for (++i; i < lines.size() && !lines[i].empty(); ++i) trace += lines[i] + "\n";
  return trace;
}

// The results file a recalculation of the page would write, read as the
// add-on's scan reads the settings; says why when it lies elsewhere than the
// page names.
std::filesystem::path PlannedResults(Session& s) {
  const ResultsPlace place = AddonResultsFile(s.page(), s.Rule());
  // The notice goes to standard error so that it does not mix with JSON output. The path may still
  // be empty, which callers test before they register it as an output.
  if (!place.notice.empty())
    std::fprintf(stderr, "rstpsim: %s: %s; --allow-results-path follows it\n", s.file().c_str(), place.notice.c_str());
  return place.path;
}

// A bridge group named as the drawing names it ("Bridge.B1", or "B1" for
// a bridge the tool drew), or by its bridge number in hexadecimal.
Ref<MemShape> FindBridge(Session& s, const std::string& text) {
  // Names are tried before numbers, because a name can also be a valid hexadecimal number: "B1"
  // would otherwise mean bridge 177.
  for (const auto& shape : s.page().shapes()) {
    if (Prefixed(shape->name(), vocabulary::kBridgePrefix) && (shape->name() == text || shape->name() == "Bridge." + text)) return shape;
  }
  if (auto number = ParseInt(text, 16)) {
    if (const std::optional<PageView> v = s.View(); v && v->scenario()) {
      const SimWorld& w = *v->scenario()->head;
      // The bridges form a ring with w.bridges as its head element, which is no bridge itself; the
      // walk starts after it and ends on returning to it.
      for (const StpBridge* b = w.bridges->next; b != w.bridges; b = b->next) {
        if (b->bridgeNumber == *number) return Ref<MemShape>(b->hostShapes[StpBridge::kGroupShape]);
      }
    }
    // Without a scenario, or when none of its bridges has the number, the number labels on the
    // drawing decide.
    for (const auto& shape : s.page().shapes()) {
      if (!Prefixed(shape->name(), vocabulary::kBridgePrefix)) continue;
      for (const auto& child : shape->children()) {
        // Either the number the label asks for or the number it shows may match. The empty test
        // guards a label that shows nothing yet.
        if (Prefixed(child->name(), vocabulary::kIdOfBridgePrefix) &&
            (drawing::ReadHex(child->data(1)) == *number || (!child->text().empty() && ParseInt(child->text(), 16) == number))) {
          return shape;
        }
      }
    }
  }
  throw CliFailure{kExitFailed, "no bridge '" + text + "' on the page"};
}

// A cell a command drags or glues by; a shape drawn without it stops the
// command rather than handing the host no cell.
Ref<host::Cell> CellOf(const Ref<MemShape>& shape, const std::string& name) {
  Ref<host::Cell> cell;
  // Both a failed call and an empty cell end the command, so callers can use the result without
  // testing it.
  if (host::Failed(shape->GetCell(name, cell)) || !cell)
    throw CliFailure{kExitFailed, "the shape " + shape->name() + " has no " + name + " cell"};
  return cell;
}

struct Point {
  Ref<MemShape> shape;  // the shape glued to: a bridge body or a hub
  int point = 0;
  std::string text;
};

// BRIDGE.PORT (a slot 1 to 8) or HUB.POINT.
Point FindPoint(Session& s, const std::string& text) {
  // Split at the last dot, since shape names contain dots too: "Bridge.B1.4" gives "Bridge.B1" and
  // 4.
  const std::size_t dot = text.rfind('.');
  auto n = dot == std::string::npos ? std::nullopt : ParseInt(text.substr(dot + 1));
  if (!n) throw CliFailure{kExitFailed, "'" + text + "' is not BRIDGE.PORT or HUB.POINT"};
  const std::string name = text.substr(0, dot);
  // Hubs come before the limit of eight slots below, which holds for bridges only; a hub's point
  // is valid when its connection cell exists.
  for (const auto& shape : s.page().shapes()) {
    if (Prefixed(shape->name(), vocabulary::kHubPrefix) && (shape->name() == name || shape->name() == "Hub." + name)) {
      bool exists = false;
      (void)shape->CellExists(std::string(vocabulary::kConnectionXPrefix) + std::to_string(*n), false, exists);
      if (!exists) throw CliFailure{kExitFailed, "hub " + shape->name() + " has no point " + std::to_string(*n)};
      return {shape, *n, text};
    }
  }
  if (*n < 1 || *n > 8) throw CliFailure{kExitFailed, "'" + text + "': a bridge's port is a slot 1 to 8"};
  // The point holds the bridge's body and not its group, because segments are glued to the body's
  // connection points.
  return {host::stencil::BodyOf(FindBridge(s, name)), *n, text};
}

struct SegmentEnd {
  Ref<MemShape> segment;
  bool begin = true;
};

// SEGMENT begin|end, or BRIDGE.PORT: the segment end plugged into that port.
SegmentEnd FindSegmentEnd(Session& s, const std::vector<std::string>& w, std::size_t& i) {
  // i is moved past the words used, so that the caller can go on from there: from "Seg.14 end to
  // B1.2" two words are taken and i is left at "to", while BRIDGE.PORT takes one word.
  if (i >= w.size()) throw CliFailure{kExitFailed, "a segment end is missing: SEGMENT begin|end, or BRIDGE.PORT"};
  const std::string& text = w[i++];
  // A segment's name is tried first, because "Seg.14" also has the form of BRIDGE.PORT and would
  // be looked up as a bridge.
  if (Ref<MemShape> seg = s.page().FindByName(text); seg && Prefixed(seg->name(), vocabulary::kSegPrefix)) {
    if (i >= w.size() || (w[i] != "begin" && w[i] != "end")) {
      throw CliFailure{kExitFailed, "say which end of " + text + ": begin or end"};
    }
    return {seg, w[i++] == "begin"};
  }
  const Point p = FindPoint(s, text);
  const std::string cell = std::string(vocabulary::kConnectionXPrefix) + std::to_string(p.point);
  for (const auto& c : s.page().connects()) {
    // Shape and cell both have to match, and the glued shape has to be a segment, so the port
    // probe's pointer on the same port is not taken for one.
    if (c->to() == p.shape && c->to_cell()->name() == cell && Prefixed(c->from()->name(), vocabulary::kSegPrefix)) {
      return {c->from(), c->from_cell()->name() == vocabulary::kBeginX};
    }
  }
  throw CliFailure{kExitFailed, "no segment is plugged into " + text};
}

std::string EndName(const SegmentEnd& e) { return e.segment->name() + (e.begin ? " begin" : " end"); }

// Where one end of a segment belongs: a bridge body's connection point.
struct Home {
  Ref<MemShape> body;
  std::string cell;  // Connections.Xn
  // The same shape object and the same cell name make the same home. FindLink also compares
  // optional homes with this, where an end without a home is unequal to any port.
  friend bool operator==(const Home& a, const Home& b) { return a.body.Get() == b.body.Get() && a.cell == b.cell; }
};

std::optional<Home> GluedAt(Session& s, const Ref<MemShape>& segment, bool begin) {
  for (const auto& c : s.page().connects()) {
    // An end glued to something other than a bridge body, such as a hub, counts as having no home.
    if (c->from() == segment && (c->from_cell()->name() == vocabulary::kBeginX) == begin && Prefixed(c->to()->name(), vocabulary::kIBridgePrefix))
      return Home{c->to(), c->to_cell()->name()};
  }
  return std::nullopt;
}

// The recorded changes as the ChangeList shape stores them: a segment end
// moved from a position to another, a glued position naming its shape's ID.
struct StoredMove {
  std::string segmentId, end;  // BeginX or EndX
  std::string fromId, fromCell, toId, toCell;  // empty ids: a free position
};

std::vector<StoredMove> StoredMoves(Session& s) {
  std::vector<StoredMove> moves;
  Ref<MemShape> list;
  for (const auto& shape : s.page().shapes())
    if (Prefixed(shape->name(), vocabulary::kChangeListPrefix)) list = shape;
  // A page without a change list, or with a list without the section read below, simply has no
  // moves.
  if (!list) return moves;
  const auto section = list->sections().find(242);
  if (section == list->sections().end()) return moves;
  for (const auto& row : section->second) {
    if (row.cells.empty() || !row.cells[0]) continue;
    // The record is a quoted string in the row's first cell. Quotes become blanks so that the text
    // splits into plain words.
    std::string text = row.cells[0]->formula();
    for (char& c : text)
      if (c == '"') c = ' ';
    std::istringstream is(text);
    std::vector<std::string> t;
    for (std::string word; is >> word;) t.push_back(word);
    // A record has eleven words and starts with "1"; rows of another form are passed over instead
    // of failing the command.
    if (t.size() != 11 || t[0] != "1") continue;
    // Words 5 and 8 say whether the move's start and its target were glued. Without a "1" the id
    // stays empty, which the readers of StoredMove take as a free position.
    StoredMove m{t[3], t[4], t[5] == "1" ? t[6] : "", t[7], t[8] == "1" ? t[9] : "", t[10]};
    moves.push_back(m);
  }
  return moves;
}

// Looks at the shapes and their direct children, since a bridge's body is a child of its group.
// Returns an empty reference when the id is no longer on the page.
Ref<MemShape> ShapeById(Session& s, const std::string& id) {
  for (const auto& shape : s.page().shapes()) {
    if (shape->unique_id() == id) return shape;
    for (const auto& child : shape->children())
      if (child->unique_id() == id) return child;
  }
  return {};
}

// A link: a segment and the ports its two ends belong on, found from where
// they are glued now or, for an end pulled off, where the change list last
// saw it glued.
struct Link {
  std::string name;
  Ref<MemShape> segment;
  std::optional<Home> begin, end;
};

std::optional<Home> LastHome(Session& s, const std::vector<StoredMove>& moves, const Ref<MemShape>& segment,
                             bool begin) {
  std::optional<Home> home;
  // There is no early exit: later moves overwrite earlier ones, and a move's target is read after
  // its start. An end moved from port A to port B therefore has home B, and one then pulled off
  // into the open still has B.
  for (const StoredMove& m : moves) {
    if (m.segmentId != segment->unique_id() || (m.end == vocabulary::kBeginX) != begin) continue;
    for (const auto& [id, cell] : {std::pair{m.fromId, m.fromCell}, std::pair{m.toId, m.toCell}}) {
      if (id.empty()) continue;
      Ref<MemShape> body = ShapeById(s, id);
      // A body that is gone from the page, or an end that was on a hub, leaves the home found so
      // far.
      if (body && Prefixed(body->name(), vocabulary::kIBridgePrefix)) home = Home{body, cell};
    }
  }
  return home;
}

Link FindLink(Session& s, const std::string& text) {
  // Read once, because both the homes of the ends and the search for a pulled segment need the
  // recorded moves.
  const std::vector<StoredMove> moves = StoredMoves(s);
  Link link{text, {}, {}, {}};
  // The present glue decides first, and the change list only for an end that is on no bridge port
  // now. link.segment has to be set before this is called.
  auto homes = [&] {
    link.begin = GluedAt(s, link.segment, true);
    if (!link.begin) link.begin = LastHome(s, moves, link.segment, true);
    link.end = GluedAt(s, link.segment, false);
    if (!link.end) link.end = LastHome(s, moves, link.segment, false);
  };
  if (Ref<MemShape> named = s.page().FindByName("Seg." + text)) {
    link.segment = named;
    homes();
    // Without a home for both ends, "link up" would not know where to glue them.
    if (!link.begin || !link.end) throw CliFailure{kExitFailed, "link " + text + ": its segment has an end that was never on a port"};
    return link;
  }
  const std::size_t dot = text.find('.');
  // The dash is looked for after the first dot. In "B1.4-B2.8" the dot is at 2 and the dash at 4,
  // which gives "B1.4" and "B2.8"; without a dot there is no split at all.
  const std::size_t dash = dot == std::string::npos ? dot : text.find('-', dot);
  if (dash == std::string::npos) throw CliFailure{kExitFailed, "'" + text + "' is not a link: BRIDGE.PORT-BRIDGE.PORT or a link's name"};
  const Point pa = FindPoint(s, text.substr(0, dash)), pb = FindPoint(s, text.substr(dash + 1));
  const Home a{pa.shape, std::string(vocabulary::kConnectionXPrefix) + std::to_string(pa.point)};
  const Home b{pb.shape, std::string(vocabulary::kConnectionXPrefix) + std::to_string(pb.point)};
  // The segment glued to either port now, or the last one the change list
  // moved off either.
  for (const auto& c : s.page().connects()) {
    const Home at{c->to(), c->to_cell()->name()};
    // One end on either port is enough, since the other may have been pulled off or moved
    // elsewhere.
    if (Prefixed(c->from()->name(), vocabulary::kSegPrefix) && (at == a || at == b)) link.segment = c->from();
  }
  // Walks the moves from the newest back and stops at the first that names a segment, so the
  // segment that was on the port last is found.
  for (auto m = moves.rbegin(); !link.segment && m != moves.rend(); ++m) {
    for (const auto& [id, cell] : {std::pair{m->fromId, m->fromCell}, std::pair{m->toId, m->toCell}}) {
      Ref<MemShape> body = id.empty() ? Ref<MemShape>() : ShapeById(s, id);
      if (body && (Home{body, cell} == a || Home{body, cell} == b)) link.segment = ShapeById(s, m->segmentId);
    }
  }
  if (!link.segment) throw CliFailure{kExitFailed, "no segment joins " + pa.text + " and " + pb.text};
  homes();
  // Each end to the port the other does not hold.
  if (link.begin == a || link.end == b) {
    link.begin = a;
    link.end = b;
  } else if (link.begin == b || link.end == a) {
    link.begin = b;
    link.end = a;
  } else {
    // Reached when the segment touched one of the ports once but neither of its ends belongs on
    // them in a matching way.
    throw CliFailure{kExitFailed, "the segment " + link.segment->name() + " does not join " + pa.text + " and " + pb.text};
  }
  return link;
}

// The step shown on the page, in the tool's words.
std::string Where(Session& s) {
  const std::optional<PageView> v = s.View();
  std::string text = "state: " + s.StateName();
  // A page can have a state without a step shown, and then the state alone is given.
  if (v && v->shown()) {
    const SimWorld& w = *v->shown();
    text += ", step " + std::to_string(w.step) + " of " + std::to_string(v->scenario()->StepCount()) + " at " +
            Seconds(w.Time()) + " s";
  }
  return text + "\n";
}

std::string ShapeText(Session& s, std::string_view name) {
  Ref<MemShape> shape = s.page().FindByName(std::string(name));
  std::string text = shape ? shape->text() : std::string();
  // The line break is added only to a text that has something in it, so an empty result still
  // means "nothing to show", as ShowCommand tests for the probe.
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// Fills the caller's facts and returns their address, or null with the facts untouched when no
// step is shown.
const StepFacts* Shown(Session& s, StepFacts& facts) {
  const std::optional<PageView> v = s.View();
  if (!v || !v->shown()) return nullptr;
  facts = FactsOf(*v->scenario(), *v->shown());
  return &facts;
}

// How the last run to stability ended, from what the page holds: a run
// stopped by the backstop has gone past it; a settled one ends short of it.
std::string Outcome(Session& s) {
  // Cancelled and memory full are tested first: such a run ends before the backstop and would
  // otherwise pass for settled.
  if (s.Cancelled()) return "cancelled";
  const std::optional<PageView> v = s.View();
  if (!v || !v->scenario()) return "no scenario";
  if (v->lastOutcome() == CalcOutcome::StepMemoryFull) return "memory full";
  // The backstop is in seconds and step times are in milliseconds. With a backstop of 300 s, a
  // last step at 300000 ms still counts as settled, and one at 300001 ms does not.
  return v->scenario()->tail->Time() > v->settings().m_backstopSecs * 1000 ? "did not settle" : "settled";
}

Ref<MemShape> FindProbe(Session& s) {
  Ref<MemShape> probe;
  for (const auto& shape : s.page().shapes()) {
    if (Prefixed(shape->name(), vocabulary::kPortProbePrefix)) probe = shape;
  }
  return probe;
}

// A port probe on the page, dropped before the add-on is loaded, since a
// new shape would drop the page's scenario.
void EnsureProbe(Session& s) {
  if (!FindProbe(s)) s.page().Drop(host::stencil::PortProbe(0.5, 2.3, 1.5, 2.6));
}

void Must(Session& s, const std::string& refusal);

// The user drags the probe's pointer onto a port: selected, then glued.
void MoveProbe(Session& s, const std::string& where) {
  Ref<MemShape> probe = FindProbe(s);
  if (!probe) throw CliFailure{kExitFailed, "the page has no port probe"};
  const Point p = FindPoint(s, where);
  // FindPoint also accepts a hub's point, so the kind of shape has to be checked here.
  if (!Prefixed(p.shape->name(), vocabulary::kIBridgePrefix)) throw CliFailure{kExitFailed, "the probe goes on a bridge's port, not on " + where};
  const Ref<host::Cell> begin = CellOf(probe, vocabulary::kBeginX);
  const Ref<host::Cell> point = CellOf(p.shape, std::string(vocabulary::kConnectionXPrefix) + std::to_string(p.point));
  s.Select(probe);
  if (host::Failed(s.Glue(begin, point))) throw CliFailure{kExitFailed, "the probe cannot be glued to " + where};
  // There is no refusal to pass on; the call is there to catch messages the add-on showed while
  // the probe was glued.
  Must(s, {});
}

// Shows the add-on's waiting messages before it throws, so that the user sees their cause along
// with the failure. It does not return.
void Fail(Session& s, const std::string& why) {
  s.ReportMessages();
  throw CliFailure{kExitFailed, why};
}

void Must(Session& s, const std::string& refusal) {
  if (!refusal.empty()) Fail(s, refusal);
  // The messages themselves are printed by ReportMessages, so the failure only points to them.
  if (s.ReportMessages() > 0) Fail(s, "the add-on reported a failure (above)");
}

// A run stopped by the step memory limit keeps its steps: the add-on's
// message says so, and the command goes on to show them.
void MustCalculate(Session& s, const std::string& refusal) {
  const std::optional<PageView> v = s.View();
  // A refused command is not let through here, even when an earlier calculation had filled the
  // memory.
  if (refusal.empty() && v && v->lastOutcome() == CalcOutcome::StepMemoryFull) {
    s.ReportMessages();
    return;
  }
  Must(s, refusal);
}

void Recalculate(Session& s) {
  MustCalculate(s, s.Press(vocabulary::CmdReCa_ToEnd));
  const std::optional<PageView> v = s.View();
  // RunCommand and ShowCommand use the view after this without testing it, so a page without a
  // step shown has to end the command here.
  if (!v || !v->shown()) Fail(s, "the recalculation left the page without a scenario");
}

}  // namespace

std::filesystem::path PlannedResultsFile(Session& s) { return PlannedResults(s); }

// The option's name is part of each message, because a command can take more than one option and
// the value alone would not say which is wrong.
std::int32_t TimeOption(const std::string& option, const std::string& text) {
  const auto ms = ParseSeconds(text);
  if (!ms) throw CliFailure{kExitUsage, option + ": '" + text + "' is not a time in seconds (such as 10 or 12.5)"};
  if (*ms > kMaxTimeMs)
    throw CliFailure{kExitUsage, option + ": " + text + " s is out of range: a time is 0 to " +
                                     std::to_string(kMaxTimeMs / 1000) + " s (a day)"};
  return *ms;
}

std::int32_t StepNearTimeOfRun(Session& s, const std::string& option, std::int32_t ms) {
  const std::optional<PageView> v = s.View();
  if (!v || !v->scenario()) throw CliFailure{kExitFailed, "the page has no calculated run"};
  // endMs comes from the analysis, which has to be told whether the run settled. A time after it
  // is refused, as the nearest step would suggest that the run covers the time asked.
  const std::int32_t endMs = v->Analyse(Outcome(s) == "settled").metrics.endMs;
  if (ms > endMs)
    throw CliFailure{kExitFailed, s.file() + ": " + option + " " + Seconds(ms) + " s is past the run, which covers 0 to " +
                                      Seconds(endMs) + " s ('run --to-time' calculates on)"};
  // Limited to the step count, so callers can show the result without CheckStepOfRun.
  return std::min(v->scenario()->lines.StepNearTime(ms), v->scenario()->StepCount());
}

void CheckStepOfRun(const std::string& file, std::int32_t step, std::int32_t count) {
  // Steps count from 1, so 0 is as wrong as a number past the last step.
  if (step < 1 || step > count)
    throw CliFailure{kExitFailed, file + ": no step " + std::to_string(step) + " (the run has steps 1 to " +
                                      std::to_string(count) + ")"};
}

PortNumbers PortOfRun(Session& s, const std::string& text) {
  const std::size_t dot = text.rfind('.');
  const auto slot = dot == std::string::npos ? std::nullopt : ParseInt(text.substr(dot + 1));
  // A malformed text is a usage error, whereas a bridge the page does not have is a failed
  // command. The slot follows the last dot, as in FindPoint.
  if (!slot || *slot < 1 || *slot > StpBridge::kMaxPorts)
    throw CliFailure{kExitUsage, "'" + text + "' is not BRIDGE.PORT (a bridge's name or number, a port slot 1 to 8)"};
  const Ref<MemShape> group = FindBridge(s, text.substr(0, dot));
  const std::optional<PageView> v = s.View();
  if (v && v->scenario()) {
    const SimWorld& w = *v->scenario()->tail;
    for (const StpBridge* b = w.bridges->next; b != w.bridges; b = b->next) {
      // Matched by the group shape rather than by number, so a bridge given by name leads to the
      // number it has in the run.
      if (b->hostShapes[StpBridge::kGroupShape].Get() != group.Get()) continue;
      // A slot without a port in the run goes on to the same failure as a bridge that is not in
      // it.
      if (const StpPort* p = b->PortAt(*slot)) return {b->bridgeNumber, p->portNumber};
    }
  }
  throw CliFailure{kExitFailed, "bridge " + group->name() + " takes no part in the run"};
}

namespace {

// What `run` says of how its calculation ended.
struct Ending {
  // The text is the key that Summary looks up. Outcome and RunCommand use the same words, so a
  // changed wording has to be changed in all of them.
  const char* outcome;
  // Gets both the facts of the step shown and the end of the first recalculation; a row uses the
  // one its sentence needs.
  std::string (*summary)(const StepFacts& facts, std::int32_t settleEndMs);
};
constexpr Ending kEndings[] = {
    {"settled", [](const StepFacts& f, std::int32_t) { return "settled: the last change at " + Seconds(f.lastChangeMs) + " s"; }},
    {"did not settle",
     [](const StepFacts&, std::int32_t end) { return "did not settle: stopped by the backstop at " + Seconds(end) + " s"; }},
    {"memory full",
     [](const StepFacts& f, std::int32_t) {
       return "stopped by the step memory limit: the " + std::to_string(f.steps) + " steps recorded up to " +
              Seconds(f.timeMs) + " s are kept";
     }},
    {"cancelled",
     [](const StepFacts& f, std::int32_t) {
       return "cancelled: the " + std::to_string(f.steps) + " steps recorded up to " + Seconds(f.timeMs) + " s are kept";
     }},
    {"at time", [](const StepFacts&, std::int32_t) { return std::string("shown at the time asked"); }},
    {"at step", [](const StepFacts&, std::int32_t) { return std::string("shown at the step asked"); }},
};

std::string Summary(const std::string& outcome, const StepFacts& facts, std::int32_t settleEndMs) {
  for (const Ending& e : kEndings)
    if (outcome == e.outcome) return e.summary(facts, settleEndMs);
  return "shown at the step asked";
}

}  // namespace

int RunCommand(const RunOptions& o) {
  Files files;
  Session s(o.file, o.page, files);
  // The protocol and the place of the results are set before PlannedResults asks for the path, and
  // all of it before Start.
  ApplyProtocolOption(s, o.protocol);
  if (!o.results.empty()) s.ResultsInto(o.results);
  const std::filesystem::path results = PlannedResults(s);
  // The output paths are checked before the calculation, so a path that cannot be used fails
  // before a long run rather than after it.
  if (!results.empty()) files.Output(results.string(), "the results file");
  if (!o.save.empty()) files.Output(o.save, "--save");
  if (!o.trace.empty()) files.Output(o.trace, "--trace");
  std::optional<std::int32_t> to_time;
  if (o.toTime) to_time = TimeOption("--to-time", *o.toTime);
  // Steps count from 1. Whether the run gets as far as the step asked is known only after the
  // calculation.
  if (o.toStep && *o.toStep < 1) throw CliFailure{kExitUsage, "--to-step must be 1 or more"};

  s.Start(o.forceProgress);
  // Every BPDU the run's calculations send, as its capture holds them; the
  // recorded steps end short of the stability time the ports sent in.
  analysis::SentBpdus sent;
  // Held in an optional so that the listening can end at a chosen line below and not at the end of
  // the command. sent is declared before it and so outlives it.
  std::optional<ScopedBpduListener> counting(std::in_place, sent);
  Recalculate(s);
  std::string outcome = Outcome(s);
  const PageView c = *s.View();
  // Taken before --to-time or --to-step calculates further, since that adds steps and moves the
  // end. The backstop message needs the time at which the first calculation stopped.
  const std::int32_t settle_end = c.scenario()->tail->Time();
  // A run stopped early is shown as it is; a time or step asked for would start the calculation
  // again.
  const bool ended_early = outcome == "cancelled" || outcome == "memory full";
  if (to_time && !ended_early) {
    // With a run shown at 30 s, --to-time 40 calculates on, while --to-time 12.5 shows the
    // recorded step nearest 12500 ms.
    if (*to_time > c.shown()->Time()) {
      s.TypeTime(*to_time);
      MustCalculate(s, s.Press(vocabulary::CmdCalc_ToTime));
    } else {
      s.TypeStep(StepNearTimeOfRun(s, "--to-time", *to_time));
      Must(s, s.RunCommand(vocabulary::CmdPlay_ShowStep));
    }
    outcome = "at time";
  } else if (o.toStep && !ended_early) {
    s.TypeStep(*o.toStep);
    // A step past the last one has to be calculated; a recorded one is only shown, which leaves
    // the run as it is.
    MustCalculate(s, *o.toStep > c.scenario()->StepCount() ? s.RunCommand(vocabulary::CmdCalc_ToStep)
                                                           : s.RunCommand(vocabulary::CmdPlay_ShowStep));
    // A network that stops changing makes no more steps: said, not shown
    // as the step asked.
    const std::optional<PageView> reached = s.View();
    if (!s.Cancelled() && reached && reached->shown() && reached->shown()->step != *o.toStep)
      throw CliFailure{kExitFailed, o.file + ": --to-step " + std::to_string(*o.toStep) +
                                        ": the calculation went on to " + Seconds(reached->shown()->Time()) +
                                        " s and the run has steps 1 to " +
                                        std::to_string(reached->scenario()->StepCount()) + " only"};
    outcome = "at step";
  }
  // Ends the counting here, so that nothing after the calculations is added to the BPDU counts.
  counting.reset();
  // The calculation for --to-time or --to-step can be stopped too, so its ending replaces "at
  // time" or "at step". Cancelled is tested last and wins over memory full.
  if (c.lastOutcome() == CalcOutcome::StepMemoryFull) outcome = "memory full";
  if (s.Cancelled()) outcome = "cancelled";

  // The analysis first: the facts of the step shown read what its walk of
  // the steps found.
  analysis::Analysis found = c.Analyse(outcome == "settled");
  // Puts the listener's counts into the metrics before they are printed, as JSON or as text.
  sent.Into(found.metrics);
  StepFacts facts;
  Shown(s, facts);
  if (!o.trace.empty()) {
    std::string error;
    if (!files::WriteWholeFile(o.trace, TraceOfResults(c.resultsFile()), error)) throw CliFailure{kExitFailed, error};
  }
  if (!o.save.empty()) SaveDrawing(s.doc(), o.save);

  const std::string summary = Summary(outcome, facts, settle_end);
  if (o.json) {
    nlohmann::json j = FactsJson(facts);
    j["file"] = o.file;
    j["page"] = s.page().name();
    j["outcome"] = outcome;
    j["settled"] = outcome == "settled";
    j["protocol"] = ProtocolOfPage(s.page());
    j["results"] = c.resultsFile().string();
    // The settable page settings as the page scan left them: each setting
    // shape's last word.
    for (const PageSettingRule& rule : PageSettingRules()) {
      for (const auto& shape : s.page().shapes()) {
        // A shape belongs to a setting when its name starts with the setting's name, so numbered
        // copies fit as well. With several of them the last one on the page is kept.
        if (shape->name().rfind(rule.name, 0) != 0) continue;
        const std::string& text = shape->text();
        // The value is what follows the last blank or equals sign: "MaxAge = 20" and "MaxAge=20"
        // both give "20", and a text without either is taken whole.
        const std::size_t space = text.find_last_of(" =");
        j["settings"][rule.name] = space == std::string::npos ? text : text.substr(space + 1);
      }
    }
    j["analysis"] = AnalysisJson(found);
    Print(j.dump(2) + "\n");
  } else {
    Print(o.file + ", page '" + s.page().name() + "': " + summary + "; results in " + c.resultsFile().string() + "\n");
    Print(FormatFacts(facts));
    Print(AnalysisText(found));
  }
  // A fault says more than "did not settle", which it often causes.
  if (o.strict && StrictFails(found)) {
    ReportStrict(found, "the run");
    return kExitFindings;
  }
  // "did not settle", "memory full" and "cancelled" end with the failure status even though their
  // output has been printed.
  if (outcome != "settled" && outcome != "at time" && outcome != "at step") return kExitFailed;
  return kExitDone;
}

int ShowCommand(const ShowOptions& o) {
  Files files;
  Session s(o.file, o.page, files);
  ApplyProtocolOption(s, o.protocol);
  const std::filesystem::path results = PlannedResults(s);
  if (!results.empty()) files.Output(results.string(), "the results file");
  if (!o.probe.empty()) EnsureProbe(s);
  std::optional<std::int32_t> at_time;
  if (o.time) at_time = TimeOption("--time", *o.time);
  s.Start(false);
  Recalculate(s);
  // Moved after the recalculation, so that a bridge given by number can be found among the
  // scenario's bridges.
  if (!o.probe.empty()) MoveProbe(s, o.probe);
  // The steps are known only now, so the range of --step cannot be checked with the other options.
  if (o.step) CheckStepOfRun(o.file, *o.step, s.View()->scenario()->StepCount());
  if (o.step || at_time) {
    s.TypeStep(o.step ? *o.step : StepNearTimeOfRun(s, "--time", *at_time));
    Must(s, s.RunCommand(vocabulary::CmdPlay_ShowStep));
  }
  StepFacts facts;
  Shown(s, facts);
  if (o.json) {
    nlohmann::json j = FactsJson(facts);
    j["file"] = o.file;
    j["page"] = s.page().name();
    j["changeList"] = ShapeText(s, vocabulary::kChangeListPrefix);
    j["activity"] = ShapeText(s, vocabulary::kActivityListPrefix);
    j["probe"] = ShapeText(s, vocabulary::kProbeOutputPrefix);
    Print(j.dump(2) + "\n");
    return kExitDone;
  }
  Print(FormatFacts(facts));
  Print("\nChange list\n" + ShapeText(s, vocabulary::kChangeListPrefix));
  Print("\nActivity list\n" + ShapeText(s, vocabulary::kActivityListPrefix));
  // The heading is left out with the text when there is no probe output.
  if (!ShapeText(s, vocabulary::kProbeOutputPrefix).empty()) Print("\nPort probe\n" + ShapeText(s, vocabulary::kProbeOutputPrefix));
  return kExitDone;
}

namespace {

using Words = std::vector<std::string>;

std::int32_t StepOrFail(const std::string& text) {
  auto n = ParseInt(text);
  // Refuses 0 and negative numbers as well as text that is no number, since steps count from 1.
  if (!n || *n < 1) throw CliFailure{kExitFailed, "'" + text + "' is not a step number"};
  return *n;
}

// Where recalc, calc and play go: by a button, or by a time or a step typed
// into the toolbar before its button.
enum class Goal { kButton, kTime, kStep };
// One row joins the word typed to the command it sends; the goal also tells StopOf how many words
// the line needs.
struct Stop {
  const char* how;
  Goal goal;
  const char* command;
};
constexpr Stop kRecalcStops[] = {{"end", Goal::kButton, vocabulary::CmdReCa_ToEnd},
                                 {"start", Goal::kButton, vocabulary::CmdReCa_GotoStart},
                                 {"time", Goal::kTime, vocabulary::CmdReCa_ToTime},
                                 {"step", Goal::kStep, vocabulary::CmdReCa_ToStep}};
constexpr Stop kCalcStops[] = {{"time", Goal::kTime, vocabulary::CmdCalc_ToTime},       {"step", Goal::kStep, vocabulary::CmdCalc_ToStep},
                               {"next", Goal::kButton, vocabulary::CmdCalc_FwdOneStep}, {"back", Goal::kButton, vocabulary::CmdCalc_BackOneStep},
                               {"start", Goal::kButton, vocabulary::CmdCalc_GotoStart}, {"end", Goal::kButton, vocabulary::CmdCalc_FwdToEnd}};
constexpr Stop kPlayStops[] = {{"time", Goal::kTime, vocabulary::CmdPlay_ShowTime},     {"step", Goal::kStep, vocabulary::CmdPlay_ShowStep},
                               {"start", Goal::kButton, vocabulary::CmdPlay_GotoStart}, {"end", Goal::kButton, vocabulary::CmdPlay_FwdToEnd},
                               {"next", Goal::kButton, vocabulary::CmdPlay_FwdOneStep}, {"back", Goal::kButton, vocabulary::CmdPlay_BackOneStep}};

// The stop the words name (`fallback` when they name none), or null when
// they name none or are too many or too few for it.
const Stop* StopOf(std::span<const Stop> stops, const Words& w, const char* fallback) {
  const std::string how = w.size() > 1 ? w[1] : fallback;
  // A bare command counts as two words, as if the fallback had been typed. "recalc" thus becomes
  // "recalc end" and fits a button row; with an empty fallback no row fits, and the caller prints
  // its usage.
  const std::size_t given = w.size() == 1 ? 2 : w.size();
  for (const Stop& stop : stops)
    if (how == stop.how && given == (stop.goal == Goal::kButton ? 2u : 3u)) return &stop;
  return nullptr;
}

// What `show` prints; `all` prints those marked so, in this order.
struct View {
  const char* what;
  void (*print)(Session& s);
  bool inAll;
};
// "state" is not part of `all`, because "roles" begins with the same line.
constexpr View kViews[] = {
    {"state", [](Session& s) { Print(Where(s)); }, false},
    {"roles",
     [](Session& s) {
       StepFacts facts;
       Print(Shown(s, facts) ? Where(s) + FormatFacts(facts) : Where(s));
     },
     true},
    {"changes", [](Session& s) { Print("Change list\n" + ShapeText(s, vocabulary::kChangeListPrefix)); }, true},
    {"activity", [](Session& s) { Print("Activity list\n" + ShapeText(s, vocabulary::kActivityListPrefix)); }, true},
    {"probe", [](Session& s) { Print("Port probe\n" + ShapeText(s, vocabulary::kProbeOutputPrefix)); }, true},
};

// Carries out one script line. RunScriptLine makes a new one for each line, so the note starts
// empty and belongs to that line alone.
struct Script {
  Session& s;
  const Files* files;  // null: saving is refused
  std::ostream* trace = nullptr;
  std::string note;  // what an edit outside recording did to the drawing

  bool Recording() const { return s.StateName() == "recording"; }
  // An edit of the network outside recording changes the drawing from the
  // start of every run rather than at a time; the user should know.
  void Unrecorded(bool recording, const std::string& what) {
    // Callers read the recorder's state before they edit, because the edit itself may change it.
    // With the recorder on, the note stays empty.
    if (!recording) note = what + " on the drawing itself, from the start of every run (the recorder is off)";
  }

  void LinkWord(const std::vector<std::string>& w) {
    if (w.size() != 3 || (w[2] != "down" && w[2] != "up"))
      throw CliFailure{kExitFailed, "usage: link BRIDGE.PORT-BRIDGE.PORT|NAME down|up"};
    // Taken before the first end moves, for the note at the end.
    const bool down = w[2] == "down", recording = Recording();
    const Link link = FindLink(s, w[1]);
    // Every cell first, so that a shape drawn without one changes nothing.
    const Ref<host::Cell> ends[] = {CellOf(link.segment, vocabulary::kBeginX), CellOf(link.segment, vocabulary::kEndX)};
    // Both homes can be used without a test: FindLink either returns a link with both set or
    // throws.
    const Ref<host::Cell> ports[] = {CellOf(link.begin->body, link.begin->cell), CellOf(link.end->body, link.end->cell)};
    s.Select(link.segment);
    int moved = 0;
    // Both ends in one step shown, so both changes are recorded at one time.
    for (int i = 0; i < 2; ++i) {
      const bool begin = i == 0;
      const Home& home = begin ? *link.begin : *link.end;
      // Asked anew for each end, so an end that is already where it should be is left alone and no
      // change is recorded for it.
      const std::optional<Home> now = GluedAt(s, link.segment, begin);
      if (down && now) {
        // Writing a plain position into the end's cell takes the place of the glue; the 0.3 inch
        // keeps the end clear of the port.
        s.SetFormula(ends[i], host::InchesFormula(link.segment->Inches(begin ? vocabulary::kBeginX : vocabulary::kEndX) + 0.3));
        ++moved;
      } else if (!down && !(now && *now == home)) {
        if (host::Failed(s.Glue(ends[i], ports[i]))) Fail(s, "the host refused to glue " + link.segment->name() + " to its port");
        ++moved;
      }
    }
    // Counted over both ends, so a link with only one end off can still be taken down or brought
    // up.
    if (moved == 0) throw CliFailure{kExitFailed, "link " + w[1] + " is " + w[2] + " already"};
    Must(s, {});
    Unrecorded(recording, "link " + w[1] + " taken " + w[2]);
  }

  void BridgeWord(const std::vector<std::string>& w) {
    if (w.size() != 3 || (w[2] != "off" && w[2] != "on")) throw CliFailure{kExitFailed, "usage: bridge BRIDGE off|on"};
    const bool recording = Recording();
    Ref<MemShape> bridge = FindBridge(s, w[1]);
    // The line pattern of the bridge's body shows the power state, and "3" is read as off.
    const bool off = host::stencil::BodyOf(bridge)->Formula(vocabulary::kLinePattern) == "3";
    // The menu action used below is a toggle. On a bridge already in the wanted state it would do
    // the opposite, so that case is refused.
    if (off == (w[2] == "off")) throw CliFailure{kExitFailed, "bridge " + w[1] + " is " + w[2] + " already"};
    s.Select(bridge);
    Must(s, s.RunAction(bridge, 0));
    Unrecorded(recording, "bridge " + w[1] + " switched " + w[2]);
  }

  // set bridge B priority N | set port B.P cost N | set port B.P priority HEX
  // | set SETTING VALUE: written into the drawing, used from the next
  // recalculation.
  void SetWord(const std::vector<std::string>& w) {
    const char* usage =
        "usage: set bridge BRIDGE priority N|number HEX | set port BRIDGE.PORT cost N|priority HEX | set SETTING VALUE";
    SetOutcome set;
    std::string what;
    // The form follows from the word count and the second word: five words for a bridge or port
    // value, three for a page setting, and anything else gets the usage.
    if (w.size() == 5 && w[1] == "bridge") {
      set = SetBridgeValue(*FindBridge(s, w[2]), w[3], w[4]);
      what = "bridge " + w[2] + " " + w[3] + " " + w[4];
    } else if (w.size() == 5 && w[1] == "port") {
      const Point p = FindPoint(s, w[2]);
      if (!Prefixed(p.shape->name(), vocabulary::kIBridgePrefix)) throw CliFailure{kExitFailed, "'" + w[2] + "' is not BRIDGE.PORT"};
      // The value is set through the bridge's group, which is the parent of the body that
      // FindPoint returns.
      set = SetPortValue(*Ref<MemShape>(p.shape->parent()), p.point, w[3], w[4]);
      what = "port " + w[2] + " " + w[3] + " " + w[4];
    } else if (w.size() == 3) {
      set = SetPageValue(s.page(), w[1], w[2]);
      what = w[1] + " " + w[2];
    } else {
      throw CliFailure{kExitFailed, usage};
    }
    // A refused value and a failed write have separate texts, and the refusal is shown when there
    // is one.
    if (!set.Set()) throw CliFailure{kExitFailed, set.refused.empty() ? set.failed : set.refused};
    // Without a scenario nothing has been calculated with the old value, so there is nothing to
    // point out.
    if (s.StateName() != "no scenario") note = what + " set on the drawing: the next recalc uses it";
  }

  // at T CHANGE: calculates to T and records the change there, as a user
  // would with the recorder.
  void AtWord(const std::vector<std::string>& w) {
    static const char* const kChanges[] = {"link", "bridge", "move", "unplug", "power"};
    // Only words that change the network may follow the time, so "at 5 recalc" or an "at" inside
    // an "at" is refused before anything is calculated.
    if (w.size() < 3 || std::find_if(std::begin(kChanges), std::end(kChanges), [&](const char* c) { return w[2] == c; }) ==
                            std::end(kChanges))
      throw CliFailure{kExitFailed, "usage: at T link BRIDGE.PORT-BRIDGE.PORT|NAME down|up | at T bridge BRIDGE off|on"};
    // The recorder button is a toggle: with the recorder on, the press below would stop it instead
    // of starting it.
    if (Recording()) throw CliFailure{kExitFailed, "the recorder is on; 'at' turns it on and off itself"};
    const std::int32_t t = SecondsOrFail(w[1]);
    // t is in milliseconds, so 1 is the 0.001 s that the message names.
    if (t < 1 || t > kMaxEventSeconds * 1000)
      throw CliFailure{kExitFailed, "time '" + w[1] + "' is not a number of seconds from 0.001 to " + std::to_string(kMaxEventSeconds)};
    s.TypeTime(t);
    Must(s, s.Press(vocabulary::CmdCalc_ToTime));
    const std::optional<PageView> v = s.View();
    // A calculation can stop short of the time, and the change would then be recorded at the wrong
    // moment.
    if (!v || !v->shown() || v->shown()->Time() != t) Fail(s, "the calculation did not reach " + Seconds(t) + " s");
    Must(s, s.Press(vocabulary::CmdRec_OnOff));
    if (!Recording()) Fail(s, "the recorder did not start at " + Seconds(t) + " s");
    // Runs the rest as a line of its own: "at 12.5 link L down" goes on as "link L down".
    Run(Words(w.begin() + 2, w.end()));
    // Tested again before the press, since pressing the toggle after the recording has ended would
    // start a new one.
    if (Recording()) Must(s, s.Press(vocabulary::CmdRec_OnOff));
  }

  // Runs a line by its word's row.
  void Run(const Words& w);

  static void Need(const Words& w, std::size_t n, const char* usage) {
    if (w.size() != n) throw CliFailure{kExitFailed, std::string("usage: ") + usage};
  }

  // Returns the add-on's refusal, empty when there is none, for the caller to pass to Must. The
  // value is typed before the command is sent, because the command reads it from the toolbar.
  std::string Go(const Stop& stop, const Words& w) {
    switch (stop.goal) {
      case Goal::kTime:
        s.TypeTime(SecondsOrFail(w[2]));
        return s.Press(stop.command);
      case Goal::kStep:
        s.TypeStep(StepOrFail(w[2]));
        // Steps go through RunCommand while times and buttons go through Press, here as in the
        // `run` command.
        return s.RunCommand(stop.command);
      case Goal::kButton:
        break;
    }
    return s.Press(stop.command);
  }

  void Recalc(const Words& w) {
    const Stop* stop = StopOf(kRecalcStops, w, "end");
    if (!stop) throw CliFailure{kExitFailed, "usage: recalc [start|end|time T|step N]"};
    Must(s, Go(*stop, w));
    // Each recalc appends its own trace to the one stream; calc and play add none. Must has thrown
    // before this when the command failed.
    if (trace) *trace << TraceOfResults(s.View()->resultsFile());
  }
  void Calc(const Words& w) {
    const Stop* stop = StopOf(kCalcStops, w, "");
    if (!stop) throw CliFailure{kExitFailed, "usage: calc time T | calc step N | calc next|back|start|end"};
    Must(s, Go(*stop, w));
  }
  void Play(const Words& w) {
    const Stop* stop = StopOf(kPlayStops, w, "");
    if (!stop) throw CliFailure{kExitFailed, "usage: play start|end|next|back | play time T | play step N"};
    Must(s, Go(*stop, w));
  }
  void Next(const Words& w) {
    Need(w, 1, "next | back");
    Must(s, s.Press(vocabulary::CmdPlay_FwdOneStep));
  }
  void Back(const Words& w) {
    Need(w, 1, "next | back");
    Must(s, s.Press(vocabulary::CmdPlay_BackOneStep));
  }
  void Record(const Words& w) {
    Need(w, 2, "record on|off");
    if (w[1] != "on" && w[1] != "off") throw CliFailure{kExitFailed, "usage: record on|off"};
    const bool recording = s.StateName() == "recording";
    // The button is a toggle, so a request for the state it is already in has to be refused before
    // the press.
    if ((w[1] == "on") == recording) throw CliFailure{kExitFailed, "the recorder is already " + w[1]};
    Must(s, s.Press(vocabulary::CmdRec_OnOff));
    // The state has to differ from the one before the press; an unchanged state means that the
    // add-on did not take it.
    if ((s.StateName() == "recording") == recording) {
      Fail(s, "the recorder stayed " + std::string(recording ? "on" : "off") +
                  (recording ? "" : " (it starts only after the first step: calculate or play on first)"));
    }
  }
  void Move(const Words& w) {
    std::size_t i = 1;
    const SegmentEnd end = FindSegmentEnd(s, w, i);
    // Exactly "to" and the target may be left. In "move Seg.14 end to B1.2" i is 3 of 5 words, in
    // "move B1.4 to B2.1" it is 2 of 4.
    if (i + 2 != w.size() || w[i] != "to") throw CliFailure{kExitFailed, "usage: move END to TARGET"};
    const Point to = FindPoint(s, w[i + 1]);
    const bool recording = Recording();
    // Both cells are fetched before the selection and the glue, so a shape without one of them
    // leaves the drawing unchanged.
    const Ref<host::Cell> from = CellOf(end.segment, end.begin ? vocabulary::kBeginX : vocabulary::kEndX);
    const Ref<host::Cell> point = CellOf(to.shape, std::string(vocabulary::kConnectionXPrefix) + std::to_string(to.point));
    s.Select(end.segment);
    if (host::Failed(s.Glue(from, point))) Fail(s, "the host refused to glue " + EndName(end) + " to " + to.text);
    Must(s, {});
    Unrecorded(recording, EndName(end) + " moved to " + to.text);
  }
  void Unplug(const Words& w) {
    std::size_t i = 1;
    const SegmentEnd end = FindSegmentEnd(s, w, i);
    // FindSegmentEnd has taken the words it needs, so words left over make the line wrong.
    if (i != w.size()) throw CliFailure{kExitFailed, "usage: unplug END"};
    const bool recording = Recording();
    const char* x = end.begin ? vocabulary::kBeginX : vocabulary::kEndX;
    const Ref<host::Cell> cell = CellOf(end.segment, x);
    s.Select(end.segment);
    // Pulled a little away from the port, as a drag off it leaves it.
    s.SetFormula(cell, host::InchesFormula(end.segment->Inches(x) + 0.3));
    Must(s, {});
    Unrecorded(recording, EndName(end) + " unplugged");
  }
  // A row of the bridge's menu: 0 Toggle Power, 1 Toggle forceVersion.
  void BridgeMenu(const Words& w, int row) {
    Need(w, 2, "power BRIDGE | version BRIDGE");
    Ref<MemShape> bridge = FindBridge(s, w[1]);
    const bool recording = Recording();
    s.Select(bridge);
    // Toggles whatever state the bridge is in, unlike the word "bridge", which asks for a given
    // state.
    Must(s, s.RunAction(bridge, row));
    if (row == 0) Unrecorded(recording, "bridge " + w[1] + "'s power toggled");
  }
  void Power(const Words& w) { BridgeMenu(w, 0); }
  void Version(const Words& w) { BridgeMenu(w, 1); }
  void Clear(const Words& w) {
    Need(w, 1, "clear");
    Must(s, s.Press(vocabulary::CmdRec_ClearChList));
  }
  void Probe(const Words& w) {
    Need(w, 2, "probe BRIDGE.PORT");
    MoveProbe(s, w[1]);
  }
  void Show(const Words& w) {
    // A bare "show" prints the roles.
    const std::string what = w.size() > 1 ? w[1] : "roles";
    const char* usage = "usage: show [state|roles|changes|activity|probe|all]";
    if (w.size() > 2) throw CliFailure{kExitFailed, usage};
    const bool all = what == "all";
    bool shown = false;
    for (const View& view : kViews) {
      // With "all" the row's own flag decides, otherwise the name has to match. A word that fits
      // no row leaves shown false and gets the usage.
      if (all ? view.inAll : what == view.what) {
        view.print(s);
        shown = true;
      }
    }
    if (!shown) throw CliFailure{kExitFailed, usage};
  }
  void Save(const Words& w) {
    Need(w, 2, "save FILE");
    if (!files) throw CliFailure{kExitFailed, "saving is disabled in this session"};
    // Checked against the inputs, which include the script file when ScriptCommand runs it, so a
    // script cannot save over itself.
    files->Output(w[1], "save");
    SaveDrawing(s.doc(), w[1]);
  }
};

// The script's words: each runs its line, and brings its lines of the help
// (none when the row before lists it too).
struct Word {
  const char* word;
  void (Script::*run)(const Words& w);
  const char* help;
};
// The order of the rows is also the order of the help text. A new word needs its row here and a
// member of Script with the same signature.
constexpr Word kWords[] = {
    {"recalc", &Script::Recalc, "  recalc [start|end|time T|step N]   reset, recalculate to stability, show there\n"},
    {"calc", &Script::Calc,
     "  calc time T | calc step N          calculate on to a time or step\n"
     "  calc next | calc back | calc start | calc end\n"},
    {"next", &Script::Next, "  next | back                        play one step forward or back\n"},
    {"back", &Script::Back, ""},
    {"play", &Script::Play, "  play start | play end | play time T | play step N\n"},
    {"record", &Script::Record, "  record on | record off             the connection change recorder\n"},
    {"move", &Script::Move, "  move END to TARGET                 glue a segment end to a port or a hub's point\n"},
    {"unplug", &Script::Unplug, "  unplug END                         pull a segment end off its port\n"},
    {"link", &Script::LinkWord,
     "  link LINK down | link LINK up      a link fails or comes back at both ends at once\n"},
    {"bridge", &Script::BridgeWord, "  bridge BRIDGE off | bridge BRIDGE on   switch a bridge off or on\n"},
    {"at", &Script::AtWord,
     "  at T link LINK down|up, at T bridge BRIDGE off|on\n"
     "                                     calculate to T and record the change there\n"},
    {"set", &Script::SetWord,
     "  set bridge BRIDGE priority N       0 to 65535 (default 32768)\n"
     "  set bridge BRIDGE number HEX       0 to ffff, 0 the next free number\n"
     "  set port BRIDGE.PORT cost N        1 to 200000000\n"
     "  set port BRIDGE.PORT priority HEX  0 to ff (default 80)\n"
     "  set SETTING VALUE                  MaxAge 6-32, HelloTime 1-8, FwdDelay 4-30, TxHoldCount 2-9, ...\n"},
    {"power", &Script::Power, "  power BRIDGE                       the bridge's menu: Toggle Power\n"},
    {"version", &Script::Version, "  version BRIDGE                     the bridge's menu: Toggle forceVersion\n"},
    {"clear", &Script::Clear, "  clear                              clear the change list\n"},
    {"probe", &Script::Probe, "  probe BRIDGE.PORT                  move the port probe onto a port\n"},
    {"show", &Script::Show, "  show [state|roles|changes|activity|probe|all]\n"},
    {"save", &Script::Save, "  save FILE                          save the drawing as it is now\n"},
};

}  // namespace

std::string ScriptHelp() {
  std::string help = "Script commands, one a line ('#' starts a comment):\n";
  // Built from the same table that runs the words, so the list cannot name a word that Run does
  // not know.
  for (const Word& word : kWords) help += word.help;
  return help + R"(T is in seconds (10, 12.5). BRIDGE is a bridge's shape name (Bridge.B1, or
B1 for one drawn by 'rstpsim new') or its number in hexadecimal. PORT is a
slot 1 to 8. END is SEGMENT begin|end (Seg.14 end), or BRIDGE.PORT for the
segment end plugged into that port. TARGET is BRIDGE.PORT or HUB.POINT.
LINK is BRIDGE.PORT-BRIDGE.PORT (B1.4-B2.8) or a link's name from the
topology text. Outside recording, link, bridge, move, unplug and power edit
the drawing from the start of every run, and say so.)";
}

// Defined after kWords because it searches that table. The line needs at least one word, since
// w[0] is read without a test.
void Script::Run(const Words& w) {
  for (const Word& word : kWords)
    if (w[0] == word.word) return (this->*word.run)(w);
  throw CliFailure{kExitFailed, "unknown command '" + w[0] + "' (see 'rstpsim script --help')"};
}

std::string RunScriptLine(Session& session, const std::vector<std::string>& words, const Files* files,
                          std::ostream* trace) {
  // The note starts empty and is returned after the line has run; on a failure the exception
  // leaves and no note is given.
  Script script{session, files, trace, {}};
  script.Run(words);
  return script.note;
}

namespace {

int RunScript(const ScriptOptions& o, Files& files, const std::string& text, std::ostream* trace) {
  const std::string source = o.script == "-" ? "standard input" : o.script;
  Session s(o.file, o.page, files);
  ApplyProtocolOption(s, o.protocol);
  if (!o.results.empty()) s.ResultsInto(o.results);
  const std::filesystem::path results = PlannedResults(s);
  if (!results.empty()) files.Output(results.string(), "the results file");
  // Only --strict reads the analysis.
  s.Start(false, o.strict);
  for (const auto& [number, w] : ReadScriptLines(text)) {
    try {
      const std::string note = RunScriptLine(s, w, &files, trace);
      if (!note.empty()) {
        // Flushed so that the note on standard error comes after what earlier lines printed, in a
        // shared terminal or file.
        std::fflush(stdout);
        std::fprintf(stderr, "rstpsim: %s:%d: %s: %s\n", source.c_str(), number, w[0].c_str(), note.c_str());
      }
      // Asked after each line, so a cancel during one line keeps the rest of the script from
      // running. The throw goes to the handler below and gets the line number like other failures.
      if (s.Cancelled()) {
        throw CliFailure{kExitFailed, "cancelled by Ctrl-C; what was recorded is kept on the page"};
      }
    } catch (const CliFailure& f) {
      // Puts the place in front, such as "setup.txt:12: link: ...". The exit code becomes that of
      // a failed command, even when the line failed on a malformed time.
      throw CliFailure{kExitFailed, source + ":" + std::to_string(number) + ": " + w[0] + ": " + f.message};
    }
  }
  if (!o.strict) return kExitDone;
  const std::optional<PageView> v = s.View();
  // A script that calculated nothing has no run to judge, so --strict finds no fault in it.
  if (!v || !v->shown()) return kExitDone;
  const analysis::Analysis found = v->Analyse(Outcome(s) == "settled");
  if (!StrictFails(found)) return kExitDone;
  ReportStrict(found, "the last calculation");
  return kExitFindings;
}

}  // namespace

int ScriptCommand(const ScriptOptions& o) {
  Files files;
  // Registered before any output is checked, so that neither the trace nor a saved drawing can
  // replace the script being read.
  files.Input(o.script);
  // A script may hold up to 1 MiB, which is less than the limit for drawings.
  const std::string text = ReadInput(o.script, 1u << 20);
  // Opened before the session and put in place after it has ended: unloading
  // the add-on still writes to the trace. A failed script keeps its trace.
  files::AtomicFile trace;
  if (!o.trace.empty()) {
    // The path is checked, and its folder made if needed, before the file is opened.
    files.Output(o.trace, "--trace");
    std::string error;
    if (!trace.Open(o.trace, error)) throw CliFailure{kExitFailed, error};
  }
  auto keep_trace = [&] {
    std::string error;
    // Does nothing without --trace. A trace that cannot be put in place fails the command even
    // when the script itself succeeded.
    if (trace.IsOpen() && !trace.Commit(error)) throw CliFailure{kExitFailed, error};
  };
  int status = kExitDone;
  try {
    // A null stream tells the script that no trace is wanted. RunScript owns the session, so the
    // session has ended by the time this returns or throws.
    status = RunScript(o, files, text, trace.IsOpen() ? &trace.stream() : nullptr);
  } catch (const CliFailure&) {
    // The trace is put in place first and the script's failure is then passed on unchanged; if the
    // commit fails as well, its failure is the one reported.
    keep_trace();
    throw;
  }
  keep_trace();
  return status;
}

}  // namespace rstpsim
