/*
 * Builds the report as one HTML string and writes it to disk. BuildReport shows the steps in a
 * single walk: from each it reads the network's state, which StepChanges turns into differences,
 * and gives the step's world to StepScan for the timeline and, when the run is known only from its
 * steps, to LookChanges for the figures. The page goes into its stream from top to bottom, so the
 * walk has to end before the figures are written. Steps must come in time order, since both
 * collectors compare a world with what they kept from earlier ones.
 */
#include "report/run_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <sstream>
#include <vector>

#include "drawing/render.h"
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "picture/line_ends.h"
#include "picture/network_svg.h"
#include "picture/picture.h"
#include "files/atomic_file.h"
#include "sim/activity_log.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/analysis.h"
#include "stp/bpdu.h"
#include "stp/bridge.h"
#include "stp/port.h"

// Declared at global scope because a declaration inside the namespace would name a different
// function, report::ReportAsset. The text it returns goes into the page unescaped.
std::string_view ReportAsset(std::string_view name);

namespace report {

namespace {

// Packs three bytes into 24 bits and emits them as four 6-bit digits, with '=' for digits that
// have no input byte. For "M" (0x4D) n is 0x4D0000, the digits are 19 and 16, and the result is
// "TQ==".
std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    // Without the step through unsigned char, a byte of 0x80 or more would be sign-extended where
    // char is signed, and its high bits would overwrite the first byte's.
    if (i + 1 < bytes.size()) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// Text in the gzip format, which a browser's DecompressionStream reads.
std::string Gzip(const std::string& text) {
  z_stream z{};
  // Adding 16 to the window size of 15 bits makes zlib write a gzip header and trailer instead of
  // its own.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
  // deflateBound gives an upper limit for the compressed size, which lets the single deflate call
  // below finish with no loop for more output space.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Tested only after deflateEnd, so the stream's memory is released before the throw.
  if (status != Z_STREAM_END) throw std::bad_alloc();
  return out;
}

std::string Seconds(std::int32_t ms) { return drawing::TimeText(ms) + " s"; }

std::string Hex(std::uint32_t rgb) {
  // Exactly '#', six digits and the terminating zero. The mask below keeps a value with higher
  // bits set from needing more than six digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFF);
  return text;
}

// A port's role and state in one step, as the picture's looks tell them.
struct Look {
  // State 0 is learning, 1 forwarding and 2 discarding. LookWords and the bar heights in
  // WriteTimeline both rely on this numbering.
  int roleKey = 0, state = 0;
  friend bool operator==(const Look&, const Look&) = default;
};

// The colour of a role and the words for a role and state, from the looks
// the pictures use.
std::uint32_t RoleColour(int roleKey) {
  // Only the role varies and the other arguments are fixed, so the colour depends on the role
  // alone. The look's arrow is a number held as text, hence the atoi; a role without a matching
  // line end look gets the red fallback.
  const drawing::ArrowLook look = drawing::NearEndLook(roleKey, 2, false, 2);
  const picture::LineEndLook* l = picture::FindLineEndLook(std::atoi(look.arrow));
  return l ? l->rgb : 0xd01c1c;
}

std::string LookWords(const Look& look) {
  static const char* const kRoles[] = {"unknown role", "disabled", "root port", "designated", "alternate", "backup",
                                       "not powered"};
  static const char* const kStates[] = {"learning", "forwarding", "discarding"};
  // A key outside 0 to 6 reads as "unknown role". The state has no such check and must already be
  // 0 to 2. Role 2 with state 1 gives "root port, forwarding", while roles 1 and 6 stand alone
  // because a state would add nothing to them.
  const int role = look.roleKey >= 0 && look.roleKey <= 6 ? look.roleKey : 0;
  if (role == 1 || role == 6) return kRoles[role];
  return std::string(kRoles[role]) + ", " + kStates[look.state];
}

// The steps' last change of a port's role or state or a bridge's power,
// and what FiguresOfSteps makes of it, gathered step by step.
class LookChanges {
 public:
  void Add(const SimWorld& w) {
    ++steps_;
    end_ = w.Time();
    // The bridges form a ring whose head is not a bridge itself, so the walk starts at its
    // successor and ends on coming back to it.
    for (StpBridge* b = w.bridges->next; b != w.bridges; b = b->next) {
      // try_emplace leaves an existing entry untouched, so `at` still holds the power from the
      // step before. A bridge seen for the first time is only recorded and does not count as a
      // change; the ports below are treated alike.
      auto [at, fresh] = power_.try_emplace(b->bridgeNumber, b->power);
      if (!fresh && at->second != b->power) lastChange_ = w.Time();
      at->second = b->power;
      b->ForEachPort([&](StpPort* p) {
        // Forwarding wins over learning when both are set. These looks are only compared with one
        // another and never put into words or colours, so the port's own role value will do here.
        const Look look{p->role, p->forwarding ? 1 : p->learning ? 0 : 2};
        auto [seen, added] = looks_.try_emplace({b->bridgeNumber, p->portNumber}, look);
        if (!added && !(seen->second == look)) lastChange_ = w.Time();
        seen->second = look;
      });
    }
  }

