// The editor's server on a ring of 256 bridges, asked over HTTP as its page
// asks it: a recalculation to stability against the calculation alone (as
// `rstpsim run` opens and calculates the drawing), and a step back or
// forward in the calculated run. Goals: a step answered in at most 50 ms, a
// recalculation in at most 1.5 times the calculation.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "apps/editor/editor_server.h"
#include "apps/editor/editor_session.h"
#include "stp/path_cost.h"
#include "tests/drawing_run.h"
#include "tests/report/large_networks.h"
#include "vocabulary/names.h"

namespace {

std::filesystem::path Ring() {
  static const std::filesystem::path path = [] {
    const auto p = std::filesystem::temp_directory_path() / ("rstpsim_editor_bench_" + std::to_string(::getpid()) + ".json");
    return largenet::Write(largenet::Ring(256), p).empty() ? p : std::filesystem::path();
  }();
  return path;
}

// A served drawing and a client of it, as `rstpsim edit` serves it.
class Served {
 public:
  explicit Served(const std::filesystem::path& file) : session_(file), server_(session_) {
    port_ = server_.Bind(0);
    listening_ = std::thread([this] { server_.Listen(); });
    const std::string address = server_.Address();
    token_ = address.substr(address.find("token=") + 6);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(600, 0);
  }
  ~Served() {
    server_.Stop();
    listening_.join();
  }
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;

  // Presses a toolbar button, naming the state the last answer showed as
  // the page does; empty, or why it failed.
  std::string Press(const char* command) {
    const nlohmann::json edit = {{"op", "button"}, {"command", command}};
    auto res = client_->Post(("/api/edit?token=" + token_ + "&holds=" + std::to_string(shown_)).c_str(), edit.dump(),
                             "application/json");
    if (!res) return "no answer";
    if (res->status != 200) return res->body.substr(0, 200);
    const nlohmann::json state = nlohmann::json::parse(res->body, nullptr, false);
    if (!state.is_object() || !state.contains("shown")) return "the answer is no state";
    shown_ = state["shown"];
    answerBytes_ = res->body.size();
    return {};
  }
  // The size of the last answer.
  std::size_t answerBytes() const { return answerBytes_; }

 private:
  rstpsim::EditorSession session_;
  rstpsim::EditorServer server_;
  int port_ = -1;
  std::string token_;
  std::thread listening_;
  std::unique_ptr<httplib::Client> client_;
  unsigned long shown_ = 0;
  std::size_t answerBytes_ = 0;
};

void BM_CalculationAlone(benchmark::State& state) {
  if (Ring().empty()) return state.SkipWithError("cannot write the drawing");
  for (auto _ : state) {
    fixture::DrawingRun run;
    std::ostringstream trace;
    std::string error;
    if (!run.Open(Ring(), trace, error)) return state.SkipWithError(error.c_str());
    (void)run.Calculate();
    SetDefaultPathCost(kInitialDefaultPathCost);
  }
}

void BM_EditorRecalculation(benchmark::State& state) {
  if (Ring().empty()) return state.SkipWithError("cannot write the drawing");
  Served served(Ring());
  for (auto _ : state) {
    if (const std::string error = served.Press(vocabulary::CmdReCa_ToEnd); !error.empty())
      return state.SkipWithError(error.c_str());
  }
  SetDefaultPathCost(kInitialDefaultPathCost);
}

// Back and forward in turn, so each request shows another step.
void BM_EditorStep(benchmark::State& state) {
  if (Ring().empty()) return state.SkipWithError("cannot write the drawing");
  Served served(Ring());
  if (const std::string error = served.Press(vocabulary::CmdReCa_ToEnd); !error.empty())
    return state.SkipWithError(error.c_str());
  bool back = true;
  for (auto _ : state) {
    if (const std::string error = served.Press(back ? vocabulary::CmdPlay_BackOneStep : vocabulary::CmdPlay_FwdOneStep);
        !error.empty())
      return state.SkipWithError(error.c_str());
    back = !back;
  }
  state.counters["answer_kB"] = static_cast<double>(served.answerBytes()) / 1024;
  SetDefaultPathCost(kInitialDefaultPathCost);
}

BENCHMARK(BM_CalculationAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EditorRecalculation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EditorStep)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
