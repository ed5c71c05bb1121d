/*
 * Turns a page and a plan into a numbered list of failure cases, measures the recorded runs and
 * reports on them. NetworkOf reads the links and bridges, CasesOf makes the cases from them, and
 * ShardOf cuts out one share. After a run, OutageOf walks the recorded steps and CaseLine writes
 * the outcome as one line of JSON. ReadLine parses such a line again for Merge, which joins
 * shards, while Summary and RankingPage present the lines through the same Ranking and histogram.
 * No mutable state is shared, but order matters: the network's roots and settled time must be
 * filled in before CasesOf, and cases are numbered before they are sharded.
 */
#include "apps/sweep/sweep.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "apps/cli/cli_io.h"
#include "drawing/extract.h"
#include "host/stencil.h"
#include "picture/picture.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "vocabulary/names.h"

namespace rstpsim::sweep {

namespace {

using Json = nlohmann::ordered_json;

// FamilyNamed, NameOf and Families all read this table, so a new family needs a row here as well
// as its branch in CasesOf. The names also go into the hash of IdentityOf, so renaming one changes
// the identity of its sweeps.
constexpr FamilyRow kFamilies[] = {
    {Family::kLinks, "links", "every link down, both ends at once"},
    {Family::kBridges, "bridges", "every bridge switched off"},
    {Family::kRoot, "root", "the root bridge switched off"},
    {Family::kFlaps, "flaps", "every link down, then up again after --up-after seconds"},
    {Family::kLinkPairs, "link-pairs", "every pair of links down at once, or a seeded --sample of them"},
    {Family::kSeeds, "seeds", "the page's power-on times from each RandomSeed of --seeds A:B"},
};

// 64-bit FNV-1a. Passing an earlier result as `h` continues that hash, so hashing two strings in
// turn equals hashing them joined. The multiplication wraps modulo 2^64, as unsigned arithmetic is
// defined to do.
std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t h = 14695981039346656037ull) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

bool Prefixed(const std::string& name, std::string_view prefix) { return vocabulary::NameHasPrefix(name, prefix); }

// A bridge as the script names it: "B1" for Bridge.B1.
std::string BridgeWord(const std::string& shape_name) {
  // The size test leaves a shape named just "Bridge." whole instead of giving an empty word, and a
  // name without the prefix also comes back unchanged.
  const std::string prefix = std::string(vocabulary::kBridgePrefix) + ".";
  return shape_name.starts_with(prefix) && shape_name.size() > prefix.size() ? shape_name.substr(prefix.size())
                                                                              : shape_name;
}

CliFailure Usage(const std::string& message) { return {kExitUsage, message}; }

}  // namespace

std::span<const FamilyRow> Families() { return kFamilies; }

Family FamilyNamed(const std::string& name) {
  // The list of names for the error is built while searching, so it is complete exactly when the
  // loop runs out without a match.
  std::string names;
  for (const FamilyRow& row : kFamilies) {
    if (name == row.name) return row.family;
    names += (names.empty() ? "" : ", ") + std::string(row.name);
  }
  throw Usage("--fail: unknown family '" + name + "' (" + names + ")");
}

const char* NameOf(Family family) {
  for (const FamilyRow& row : kFamilies)
    if (row.family == family) return row.name;
  return "?";
}

// Shards merge only if this text is the same for each of them. Newlines keep neighbouring fields
// apart, and the options of one family are added only for that family, so a different --sample
// does not change the identity of a "links" sweep.
std::string IdentityOf(const std::string& drawing, const Plan& plan) {
  std::string args = std::string(NameOf(plan.family)) + '\n' + plan.page + '\n' + std::to_string(plan.atMs) + '\n' +
                     std::to_string(plan.stepMemoryBytes) + '\n';
  if (plan.family == Family::kFlaps) args += "up after " + std::to_string(plan.upAfterMs) + '\n';
  if (plan.family == Family::kLinkPairs)
    args += "sample " + std::to_string(plan.sample) + " seed " + std::to_string(plan.sampleSeed) + '\n';
  if (plan.family == Family::kSeeds) args += "seeds " + std::to_string(plan.seedFrom) + ":" + std::to_string(plan.seedTo) + '\n';
  // Sixteen hex digits and the terminating null; the zero padding keeps each identity the same
  // length.
  char hex[17];
  // The drawing is hashed first and its result seeds the hash of the arguments, so a change in
  // either one changes the input of the whole.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(args, Fnv1a(drawing))));
  return hex;
}

