/*
 * Turns a scenario's worlds into a list of text lines and prints that list whole or as a window
 * around the current step. BuildActivityList first settles which ports have a column, then walks
 * the steps once and lets each writer fill one shared buffer, which TakeLines cuts into lines
 * stamped with the step and time. The header and the state lines read the same listed flags, so
 * their columns agree only after ComputeColumns has passed its tally on to the world being
 * written. Lines are stored in step order, and the marking of a step relies on that.
 */
#include "sim/activity_log.h"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bpdu.h"
#include "stp/bridge.h"
#include "stp/identifiers.h"
#include "stp/port.h"

namespace {

// The header's port rows and the state lines both pick their ports here, so a port has its cell at
// the same place in each.
template <class Fn>
void ForEachShownPort(const StpBridge* bridge, Fn fn) {
  for (StpPort* p : bridge->Ports())
    if (p->listed) fn(p);
}

// A bridge without a listed port is left out altogether, which also keeps the padding widths in
// WriteColumnHeader from going below zero.
template <class BridgeFn>
void ForEachShownBridge(const SimWorld& world, BridgeFn fn) {
  for (StpBridge* b : world.Bridges())
    if (b->listedPortCount > 0) fn(b);
}

char RoleChar(const StpPort* p) {
  if (!p->bridge->IsPowered()) return ',';
  switch (p->selectedRole) {
    case UnknownPort: return 'u';
    case DisabledPort: return '.';
    case RootPort: return 'R';
    case DesignatedPort: return 'D';
    case AlternatePort: return 'A';
    case BackupPort: return 'B';
    default: return '?';
  }
}

// The order of the tests matters: a disabled port shows '.' whatever its flags hold, and a port
// that is both learning and forwarding shows 'f'.
char StateChar(const StpPort* p) {
  if (!p->bridge->IsPowered()) return ',';
  if (p->selectedRole == DisabledPort) return '.';
  if (p->forwarding) return 'f';
  return p->learning ? 'l' : '-';
}

// Moves what the stream holds into lines of one kind, then empties it.
void TakeLines(std::ostringstream& os, CDisplayLineArray& lines, CDisplayLine::Kind kind, const SimWorld& w) {
  const std::string text = os.str();
  // Empties the text for the next writer; without this the state line would come back among the
  // step's BPDU lines.
  os.str("");
  std::size_t start = 0;
  // A final line feed puts start at the end of the text, so it adds no empty line: "a\nb\n" gives
  // two lines, and an empty buffer gives none.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    CDisplayLine line;
    line.kind = kind;
    line.opensStep = kind == CDisplayLine::StateLine;
    line.step = w.step;
    line.time = w.Time();
    line.text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    lines.Add(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// Whether a port has a column: its selected role was other than Disabled in
// some step. The head world keeps the tally; every world gets a copy.
void ComputeColumns(SimScenario& scenario) {
  SimWorld* head = scenario.head;
  for (StpBridge* b : head->Bridges()) {
    b->listedPortCount = 0;
    for (StpPort* p : b->Ports()) p->listed = false;
  }
  // One step with a role is enough for a column in every step. A port that is Disabled in steps 0
  // to 3 and Root in step 4 has a column from step 0 on, showing ".." while it is disabled, so the
  // lines stay aligned down the whole log.
  for (SimWorld* w : scenario.Steps()) {
    ForEachPair(head->bridges, w->bridges, [](StpBridge* hb, StpBridge* b) {
      ForEachPair(hb->ports, b->ports, [hb](StpPort* hp, StpPort* p) {
        // The test of hp->listed counts a port once, however many steps give it a role.
        if (p->selectedRole != DisabledPort && !hp->listed) {
          hp->listed = true;
          ++hb->listedPortCount;
        }
      });
    });
  }
  // The whole worlds take the tally now; the others take it when they are
  // turned back into worlds.
  for (SimWorld* w : MembersOf(head))
    if (!w->IsPacked()) w->ShareColumnsOf(*head);
}

}  // namespace

char ActivityRoleChar(const StpPort* p) { return RoleChar(p); }
char ActivityStateChar(const StpPort* p) { return StateChar(p); }

// Marks are not adjusted here, so marked_ may keep indexes beyond the new end; UnmarkAll and
// LastMarked check each index for that reason.
void CDisplayLineArray::CutLinesAfterTime(std::int32_t t) {
  auto first = std::find_if(lines_.begin(), lines_.end(), [t](const CDisplayLine& l) { return l.time > t; });
  lines_.erase(first, lines_.end());
}

namespace {

// Orders lines and steps by step, for searches of a step's lines.
struct StepOrder {
  // equal_range compares in both directions, line with step and step with line, so both overloads
  // are needed.
  bool operator()(const CDisplayLine& l, std::int32_t step) const { return l.step < step; }
  bool operator()(std::int32_t step, const CDisplayLine& l) const { return step < l.step; }
};

}  // namespace

void CDisplayLineArray::MarkStep(std::int32_t step) {
  const auto [from, to] = std::equal_range(lines_.begin(), lines_.end(), step, StepOrder{});
  for (auto l = from; l != to; ++l) {
    // Skipping a marked line keeps its index from entering marked_ twice when a step is marked
    // again.
    if (l->marked) continue;
    l->marked = true;
    marked_.push_back(static_cast<std::size_t>(l - lines_.begin()));
  }
  // LastMarked reads from the back and takes the first index still in range as the highest, which
  // holds only while the indexes are sorted.
  std::sort(marked_.begin(), marked_.end());
}

void CDisplayLineArray::UnmarkAll() {
  for (std::size_t i : marked_)
    if (i < lines_.size()) lines_[i].marked = false;
  marked_.clear();
}

long CDisplayLineArray::LastMarked() const {
  for (auto i = marked_.rbegin(); i != marked_.rend(); ++i)
    if (*i < lines_.size()) return static_cast<long>(*i);
  return -1;
}

// With steps at 1000 and 2000, a time of 1400 is 400 from the earlier and 600 from the later, so
// the earlier step is returned; 1500 is a tie and gives the later. A time before the first line
// gives the first line's step, and an empty list gives kLastStep.
std::int32_t CDisplayLineArray::StepNearTime(std::int32_t t) const {
  std::int32_t belowTime = 0;
  std::int32_t belowStep = 0;
  if (!lines_.empty()) belowStep = lines_[0].step;
  for (const auto& l : lines_) {
    if (l.time == t) return l.step;
    if (l.time > t) return l.time - t > t - belowTime ? belowStep : l.step;
    belowTime = l.time;
    belowStep = l.step;
  }
  return kLastStep;
}

void WriteColumnHeader(std::ostream& os, const SimWorld& world) {
  os << "     Bridge Id  ";
  ForEachShownBridge(world, [&](const StpBridge* b) {
    // Each port takes three characters, as in WriteStateLine, and the bridge id is centred over
    // them with three set aside for itself. Four ports give a width of 12: 4 blanks before the id,
    // 5 after, then the 2 that part the bridges.
    const int width = 3 * b->listedPortCount;
    const int before = (width - 3) / 2;
    os << std::string(before, ' ');
    WriteShortBridge(os, BridgeUnique::OfBridge(b->bridgeNumber));
    os << std::string(width - 3 - before, ' ') << "  ";
  });
  os << '\n';
  auto portLine = [&](const char* label, auto value) {
    os << label;
    ForEachShownBridge(world, [&](const StpBridge* b) {
      ForEachShownPort(b, [&](const StpPort* p) {
        // setw holds for one value only, but hex stays on the stream until std::dec puts it back,
        // and later numbers would print in hexadecimal without it.
        os << ' ' << std::setfill(' ') << std::setw(2) << std::hex << value(p) << std::dec;
      });
      os << "  ";
    });
    os << '\n';
  };
  portLine("       Port Id ", [](const StpPort* p) { return static_cast<int>(p->portNumber); });
  portLine("        Lan No ", [](const StpPort* p) { return p->LanNumber(); });
}

void WriteStateLine(std::ostream& os, const SimWorld& world) {
  ForEachShownBridge(world, [&](const StpBridge* b) {
    ForEachShownPort(b, [&](const StpPort* p) { os << RoleChar(p) << StateChar(p) << ' '; });
    os << "  ";
  });
  os << '\n';
}

void FormatLine(std::ostream& os, const CDisplayLine& line) {
  os << (line.marked ? '#' : ' ');
  if (line.opensStep) {
    // Milliseconds are split into seconds and a zero-filled fraction: 2005 prints as 2.005. The
    // fill character stays set on the stream, so it goes back to a blank before the step number.
    os << std::setfill(' ') << std::setw(4) << line.time / 1000 << '.' << std::setfill('0') << std::setw(3)
       << line.time % 1000 << ' ' << std::setfill(' ') << std::setw(3) << line.step << ' ';
  } else {
    os << std::string(12, ' ');
  }
  os << "  " << line.text;
}

void BuildActivityList(SimScenario& scenario, bool listTxBpdus, bool listRxBpdus, const ChangeWriter& changes,
                       const StepVisitor& alsoEach) {
  scenario.lines.Clear();
  // Must come before the walk, since WriteStateLine and the BPDU loops skip any port not yet
  // listed.
  ComputeColumns(scenario);
  std::ostringstream buffer;
  for (SimWorld* w : scenario.Steps()) {
    WriteStateLine(buffer, *w);
    // The state line is taken first, so it leads the lines of its step, and TakeLines sets
    // opensStep on this kind alone.
    TakeLines(buffer, scenario.lines, CDisplayLine::StateLine, *w);
    ForEachShownBridge(*w, [&](const StpBridge* b) {
      ForEachShownPort(b, [&](const StpPort* p) {
        if (listTxBpdus)
          for (const StpBpduTs& e : p->txLog) FormatBpduLine(buffer, *p, e.bpdu, e.lanNumber, false);
        if (listRxBpdus)
          for (const StpBpduTs& e : p->rxLog) FormatBpduLine(buffer, *p, e.bpdu, e.lanNumber, true);
      });
    });
    TakeLines(buffer, scenario.lines, CDisplayLine::BpduLine, *w);
    if (changes) {
      changes(w->Time(), buffer);
      TakeLines(buffer, scenario.lines, CDisplayLine::ChangeLine, *w);
    }
    if (alsoEach) alsoEach(*w);
  }
}

void WriteActivityList(const SimScenario& scenario, std::ostream& os) {
  WriteColumnHeader(os, *scenario.head);
  os << '\n';
  for (const auto& line : scenario.lines) {
    FormatLine(os, line);
    os << '\n';
  }
  os << '\n';
}

std::string ActivityWindowText(SimScenario& scenario, int height, int width) {
  CDisplayLineArray& lines = scenario.lines;
  lines.MarkStep(scenario.currentWorld->step);
  const long last = std::max(static_cast<long>(height - 4), std::max(0L, lines.LastMarked()));
  const long first = std::max(0L, last - height + 4);

  std::ostringstream os;
  WriteColumnHeader(os, *scenario.currentWorld);
  os << '\n';
  for (long i = first; i <= last && i < static_cast<long>(lines.size()); ++i) {
    FormatLine(os, lines[static_cast<std::size_t>(i)]);
    os << '\n';
  }
  // The marks serve this one text; left in place they would print as '#' in the next window or in
  // the whole log.
  lines.UnmarkAll();

  std::string text;
  std::istringstream in(os.str());
  for (std::string line; std::getline(in, line);) {
    // The cut is made on the finished text, so header lines are shortened too. A width of zero or
    // less leaves empty lines.
    if (static_cast<int>(line.size()) > width) line.resize(static_cast<std::size_t>(std::max(width, 0)));
    text += line;
    text += '\n';
  }
  return text;
}
