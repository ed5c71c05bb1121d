/*
 * Runs a family of failures on one drawing, each case in a fresh session, and writes one JSON line
 * a case. Sweep checks the options, fixes the drawing's bytes and the sweep's identity, and then
 * either writes a Slurm script or lists the cases, takes its shard of them and gives them to
 * worker processes. A worker calls Sweeper::RunCase, which plays the case through script lines and
 * measures it; the lines come back to be written, summed up and optionally shown as HTML.
 * MergeShards joins the lines of shards that ran apart.
 */
#include "apps/cli/sweep_cmd.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "apps/cli/analysis_cmd.h"
#include "apps/cli/cli_io.h"
#include "apps/cli/commands.h"
#include "apps/cli/facts.h"
#include "apps/cli/progress.h"
#include "apps/cli/protocol_option.h"
#include "apps/cli/session.h"
#include "apps/sweep/batch.h"
#include "apps/sweep/pool.h"
#include "apps/sweep/sweep.h"
#include "files/atomic_file.h"
#include "host/drawing_file.h"
#include "report/run_report.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bpdu_listener.h"
#include "stp/bridge.h"
#include "vocabulary/names.h"

extern char** environ;

// The report's own style, built into it.
std::string_view ReportAsset(std::string_view name);

namespace rstpsim {

namespace {

using sweep::Case;
using sweep::Plan;

constexpr std::int32_t kMostMs = 86400 * 1000;  // a day of simulated time

// Seconds with at most three decimals, more than 0, as milliseconds.
std::int32_t MsOf(const std::string& option, const std::string& text) {
  // Stays 0, and so is refused, when the text is no number. "12.5" gives 12500; "10s" fails
  // because the parse must reach the end of the text, and "1.2345" because 1234.5 is not a whole
  // number of milliseconds. The small tolerance allows for decimals that binary fractions cannot
  // hold exactly. Writing !(ms >= 1) rather than ms < 1 also turns away a NaN.
  double seconds = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), seconds);
  const double ms = seconds * 1000;
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !(ms >= 1) || ms > kMostMs ||
      std::fabs(ms - std::round(ms)) > 1e-6)
    throw CliFailure{kExitUsage, option + ": '" + text + "' is not a time in seconds from 0.001 to 86400 (such as 10 or 12.5)"};
  // At most 86400000, which fits 32 bits.
  return static_cast<std::int32_t>(std::lround(ms));
}

// "K/N", 1 <= K <= N.
std::pair<int, int> ShardOf(const std::string& text) {
  // "2/8" gives {2, 8}. "1/0" and "2/8x" fail the test of form, while "9/8" passes it and is then
  // refused as outside 1..8.
  int k = 0, n = 0;
  const std::size_t slash = text.find('/');
  // True when the whole text is one integer; an empty part or trailing characters make it false.
  const auto whole = [](const std::string& t, int& v) {
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
  };
  if (slash == std::string::npos || !whole(text.substr(0, slash), k) || !whole(text.substr(slash + 1), n) || n < 1)
    throw CliFailure{kExitUsage, "--shard: '" + text + "' is not K/N (the K-th of N slices, such as 2/8)"};
  if (k < 1 || k > n) throw CliFailure{kExitUsage, "--shard: " + std::to_string(k) + " is outside 1.." + std::to_string(n)};
  return {k, n};
}

// "A:B", 0 <= A <= B <= 32767: the page's RandomSeed range.
std::pair<int, int> SeedRange(const std::string& text) {
  // Starting at -1 keeps an unread bound out of range. "5:5" is accepted; "0:5" and "6:5" are not.
  int a = -1, b = -1;
  const std::size_t colon = text.find(':');
  const auto whole = [](const std::string& t, int& v) {
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
  };
  if (colon == std::string::npos || !whole(text.substr(0, colon), a) || !whole(text.substr(colon + 1), b) || a < 1 ||
      b > 32767 || a > b)
    throw CliFailure{kExitUsage, "--seeds: '" + text + "' is not A:B with 1 <= A <= B <= 32767 (RandomSeed 0 is no random start)"};
  return {a, b};
}