// Works in three passes: bridge numbers first, then the glue of the segment ends, which looks
// those numbers up, and last the shapes in page order, which fixes the order of the links and
// bridges and so the numbering of the cases.
Network NetworkOf(const host::MemPage& page) {
  Network net;
  // Each bridge's number, which orders a link's ends as the tool names them.
  std::map<const host::MemShape*, std::int32_t> numbers;
  for (const auto& shape : page.shapes()) {
    if (!Prefixed(shape->name(), vocabulary::kBridgePrefix)) continue;
    for (const auto& child : shape->children())
      if (Prefixed(child->name(), vocabulary::kIdOfBridgePrefix)) numbers[shape.Get()] = drawing::ReadHex(child->data(1));
  }
  // Where each segment end is glued to a bridge's port.
  struct End {
    std::int32_t bridge = -1;
    std::int32_t slot = 0;
    std::string text;  // B1.4
  };
  // Keyed by segment: first is the end glued at BeginX, second the other one. An end never glued
  // to a bridge's port keeps its empty text, which is how the last pass recognises it.
  std::map<const host::MemShape*, std::pair<End, End>> ends;
  for (const auto& c : page.connects()) {
    if (!Prefixed(c->from()->name(), vocabulary::kSegPrefix) || !Prefixed(c->to()->name(), vocabulary::kIBridgePrefix))
      continue;
    const std::string cell = c->to_cell()->name();
    const std::string prefix(vocabulary::kConnectionXPrefix);
    // The glue points at a shape inside the bridge, so the bridge itself is that shape's parent.
    const host::MemShape* group = c->to()->parent();
    if (!group || !cell.starts_with(prefix)) continue;
    // What follows the prefix in the cell's name is the slot; it is kept as text for the name and
    // as a number for ordering.
    const std::string slot = cell.substr(prefix.size());
    // A bridge for which no number was read gets -1, so it can still be ordered and named. The
    // count test also keeps operator[] from adding an entry for it.
    End end{numbers.count(group) ? numbers[group] : -1, std::atoi(slot.c_str()), BridgeWord(group->name()) + "." + slot};
    auto& [b, e] = ends[c->from().Get()];
    (c->from_cell()->name() == vocabulary::kBeginX ? b : e) = end;
  }
  for (const auto& shape : page.shapes()) {
    if (Prefixed(shape->name(), vocabulary::kSegPrefix)) {
      const auto it = ends.find(shape.Get());
      // A segment counts as a link only when both its ends sit on bridge ports; one that is loose
      // or ends on something else is left out.
      if (it == ends.end() || it->second.first.text.empty() || it->second.second.text.empty()) continue;
      // Only a name with some character other than a digit is taken as given: "Seg.uplink" yields
      // "uplink", while "Seg.12" falls through and is named after its ends.
      const std::string given = shape->name().starts_with("Seg.") ? shape->name().substr(4) : "";
      if (!given.empty() && given.find_first_not_of("0123456789") != std::string::npos) {
        net.links.push_back({given});  // the name the topology text gave it
        continue;
      }
      const auto& [a, b] = it->second;
      // Puts the end with the lower bridge number first, then the lower slot, whichever way the
      // segment was drawn. Ends at bridge 3 slot 1 and bridge 1 slot 8 compare as (1, 8) < (3, 1),
      // giving "B1.8-B3.1". Comparing numbers rather than text keeps slot 9 ahead of slot 10.
      const bool swap = std::pair(b.bridge, b.slot) < std::pair(a.bridge, a.slot);
      net.links.push_back({swap ? b.text + "-" + a.text : a.text + "-" + b.text});
    } else if (Prefixed(shape->name(), vocabulary::kBridgePrefix)) {
      const host::Ref<host::MemShape> body = host::stencil::BodyOf(shape);
      // A bridge drawn switched off has no power to lose.
      if (body && body->Formula(vocabulary::kLinePattern) != "3") net.bridges.push_back(BridgeWord(shape->name()));
    }
  }
  return net;
}

