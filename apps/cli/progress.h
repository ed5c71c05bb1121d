// The progress bar a long calculation draws on standard error, and Ctrl-C,
// which asks the calculation to stop and keep what it has recorded.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>

namespace rstpsim {

// While one exists, SIGINT sets a flag instead of ending the process; a
// second Ctrl-C while the flag is still set ends it as usual.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Requested();
  static void Clear();

 private:
  struct sigaction previous_ {};
};

class ProgressBar {
 public:
  // Draws only when standard error is a terminal, or when forced.
  explicit ProgressBar(bool force = false);
  ~ProgressBar() { Finish(); }

  // One report of the calculation: simulated time, the time it runs to
  // (the target, or the backstop) and the steps recorded so far. Returns
  // false once the user asked to stop.
  bool Update(std::int32_t timeMs, std::int32_t limitMs, std::int32_t steps);
  // Clears the bar's line.
  void Finish();

  static std::string Line(std::int32_t timeMs, std::int32_t limitMs, std::int32_t steps, int width);

 private:
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace rstpsim