  // A run known only from its steps settled unless it went on past the backstop.
  static bool Settled(std::int32_t endMs, std::int32_t backstopSecs) { return endMs <= backstopSecs * 1000; }

  RunFigures Figures(std::int32_t backstopSecs, std::int64_t bpdusSent) const {
    RunFigures figures;
    figures.bpdusSent = bpdusSent;
    figures.result.steps = steps_;
    const bool settled = Settled(end_, backstopSecs);
    figures.result.outcome = settled ? CalcOutcome::Settled : CalcOutcome::AtBackstop;
    // A settled run is timed by its last change, not by its last step. With a backstop of 50
    // seconds, a last change at 30000 ms and an end at 35000 ms give 30000; an end at 50200 ms
    // gives 50200. A run in which nothing changed settles at 0.
    figures.result.timeMs = settled ? lastChange_ : end_;
    return figures;
  }

 private:
  std::map<std::pair<std::int32_t, int>, Look> looks_;
  std::map<std::int32_t, std::int32_t> power_;
  std::int32_t lastChange_ = 0, steps_ = 0, end_ = 0;
};

// One listed port across the run: its looks from step to step.
struct PortRow {
  std::int32_t bridge = 0, port = 0;
  std::string label;
  // A span lasts until the next one starts, and the last one until the run ends. Neighbouring
  // spans differ in role or state.
  std::vector<std::pair<std::int32_t, Look>> spans;  // start time, look
};

// What the report gathers from each step's world in turn: every listed
// port's looks for the timeline, and the ports not at the edge that began
// forwarding, each of which starts a topology change.
class StepScan {
 public:
  void Add(const SimWorld& w) {
    for (StpBridge* b = w.bridges->next; b != w.bridges; b = b->next) {
      b->ForEachPort([&](StpPort* p) {
        // A port not met before is entered as not forwarding, so one that already forwards in its
        // first step counts as having begun.
        bool& was = forwarding_[{b->bridgeNumber, p->portNumber}];
        if (p->forwarding && !was && !p->operEdge) ++topologyChanges_;
        was = p->forwarding;
        // Leaves only this port's turn, not the whole walk. It stands after the forwarding record
        // is updated, so topology changes of unlisted ports are counted although they get no row.
        if (b->listedPortCount <= 0 || !p->listed) return;
        PortRow& row = rows_[{b->bridgeNumber, p->portNumber}];
        // An empty label marks a row that has just been made. The label is taken from the port's
        // first listed step and kept from then on.
        if (row.label.empty()) {
          row.bridge = b->bridgeNumber;
          row.port = p->portNumber;
          std::ostringstream label;
          WriteLinePrefix(label, *p);
          row.label = label.str();
        }
        const Look look{drawing::RoleKey(*p), drawing::StateIndex(*p)};
        // Opens a span only when the look differs from the latest one, so a port that stays the
        // same for a hundred steps has a single entry.
        if (row.spans.empty() || !(row.spans.back().second == look)) row.spans.emplace_back(w.Time(), look);
      });
    }
  }

