/*
 * Builds a Topology from a built-in kind and its size or from a text given with --from, draws it
 * into a document and saves that. Run settles the source first, then appends the command line's
 * timers to the topology's settings, and only then checks the network's reach, so the warning
 * judges the timers that are drawn. Timed events are played into the drawn document through a
 * session before it is saved. Failures leave as CliFailure with an exit status. Notes and warnings
 * go to standard error, which leaves standard output to the port mapping and the closing summary.
 */
#include "apps/cli/new_cmd.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include <unistd.h>
#include <span>

#include "apps/cli/cli_io.h"
#include "apps/cli/commands.h"
#include "apps/cli/facts.h"
#include "apps/cli/session.h"
#include "apps/topology/import/import.h"
#include "apps/topology/layout.h"
#include "apps/topology/settable.h"
#include "apps/topology/topology.h"
#include "host/memory_host.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

// The topology's timed changes become the page's recorded changes, made
// as a script's `at` lines make them, so the drawing alone replays them.
void RecordEvents(const host::Ref<host::MemDocument>& doc, const Topology& t, const std::string& source) {
  // The session works on the document that Run saves afterwards, so the recorded changes reach the
  // file only if this function runs before SaveDrawing.
  Session s(doc, "");
  // The calculations write results files nobody asked for: into a folder of
  // their own, removed after, so that no file of the user's is touched.
  std::error_code ec;
  // The process id in the name keeps two runs at the same time out of each other's folder.
  const std::filesystem::path scratch = std::filesystem::temp_directory_path(ec) /
                                        ("rstpsim-new-" + std::to_string(static_cast<long>(::getpid())));
  std::filesystem::create_directories(scratch, ec);
  if (ec) throw CliFailure{kExitFailed, "a folder for the calculations' results cannot be made: " + ec.message()};
  // Removes the folder on every way out, the throw in the loop below included. A failed removal is
  // ignored, since a destructor that runs during a throw must not throw itself. Declared after the
  // session, the guard runs before the session is destroyed.
  struct Scratch {
    std::filesystem::path dir;
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } scratchGuard{scratch};
  // The results folder is set before the session starts and so before any event line runs.
  s.ResultsInto(scratch.string());
  s.Start(false);
  for (const TopoEvent& e : t.events) {
    // An event with the words link, L1, down becomes the script line: at, its time in seconds,
    // link, L1, down.
    std::vector<std::string> words = {"at", Seconds(e.timeMs)};
    words.insert(words.end(), e.words.begin(), e.words.end());
    try {
      (void)RunScriptLine(s, words, nullptr, nullptr);
    } catch (const CliFailure& f) {
      // Whatever status the script line failed with, it leaves here as kExitFailed, pointing at
      // the line of the topology text that declared the event.
      throw CliFailure{kExitFailed, source + ":" + std::to_string(e.line) + ": at: " + f.message};
    }
  }
}


// Shown as the footer of the command's help. It describes what --from reads as a topology text, so
// a change to that syntax needs a change here too.
const char* kTopologyHelp = R"(The topology text, one statement a line ('#' starts a comment):
  bridge NAME [number=HEX] [priority=N] [forceVersion=2|0] [power=on|off]
  link [NAME] NAME.PORT NAME.PORT
  hub NAME NAME.PORT NAME.PORT ...
  port NAME.PORT [cost=N] [priority=HEX] [edge]
  set SETTING VALUE                 a page setting, such as set MaxAge 23
  at T link LINK down|up, at T bridge NAME off|on
PORT is the slot 1 to 8; a bridge without number= takes the next free
number in the order declared; the lowest priority, then number, becomes
the root.)";

// The arguments a kind's make function may draw on. The two strings are references into the
// NewCommand, so a Sizes must not outlive it; Run makes one just for the call. A negative links or
// hubs means that the option was not given.
struct Sizes {
  const std::string& kind;
  const std::string& size;
  int fanout;
  std::uint32_t seed;
  int links, hubs;

  // Reads SIZE as a whole number, with `what` completing the message. std::stoi stops at the first
  // character it cannot use, so the length it used is compared with the whole text: "12" gives 12,
  // while "12x" uses two of three characters and is refused. Text without a number and numbers too
  // large for an int throw inside the try and end in the same message. The sign is not looked at
  // here.
  int Count(const char* what) const {
    if (size.empty()) throw CliFailure{kExitUsage, "new " + kind + " needs " + what};
    try {
      std::size_t used = 0;
      const int n = std::stoi(size, &used);
      if (used == size.size()) return n;
    } catch (const std::exception&) {
    }
    throw CliFailure{kExitUsage, "new " + kind + ": '" + size + "' is not " + what};
  }
};

