// A mutex that clang's thread-safety analysis (-Wthread-safety) can follow,
// and the annotations that say what it guards. The rule they check is in
// docs/threading.md. Other compilers see plain std::mutex and no attributes.
#pragma once

#include <mutex>

#if defined(__clang__)
#define RSTPSIM_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define RSTPSIM_THREAD_ATTRIBUTE(x)
#endif

#define RSTPSIM_CAPABILITY(x) RSTPSIM_THREAD_ATTRIBUTE(capability(x))
#define RSTPSIM_SCOPED_CAPABILITY RSTPSIM_THREAD_ATTRIBUTE(scoped_lockable)
#define RSTPSIM_GUARDED_BY(x) RSTPSIM_THREAD_ATTRIBUTE(guarded_by(x))
#define RSTPSIM_PT_GUARDED_BY(x) RSTPSIM_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define RSTPSIM_REQUIRES(...) RSTPSIM_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define RSTPSIM_ACQUIRE(...) RSTPSIM_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RSTPSIM_RELEASE(...) RSTPSIM_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

namespace host {

class RSTPSIM_CAPABILITY("mutex") Mutex {
 public:
  void lock() RSTPSIM_ACQUIRE() { mutex_.lock(); }
  void unlock() RSTPSIM_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds the mutex for as long as it lives.
class RSTPSIM_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) RSTPSIM_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RSTPSIM_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace host
