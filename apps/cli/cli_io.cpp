/*
 * Does the reading, writing and printing for the commands, and throws CliFailure when something
 * cannot be done. A command registers what it reads with Files::Input and then passes its output
 * paths to Files::Output, which can protect only the inputs it has been told of. The step memory
 * limit and the results path flag are process-wide and have to be set before a command reads them.
 * Print does not look at errors; FinishOutput has to be called after the last Print to find a lost
 * write.
 */
#include "apps/cli/cli_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/drawing_file.h"
#include "sim/calculate.h"

namespace rstpsim {

namespace {

CliFailure Failure(const std::string& path, const std::string& what) {
  return {kExitFailed, path + ": " + what};
}

std::string ReadAll(int fd, const std::string& path, std::uintmax_t limit) {
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is no failure and is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(path, std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked after each chunk, so no more than one 64 KiB buffer is held beyond the limit. This
    // is the only bound on standard input, and it also catches a file that grows while it is read.
    // The shift turns bytes into MiB: 64u << 20 prints as 64.
    if (text.size() > limit) throw Failure(path, "larger than " + std::to_string(limit >> 20) + " MiB");
  }
}

}  // namespace

std::string ReadInput(const std::string& path, std::uintmax_t limit) {
  if (path == "-") return ReadAll(STDIN_FILENO, "standard input", limit);
  // Non-blocking, so that opening a FIFO nobody writes to returns at once;
  // the type is checked on what was opened, not on the name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Failure(path, std::string("cannot open: ") + std::strerror(errno));
  // Closes the descriptor on each way out, the throws below included.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Failure(path, std::string("cannot read: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw Failure(path, "is a directory, not a file");
  if (!S_ISREG(st.st_mode)) throw Failure(path, "is not a regular file");
  // Refuses a file that is too large by its size, before any of it is read.
  if (static_cast<std::uintmax_t>(st.st_size) > limit) {
    throw Failure(path, "larger than " + std::to_string(limit >> 20) + " MiB");
  }
  // The flag was needed only for the open, so the reads run in the usual blocking mode.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return ReadAll(fd, path, limit);
}

host::Ref<host::MemDocument> OpenDrawing(host::MemApplication& app, const std::string& path) {
  const std::string text = ReadInput(path);
  host::Ref<host::MemDocument> doc;
  std::string error;
  if (host::Failed(host::ParseDrawing(text, path, doc, error))) throw CliFailure{kExitFailed, error};
  // Reached only when the parse succeeded, so a broken drawing is not left in the application.
  app.AddDocument(doc);
  return doc;
}

host::Ref<host::MemPage> PickPage(const host::MemDocument& doc, const std::string& path,
                                  const std::string& name) {
  if (doc.pages().empty()) throw Failure(path, "the drawing has no page");
  if (name.empty()) return doc.pages().front();
  std::string names;
  // Collects the names passed over, so that the failure can list what the page could have been:
  // 'A', 'B'.
  for (const auto& page : doc.pages()) {
    if (page->name() == name) return page;
    names += (names.empty() ? "'" : ", '") + page->name() + "'";
  }
  throw Failure(path, "no page '" + name + "' (pages: " + names + ")");
}

void Files::Input(const std::string& path) {
  // Standard input has no path that an output could replace.
  if (path != "-") inputs_.push_back(path);
}

void Files::Output(const std::string& path, const char* what) const {
  std::error_code ec;
  // Its folder is made, as a user who names a new folder expects; what is
  // in the way is named.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      std::error_code probe;
      // Walks up to the nearest ancestor that exists: for a/b/c where a is a file, it stops at a
      // and names that, which tells the user more than the system's message.
      std::filesystem::path blocking = folder;
      while (!blocking.empty() && !std::filesystem::exists(blocking, probe)) blocking = blocking.parent_path();
      const std::string why = !blocking.empty() && !std::filesystem::is_directory(blocking, probe)
                                  ? blocking.string() + " is a file, not a folder"
                                  : ec.message();
      throw CliFailure{kExitFailed, std::string(what) + " " + path + ": its folder " + folder.string() +
                                        " cannot be made: " + why};
    }
  }
  for (const auto& input : inputs_) {
    // An output that exists is compared as a file, so an input reached through a link or another
    // spelling is still recognised. One that does not exist yet can only be compared by its
    // normalised path.
    const bool same = std::filesystem::exists(path, ec)
                          ? std::filesystem::equivalent(input, path, ec)
                          : std::filesystem::weakly_canonical(input, ec) ==
                                std::filesystem::weakly_canonical(path, ec);
    if (same) {
      throw CliFailure{kExitUsage, std::string(what) + " " + path + " is the input " + input.string() +
                                       "; the tool never writes over a file it reads"};
    }
  }
}

void SaveDrawing(const host::MemDocument& doc, const std::string& path) {
  std::string error;
  if (host::Failed(host::WriteDrawing(doc, path, error))) throw CliFailure{kExitFailed, error};
}

namespace {
std::int64_t step_memory_limit = kDefaultStepMemoryLimitBytes;
}  // namespace

void SetStepMemoryLimit(std::int64_t bytes) { step_memory_limit = bytes; }

namespace {
bool results_path_allowed = false;
}  // namespace

void AllowResultsPath(bool allowed) { results_path_allowed = allowed; }
bool ResultsPathAllowed() { return results_path_allowed; }
std::int64_t StepMemoryLimit() { return step_memory_limit; }

// A short write is not tested here; the stream keeps its error flag, which FinishOutput reads.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void FinishOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // Saved before the calls below, which could change errno.
    const int e = errno;
    std::clearerr(stdout);
    throw CliFailure{kExitFailed, std::string("cannot write to standard output: ") +
                                      (e ? std::strerror(e) : "write error")};
  }
}

}  // namespace rstpsim