// Counts the BPDUs the calculations of this thread send.
class BpduCounter : public BpduListener {
 public:
  void OnBpduSent(const StpPort&, const Bpdu&, std::int32_t, std::int32_t) override { ++count; }
  // Runs on over the whole session, so a caller who wants the part after some moment notes the
  // count then and subtracts it.
  std::int64_t count = 0;
};

// The drawing opened afresh on a host of its own, the add-on loaded.
struct CaseSession {
  // Parses the drawing anew for each session, so that what one case records or sets on the page
  // cannot reach the next.
  CaseSession(const std::string& drawing, const std::string& source, const std::string& page) {
    host::Ref<host::MemDocument> doc;
    std::string error;
    if (host::Failed(host::ParseDrawing(drawing, source, doc, error))) throw CliFailure{kExitFailed, error};
    session = std::make_unique<Session>(doc, page);
    session->Start(false);
  }
  // The result of the line is dropped. A caller that depends on its effect looks at the view
  // afterwards, as PlayCase does with the time reached.
  void Line(const std::vector<std::string>& words) { (void)RunScriptLine(*session, words, nullptr, nullptr); }
  // Throws when there is no scenario, so callers can use scenario() without testing it.
  PageView View() const {
    const std::optional<PageView> v = session->View();
    if (!v || !v->scenario()) throw CliFailure{kExitFailed, "the page has no scenario after its calculation"};
    return *v;
  }
  std::unique_ptr<Session> session;
};

// Runs a case on the session as a user of the recorder would: calculates to
// each change's time, records it there, and calculates on to stability.
// Fills the counts of what happened before the first change.
void PlayCase(CaseSession& cs, const Case& c, BpduCounter& counter, std::int64_t& bpdusBefore,
              std::int32_t& changesBefore) {
  // A case without changes is a run from the start. Its seed goes into the page before the first
  // calculation, which is what reads it; a seed of 0 leaves the page's own setting.
  if (c.changes.empty()) {
    if (c.seed > 0) cs.Line({"set", vocabulary::kRandomSeedSetting.name, std::to_string(c.seed)});
    cs.Line({"calc", "time", "0.001"});
  }
  // The header has no increment because the inner loop moves i past all the changes of one moment.
  // Changes at 10000, 10000 and 20000 ms give two rounds: both of the first are recorded together
  // at 10 s, the third at 20 s. Changes of the same time must therefore stand next to each other.
  for (std::size_t i = 0; i < c.changes.size();) {
    const std::int32_t t = c.changes[i].atMs;
    cs.Line({"calc", "time", Seconds(t)});
    const PageView v = cs.View();
    // A calculation that stopped short would have the change recorded at the wrong time, so the
    // case fails instead.
    if (v.shown()->Time() != t) throw CliFailure{kExitFailed, "the calculation did not reach " + Seconds(t) + " s"};
    // Taken once, just before the first change is recorded. A case without changes never gets
    // here, and the zeros its caller set make the whole run count.
    if (i == 0) {
      bpdusBefore = counter.count;
      changesBefore = v.Analyse(false).metrics.topologyChanges;
    }
    cs.Line({"record", "on"});
    for (; i < c.changes.size() && c.changes[i].atMs == t; ++i) cs.Line(c.changes[i].words);
    cs.Line({"record", "off"});
  }
  cs.Line({"calc", "end"});
}

// What every case of a sweep has in common. The methods are const, so running a case leaves it
// unchanged for the next. The total is the size of the whole case list, even when only a shard of
// it runs.
struct Sweeper {
  std::string drawing;  // the file's bytes
  std::string source;   // its name
  Plan plan;
  std::string identity;
  std::int32_t total = 0;

  std::string RunCase(const Case& c) const {
    CaseSession cs(drawing, source, plan.page);
    BpduCounter counter;
    // Listens from before the first calculation until the case returns; it is declared after the
    // counter, so it is gone before the counter is.
    ScopedBpduListener counting(counter);
    std::int64_t bpdusBefore = 0;
    std::int32_t changesBefore = 0;
    PlayCase(cs, c, counter, bpdusBefore, changesBefore);
    const PageView v = cs.View();
    sweep::CaseRun run;
    // A run can also end without settling, and the analysis is told which it was.
    run.settled = v.lastOutcome() == CalcOutcome::Settled;
    run.analysis = v.Analyse(run.settled);
    run.findings = AnalysisJson(run.analysis)["findings"].dump();
    run.outage = sweep::OutageOf(*v.scenario(), c.failMs, run.analysis.metrics.endMs);
    // With 120 BPDUs sent before the first change and 300 by the end, the line says 180. Topology
    // changes are counted the same way.
    run.bpdus = counter.count - bpdusBefore;
    run.topologyChanges = run.analysis.metrics.topologyChanges - changesBefore;
    return sweep::CaseLine(identity, total, c, run);
  }