std::vector<std::string> RootsAt(const SimScenario& scenario, std::int32_t atMs) {
  std::vector<std::string> roots;
  // The step is a world of its own, held here until the walk ends; the names are copied into
  // strings, so the result does not depend on it.
  const std::unique_ptr<SimWorld> step = scenario.StepWorld(analysis::StepAtTime(scenario, atMs));
  // The bridge list is circular and `step->bridges` is its head, not a bridge to test, so the walk
  // starts after it and stops on coming back to it.
  for (const StpBridge* b = step->bridges->next; b != step->bridges; b = b->next) {
    const host::Ref<host::MemShape> group(b->hostShapes[StpBridge::kGroupShape]);
    if (b->IsPowered() && b->rootPort == b->ports && group) roots.push_back(BridgeWord(group->name()));
  }
  return roots;
}

namespace {

// Lists each unordered pair once, with a < b: three links give (0,1), (0,2), (1,2). A sample of
// zero or less, or one at least as large as the list, means all of them.
std::vector<std::pair<std::size_t, std::size_t>> LinkPairs(const Plan& plan, std::size_t links) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t a = 0; a < links; ++a)
    for (std::size_t b = a + 1; b < links; ++b) pairs.emplace_back(a, b);
  if (plan.sample <= 0 || static_cast<std::size_t>(plan.sample) >= pairs.size()) return pairs;
  // The engine's output is the same everywhere; a distribution's is not.
  std::mt19937_64 engine(plan.sampleSeed);
  const std::size_t n = static_cast<std::size_t>(plan.sample);
  // A partial shuffle: step i swaps a pick from the places i to the end into place i, so no pair
  // is drawn twice. The divisor is never zero, because n is smaller than the number of pairs here.
  for (std::size_t i = 0; i < n; ++i) std::swap(pairs[i], pairs[i + engine() % (pairs.size() - i)]);
  pairs.resize(n);
  // Sorting puts the drawn pairs back into list order, so case numbers follow the drawing and not
  // the order of the draw.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace

std::vector<Case> CasesOf(const Plan& plan, const Network& net) {
  std::vector<Case> cases;
  // The index is the position in the full list, which Merge later relies on to find gaps and
  // doubles. `failMs` is read before `changes` is moved from, and the first change must be the
  // earliest.
  auto add = [&](std::string name, std::vector<Change> changes) {
    Case c;
    c.index = static_cast<std::int32_t>(cases.size());
    c.name = std::move(name);
    c.failMs = changes.empty() ? 0 : changes.front().atMs;
    c.changes = std::move(changes);
    cases.push_back(std::move(c));
  };
  // Seeds return before the checks below, since they make no change and so need neither a settled
  // time nor a link. Both bounds are included: 1 to 10 makes ten cases.
  if (plan.family == Family::kSeeds) {
    for (std::int32_t seed = plan.seedFrom; seed <= plan.seedTo; ++seed) {
      add("seed " + std::to_string(seed), {});
      cases.back().seed = seed;
    }
    return cases;
  }
  // Zero is a valid time to ask for; only a negative `atMs` falls back on the settled time, which
  // is itself negative when the network never settled.
  const std::int32_t at = plan.atMs >= 0 ? plan.atMs : net.settledMs;
  if (at < 0) throw CliFailure{kExitFailed, "the page does not settle before its backstop, so a failure has no settled network to fall on; say when with --at T"};
  const bool on_links = plan.family == Family::kLinks || plan.family == Family::kFlaps || plan.family == Family::kLinkPairs;
  if (on_links && net.links.empty()) throw CliFailure{kExitFailed, "the page has no link from a bridge's port to another's to fail"};
  auto down = [&](const Network::Link& l, std::int32_t t) { return Change{t, {"link", l.name, "down"}}; };
  switch (plan.family) {
    case Family::kLinks:
      for (const auto& l : net.links) add(l.name, {down(l, at)});
      break;
    case Family::kFlaps:
      // With a failure at 30000 and an up-after of 10000, the link goes down at 30000 and up at
      // 40000. The down change comes first, so the case's `failMs` is 30000.
      for (const auto& l : net.links) add(l.name, {down(l, at), Change{at + plan.upAfterMs, {"link", l.name, "up"}}});
      break;
    case Family::kLinkPairs:
      if (net.links.size() < 2) throw CliFailure{kExitFailed, "the page has fewer than two links, so no pair of them to fail"};
      for (const auto& [a, b] : LinkPairs(plan, net.links.size()))
        add(net.links[a].name + " " + net.links[b].name, {down(net.links[a], at), down(net.links[b], at)});
      break;
    case Family::kBridges:
    case Family::kRoot: {
      // Both families switch bridges off in the same way and differ only in the list. There may be
      // several roots, each of which then gets a case of its own.
      const std::vector<std::string>& which = plan.family == Family::kRoot ? net.roots : net.bridges;
      if (which.empty()) throw CliFailure{kExitFailed, "the page has no bridge switched on to switch off"};
      for (const auto& b : which) add("bridge " + b, {Change{at, {"bridge", b, "off"}}});
      break;
    }
    // Already handled by the early return; the label keeps the switch covering each family.
    case Family::kSeeds:
      break;
  }
  return cases;
}