// The kinds of network `new` draws, each with what its SIZE means.
struct Kind {
  const char* name;
  Topology (*make)(const Sizes&);
};
// Run looks KIND up in this table by name, and KindNames lists it in this order for the error
// messages. The lambdas capture nothing, which is what lets them convert to plain function
// pointers.
constexpr Kind kKinds[] = {
    {"empty",
     [](const Sizes& s) {
       if (!s.size.empty()) throw CliFailure{kExitUsage, "new empty takes no size, but was given '" + s.size + "'"};
       return Topology{};
     }},
    {"line", [](const Sizes& s) { return MakeLine(s.Count("a bridge count")); }},
    {"ring", [](const Sizes& s) { return MakeRing(s.Count("a bridge count")); }},
    {"star", [](const Sizes& s) { return MakeStar(s.Count("a leaf count")); }},
    {"grid",
     [](const Sizes& s) {
       auto rc = ParseGridSize(s.size);
       if (!rc) throw CliFailure{kExitUsage, "new grid needs ROWSxCOLUMNS, such as 3x4"};
       return MakeGrid(rc->first, rc->second);
     }},
    {"tree", [](const Sizes& s) { return MakeTree(s.Count("a depth"), s.fanout); }},
    {"random",
     [](const Sizes& s) {
       const int n = s.Count("a bridge count");
       // The defaults follow the bridge count: 12 bridges get 6 extra links and 2 hubs, 4 bridges
       // get 2 links and 1 hub. An explicit 0 is kept and means none.
       return MakeRandom(n, s.seed, s.links >= 0 ? s.links : n / 2, s.hubs >= 0 ? s.hubs : std::max(1, n / 5));
     }},
};

// Information travels from the root one Message Age increment a hop: a
// designated port d hops from the root sends message age d * increment,
// and the port that receives it keeps it for MaxAge - (d + 1) * increment,
// which must outlast the next BPDU, a HelloTime later (seconds). The
// increment grows with MaxAge (a sixteenth of it, in whole seconds), so no
// MaxAge reaches further than 23 s does: d up to 20 with HelloTime 1.
int IncrementS(int maxAgeS) { return std::max(1, (maxAgeS * 1000 / 16 + 500) / 1000); }
// With MaxAge 20 and HelloTime 2 the increment is 1, so 16 designated hops pass (17 + 2 < 20) and
// 17 do not (18 + 2 = 20).
bool Covers(int maxAgeS, int helloS, int designatedHops) {
  return (designatedHops + 1) * IncrementS(maxAgeS) + helloS < maxAgeS;
}
constexpr int kMaxMaxAgeS = 32;  // the most the page takes

// The smallest MaxAge from `from` up that covers, or 0.
int EnoughMaxAge(int from, int helloS, int designatedHops) {
  // Every value is tried because reach does not simply grow with MaxAge: at 24 the increment
  // rounds up to 2, so with HelloTime 2 and 15 hops 23 covers (16 + 2) but 24 does not (32 + 2).
  for (int m = from; m <= kMaxMaxAgeS; ++m)
    if (Covers(m, helloS, designatedHops)) return m;
  // No MaxAge can be 0, so callers test the result as a condition.
  return 0;
}

// The last entry of a name wins. Run relies on this when it appends --max-age and --hello-time
// behind the topology's own settings. The value must begin with a number, or std::stoi throws.
int SettingOf(const Topology& t, std::string_view name, int otherwise) {
  for (const auto& [setting, value] : t.settings)
    if (setting == name) otherwise = std::stoi(value);
  return otherwise;
}