  std::vector<PortRow> Timeline() const {
    // The map's key order puts the rows in order of bridge number, then port number.
    std::vector<PortRow> out;
    for (const auto& [key, row] : rows_) out.push_back(row);
    return out;
  }
  std::int64_t TopologyChanges() const { return topologyChanges_; }

 private:
  std::map<std::pair<std::int32_t, int>, PortRow> rows_;
  std::map<std::pair<std::int32_t, int>, bool> forwarding_;
  std::int64_t topologyChanges_ = 0;
};

constexpr int kLabelWidth = 64, kChartWidth = 860, kRowHeight = 18;

// Whether a finding is about a row's port: named itself, or its bridge named
// without any of its ports.
bool FindingCovers(const analysis::Finding& f, const PortRow& row) {
  if (std::find(f.ports.begin(), f.ports.end(), analysis::PortName{row.bridge, row.port}) != f.ports.end()) return true;
  if (std::find(f.bridges.begin(), f.bridges.end(), row.bridge) == f.bridges.end()) return false;
  // With ports of the same bridge named, only those ports' rows are covered. A finding naming
  // bridge 3 and port 1 of bridge 3 covers that one row; naming bridge 3 and port 1 of bridge 4,
  // it covers all rows of bridge 3 and the one of bridge 4.
  return std::none_of(f.ports.begin(), f.ports.end(), [&](const analysis::PortName& p) { return p.bridge == row.bridge; });
}

// The first step at or after `ms`; one past the last when none is.
std::int32_t StepAt(const std::vector<std::int32_t>& times, std::int32_t ms) {
  // Needs ascending times. With steps at 0, 2000, 2000 and 5000 ms, 2000 gives step 2 (the first
  // of the equals), 2001 gives step 4 and 6000 gives 5.
  return static_cast<std::int32_t>(std::lower_bound(times.begin(), times.end(), ms) - times.begin()) + 1;
}

// The timeline as drawn before its script runs: a step per event (every
// recorded step one column wide, whatever time lies between), so a heal of
// a few milliseconds after seconds of quiet is as wide as its steps. Each
// mark carries its steps (data-s) and milliseconds (data-t), which the
// script places on the scale the reader picks.
void WriteTimeline(std::ostream& os, const std::vector<PortRow>& rows, const std::vector<std::int32_t>& times,
                   const std::vector<std::int32_t>& changes, const std::vector<analysis::Finding>& findings) {
  const std::int32_t count = static_cast<std::int32_t>(times.size());
  const std::int32_t endMs = times.empty() ? 0 : times.back();
  // At least 1, so that a run without steps does not divide by zero below.
  const double span = std::max(count, 1);
  // Tenths of a pixel are as fine as a screen shows.
  auto x = [&](std::int32_t step) {
    return std::round(10 * (kLabelWidth + kChartWidth * (static_cast<double>(step - 1) / span))) / 10;
  };
  const int height = static_cast<int>(rows.size()) * kRowHeight + 24;
  os << "<svg id=\"timeline\" width=\"" << kLabelWidth + kChartWidth + 10 << "\" height=\"" << height
     << "\" data-end-ms=\"" << endMs << "\" data-steps=\"" << count << "\" data-label=\"" << kLabelWidth
     << "\" data-chart=\"" << kChartWidth
     << "\" role=\"img\" aria-label=\"Roles and states of every port, step by step\">\n"
     << "<defs><clipPath id=\"chart\"><rect x=\"" << kLabelWidth << "\" y=\"0\" width=\"" << kChartWidth
     << "\" height=\"" << height << "\"/></clipPath></defs>\n";
  // The labels stay outside the clipped group: they lie left of the chart's rectangle and would be
  // cut away inside it.
  for (std::size_t r = 0; r < rows.size(); ++r)
    os << "<text x=\"0\" y=\"" << static_cast<int>(r) * kRowHeight + 13 << "\" class=\"port\">"
       << picture::EscapeMarkup(rows[r].label) << "</text>\n";
  os << "<g clip-path=\"url(#chart)\">\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int top = static_cast<int>(r) * kRowHeight;
    const auto& spans = rows[r].spans;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const std::int32_t from = spans[i].first, to = i + 1 < spans.size() ? spans[i + 1].first : endMs;
      // `b` is the first step after the span. The last span takes count + 1 so that the final
      // step's own column is filled: in a run of four steps, a look that starts at step 4 covers 4
      // to 5.
      const std::int32_t a = StepAt(times, from), b = i + 1 < spans.size() ? StepAt(times, to) : count + 1;
      const Look& look = spans[i].second;
      // Forwarding fills the row, learning half of it, discarding a thin band.
      const double h = look.state == 1 ? 14 : look.state == 0 ? 8 : 3;
      // All bars end 16 pixels below the row's top: a forwarding bar starts at 2, a discarding one
      // at 13. The minimum width keeps a span visible when it starts and ends in the same column,
      // as happens when two steps share one time.
      os << "<rect x=\"" << x(a) << "\" y=\"" << top + 2 + (14 - h) << "\" width=\"" << std::max(std::round(10 * (x(b) - x(a))) / 10, 0.8)
         << "\" height=\"" << h << "\" fill=\"" << Hex(RoleColour(look.roleKey)) << "\" data-s=\"" << a << " " << b
         << "\" data-t=\"" << from << " " << to << "\"><title>"
         << picture::EscapeMarkup(rows[r].label + ": " + LookWords(look) + " from " + Seconds(from)) << "</title></rect>\n";
      if (i > 0)
        os << "<line x1=\"" << x(a) << "\" x2=\"" << x(a) << "\" y1=\"" << top << "\" y2=\"" << top + kRowHeight
           << "\" class=\"tick\" data-s=\"" << a << "\" data-t=\"" << from << "\"/>\n";
    }
  }
  // Findings over the rows they are about, drawn last so that they show.
  for (std::size_t n = 0; n < findings.size(); ++n) {
    const analysis::Finding& f = findings[n];
    // Keeps the end from lying before the start or after the last step, so a finding without a
    // later end is treated as a moment.
    const std::int32_t to = std::min(std::max(f.toMs, f.fromMs), endMs);
    // A finding that lasts to the end gets one more column to take in the last step, and any
    // finding is at least one column wide. With steps at 0, 1000, 2000 and 3000 ms, one from 1000
    // to 3000 runs from 2 to 4, or to 5 when it lasts to the end.
    const std::int32_t a = StepAt(times, f.fromMs), b = std::max(StepAt(times, to) + (f.lastsToEnd ? 1 : 0), a + 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (!FindingCovers(f, rows[r])) continue;
      // Counted from 1, so the number agrees with the one the ordered list of findings shows in
      // BuildReport.
      os << "<rect class=\"finding\" data-finding=\"" << n + 1 << "\" data-kind=\"" << analysis::FindingKindName(f.kind)
         << "\" x=\"" << x(a) << "\" y=\"" << static_cast<int>(r) * kRowHeight << "\" width=\""
         << std::max(x(b) - x(a), 2.0) << "\" height=\"" << kRowHeight << "\" data-s=\"" << a << " " << b
         << "\" data-t=\"" << f.fromMs << " " << to << "\"><title>"
         << picture::EscapeMarkup(std::to_string(n + 1) + ". " + f.text) << "</title></rect>\n";
    }
  }
  const int bottom = static_cast<int>(rows.size()) * kRowHeight;
  for (std::int32_t t : changes) {
    // A change recorded between two steps is drawn at the later one.
    const std::int32_t a = StepAt(times, t);
    os << "<line x1=\"" << x(a) << "\" x2=\"" << x(a) << "\" y1=\"0\" y2=\"" << bottom << "\" class=\"change\" data-s=\""
       << a << "\" data-t=\"" << t << "\"><title>Recorded change at " << Seconds(t) << "</title></line>\n";
  }
  os << "<line id=\"cursor\" x1=\"" << kLabelWidth << "\" x2=\"" << kLabelWidth << "\" y1=\"0\" y2=\"" << bottom
     << "\"/>\n</g>\n";
  os << "<text id=\"axis-from\" x=\"" << kLabelWidth << "\" y=\"" << bottom + 16 << "\" class=\"axis\">step 1, 0 s</text>\n";
  os << "<text id=\"axis-to\" x=\"" << kLabelWidth + kChartWidth << "\" y=\"" << bottom + 16
     << "\" class=\"axis\" text-anchor=\"end\">step " << count << ", " << Seconds(endMs) << "</text>\n";
  os << "</svg>\n";
}