// Needs 1 <= k <= n. The end of shard k is computed by the same formula as the start of shard k +
// 1, so the slices leave no gap and never overlap. Ten cases in three shards give 0-3, 3-6 and
// 6-10, upper ends excluded; with more shards than cases some are empty.
std::vector<Case> ShardOf(const std::vector<Case>& cases, int k, int n) {
  const std::size_t total = cases.size();
  const std::size_t from = total * static_cast<std::size_t>(k - 1) / static_cast<std::size_t>(n);
  const std::size_t to = total * static_cast<std::size_t>(k) / static_cast<std::size_t>(n);
  return {cases.begin() + static_cast<std::ptrdiff_t>(from), cases.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Follows the changes between joined and cut. For a failure at 1000, cut at 1000, joined at 1200,
// cut at 1500 and joined at 1600, downMs is 200 + 100 = 300, while outageMs is 1600 - 1000 = 600,
// because it runs to the last rejoining. A network never cut gives 0 for both.
Outage OutageOf(const SimScenario& scenario, std::int32_t failMs, std::int32_t endMs) {
  Outage o;
  // The network is taken as joined when the failure falls, so a first step that is already cut
  // opens a span.
  bool joined = true;
  std::int32_t cutFrom = failMs, restoredAt = failMs;
  SimScenario::StepWalk walk = scenario.Steps();
  std::int32_t n = 1;
  for (auto at = walk.begin(); at != walk.end(); ++at, ++n) {
    // The steps before the failure are passed over without being rebuilt.
    if (scenario.StepTime(n) < failMs) continue;
    const SimWorld* step = *at;
    const bool now = analysis::EveryPartJoined(*step);
    if (now == joined) continue;
    if (!now) {
      cutFrom = step->Time();
    } else {
      o.downMs += step->Time() - cutFrom;
      restoredAt = step->Time();
    }
    joined = now;
  }
  // A span still open at the end is closed at `endMs`. The bounds with `cutFrom` keep the span
  // from turning negative if the cut was recorded after `endMs`.
  if (!joined) {
    o.downMs += std::max(0, endMs - cutFrom);
    o.restored = false;
    restoredAt = std::max(endMs, cutFrom);
  }
  o.outageMs = restoredAt - failMs;
  return o;
}

std::string CaseLine(const std::string& identity, std::int32_t total, const Case& c, const CaseRun& run) {
  // The ordered JSON type writes keys in the order they are assigned here, so moving an assignment
  // changes the bytes of the output.
  Json line;
  line["sweep"] = identity;
  line["case"] = c.index;
  line["of"] = total;
  line["name"] = c.name;
  line["failMs"] = c.failMs;
  line["outageMs"] = run.outage.outageMs;
  line["downMs"] = run.outage.downMs;
  line["restored"] = run.outage.restored;
  line["settled"] = run.settled;
  line["lastChangeMs"] = run.analysis.metrics.lastChangeMs;
  line["endMs"] = run.analysis.metrics.endMs;
  // As `run --json` writes them.
  line["findings"] = run.findings.empty() ? Json::array() : Json::parse(run.findings);
  line["bpdus"] = run.bpdus;
  line["topologyChanges"] = run.topologyChanges;
  // Seed cases are the ones without changes, so a line carries either its changes or its seed. The
  // words are joined by spaces, as in "link B1.4-B2.8 down".
  if (!c.changes.empty()) {
    Json changes = Json::array();
    for (const Change& ch : c.changes) {
      std::string words;
      for (const std::string& w : ch.words) words += (words.empty() ? "" : " ") + w;
      changes.push_back(Json{{"atMs", ch.atMs}, {"change", words}});
    }
    line["changes"] = changes;
  } else {
    line["seed"] = c.seed;
  }
  // Without an indent argument dump writes no line breaks and escapes those inside strings, which
  // keeps one case to one line.
  return line.dump();
}

LineFacts ReadLine(const std::string& text, const std::string& where) {
  // With exceptions turned off, malformed text gives a discarded value, which is reported below
  // together with its place.
  const Json j = Json::parse(text, nullptr, false);
  auto bad = [&](const std::string& what) { return CliFailure{kExitFailed, where + ": " + what}; };
  if (j.is_discarded() || !j.is_object()) throw bad("not a JSON object (a line of a sweep's output is one)");
  LineFacts f;
  try {
    // `at` throws for a missing key and `get` for a wrong type, and both end in the one message
    // below. The fields read with `value` may be absent and then count as zero.
    f.identity = j.at("sweep").get<std::string>();
    f.index = j.at("case").get<std::int32_t>();
    f.total = j.at("of").get<std::int32_t>();
    f.name = j.at("name").get<std::string>();
    f.outageMs = j.at("outageMs").get<std::int32_t>();
    f.restored = j.at("restored").get<bool>();
    f.settled = j.at("settled").get<bool>();
    f.findings = static_cast<std::int32_t>(j.at("findings").size());
    f.downMs = j.value("downMs", 0);
    f.bpdus = j.value("bpdus", std::int64_t{0});
    f.topologyChanges = j.value("topologyChanges", 0);
  } catch (const nlohmann::json::exception&) {
    throw bad("not a line of a sweep's output (it lacks sweep, case, of, name, outageMs, restored, settled or findings)");
  }
  // Merge builds on this: with each index inside 0 to total - 1 and no doubles, as many lines as
  // the total means that nothing is missing.
  if (f.total < 1 || f.index < 0 || f.index >= f.total) throw bad("case " + std::to_string(f.index) + " of " + std::to_string(f.total) + " is out of range");
  f.text = text;
  return f;
}

// Reads the files line by line, holds each line against the first one, sorts by index, and only
// then looks for doubles and gaps. The order of the files therefore does not affect a good merge,
// and an empty file adds nothing.
std::vector<LineFacts> Merge(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<LineFacts> lines;
  std::string first_file;
  for (const auto& [path, text] : files) {
    std::size_t begin = 0;
    for (int number = 1; begin < text.size(); ++number) {
      std::size_t end = text.find('\n', begin);
      // Output ends each line with a newline, so text after the last one points to a file that was
      // cut off while being written.
      if (end == std::string::npos) throw CliFailure{kExitFailed, path + ":" + std::to_string(number) + ": the last line has no end (a shard cut short?)"};
      const std::string where = path + ":" + std::to_string(number);
      LineFacts f = ReadLine(text.substr(begin, end - begin), where);
      begin = end + 1;
      if (!lines.empty() && (f.identity != lines.front().identity || f.total != lines.front().total))
        throw CliFailure{kExitFailed, where + ": a line of another sweep (sweep " + f.identity + ", where " + first_file +
                                          " holds sweep " + lines.front().identity + "): shards of different sweeps do not merge"};
      if (lines.empty()) first_file = path;
      lines.push_back(std::move(f));
    }
  }
  if (lines.empty()) throw CliFailure{kExitFailed, "the shards hold no case"};
  std::stable_sort(lines.begin(), lines.end(), [](const LineFacts& a, const LineFacts& b) { return a.index < b.index; });
  // After the sort, equal indices stand side by side, so comparing neighbours finds each double.
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (lines[i].index == lines[i - 1].index) throw CliFailure{kExitFailed, "case " + std::to_string(lines[i].index) + " is in the shards twice"};
  if (static_cast<std::int32_t>(lines.size()) != lines.front().total) {
    std::string missing;
    int shown = 0, count = 0;
    std::size_t next = 0;
    for (std::int32_t i = 0; i < lines.front().total; ++i) {
      if (next < lines.size() && lines[next].index == i) {
        ++next;
        continue;
      }
      ++count;
      if (shown++ < 8) missing += (missing.empty() ? "" : ", ") + std::to_string(i);
    }
    if (count > shown) missing += ", ...";
    throw CliFailure{kExitFailed, std::to_string(count) + " of " + std::to_string(lines.front().total) +
                                      " cases are in no shard (" + missing + "): a shard is missing or was cut short"};
  }
  return lines;
}

// The result points into `lines`, which must outlive it and must not be resized meanwhile. Ties
// keep the order of the input, so they come out in case order only if the lines went in that way,
// as Merge returns them.
std::vector<const LineFacts*> Ranking(const std::vector<LineFacts>& lines) {
  std::vector<const LineFacts*> ranked;
  for (const LineFacts& l : lines) ranked.push_back(&l);
  std::stable_sort(ranked.begin(), ranked.end(), [](const LineFacts* a, const LineFacts* b) {
    if (a->restored != b->restored) return !a->restored;
    return a->outageMs > b->outageMs;
  });
  return ranked;
}

namespace {

// Zero padding keeps the fraction right: 1050 becomes "1.050 s", not "1.50 s".
std::string Ms(std::int32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d s", ms / 1000, ms % 1000);
  return text;
}

struct Bucket {
  const char* label;
  std::int32_t below;  // outages under this many ms; the last takes the rest
};
constexpr Bucket kBuckets[] = {{"0", 1},          {"< 10 ms", 10},   {"< 100 ms", 100},  {"< 1 s", 1000},
                               {"< 10 s", 10000}, {"< 60 s", 60000}, {">= 60 s", INT32_MAX}};

// How many outages fall into each bucket, and "never" for those not restored.
struct Histogram {
  std::vector<std::pair<const char*, int>> rows;
  int most = 0;
  // Rounds up, so that a row with any case shows at least one unit: 1 of at most 100 at full width
  // 40 gives (40 + 99) / 100 = 1. The test for zero avoids dividing by it when there are no cases.
  int Width(int count, int full) const { return most == 0 ? 0 : (count * full + most - 1) / most; }
};

// The rows are the buckets in order and then "never", so the index one past the last bucket is the
// row for cases not restored.
Histogram HistogramOf(const std::vector<LineFacts>& lines) {
  Histogram h;
  for (const Bucket& b : kBuckets) h.rows.emplace_back(b.label, 0);
  h.rows.emplace_back("never", 0);
  for (const LineFacts& l : lines) {
    std::size_t b = 0;
    if (!l.restored)
      b = std::size(kBuckets);
    else
      while (l.outageMs >= kBuckets[b].below && b + 1 < std::size(kBuckets)) ++b;
    ++h.rows[b].second;
  }
  for (const auto& row : h.rows) h.most = std::max(h.most, row.second);
  return h;
}

}  // namespace

std::string Summary(const std::vector<LineFacts>& lines, const std::string& title) {
  std::string out = title + ": " + std::to_string(lines.size()) + (lines.size() == 1 ? " case" : " cases") + "\n";
  const std::vector<const LineFacts*> ranked = Ranking(lines);
  out += "worst first:\n";
  char row[512];
  std::snprintf(row, sizeof row, "  %5s  %-10s  %-9s  %-8s  %s\n", "case", "outage", "settled", "findings", "failure");
  out += row;
  const std::size_t shown = std::min<std::size_t>(ranked.size(), 10);
  for (std::size_t i = 0; i < shown; ++i) {
    const LineFacts& l = *ranked[i];
    const std::string outage = l.restored ? Ms(l.outageMs) : "never";
    std::snprintf(row, sizeof row, "  %5d  %-10s  %-9s  %-8d  %s\n", l.index, outage.c_str(), l.settled ? "yes" : "no",
                  l.findings, l.name.c_str());
    out += row;
  }
  if (ranked.size() > shown) out += "  ... and " + std::to_string(ranked.size() - shown) + " more\n";
  out += "outages:\n";
  const Histogram h = HistogramOf(lines);
  for (const auto& [label, count] : h.rows) {
    // The temporary string of marks lives until the end of this statement, which is long enough
    // for snprintf to read it.
    std::snprintf(row, sizeof row, "  %-9s %5d  %s\n", label, count, std::string(static_cast<std::size_t>(h.Width(count, 40)), '#').c_str());
    out += row;
  }
  return out;
}

std::string RankingPage(const std::vector<LineFacts>& lines, const std::string& title, std::string_view css,
                        const std::string& worstHref) {
  const std::vector<const LineFacts*> ranked = Ranking(lines);
  // The two counts overlap: a case that was never restored and has findings counts in both.
  int never = 0, withFindings = 0;
  for (const LineFacts& l : lines) {
    never += l.restored ? 0 : 1;
    withFindings += l.findings > 0 ? 1 : 0;
  }
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + picture::EscapeMarkup(title) +
                     "</title>\n<style>" + std::string(css) +
                     "\ntable#ranking { border-collapse: collapse; font-size: 0.9em; }\n"
                     "table#ranking th, table#ranking td { padding: 0.2em 0.8em; text-align: right; border-bottom: 1px solid #ddd; }\n"
                     "table#ranking td.name { text-align: left; font-family: \"DejaVu Sans Mono\", monospace; }\n"
                     ".bar { display: inline-block; height: 0.8em; background: #4a7ab5; }\n</style>\n</head>\n<body>\n<h1>" +
                     picture::EscapeMarkup(title) + "</h1>\n";
  // Null when there are no lines; the worst figure and the link are then left out, and the tables
  // hold no case.
  const LineFacts* worst = ranked.empty() ? nullptr : ranked.front();
  page += "<div class=\"figures\">\n<div><b>" + std::to_string(lines.size()) + "</b>cases</div>\n";
  if (worst) page += "<div><b>" + (worst->restored ? Ms(worst->outageMs) : std::string("never restored")) + "</b>worst outage</div>\n";
  page += "<div><b>" + std::to_string(never) + "</b>never restored</div>\n<div><b>" + std::to_string(withFindings) +
          "</b>with findings</div>\n</div>\n";
  if (worst)
    page += "<p>The worst case: <a id=\"worst\" href=\"" + picture::EscapeMarkup(worstHref) + "\">" + picture::EscapeMarkup(worst->name) +
            "</a>, its run step by step.</p>\n";
  page += "<h2>Outages</h2>\n<table id=\"histogram\">\n";
  const Histogram h = HistogramOf(lines);
  // Bars are scaled to 300 pixels for the fullest row, where Summary uses 40 characters with the
  // same histogram.
  for (const auto& [label, count] : h.rows)
    page += "<tr><td>" + picture::EscapeMarkup(label) + "</td><td>" + std::to_string(count) + "</td><td><span class=\"bar\" style=\"width:" +
            std::to_string(h.Width(count, 300)) + "px\"></span></td></tr>\n";
  page += "</table>\n<h2>Ranking, worst first</h2>\n<table id=\"ranking\">\n<tr><th>rank</th><th>case</th><th>failure</th>"
          "<th>outage</th><th>cut for</th><th>settled</th><th>findings</th><th>BPDUs</th><th>topology changes</th></tr>\n";
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const LineFacts& l = *ranked[i];
    page += "<tr><td>" + std::to_string(i + 1) + "</td><td>" + std::to_string(l.index) + "</td><td class=\"name\">" +
            picture::EscapeMarkup(l.name) + "</td><td>" + (l.restored ? Ms(l.outageMs) : std::string("never")) + "</td><td>" + Ms(l.downMs) +
            "</td><td>" + (l.settled ? "yes" : "no") + "</td><td>" + std::to_string(l.findings) + "</td><td>" +
            std::to_string(l.bpdus) + "</td><td>" + std::to_string(l.topologyChanges) + "</td></tr>\n";
  }
  return page + "</table>\n</body>\n</html>\n";
}

// Joins the stored text instead of writing the JSON anew, so lines read by Merge come out byte for
// byte, with the newline it split on put back. The order is the caller's.
std::string OutputText(const std::vector<LineFacts>& lines) {
  std::string text;
  for (const LineFacts& l : lines) text += l.text + "\n";
  return text;
}

}  // namespace rstpsim::sweep