// Says, on standard error, when the farthest BPDU from the root is out of
// MaxAge's reach, and the MaxAge (and HelloTime) that reaches it; beyond
// what any does, says the limit and that a central root shortens the way.
void WarnDiameter(const Topology& t) {
  if (t.bridges.empty()) return;
  const int maxAge = SettingOf(t, vocabulary::kMaxAgeSetting.name, 20);
  const int hello = SettingOf(t, vocabulary::kHelloTimeSetting.name, 2);
  // The bridges of each LAN: a link's two, a hub's all.
  std::vector<std::vector<int>> lans;
  for (const auto& [a, b] : t.links) lans.push_back({a.bridge, b.bridge});
  for (const TopoHub& h : t.hubs) {
    lans.emplace_back();
    for (const PortEnd& e : h.ends) lans.back().push_back(e.bridge);
  }
  // Neighbours of each bridge, one hop away across a shared LAN; a hub of three bridges makes each
  // a neighbour of the other two. Parallel links enter a neighbour twice, which the search below
  // tolerates.
  std::vector<std::vector<int>> next(t.bridges.size());
  for (const auto& lan : lans)
    for (int a : lan)
      for (int b : lan)
        if (a != b) next[static_cast<std::size_t>(a)].push_back(b);
  std::size_t root = 0;
  // The lowest priority wins and the number breaks ties: priority 4096 with number 9 beats
  // priority 32768 with number 5.
  for (std::size_t i = 1; i < t.bridges.size(); ++i)
    if (std::pair(t.bridges[i].priority, t.bridges[i].number) < std::pair(t.bridges[root].priority, t.bridges[root].number))
      root = i;
  std::vector<int> hops(t.bridges.size(), -1);
  std::vector<std::size_t> queue = {root};
  hops[root] = 0;
  // A breadth-first search: the queue grows while it is walked, and the first visit gives a bridge
  // its smallest hop count. Bridges not connected to the root keep -1.
  for (std::size_t q = 0; q < queue.size(); ++q)
    for (int n : next[queue[q]])
      if (hops[static_cast<std::size_t>(n)] < 0) {
        hops[static_cast<std::size_t>(n)] = hops[queue[q]] + 1;
        queue.push_back(static_cast<std::size_t>(n));
      }
  // On each LAN the bridge nearest the root is designated; the farthest of
  // those sends the oldest information.
  int designated = -1;
  // In a line A, B, C with A as the root the hops are 0, 1 and 2. The nearest bridge is 0 hops
  // away on LAN A-B and 1 on LAN B-C, so designated becomes 1.
  for (const auto& lan : lans) {
    int nearest = -1;
    for (int b : lan) {
      const int h = hops[static_cast<std::size_t>(b)];
      if (h >= 0 && (nearest < 0 || h < nearest)) nearest = h;
    }
    if (lan.size() > 1) designated = std::max(designated, nearest);
  }
  const std::size_t far = static_cast<std::size_t>(std::max_element(hops.begin(), hops.end()) - hops.begin());
  // A negative value means that no LAN of two or more ends is connected to the root, so no
  // information has to travel.
  if (designated < 0 || Covers(maxAge, hello, designated)) return;
  std::string advice;
  // The present HelloTime is kept if a larger MaxAge is enough: 18 hops with HelloTime 2 give 22.
  // Otherwise HelloTime 1 is tried from the smallest MaxAge up: 20 hops fail with HelloTime 2 at
  // every MaxAge, but 23 with HelloTime 1 covers them (21 + 1 < 23).
  if (const int m = EnoughMaxAge(maxAge + 1, hello, designated)) {
    advice = "set MaxAge " + std::to_string(m) + " (--max-age " + std::to_string(m) + ", a 'set MaxAge " +
             std::to_string(m) + "' line in the topology text, or the script command)";
  } else if (const int m1 = hello > 1 ? EnoughMaxAge(1, 1, designated) : 0) {
    advice = "set MaxAge " + std::to_string(m1) + " and HelloTime 1 (--max-age " + std::to_string(m1) +
             " --hello-time 1, or 'set' lines in the topology text or the script)";
  } else {
    advice = "no MaxAge up to 32 s reaches it: under this draft the message age grows by a sixteenth of MaxAge "
             "a hop, so information reaches at most about 21 hops from the root (MaxAge 23 s with HelloTime 1 "
             "s); give a central bridge a lower priority (bridge NAME priority=4096) so that it becomes the root";
  }
  std::fprintf(stderr,
               "rstpsim: warning: bridge %s is %d hops from the root %s, beyond what MaxAge %d s covers: its "
               "information would keep ageing out and the run would not settle; %s\n",
               t.bridges[far].name.c_str(), hops[far], t.bridges[root].name.c_str(), maxAge, advice.c_str());
}

std::string KindNames() {
  std::string names;
  for (const Kind& k : kKinds) names += (names.empty() ? "" : ", ") + std::string(k.name);
  return names;
}

}  // namespace