// JSON text made safe inside a <script> element.
std::string ScriptSafe(std::string text) {
  // A closing script tag within a JSON string would end the element early. JSON reads an escaped
  // slash as a plain slash, so the parsed text is unchanged. The search moves on by 3, the length
  // of the replacement.
  for (std::size_t at = 0; (at = text.find("</", at)) != std::string::npos; at += 3) text.replace(at, 2, "<\\/");
  return text;
}

// A value of the state as the script reads it: a place as its coordinates
// one after another.
template <class T>
void Push(nlohmann::json& list, const T& value) {
  list.push_back(value);
}
// Chosen for arrays as the more specialised overload. The N numbers go straight into the list
// without a nested one, so whoever reads it has to know N.
template <std::size_t N>
void Push(nlohmann::json& list, const std::array<double, N>& place) {
  for (double v : place) list.push_back(v);
}

// What changed from one step to the next, as the script applies it: per
// kind a flat list of index and new value(s).
nlohmann::json StepChanges(const picture::NetworkState& was, const picture::NetworkState& now) {
  nlohmann::json d = nlohmann::json::object();
  auto changed = [&](const char* key, const auto& a, const auto& b) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < b.size(); ++i)
      if (i >= a.size() || a[i] != b[i]) {
        list.push_back(i);
        Push(list, b[i]);
      }
    if (!list.empty()) d[key] = std::move(list);
  };
  changed("e", was.ends, now.ends);
  changed("l", was.links, now.links);
  changed("r", was.roots, now.roots);
  changed("o", was.outlines, now.outlines);
  changed("x", was.texts, now.texts);
  changed("g", was.places, now.places);
  changed("n", was.names, now.names);
  return d;
}