  // DIR/index.html, the ranking, and DIR/worst/index.html, the worst case's
  // run as `rstpsim report` shows a run.
  void WriteHtml(const std::string& dir, const std::vector<sweep::LineFacts>& lines, const std::vector<Case>& all,
                 const std::string& title) const {
    // Needs at least one line, since it takes the front of the ranking. The lines hold results but
    // not the changes themselves, so the worst case is looked up by index in the full list and
    // played again. The lines must come from that same list, or the lookup finds nothing to play.
    const sweep::LineFacts& worst = *sweep::Ranking(lines).front();
    const auto c = std::find_if(all.begin(), all.end(), [&](const Case& k) { return k.index == worst.index; });
    CaseSession cs(drawing, source, plan.page);
    BpduCounter counter;
    std::int64_t bpdusBefore = 0;
    std::int32_t changesBefore = 0;
    {
      // Listening ends with this block, so that showing steps for the report below adds nothing to
      // the count.
      ScopedBpduListener counting(counter);
      PlayCase(cs, *c, counter, bpdusBefore, changesBefore);
    }
    const PageView v = cs.View();
    Session& s = *cs.session;
    // The report asks for a step by number, and the callback shows it as a user would: it types
    // the number into the Step object and runs the show command. It holds a reference to the
    // session, which outlives the report's making.
    const report::ReportInput input{v, s.page(),
                                    [&s](std::int32_t step) {
                                      s.TypeStep(step);
                                      (void)s.RunCommand(vocabulary::CmdPlay_ShowStep);
                                    },
                                    report::RunFigures{{}, counter.count}, v.settings().m_backstopSecs};
    const std::string report = report::BuildReport(input, title + ", case " + std::to_string(worst.index) + ": " + worst.name);
    std::string error;
    if (!report::WriteReport(report, std::filesystem::path(dir) / "worst", error)) throw CliFailure{kExitFailed, error};
    // Written after the worst case's report, so that a failure there leaves no new index linking
    // to it.
    if (!files::WriteWholeFile(std::filesystem::path(dir) / "index.html",
                               sweep::RankingPage(lines, title, ReportAsset("report.css"), "worst/index.html"), error))
      throw CliFailure{kExitFailed, error};
  }

  // The run before any failure: when it settles, and which bridges are root
  // when the failures fall.
  void Baseline(sweep::Network& net) const {
    CaseSession cs(drawing, source, plan.page);
    cs.Line({"calc", "time", "0.001"});
    cs.Line({"calc", "end"});
    // A run cut short would give a settling time that is not the network's, and every case would
    // be built on it.
    if (cs.session->Cancelled()) throw CliFailure{kExitFailed, "cancelled by Ctrl-C before the first case"};
    PageView v = cs.View();
    // When the run does not settle, settledMs keeps the value it came with.
    if (v.lastOutcome() == CalcOutcome::Settled) net.settledMs = v.Analyse(true).metrics.endMs;
    // A time given with --at wins over the settling time. Only the root family needs to know the
    // roots, and a negative time means there is no moment to ask about.
    const std::int32_t at = plan.atMs >= 0 ? plan.atMs : net.settledMs;
    if (plan.family != sweep::Family::kRoot || at < 0) return;
    // The run may have ended before the failures fall: if its last step is at 30 s and --at says
    // 50, it is calculated on to 50 s before the roots are read.
    if (at > v.scenario()->tail->Time()) {
      cs.Line({"calc", "time", Seconds(at)});
      v = cs.View();
    }
    net.roots = sweep::RootsAt(*v.scenario(), at);
  }
};

}  // namespace