void NewCommand::Add(CLI::App& command) {
  // The list of kinds in this help is written by hand, so a new entry in kKinds has to be added
  // here as well.
  command.add_option("KIND", kind_, "empty | line N | ring N | star N | grid RxC | tree DEPTH | random N");
  command.add_option("SIZE", size_, "the bridge count (line, ring, random), the leaf count (star), RxC (grid) or the depth (tree)");
  command.add_option("--from", from_, "read the network from a topology text, a containerlab or netlab topology or a DOT graph (- for standard input)");
  command.add_option("--format", format_, "what --from reads: clab, netlab or dot (default: by the file's name, else a topology text)");
  command.add_option("-o,--output", output_, "the drawing file to write")->required();
  command.add_option("--name", name_, "the document's name (default: the output file's name)");
  command.add_option("--max-age", maxAge_, "the page's MaxAge, 6 to 32 seconds (default 20; new advises one when the network needs it)");
  command.add_option("--hello-time", helloTime_, "the page's HelloTime, 1 to 8 seconds (default 2)");
  command.add_option("--fanout", fanout_, "tree: children of each bridge (1 to 7)")->capture_default_str();
  command.add_option("--seed", seed_, "random: the seed; the same seed gives the same network")->capture_default_str();
  command.add_option("--links", links_, "random: links beyond the ones that connect every bridge (default N/2)");
  command.add_option("--hubs", hubs_, "random: hubs joining two to four bridges (default N/5, at least 1)");
  command.footer(kTopologyHelp);
}

int NewCommand::Run() {
  Files files;
  Topology t;
  std::string mapping;  // an imported file's interfaces on the drawing's ports
  if (!format_.empty() && from_.empty()) throw CliFailure{kExitUsage, "new: --format goes with --from"};
  if (!from_.empty()) {
    if (!kind_.empty()) throw CliFailure{kExitUsage, "new takes either KIND or --from, not both"};
    std::optional<ImportFormat> format = FormatOfPath(from_);
    if (!format_.empty()) {
      // An explicit --format overrides the guess from the file's name. If neither names a format,
      // the input is parsed as a topology text.
      format = FormatOfWord(format_);
      if (!format) throw CliFailure{kExitUsage, "new: unknown --format '" + format_ + "' (clab, netlab or dot)"};
    }
    files.Input(from_);
    const std::string text = ReadInput(from_, 1u << 20);
    const std::string source = from_ == "-" ? "standard input" : from_;
    try {
      if (format) {
        Imported imported = ReadImported(*format, text, source);
        for (const std::string& note : imported.notes) std::fprintf(stderr, "rstpsim: note: %s\n", note.c_str());
        for (const std::string& line : imported.mapping) mapping += line + "\n";
        t = std::move(imported.topology);
      } else {
        t = ParseTopology(text, source);
      }
    } catch (const TopologyError& e) {
      throw CliFailure{kExitFailed, e.message};
    }
  } else {
    if (kind_.empty()) throw CliFailure{kExitUsage, "new needs a KIND (" + KindNames() + ") or --from"};
    const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const Kind& k) { return kind_ == k.name; });
    if (kind == std::end(kKinds)) throw CliFailure{kExitUsage, "new: unknown kind '" + kind_ + "' (" + KindNames() + ")"};
    try {
      t = kind->make(Sizes{kind_, size_, fanout_, seed_, links_, hubs_});
    } catch (const TopologyError& e) {
      // Here the rejected values came from the command line, so this is a usage error; the same
      // exception from a file's contents is a failed run.
      throw CliFailure{kExitUsage, "new " + kind_ + ": " + e.message};
    }
  }
  // The timers asked for on the command line win over the topology's.
  for (const auto& [option, value, setting] : {std::tuple{"--max-age", &maxAge_, &vocabulary::kMaxAgeSetting},
                                               std::tuple{"--hello-time", &helloTime_, &vocabulary::kHelloTimeSetting}}) {
    if (value->empty()) continue;
    // The rule is used without a null check, so both settings in the loop must be ones that
    // FindPageSetting knows.
    const PageSettingRule* rule = FindPageSetting(std::string(setting->name));
    const Checked c = CheckPageSetting(*rule, *value);
    if (!c.error.empty()) throw CliFailure{kExitUsage, std::string("new: ") + option + ": " + c.error};
    t.settings.emplace_back(rule->name, c.text);
  }
  files.Output(output_, "the output");
  const std::string name = name_.empty() ? std::filesystem::path(output_).stem().string() : name_;
  // Must follow the loop above, which may have changed the MaxAge and HelloTime read here.
  WarnDiameter(t);
  host::Ref<host::MemDocument> doc = DrawTopology(t, name);
  if (!t.events.empty()) RecordEvents(doc, t, from_ == "-" ? "standard input" : from_);
  SaveDrawing(*doc, output_);
  Print(mapping);
  if (t.bridges.empty()) {
    Print(output_ + ": an empty page with its page objects and settings; draw the network on it with 'rstpsim edit " +
          output_ + "'\n");
  } else {
    Print(output_ + ": " + Counted(t.bridges.size(), "bridge") + ", " + Counted(t.links.size(), "link") + ", " +
          Counted(t.hubs.size(), "hub") + "\n");
  }
  return kExitDone;
}

}  // namespace rstpsim
