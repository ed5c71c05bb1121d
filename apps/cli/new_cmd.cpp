#include "apps/cli/new_cmd.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>
#include <span>

#include "apps/cli/cli_io.h"
#include "apps/cli/commands.h"
#include "apps/cli/facts.h"
#include "apps/cli/session.h"
#include "apps/topology/import/import.h"
#include "apps/topology/layout.h"
#include "apps/topology/topology.h"
#include "host/memory_host.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

// The topology's timed changes become the page's recorded changes, made
// as a script's `at` lines make them, so the drawing alone replays them.
void RecordEvents(const host::Ref<host::MemDocument>& doc, const Topology& t, const std::string& source) {
  Session s(doc, "");
  // The calculations write results files nobody asked for: into a folder of
  // their own, removed after, so that no file of the user's is touched.
  std::error_code ec;
  const std::filesystem::path scratch = std::filesystem::temp_directory_path(ec) /
                                        ("rstpsim-new-" + std::to_string(static_cast<long>(::getpid())));
  std::filesystem::create_directories(scratch, ec);
  if (ec) throw CliFailure{kExitFailed, "a folder for the calculations' results cannot be made: " + ec.message()};
  struct Scratch {
    std::filesystem::path dir;
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } scratchGuard{scratch};
  s.ResultsInto(scratch.string());
  s.Start(false);
  for (const TopoEvent& e : t.events) {
    std::vector<std::string> words = {"at", Seconds(e.timeMs)};
    words.insert(words.end(), e.words.begin(), e.words.end());
    try {
      (void)RunScriptLine(s, words, nullptr, nullptr);
    } catch (const CliFailure& f) {
      throw CliFailure{kExitFailed, source + ":" + std::to_string(e.line) + ": at: " + f.message};
    }
  }
}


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

struct Sizes {
  const std::string& kind;
  const std::string& size;
  int fanout;
  std::uint32_t seed;
  int links, hubs;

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
       return MakeRandom(n, s.seed, s.links >= 0 ? s.links : n / 2, s.hubs >= 0 ? s.hubs : std::max(1, n / 5));
     }},
};

// Information travels from the root one Message Age increment a hop and
// must outlive a refresh: a bridge h hops away keeps it while
// (h - 1) * increment + 2 * HelloTime <= MaxAge (seconds).
int IncrementS(int maxAgeS) { return std::max(1, (maxAgeS * 1000 / 16 + 500) / 1000); }
bool Covers(int maxAgeS, int helloS, int hops) { return (hops - 1) * IncrementS(maxAgeS) + 2 * helloS <= maxAgeS; }

// Says, on standard error, when the bridge farthest from the root is out of
// MaxAge's reach, and the MaxAge that reaches it.
void WarnDiameter(const Topology& t) {
  if (t.bridges.empty()) return;
  int maxAge = 20, hello = 2;
  for (const auto& [name, value] : t.settings) {
    if (name == vocabulary::kMaxAgeSetting.name) maxAge = std::stoi(value);
    if (name == vocabulary::kHelloTimeSetting.name) hello = std::stoi(value);
  }
  std::vector<std::vector<int>> next(t.bridges.size());
  for (const auto& [a, b] : t.links) {
    next[static_cast<std::size_t>(a.bridge)].push_back(b.bridge);
    next[static_cast<std::size_t>(b.bridge)].push_back(a.bridge);
  }
  for (const TopoHub& h : t.hubs)
    for (const PortEnd& a : h.ends)
      for (const PortEnd& b : h.ends)
        if (a.bridge != b.bridge) next[static_cast<std::size_t>(a.bridge)].push_back(b.bridge);
  std::size_t root = 0;
  for (std::size_t i = 1; i < t.bridges.size(); ++i)
    if (std::pair(t.bridges[i].priority, t.bridges[i].number) < std::pair(t.bridges[root].priority, t.bridges[root].number))
      root = i;
  std::vector<int> hops(t.bridges.size(), -1);
  std::vector<std::size_t> queue = {root};
  hops[root] = 0;
  for (std::size_t q = 0; q < queue.size(); ++q)
    for (int n : next[queue[q]])
      if (hops[static_cast<std::size_t>(n)] < 0) {
        hops[static_cast<std::size_t>(n)] = hops[queue[q]] + 1;
        queue.push_back(static_cast<std::size_t>(n));
      }
  const std::size_t far = static_cast<std::size_t>(std::max_element(hops.begin(), hops.end()) - hops.begin());
  const int diameter = hops[far];
  if (diameter < 1 || Covers(maxAge, hello, diameter)) return;
  int enough = 0;
  for (int m = maxAge + 1; m <= 32 && !enough; ++m)
    if (Covers(m, hello, diameter)) enough = m;
  std::string advice = enough ? "set MaxAge " + std::to_string(enough) + " (a 'set MaxAge " + std::to_string(enough) +
                                    "' line in the topology text, or the script command)"
                              : "no MaxAge up to 32 s reaches it: give a central bridge a lower priority "
                                "(bridge NAME priority=4096) so that it becomes the root";
  std::fprintf(stderr,
               "rstpsim: warning: bridge %s is %d hops from the root %s, beyond what MaxAge %d s covers: its "
               "information would keep ageing out and the run would not settle; %s\n",
               t.bridges[far].name.c_str(), diameter, t.bridges[root].name.c_str(), maxAge, advice.c_str());
}

std::string KindNames() {
  std::string names;
  for (const Kind& k : kKinds) names += (names.empty() ? "" : ", ") + std::string(k.name);
  return names;
}

}  // namespace

void NewCommand::Add(CLI::App& command) {
  command.add_option("KIND", kind_, "empty | line N | ring N | star N | grid RxC | tree DEPTH | random N");
  command.add_option("SIZE", size_, "the bridge count (line, ring, random), the leaf count (star), RxC (grid) or the depth (tree)");
  command.add_option("--from", from_, "read the network from a topology text, a containerlab or netlab topology or a DOT graph (- for standard input)");
  command.add_option("--format", format_, "what --from reads: clab, netlab or dot (default: by the file's name, else a topology text)");
  command.add_option("-o,--output", output_, "the drawing file to write")->required();
  command.add_option("--name", name_, "the document's name (default: the output file's name)");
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
      throw CliFailure{kExitUsage, "new " + kind_ + ": " + e.message};
    }
  }
  files.Output(output_, "the output");
  const std::string name = name_.empty() ? std::filesystem::path(output_).stem().string() : name_;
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