void SweepCommand::Add(CLI::App& c) {
  // FILE, --fail and -o are not marked as required, because "sweep merge" is parsed under this
  // same command without them. Sweep checks for them itself.
  c.add_option("FILE", file_, "the drawing file");
  c.add_option("--page", page_, "the page (default: the first)");
  std::string families;
  // Pads each name to a column of 12, so "links" gets 7 spaces. A name must not be longer than
  // that, since the unsigned difference would wrap round.
  for (const sweep::FamilyRow& row : sweep::Families())
    families += "\n  " + std::string(row.name) + std::string(12 - std::string(row.name).size(), ' ') + row.help;
  c.add_option("--fail", family_, "the family of failures:" + families);
  c.add_option("--at", at_, "when the failures fall, in seconds (default: when the network has settled)");
  c.add_option("--up-after", upAfter_, "flaps: seconds from a link's failure to its return (default 10)");
  c.add_option("--sample", sample_, "link-pairs: this many pairs, picked by --seed, instead of all")->check(CLI::Range(1, 1 << 20));
  c.add_option("--seed", sampleSeed_, "link-pairs: the seed that picks the --sample (default 1)");
  c.add_option("--seeds", seeds_, "seeds: the range A:B of RandomSeed values, one case each");
  AddProtocolOption(c, protocol_);
  c.add_option("--jobs", jobs_, "worker processes (default: one a core)")->check(CLI::Range(1, 4096));
  c.add_option("--shard", shard_, "run only the K-th of N slices of the case list, K/N");
  c.add_option("-o,--output", output_, "the JSON lines file, one line a case");
  c.add_option("--html", html_, "also write DIR/index.html: the ranking, with the worst case's run a click away");
  c.add_option("--slurm", slurm_, "write DIR/sweep.sbatch, a Slurm job array of N tasks, one shard each, instead of running")
      ->check(CLI::Range(1, 100000));
  c.add_option("--slurm-dir", slurmDir_, "the folder of --slurm's script and of the shards its tasks write");
  c.add_flag("--submit", submit_, "hand the --slurm script to sbatch");
  c.add_flag("--progress", progress_, "report each finished case on standard error even when it is no terminal");
  // Kept so that Run can tell whether merge was given.
  merge_ = c.add_subcommand("merge", "Join the shards' lines into the whole sweep's output");
  merge_->add_option("SHARD", shards_, "the shards' JSON lines files")->required();
  merge_->add_option("-o,--output", mergeOutput_, "the joined JSON lines file")->required();
  c.footer(
      "Each case is one run of the page: calculated to the failure's time, the failure recorded there, then\n"
      "calculated on to stability. Its line holds its outage (from the failure until the forwarding ports\n"
      "join every bridge to the others it is still wired to, for good), whether it settled, its last\n"
      "change, the analysis's findings, the BPDUs sent and topology changes started from the failure on,\n"
      "and the sweep's identity. docs/sweeps.md says more.");
}

namespace {

// The finished lines as the output file, written whole or not at all.
void WriteLines(const std::string& path, const std::string& text) {
  // A failure throws before Commit has succeeded, so the lines do not take the output's place half
  // written.
  files::AtomicFile out;
  std::string error;
  if (!out.Open(path, error)) throw CliFailure{kExitFailed, error};
  out.stream() << text;
  if (!out.Commit(error)) throw CliFailure{kExitFailed, error};
}

// The bar on standard error: redrawn in place on a terminal, one line a
// case when forced elsewhere.
class SweepProgress {
 public:
  // A terminal gets the bar whether forced or not; force matters only when standard error goes
  // elsewhere.
  explicit SweepProgress(bool force) : terminal_(::isatty(STDERR_FILENO) != 0), force_(force) {}
  ~SweepProgress() { Finish(); }
  void Update(std::size_t done, std::size_t total) {
    if (terminal_) {
      // With 7 of 20 cases done, 7 * 30 / 20 gives 10 filled places of 30. A total of 0 shows a
      // full bar and avoids the division.
      const std::size_t width = 30, filled = total == 0 ? width : done * width / total;
      std::fprintf(stderr, "\rsweep [%s%s] %zu of %zu cases", std::string(filled, '#').c_str(),
                   std::string(width - filled, '.').c_str(), done, total);
      drawn_ = true;
    } else if (force_) {
      std::fprintf(stderr, "sweep: %zu of %zu cases done\n", done, total);
    }
    std::fflush(stderr);
  }
  // Returns to the start of the line and erases it. Sweep calls this and the destructor calls it
  // again; drawn_ makes the second call do nothing.
  void Finish() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
  }

