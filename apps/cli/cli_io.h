// What the tool reads and writes on the user's behalf: inputs are regular
// files of bounded size (a FIFO or a device is refused, never waited on),
// outputs never name an input, and a failed write is a failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/memory_host.h"

namespace rstpsim {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // the drawing or a command failed
inline constexpr int kExitUsage = 2;

// A failure that ends the command: the message goes to standard error.
struct CliFailure {
  int exitCode;
  std::string message;
};

inline constexpr std::uintmax_t kMaxInputBytes = 64u << 20;

// The whole file; "-" is standard input. Throws CliFailure naming the file.
std::string ReadInput(const std::string& path, std::uintmax_t limit = kMaxInputBytes);

// Opens a drawing file as a document of `app`.
host::Ref<host::MemDocument> OpenDrawing(host::MemApplication& app, const std::string& path);
// The page named `name`, or the first page when `name` is empty.
host::Ref<host::MemPage> PickPage(const host::MemDocument& doc, const std::string& path,
                                  const std::string& name);

// Remembers what a command reads, so that none of its outputs replaces one.
class Files {
 public:
  void Input(const std::string& path);
  // Makes the folder `path` goes into when there is none yet; throws
  // CliFailure when it cannot be made, or (usage) when `path` is one of the
  // inputs.
  void Output(const std::string& path, const char* what) const;

 private:
  std::vector<std::filesystem::path> inputs_;
};

// Saves a document (a new file renamed over the old one).
void SaveDrawing(const host::MemDocument& doc, const std::string& path);

// The most the recorded steps of any page the tool calculates may hold
// (the global --step-memory option); the add-on's default until set.
void SetStepMemoryLimit(std::int64_t bytes);
// Whether a page's ResultsPath is followed out of the drawing's folder (the
// global --allow-results-path flag); not until set.
void AllowResultsPath(bool allowed);
bool ResultsPathAllowed();
std::int64_t StepMemoryLimit();

// The tool's own output, to standard output.
void Print(const std::string& text);
// Throws CliFailure when anything written to standard output was lost.
void FinishOutput();

}  // namespace rstpsim
