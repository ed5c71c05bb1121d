// A failure sweep: one family of failures of a settled page, each case one
// run of the page, each run's outcome one JSON line. The case list depends
// on the drawing and the sweep's arguments alone, so any number of shards
// and workers make the same lines, and a merge of the shards' lines is the
// whole sweep's output byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "host/memory_host.h"
#include "stp/analysis.h"

class SimScenario;

namespace rstpsim::sweep {

enum class Family { kLinks, kBridges, kRoot, kFlaps, kLinkPairs, kSeeds };

struct FamilyRow {
  Family family;
  const char* name;
  const char* help;
};
std::span<const FamilyRow> Families();
// Throws CliFailure (usage) naming the families for an unknown name.
Family FamilyNamed(const std::string& name);
const char* NameOf(Family family);

// What every shard of a sweep agrees on: its arguments, read and checked.
struct Plan {
  Family family = Family::kLinks;
  std::string page;
  std::int32_t atMs = -1;        // -1: when the network has settled
  std::int32_t upAfterMs = 10000;  // flaps
  std::int32_t sample = 0;       // link pairs: 0 for all of them
  std::uint32_t sampleSeed = 1;
  std::int32_t seedFrom = 1, seedTo = 10;  // seeds, both included
  std::int64_t stepMemoryBytes = 0;
};

// The sweep's identity: a hash of the drawing's bytes and the plan, in
// every line, so that a merge can tell shards of different sweeps apart.
std::string IdentityOf(const std::string& drawing, const Plan& plan);

// A change that a case makes at a time: the words of a script line.
struct Change {
  std::int32_t atMs = 0;
  std::vector<std::string> words;
};

struct Case {
  std::int32_t index = 0;  // from 0, in the order of the case list
  std::string name;        // "B1.4-B2.8", "bridge B3", "seed 7"
  std::int32_t failMs = 0;  // when the first change falls; 0 for seeds
  std::vector<Change> changes;  // in time order
  std::int32_t seed = 0;        // seeds: the page's RandomSeed
};

// What the case list is made from: the page's links and bridges as the
// drawing holds them, and the run before any failure.
struct Network {
  struct Link {
    std::string name;  // BRIDGE.SLOT-BRIDGE.SLOT, as the script names it
  };
  std::vector<Link> links;             // segments from a bridge's port to another's, in drawing order
  std::vector<std::string> bridges;    // bridges switched on, in drawing order
  std::vector<std::string> roots;      // the bridges that are root when the failures fall
  std::int32_t settledMs = -1;         // when the run before any failure found the network stable; -1: never
};

// The links and the powered bridges the page draws (roots and settledMs are
// left for the run to fill in).
Network NetworkOf(const host::MemPage& page);

// The bridges that are root at a time of the run (the step shown then), as
// the script names them.
std::vector<std::string> RootsAt(const SimScenario& scenario, std::int32_t atMs);

// Throws CliFailure when the family cannot be swept on this network (no
// links, a page that never settles and no --at).
std::vector<Case> CasesOf(const Plan& plan, const Network& network);

// The cases of shard `k` of `n` (from 1): a contiguous slice of the list.
std::vector<Case> ShardOf(const std::vector<Case>& cases, int k, int n);

// How long the network was cut after the failure, from its recorded steps.
struct Outage {
  std::int32_t outageMs = 0;  // until every part was joined again for good, or to the end
  std::int32_t downMs = 0;    // the time it was cut, summed over every span
  bool restored = true;       // joined again by the end of the run
};
Outage OutageOf(const SimScenario& scenario, std::int32_t failMs, std::int32_t endMs);

// What a case's run came to.
struct CaseRun {
  bool settled = false;
  Outage outage;
  analysis::Analysis analysis;
  std::string findings;  // the analysis's findings as JSON text, as `run --json` has them
  std::int64_t bpdus = 0;           // sent from the failure on
  std::int32_t topologyChanges = 0;  // started from the failure on
};

// The case's JSON line, without its newline.
std::string CaseLine(const std::string& identity, std::int32_t total, const Case& c, const CaseRun& run);

// A line read back: what the summary, the ranking and the merge need.
struct LineFacts {
  std::string identity;
  std::int32_t index = 0;
  std::int32_t total = 0;
  std::string name;
  std::int32_t outageMs = 0;
  bool restored = true;
  bool settled = true;
  std::int32_t findings = 0;
  std::int32_t downMs = 0;
  std::int64_t bpdus = 0;
  std::int32_t topologyChanges = 0;
  std::string text;  // the line as written
};
// Throws CliFailure naming `where` (FILE:LINE) when the line is no case line.
LineFacts ReadLine(const std::string& text, const std::string& where);

// The lines of shards joined into the whole sweep's output: every case
// once, of one sweep, in case order. Throws CliFailure saying what is
// wrong (another sweep's shard, a case twice, cases missing).
std::vector<LineFacts> Merge(const std::vector<std::pair<std::string, std::string>>& files);  // (path, text)

// The worst first: outages never restored, then the longest, then case order.
std::vector<const LineFacts*> Ranking(const std::vector<LineFacts>& lines);

// The summary for standard output: the worst cases and a histogram.
std::string Summary(const std::vector<LineFacts>& lines, const std::string& title);

// The sweep's page: its figures, the histogram and the ranking, in the
// report's style (`css`), the worst case's name a link to `worstHref`.
std::string RankingPage(const std::vector<LineFacts>& lines, const std::string& title, std::string_view css,
                        const std::string& worstHref);

// The output file's text: the lines in case order, each with its newline.
std::string OutputText(const std::vector<LineFacts>& lines);

}  // namespace rstpsim::sweep
