/*
 * Runs cases in forked worker processes, one case at a time in each, over two pipes per worker.
 * RunOnWorkers starts the workers, hands each a position in the case list, then polls for answers
 * and gives a worker that answered its next case. Workers have the cases and hooks from the fork,
 * so only numbers go out and lines of text come back. The first failed case throws, and the Pool's
 * destructor ends the workers on each way out.
 */
#include "apps/sweep/pool.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/cli/cli_io.h"

namespace rstpsim::sweep {

namespace {

// A write may take only part of the text, so this goes on from where it stopped. False means that
// the other end is gone or the write failed.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A worker reads case numbers, one a line, and answers each with "=" and
// the case's line, or "!" and why it failed; at the end of its input it ends.
// What a case said on standard error, which a worker keeps in a file of
// its own: the parent's terminal is for its progress alone.
std::string Said(int fd) {
  std::string text;
  char buffer[4096];
  // The offset stands at the end of what was written, so it goes back to the start. Reading stops
  // once 16384 bytes are held, to keep the message bounded.
  if (::lseek(fd, 0, SEEK_SET) < 0) return text;
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 16384;) text.append(buffer, static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

[[noreturn]] void Work(int tasks, int answers, const std::vector<Case>& cases, const PoolHooks& hooks) {
  std::FILE* said = std::tmpfile();
  // If no temporary file can be made, this stays -1: standard error remains the inherited one, and
  // failures are answered without what the case said.
  const int said_fd = said ? ::fileno(said) : -1;
  if (said_fd >= 0) ::dup2(said_fd, STDERR_FILENO);
  std::string pending;
  char buffer[256];
  for (;;) {
    const std::size_t newline = pending.find('\n');
    // A read may end in the middle of a number, so nothing is parsed until its newline has come.
    if (newline == std::string::npos) {
      const ssize_t n = ::read(tasks, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(0);
      pending.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    const std::size_t i = std::stoul(pending.substr(0, newline));
    pending.erase(0, newline + 1);
    std::string answer;
    // Standard error shares this file's offset through dup2. Truncating alone would leave the
    // offset behind, and the next case's text would follow a gap of zero bytes.
    if (said_fd >= 0 && ::ftruncate(said_fd, 0) == 0) (void)::lseek(said_fd, 0, SEEK_SET);
    try {
      answer = "=" + hooks.run(cases[i]);
    } catch (const CliFailure& f) {
      answer = "!" + f.message;
    } catch (const std::exception& e) {
      answer = std::string("!") + e.what();
    }
    std::fflush(stderr);
    if (answer[0] == '!' && said_fd >= 0) {
      const std::string text = Said(said_fd);
      if (!text.empty()) answer += " (it said: " + text + ")";
    }
    // A newline ends the answer for the parent, so one inside the text would cut it short.
    for (char& c : answer)
      if (c == '\n') c = ' ';
    // Standard output is the parent's: a worker writes only to its pipe and
    // leaves the buffers it inherited alone (_exit).
    if (!WriteAll(answers, answer + "\n")) ::_exit(1);
  }
}

struct Worker {
  pid_t pid = -1;
  int tasks = -1;    // the parent writes case numbers here
  int answers = -1;  // and reads the answers here
  // Holds the part of an answer read so far, until its newline arrives.
  std::string pending;
  std::size_t busyWith = SIZE_MAX;  // the case it runs
};

// Setting -1 makes a second call harmless: EndWorkers closes again what hand_out may have closed
// already.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Ends every worker still running and waits for it.
void EndWorkers(std::vector<Worker>& workers) {
  for (Worker& w : workers) {
    CloseFd(w.tasks);
    CloseFd(w.answers);
    // A pid of -1 must not reach kill, which would take it as every process this user may signal.
    if (w.pid > 0) {
      ::kill(w.pid, SIGKILL);
      int status = 0;
      while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
      w.pid = -1;
    }
  }
}

struct Pool {
  std::vector<Worker> workers;
  ~Pool() { EndWorkers(workers); }
};

std::string DeathOf(pid_t pid) {
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (r == pid && WIFSIGNALED(status)) return std::string("its worker was ended by ") + ::strsignal(WTERMSIG(status));
  if (r == pid && WIFEXITED(status)) return "its worker ended with status " + std::to_string(WEXITSTATUS(status));
  return "its worker ended";
}

}  // namespace

int CoreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask comes first because it counts the cores this process may use: bound to 4 of
  // 16, it gives 4. The count of online processors serves when the mask cannot be read.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

PoolResult RunOnWorkers(const std::vector<Case>& cases, int jobs, const PoolHooks& hooks) {
  PoolResult result;
  if (cases.empty()) return result;
  // Never more workers than cases, and at least one: 3 cases with 8 jobs start 3 workers, and jobs
  // of 0 or less start 1.
  const std::size_t count = std::min(cases.size(), static_cast<std::size_t>(std::max(1, jobs)));
  Pool pool;
  // Text still buffered at the fork would be copied into each worker and could be written twice.
  std::fflush(stdout);
  std::fflush(stderr);
  for (std::size_t k = 0; k < count; ++k) {
    int to_worker[2], from_worker[2];
    if (::pipe(to_worker) != 0) throw CliFailure{kExitFailed, std::string("cannot make a pipe to a worker: ") + std::strerror(errno)};
    if (::pipe(from_worker) != 0) {
      ::close(to_worker[0]);
      ::close(to_worker[1]);
      throw CliFailure{kExitFailed, std::string("cannot make a pipe from a worker: ") + std::strerror(errno)};
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      for (int fd : {to_worker[0], to_worker[1], from_worker[0], from_worker[1]}) ::close(fd);
      throw CliFailure{kExitFailed, std::string("cannot start a worker: ") + std::strerror(errno)};
    }
    if (pid == 0) {
      // Out of the terminal's process group, so that Ctrl-C reaches the
      // parent alone, which ends the workers; and ended with it.
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // If the parent ended before prctl took effect, its death signal would never come; a changed
      // parent pid shows that case.
      if (::getppid() != parent) ::_exit(1);
      // These are the parent's ends for the earlier workers. A copy kept here would hold a
      // worker's task pipe open, and it would not see the end of its input when the parent closes
      // it.
      for (Worker& w : pool.workers) {
        ::close(w.tasks);
        ::close(w.answers);
      }
      ::close(to_worker[1]);
      ::close(from_worker[0]);
      // Work does not return, so the child never reaches the parent's code below or the Pool's
      // destructor, which would kill its siblings.
      Work(to_worker[0], from_worker[1], cases, hooks);
    }
    ::close(to_worker[0]);
    ::close(from_worker[1]);
    Worker w;
    w.pid = pid;
    w.tasks = to_worker[1];
    w.answers = from_worker[0];
    pool.workers.push_back(w);
  }
  // A worker that has ended must not end the parent with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previous);
  // Puts the caller's SIGPIPE action back on return and on throw alike.
  struct Restore {
    struct sigaction& previous;
    ~Restore() { ::sigaction(SIGPIPE, &previous, nullptr); }
  } restore{previous};

  std::size_t next = 0, done = 0;
  auto hand_out = [&](Worker& w) {
    if (next < cases.size()) {
      // This is the position in the list, which the worker uses too; the case's own index serves
      // for messages and results.
      w.busyWith = next;
      if (!WriteAll(w.tasks, std::to_string(next++) + "\n")) {
        const std::size_t i = w.busyWith;
        throw CliFailure{kExitFailed, "case " + std::to_string(cases[i].index) + " (" + cases[i].name + "): " + DeathOf(w.pid)};
      }
    } else {
      w.busyWith = SIZE_MAX;
      CloseFd(w.tasks);  // its input ends: the worker ends
    }
  };
  for (Worker& w : pool.workers) hand_out(w);
  while (done < cases.size()) {
    if (hooks.stopAsked()) {
      // The lines answered so far are returned, and cases still running are killed with their
      // workers.
      result.stopped = true;
      return result;
    }
    std::vector<pollfd> fds;
    std::vector<Worker*> polled;
    for (Worker& w : pool.workers) {
      // A worker without a case is about to exit. Its closed pipe would otherwise be taken for a
      // death in the middle of a case.
      if (w.busyWith == SIZE_MAX) continue;
      fds.push_back({w.answers, POLLIN, 0});
      polled.push_back(&w);
    }
    // The timeout of 100 ms lets stopAsked be heard while long cases run. A signal also ends the
    // wait and leads back to that check.
    const int ready = ::poll(fds.data(), fds.size(), 100);
    if (ready < 0 && errno != EINTR) throw CliFailure{kExitFailed, std::string("cannot wait for the workers: ") + std::strerror(errno)};
    for (std::size_t f = 0; ready > 0 && f < fds.size(); ++f) {
      if (!(fds[f].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Worker& w = *polled[f];
      char buffer[1 << 16];
      const ssize_t n = ::read(w.answers, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      const Case& c = cases[w.busyWith];
      // Zero bytes mean that the worker closed its pipe while it still owed an answer.
      if (n <= 0) {
        const std::string why = DeathOf(w.pid);
        // Its end has been collected, so EndWorkers must not signal or wait for this pid, which
        // the system may reuse.
        w.pid = -1;
        throw CliFailure{kExitFailed, "case " + std::to_string(c.index) + " (" + c.name + "): " + why};
      }
      w.pending.append(buffer, static_cast<std::size_t>(n));
      const std::size_t newline = w.pending.find('\n');
      // An answer longer than one read gathers in pending over several rounds.
      if (newline == std::string::npos) continue;
      const std::string answer = w.pending.substr(0, newline);
      w.pending.erase(0, newline + 1);
      if (answer.empty() || answer[0] != '=')
        throw CliFailure{kExitFailed, "case " + std::to_string(c.index) + " (" + c.name + "): " + answer.substr(answer.empty() ? 0 : 1)};
      // Stored under the case's index, because answers arrive in whatever order the workers
      // finish.
      result.lines[c.index] = answer.substr(1);
      hooks.progress(++done, cases.size());
      hand_out(w);
    }
  }
  return result;
}

}  // namespace rstpsim::sweep