// Uses the same keys as StepChanges, because the differences are applied to this state; a key
// renamed in one must be renamed in the other. Places and names are flattened by the same Push,
// but without indexes.
nlohmann::json FullState(const picture::NetworkState& s) {
  auto flat = [](const auto& places) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& p : places) Push(list, p);
    return list;
  };
  return {{"e", s.ends}, {"l", s.links}, {"r", s.roots}, {"o", s.outlines}, {"x", s.texts}, {"g", flat(s.places)},
          {"n", flat(s.names)}};
}

// The legend of the network's marks, drawn with the network's own symbols.
void WriteLegend(std::ostream& os) {
  os << "<aside id=\"legend\">\n<h3>Links: what the ports at their ends do</h3>\n<ul>";
  // Walks the look tables themselves, so a look added there appears in the legend without a change
  // here.
  for (const picture::LinkLook& look : picture::LinkLooks())
    os << "<li><svg width=\"40\" height=\"12\"><line class=\"link " << look.name
       << "\" x1=\"2\" y1=\"6\" x2=\"38\" y2=\"6\"/></svg>" << picture::EscapeMarkup(look.meaning) << "</li>";
  os << "</ul>\n<h3>Bridges</h3>\n<ul><li><span class=\"sample\">5<br>1, 20</span>Bridge number; below it the root "
        "bridge and the root path cost it believes in</li><li><span class=\"sample root\">1<br>1, 0</span>"
     << picture::EscapeMarkup(picture::kRootMeaning) << " (its root path cost is 0)</li></ul>\n";
  // Two passes over one table, first the looks that belong at a port, then the others, each under
  // its own heading.
  for (bool atPort : {true, false}) {
    os << "<h3>" << (atPort ? "At a port: colour tells the role, mark the state" : "At a hub or free end: the BPDU the port sent")
       << "</h3>\n<ul>";
    for (const picture::LineEndLook& look : picture::LineEndLooks())
      if (look.atPort == atPort)
        os << "<li><svg width=\"40\" height=\"12\"><line x1=\"2\" y1=\"6\" x2=\"36\" y2=\"6\" stroke=\"#000\" "
              "stroke-width=\"0.6\"/><use href=\"#mk"
           << look.arrow << "\" transform=\"translate(36 6) scale(10)\"/></svg>" << picture::EscapeMarkup(look.meaning)
           << "</li>";
    os << "</ul>\n";
  }
  os << "<h3>Bridge outline</h3>\n<p>Solid: powered; dashed: powering on; dotted: switched off; coloured: STP "
        "compatibility.</p>\n<h3>Units</h3>\n<p>Times in seconds; bridge, port and LAN numbers in hexadecimal.</p>\n"
        "</aside>\n";
}

}  // namespace