 private:
  bool terminal_, force_, drawn_ = false;
};

// Resolves the path against the current folder and drops "." and ".." by text alone, so that a
// batch task started in another folder still finds it. If that cannot be done, the path stays as
// given.
std::filesystem::path Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? std::filesystem::path(path) : p.lexically_normal();
}

// Hands the script to sbatch; its own words are what the user needs.
void Submit(const std::filesystem::path& script) {
  const std::string program = "sbatch", path = script.string();
  // The spawn call takes pointers to non-const characters but leaves the strings alone. Both
  // strings must live until it returns, and the null pointer ends the list.
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  // What the tool has printed must come out ahead of sbatch's own words.
  std::fflush(stdout);
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    throw CliFailure{kExitFailed, "--submit: sbatch cannot be run (is Slurm installed and on PATH?)"};
  int status = 0;
  // A signal can interrupt the wait while sbatch is still running, so the wait is taken up again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Being ended by a signal counts as a refusal too, not just a non-zero exit status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw CliFailure{kExitFailed, "--submit: sbatch refused " + path + " (its message is above)"};
}

}  // namespace

// Checks all the options before it reads the drawing, so that a usage error costs nothing. After
// that a batch writes its script and returns, and any other sweep runs its cases here.
int SweepCommand::Sweep(std::int64_t stepMemoryBytes) {
  if (file_.empty()) throw CliFailure{kExitUsage, "sweep: FILE is required (or 'sweep merge SHARD... -o OUT')"};
  if (family_.empty()) throw CliFailure{kExitUsage, "sweep: --fail FAMILY is required"};
  Plan plan;
  plan.family = sweep::FamilyNamed(family_);
  plan.page = page_;
  plan.stepMemoryBytes = stepMemoryBytes;
  const bool seeds = plan.family == sweep::Family::kSeeds;
  // Refuses an option that another family owns rather than ignoring it: --up-after with --fail
  // links is a usage error.
  auto only = [&](bool given, const char* option, sweep::Family family) {
    if (given && plan.family != family)
      throw CliFailure{kExitUsage, std::string(option) + " goes with --fail " + sweep::NameOf(family)};
  };
  only(upAfter_.has_value(), "--up-after", sweep::Family::kFlaps);
  only(sample_.has_value(), "--sample", sweep::Family::kLinkPairs);
  only(sampleSeed_.has_value(), "--seed", sweep::Family::kLinkPairs);
  only(!seeds_.empty(), "--seeds", sweep::Family::kSeeds);
  if (seeds && at_) throw CliFailure{kExitUsage, "--at does not go with --fail seeds: its cases fail nothing and run from the start"};
  if (seeds && seeds_.empty()) throw CliFailure{kExitUsage, "--fail seeds needs --seeds A:B"};
  // MsOf gives at least 1, which leaves negative values of atMs free to mean that no time was
  // given and the settling time is to be used.
  if (at_) plan.atMs = MsOf("--at", *at_);
  if (upAfter_) plan.upAfterMs = MsOf("--up-after", *upAfter_);
  if (sample_) plan.sample = *sample_;
  if (sampleSeed_) plan.sampleSeed = *sampleSeed_;
  if (seeds) std::tie(plan.seedFrom, plan.seedTo) = SeedRange(seeds_);
  // Shard 1 of 1 is the whole list.
  std::pair<int, int> shard{1, 1};
  if (!shard_.empty()) shard = ShardOf(shard_);
  const bool batch = slurm_ > 0;
  if (batch && slurmDir_.empty()) throw CliFailure{kExitUsage, "--slurm needs --slurm-dir DIR"};
  if (!batch && (!slurmDir_.empty() || submit_)) throw CliFailure{kExitUsage, "--slurm-dir and --submit go with --slurm N"};
  if (batch && (!shard_.empty() || !html_.empty()))
    throw CliFailure{kExitUsage, "--slurm writes the job array's script; --shard and --html go with a sweep run here"};
  if (!batch && output_.empty()) throw CliFailure{kExitUsage, "sweep: -o OUT.jsonl is required"};

  Files files;
  files.Input(file_);
  Sweeper sweeper;
  // Read once. The cases all parse these bytes, so a change to the file during a long sweep does
  // not reach them.
  sweeper.drawing = ReadInput(file_);
  sweeper.source = file_;
  if (!protocol_.empty()) {
    // Every case runs the drawing as the option makes it, and the sweep's
    // identity tells the revisions apart.
    host::Ref<host::MemDocument> doc;
    std::string error;
    if (host::Failed(host::ParseDrawing(sweeper.drawing, file_, doc, error))) throw CliFailure{kExitFailed, error};
    ApplyProtocolOption(*PickPage(*doc, file_, page_), file_, protocol_);
    sweeper.drawing = host::FormatDrawing(*doc);
  }
  sweeper.plan = plan;
  // Must follow the protocol step above, which may replace the drawing's text. The shard is not
  // part of the plan, so all shards of one sweep carry the same identity.
  sweeper.identity = sweep::IdentityOf(sweeper.drawing, plan);

  if (batch) {
    const std::filesystem::path dir = Absolute(slurmDir_);
    const std::string refusal = sweep::SlurmDirRefusal(dir);
    if (!refusal.empty()) throw CliFailure{kExitUsage, refusal};
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw CliFailure{kExitFailed, "--slurm-dir: " + dir.string() + " cannot be made: " + ec.message()};
    sweep::BatchJob job;
    // On Linux this link names the running program's file, so the tasks start this same program
    // whatever their PATH.
    job.program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw CliFailure{kExitFailed, "the tool cannot find its own program to name in the script"};
    // Passed on only when it differs from the default, and converted back to the MB the option
    // takes: 536870912 bytes become 512.
    if (stepMemoryBytes != kDefaultStepMemoryLimitBytes) job.before = {"--step-memory", std::to_string(stepMemoryBytes >> 20)};
    // The tasks get the options as the user typed them and parse them again with the same checks.
    // The file is named by its absolute path, since a task may start in another folder.
    job.sweep = {Absolute(file_).string(), "--fail", family_};
    if (!page_.empty()) job.sweep.insert(job.sweep.end(), {"--page", page_});
    if (at_) job.sweep.insert(job.sweep.end(), {"--at", *at_});
    if (upAfter_) job.sweep.insert(job.sweep.end(), {"--up-after", *upAfter_});
    if (sample_) job.sweep.insert(job.sweep.end(), {"--sample", std::to_string(*sample_)});
    if (sampleSeed_) job.sweep.insert(job.sweep.end(), {"--seed", std::to_string(*sampleSeed_)});
    if (seeds) job.sweep.insert(job.sweep.end(), {"--seeds", seeds_});
    // The tasks read the file itself, not the drawing changed in memory above, so they need the
    // option to make the same change.
    if (!protocol_.empty()) job.sweep.insert(job.sweep.end(), {"--protocol", protocol_});
    job.tasks = slurm_;
    job.dir = dir;
    const std::filesystem::path script = dir / "sweep.sbatch";
    files.Output(script.string(), "--slurm's script");
    std::string error;
    if (!files::WriteWholeFile(script, sweep::SlurmScript(job), error)) throw CliFailure{kExitFailed, error};
    Print(script.string() + ": a job array of " + std::to_string(slurm_) + " tasks; when they have finished:\n  rstpsim sweep merge " +
          (dir / "shard-*.jsonl").string() + " -o OUT.jsonl\n");
    if (submit_) {
      // Finishes the tool's own output before sbatch writes to the same terminal.
      FinishOutput();
      Submit(script);
    }
    return kExitDone;
  }

  files.Output(output_, "-o");
  if (!html_.empty()) files.Output((std::filesystem::path(html_) / "index.html").string(), "--html");
  // Lives until the sweep returns, so a Ctrl-C at any moment from here on sets the flag that
  // stopAsked reads, and the finished cases can still be written.
  InterruptGuard interrupts;
  sweep::Network net;
  {
    host::Ref<host::MemDocument> doc;
    std::string error;
    if (host::Failed(host::ParseDrawing(sweeper.drawing, file_, doc, error))) throw CliFailure{kExitFailed, error};
    net = sweep::NetworkOf(*PickPage(*doc, file_, page_));
  }
  // The run before any failure tells when the network settles and which
  // bridge is root; seeds and a given --at need it only for the root.
  if ((plan.atMs < 0 && !seeds) || plan.family == sweep::Family::kRoot) sweeper.Baseline(net);
  // The full list is made first and sliced afterwards, so case numbers and the total agree between
  // shards.
  const std::vector<Case> all = sweep::CasesOf(plan, net);
  sweeper.total = static_cast<std::int32_t>(all.size());
  const std::vector<Case> cases = sweep::ShardOf(all, shard.first, shard.second);

  SweepProgress bar(progress_);
  sweep::PoolHooks hooks;
  // The hooks refer to locals of this method, which is enough because RunOnWorkers returns before
  // they go.
  hooks.run = [&sweeper](const Case& c) { return sweeper.RunCase(c); };
  hooks.stopAsked = [] { return InterruptGuard::Requested(); };
  hooks.progress = [&bar](std::size_t done, std::size_t total) { bar.Update(done, total); };
  const sweep::PoolResult result = sweep::RunOnWorkers(cases, jobs_ > 0 ? jobs_ : sweep::CoreCount(), hooks);
  // Clears the bar before the summary is printed, which would otherwise start on its line.
  bar.Finish();

  std::vector<sweep::LineFacts> lines;
  // Reads the workers' text back into facts, which the output, the summary and the ranking all
  // share. The case number names the line in an error message.
  for (const auto& [index, text] : result.lines) lines.push_back(sweep::ReadLine(text, "case " + std::to_string(index)));
  // Written even after Ctrl-C, and before any HTML, so the finished cases are kept if a later step
  // fails.
  WriteLines(output_, sweep::OutputText(lines));
  std::string title = std::filesystem::path(file_).filename().string() + ", " + sweep::NameOf(plan.family);
  if (shard.second > 1) title += ", shard " + std::to_string(shard.first) + " of " + std::to_string(shard.second);
  // The time comes from the first case of this shard; an empty shard or a family without changes
  // leaves it out.
  if (!cases.empty() && !cases.front().changes.empty()) title += ", failing at " + Seconds(cases.front().failMs) + " s";
  Print(sweep::Summary(lines, title));
  // Skipped for a stopped sweep, whose ranking would be partial, and for one without lines, which
  // has no worst case to show. For a shard the ranking covers that shard alone.
  if (!html_.empty() && !result.stopped && !lines.empty()) {
    sweeper.WriteHtml(html_, lines, all, title);
    Print((std::filesystem::path(html_) / "index.html").string() + ": the ranking; the worst case's run in " +
          (std::filesystem::path(html_) / "worst" / "index.html").string() + "\n");
  }
  // The lines are already on disk, but the exit status still tells a script that the sweep is
  // incomplete.
  if (result.stopped) {
    FinishOutput();
    throw CliFailure{kExitFailed, "cancelled by Ctrl-C: " + std::to_string(lines.size()) + " of " +
                                      std::to_string(cases.size()) + " cases finished, kept in " + output_};
  }
  return kExitDone;
}

// Reads every shard before it joins them, and opens the output only after Merge has succeeded, so
// a failed merge leaves an earlier output as it was. The summary takes the identity from the first
// line, so it needs Merge to return at least one.
int SweepCommand::MergeShards() {
  Files files;
  std::vector<std::pair<std::string, std::string>> texts;
  for (const std::string& path : shards_) {
    files.Input(path);
    texts.emplace_back(path, ReadInput(path));
  }
  files.Output(mergeOutput_, "-o");
  const std::vector<sweep::LineFacts> lines = sweep::Merge(texts);
  WriteLines(mergeOutput_, sweep::OutputText(lines));
  Print(sweep::Summary(lines, "merged " + std::to_string(shards_.size()) + (shards_.size() == 1 ? " shard" : " shards") +
                                  " of sweep " + lines.front().identity));
  return kExitDone;
}

int SweepCommand::Run(std::int64_t stepMemoryBytes) {
  // The merge subcommand converts to true when it was given; the options of a sweep are then not
  // looked at.
  if (*merge_) return MergeShards();
  return Sweep(stepMemoryBytes);
}

}  // namespace rstpsim
