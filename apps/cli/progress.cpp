/*
 * Turns Ctrl-C into a flag that a long calculation polls, and draws its progress on standard
 * error. The handler sets the flag, Update returns false once it is set, and the guard's
 * destructor restores the earlier handler.
 */
#include "apps/cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "files/atomic_file.h"

namespace rstpsim {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
  if (interrupted) {
    // A second Ctrl-C before the first was seen: stop at once, leaving no
    // file half-written.
    files::RemoveTemporaries();
    std::signal(SIGINT, SIG_DFL);
    // SIGINT is blocked while its own handler runs, so the raised signal ends the process when
    // this function returns.
    std::raise(SIGINT);
  }
  interrupted = 1;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  interrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous_);
}

InterruptGuard::~InterruptGuard() { sigaction(SIGINT, &previous_, nullptr); }

bool InterruptGuard::Requested() { return interrupted != 0; }
void InterruptGuard::Clear() { interrupted = 0; }

ProgressBar::ProgressBar(bool force) : enabled_(force || ::isatty(STDERR_FILENO)) {}

std::string ProgressBar::Line(std::int32_t timeMs, std::int32_t limitMs, std::int32_t steps, int width) {
  // At 7500 of 30000 ms and width 30, done is 0.25 and 7 cells are filled; a limit of 0 leaves the
  // bar empty.
  const double done = limitMs > 0 ? std::clamp(static_cast<double>(timeMs) / limitMs, 0.0, 1.0) : 0.0;
  const int filled = static_cast<int>(done * width);
  char tail[96];
  std::snprintf(tail, sizeof tail, "] %d.%03d s of %d s, %d steps", timeMs / 1000, timeMs % 1000, limitMs / 1000,
                steps);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(width - filled), '.') + tail;
}

bool ProgressBar::Update(std::int32_t timeMs, std::int32_t limitMs, std::int32_t steps) {
  if (enabled_) {
    const auto now = std::chrono::steady_clock::now();
    // Redraws at most every 100 ms; the interrupt is still checked on each call, even with the bar
    // off.
    if (!drawn_ || now - last_ > std::chrono::milliseconds(100)) {
      const std::string line = Line(timeMs, limitMs, steps, 30);
      std::fprintf(stderr, "\r%s\033[K", line.c_str());
      std::fflush(stderr);
      drawn_ = true;
      last_ = now;
    }
  }
  return !InterruptGuard::Requested();
}

void ProgressBar::Finish() {
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }
}

}  // namespace rstpsim