analysis::Analysis AnalyseRun(const PageView& page, bool settled) { return page.Analyse(settled); }

// Walks the stored steps directly and leaves the drawing alone. BuildReport feeds the same
// collector from its own walk instead.
RunFigures FiguresOfSteps(const SimScenario& scenario, std::int32_t backstopSecs, std::int64_t bpdusSent) {
  LookChanges changes;
  for (const SimWorld* w : scenario.Steps()) changes.Add(*w);
  return changes.Figures(backstopSecs, bpdusSent);
}

std::string BuildReport(const ReportInput& input, const std::string& title) {
  const SimScenario& scenario = *input.view.scenario();
  const std::int32_t stepCount = scenario.StepCount();
  // A run known from its steps: whether it settled its last step says, when
  // the walk below finds.
  const std::optional<std::int32_t>& backstop = input.stepsBackstopSecs;
  RunFigures figures = input.figures;
  LookChanges looks;
  std::ostringstream os;
  os << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << picture::EscapeMarkup(title)
     << "</title>\n<style>" << ReportAsset("report.css") << "</style>\n</head>\n<body>\n<h1>" << picture::EscapeMarkup(title) << "</h1>\n";

  // The analysis needs this answer before the walk has produced any figures. Using the same test
  // as LookChanges::Figures on the last step's time keeps the two verdicts in agreement. A run
  // without steps is taken to end at 0.
  const bool settled = backstop ? LookChanges::Settled(stepCount > 0 ? scenario.StepTime(stepCount) : 0, *backstop)
                                 : figures.result.outcome == CalcOutcome::Settled;
  const analysis::Analysis found = AnalyseRun(input.view, settled);

  // The network drawn once, each step's changes to it as data, and what
  // the timeline and the figures need from each step, in one pass.
  StepScan scan;
  std::vector<std::int32_t> times;
  nlohmann::json steps = nlohmann::json::array();
  std::string network;
  nlohmann::json base;
  {
    // The first step has to be on the drawing before the network is drawn and read, since `base`
    // must be the state that the later differences start from. Without steps the page is drawn as
    // it stands.
    if (stepCount > 0) input.showStep(1);
    const picture::NetworkSvg drawing(input.page);
    network = drawing.Svg();
    picture::NetworkState was = drawing.Read();
    base = FullState(was);
    for (std::int32_t step = 1; step <= stepCount; ++step) {
      if (step > 1) input.showStep(step);
      // Relies on showStep having made this step the scenario's current world; the world and the
      // drawing read below must belong to the same step.
      scan.Add(*scenario.currentWorld);
      if (backstop) looks.Add(*scenario.currentWorld);
      const std::int32_t ms = scenario.currentWorld->Time();
      times.push_back(ms);
      picture::NetworkState now = drawing.Read();
      nlohmann::json d = StepChanges(was, now);
      // Stored beside the changes, so "t" must not become the key of a kind in StepChanges.
      d["t"] = ms;
      steps.push_back(std::move(d));
      was = std::move(now);
    }
  }
  // The steps cannot tell how many BPDUs were sent, so that count is carried over from the input
  // while the result is replaced.
  if (backstop) figures = looks.Figures(*backstop, figures.bpdusSent);
  const CalcResult& r = figures.result;
  const std::string settle = r.outcome == CalcOutcome::Settled ? Seconds(r.timeMs)
                                                               : std::string("not settled (") + CalcOutcomeName(r.outcome) +
                                                                     " at " + Seconds(r.timeMs) + ")";
  os << "<section class=\"figures\" id=\"figures\">\n"
     << "<div><b id=\"settle\">" << picture::EscapeMarkup(settle) << "</b>time to settle</div>\n"
     << "<div><b id=\"steps\">" << stepCount << "</b>steps</div>\n"
     << "<div><b id=\"bpdus\">" << figures.bpdusSent << "</b>BPDUs sent</div>\n"
     << "<div><b id=\"topology-changes\">" << scan.TopologyChanges()
     << "</b>topology changes (a port not at the edge began forwarding)</div>\n</section>\n";

  os << "<section id=\"findings\">";
  if (found.findings.empty()) {
    os << "<p>Findings: none.</p>";
  } else {
    os << "<p>Findings (" << found.findings.size() << "), marked in red on the timeline:</p>\n<ol>\n";
    for (const analysis::Finding& f : found.findings)
      os << "<li data-kind=\"" << analysis::FindingKindName(f.kind) << "\" data-from-ms=\"" << f.fromMs
         << "\" title=\"Click to go to it\"><span class=\"kind\">"
         << analysis::FindingKindName(f.kind) << "</span> " << picture::EscapeMarkup(f.text) << "</li>\n";
    os << "</ol>";
  }
  os << "</section>\n";

  // Opens where there is most to see: the first finding, else the end.
  std::int32_t open = stepCount;
  if (!found.findings.empty())
    open = std::min(StepAt(times, found.findings.front().fromMs), std::max(stepCount, 1));

  os << "<h2>Steps</h2>\n<div class=\"controls\">"
     << "<button id=\"first\" title=\"First step (Home)\">First</button>"
     << "<button id=\"prev\" title=\"Step back (left arrow)\">&#x25C0; Back</button>"
     << "<input type=\"range\" id=\"slider\" min=\"1\" max=\"" << std::max(stepCount, 1) << "\" value=\"" << open << "\">"
     << "<button id=\"next\" title=\"Step forward (right arrow)\">Forward &#x25B6;</button>"
     << "<button id=\"last\" title=\"Last step (End)\">Last</button>"
     << "<span id=\"where\"></span></div>\n"
     << "<div class=\"controls\">Network: <button id=\"net-fit\" class=\"on\" title=\"The whole network in the "
        "window (f)\">Fit</button><button id=\"net-in\" title=\"Zoom the network in (])\">Zoom in</button>"
        "<button id=\"net-out\" title=\"Zoom the network out ([)\">Zoom out</button><button id=\"net-actual\" "
        "title=\"The drawing's own size (1)\">Actual size</button> Drag to move; Ctrl and the wheel zoom.</div>\n"
     << "<div class=\"view\">\n<div id=\"picture\">\n"
     << (network.empty() ? "<p>The page has no network to draw.</p>" : network) << "</div>\n";
  WriteLegend(os);
  os << "</div>\n";

  std::vector<std::int32_t> changeTimes;
  const CLinePtrArray& changes = input.view.changes();
  for (int i = 0; i < changes.GetSize(); ++i) changeTimes.push_back(changes.GetAt(i)->m_timeMs);
  os << "<h2>Timeline</h2>\n<p>One row per port: its colour is the role, the height the state (full forwarding, "
        "half learning, a thin band discarding); dashed red lines are recorded changes; red bands are findings. "
        "Click to go to a step; the wheel or + and &minus; zoom, 0 shows the whole run.</p>\n"
     << "<div class=\"controls\">Scale: <button id=\"scale-steps\" class=\"on\" title=\"Every recorded step one column "
        "wide\">A step per event</button><button id=\"scale-time\" title=\"Columns in proportion to time\">Time</button>"
        " <button id=\"zoom-in\" title=\"Zoom in (+)\">+</button><button id=\"zoom-out\" title=\"Zoom out (-)\">&minus;"
        "</button><button id=\"zoom-all\" title=\"The whole run (0)\">Whole run</button></div>\n";
  WriteTimeline(os, scan.Timeline(), times, changeTimes, found.findings);

  os << "<h2>Change list</h2>\n<pre id=\"changes\">";
  std::string changeText;
  // Without the shape the text stays empty. The note for an empty list goes by the number of
  // recorded changes, not by this text.
  if (const auto& shape = input.view.markers().m_changeListShape) (void)shape->GetText(changeText);
  os << picture::EscapeMarkup(changeText) << (changes.GetSize() == 0 ? "(no recorded changes)" : "") << "</pre>\n";

  // The activity list is most of what a long run says, and says much of it
  // again from step to step: it travels compressed and the page unpacks it.
  os << "<h2>Activity list</h2>\n<pre id=\"activity\">";
  std::ostringstream header;
  // Written to a stream of its own first, because the header has to be escaped before it enters
  // the page.
  WriteColumnHeader(header, *scenario.head);
  os << picture::EscapeMarkup(header.str()) << "\n</pre>\n";
  std::string listed;
  for (const CDisplayLine& line : scenario.lines) {
    std::ostringstream text;
    // The step number and a tab lead every line, which lets the lines be told apart by step once
    // they are unpacked.
    text << line.step << '\t';
    FormatLine(text, line);
    listed += text.str();
    listed += '\n';
  }
  // The Base64 digits include neither '<' nor '&', so this text needs no escaping within the
  // script element.
  os << "<script type=\"text/plain\" id=\"activity-lines\">" << Base64(Gzip(listed)) << "</script>\n";

  // A braced list whose elements are all pairs led by a string becomes a JSON object. A bare value
  // added here would turn the whole into an array.
  const nlohmann::json data = {{"steps", steps},
                                {"base", base},
                                {"open", open},
                                {"lengths", [] {
                                   std::vector<double> l;
                                   // Seven entries, so that an entry's index is its size.
                                   for (int size = 0; size <= 6; ++size) l.push_back(picture::LineEndLength(size) * 72);
                                   return l;
                                 }()},
                                {"linkNames", [] {
                                   std::vector<std::string> names;
                                   // In the table's order, with the same names that the legend
                                   // uses as classes.
                                   for (const picture::LinkLook& look : picture::LinkLooks()) names.push_back(look.name);
                                   return names;
                                 }()}};
  // The script comes last: an inline script runs as soon as it is parsed, and by then the data and
  // the elements above it exist.
  os << "<script type=\"application/json\" id=\"report-data\">" << ScriptSafe(data.dump()) << "</script>\n<script>"
     << ReportAsset("report.js") << "</script>\n</body>\n</html>\n";
  return os.str();
}

bool WriteReport(const std::string& html, const std::filesystem::path& dir, std::string& error) {
  std::error_code ec;
  // A folder that already exists is not an error. A failure is reported through `ec` rather than
  // thrown, and is tested before anything is written.
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path path = dir / "index.html";
  if (ec) {
    error = dir.string() + ": cannot make the folder: " + ec.message();
    return false;
  }
  return files::WriteWholeFile(path, html, error);
}

}  // namespace report
