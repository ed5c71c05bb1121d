/*
 * Replaces files by writing a temporary and renaming it. Open resolves the target, creates the
 * temporary and registers its name; bytes then run from the stream through Buffer to the
 * descriptor; Commit flushes, syncs, closes and renames, in that order. Discard undoes an
 * unfinished write and is called by Open, by the destructor and on Commit's failures before the
 * rename. The slots table is shared by the whole process, so that RemoveTemporaries can find live
 * temporaries from a signal handler.
 */
#include "files/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <streambuf>
#include <system_error>
#include <vector>

namespace files {

namespace {

std::string Why(int error) { return std::strerror(error); }

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The temporaries being written, for the signal handler: fixed slots, so
// that nothing there allocates or locks. A slot is free (0), being filled
// (1) or names a live temporary (2).
constexpr int kSlots = 32;
// The signals whose handler removes the temporaries.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The state guards the path: RemoveTemporaries reads a path only in state 2, which is stored once
// the path is complete.
struct Slot {
  std::atomic<int> state{0};
  char path[PATH_MAX + 1] = {};
};
std::array<Slot, kSlots> slots;

int Register(const std::string& path) {
  // The slot has room for PATH_MAX characters and the closing null. A longer path gets -1: the
  // file is still written, but a signal will not remove its temporary.
  if (path.size() > PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    // The exchange claims a free slot in one step, so two threads cannot fill the same one.
    if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(2);
    return i;
  }
  return -1;  // more at once than the slots hold: written all the same
}

// Setting the caller's slot to -1 makes a second call do nothing; otherwise it could free a slot
// that another file has taken since.
void Unregister(int& slot) {
  if (slot >= 0) slots[static_cast<std::size_t>(slot)].state.store(0);
  slot = -1;
}

bool SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
  ::close(fd);
  return synced;
}

// The umask can only be read by setting it, so the second call puts it back. A mask of 022 gives
// mode 0644.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool ResolveTarget(const std::filesystem::path& path, std::filesystem::path& target, std::string& error) {
  if (path.empty()) {
    error = "no file name given";
    return false;
  }
  target = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and hide where it leads.
    if (::lstat(target.c_str(), &st) != 0) {
      // A dangling link therefore resolves to the absent name it points at. A missing parent
      // folder also ends here and shows up later, when Open cannot make its temporary.
      if (errno == ENOENT) return true;  // a new file
      error = path.string() + ": " + Why(errno);
      return false;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (S_ISREG(st.st_mode)) return true;
      error = path.string() + (target == path ? "" : " (" + target.string() + ")") + ": is " + KindOf(st.st_mode) +
              ", not a regular file; it is left as it is";
      return false;
    }
    // Up to 40 links are followed and one more is refused, which ends a cycle of links.
    if (hops == 40) {
      error = path.string() + ": too many levels of symbolic links";
      return false;
    }
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(target, ec);
    if (ec) {
      error = path.string() + ": " + ec.message();
      return false;
    }
    // A relative link counts from the folder that holds it: /a/link pointing to b/c leads to
    // /a/b/c.
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
}

// Buffered writes to the temporary's descriptor; the first failure stops
// further writes and is kept for Commit.
class AtomicFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd), data_(1 << 16) { setp(data_.data(), data_.data() + data_.size()); }
  // Closes without flushing, so bytes still in the buffer are dropped. Commit must flush before it
  // closes.
  ~Buffer() override { Close(); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  int fd() const { return fd_; }
  int failure() const { return failure_; }
  // write may take only part of the bytes: if 40000 of 65536 are accepted, the next pass sends the
  // other 25536. An interrupted call is repeated, and a result of 0 is treated as EIO so that the
  // loop cannot spin.
  bool Flush() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0 && failure_ == 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure_ = n < 0 ? errno : EIO;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    setp(data_.data(), data_.data() + data_.size());
    return failure_ == 0;
  }
  // The descriptor is forgotten even if close fails, so the destructor cannot close a number that
  // has since been given to another file.
  bool Close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    if (!closed && failure_ == 0) failure_ = errno;
    fd_ = -1;
    return closed;
  }
  void Fail(int error) {
    if (failure_ == 0) failure_ = error;
  }

 protected:
  // Called when the buffer is full; flushing makes the room that c is then stored in. An eof
  // argument asks for the flush alone, and not_eof keeps the success result distinct from eof.
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush() ? 0 : -1; }
  // Copies in pieces no larger than the free room, flushing only when more bytes are waiting. With
  // an empty buffer, 100000 bytes become 65536 written out and 34464 kept. A short count tells the
  // stream that the write failed.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      if (pptr() == epptr() && !Flush()) return done;
      const std::streamsize room = epptr() - pptr();
      const std::streamsize part = std::min(room, n - done);
      std::memcpy(pptr(), s + done, static_cast<std::size_t>(part));
      pbump(static_cast<int>(part));
      done += part;
    }
    return done;
  }

 private:
  int fd_;
  std::vector<char> data_;
  int failure_ = 0;
};

AtomicFile::AtomicFile() = default;

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const std::filesystem::path& path, std::string& error) {
  // Drops an unfinished earlier write, so one object can be opened again.
  Discard();
  path_ = path;
  if (!ResolveTarget(path, target_, error)) return false;
  const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
  // A name short enough for any file system, made exclusively: O_EXCL
  // fails on anything already there, a link above all.
  std::string base = target_.filename().string();
  // With the 15 characters of the suffix the name stays within 215 bytes.
  if (base.size() > 200) base.resize(200);
  std::string temp = (folder / (base + ".writing-XXXXXX")).string();
  // The ending signals wait until the temporary is registered: one that
  // came between making and registering it would leave it behind.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : kEndingSignals) sigaddset(&ending, signal);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);
  // mkostemp replaces the X's in temp itself, so the name is final only after this call. Its errno
  // is saved at once, before other calls can change it.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  const int made = errno;
  if (fd >= 0) slot_ = Register(temp);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    error = path.string() + ": cannot write a new file in " + folder.string() + ": " + Why(made);
    return false;
  }
  temporary_ = temp;
  buffer_ = std::make_unique<Buffer>(fd);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  return true;
}

bool AtomicFile::IsOpen() const { return buffer_ != nullptr; }

std::ostream& AtomicFile::stream() {
  // A stream without a buffer discards its output and sets its error state, so callers may write
  // even when no file is open.
  static std::ostream nowhere(nullptr);
  return stream_ ? *stream_ : nowhere;
}

bool AtomicFile::Commit(std::string& error) {
  if (!buffer_) {
    error = path_.string() + ": nothing was written";
    return false;
  }
  // The cause is passed as a value, so it is read before Discard's own calls can change errno or
  // destroy the buffer.
  auto fail = [&](const std::string& what, int cause) {
    error = path_.string() + ": " + what + ": " + Why(cause);
    Discard();
    return false;
  };
  stream_->flush();
  // Called directly as well, because a stream already in an error state may skip its flush.
  buffer_->Flush();
  if (buffer_->failure() != 0) return fail("cannot write", buffer_->failure());
  // The old file's permissions stay; a new file gets those the umask allows.
  struct stat old {};
  const mode_t mode = ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
  // mkostemp creates the file readable and writable by its owner only, so the mode has to be set
  // explicitly.
  if (::fchmod(buffer_->fd(), mode) != 0) return fail("cannot set the permissions", errno);
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete contents.
  if (::fsync(buffer_->fd()) != 0) return fail("cannot write", errno);
  if (!buffer_->Close()) return fail("cannot write", buffer_->failure());
  // Checked again just before the rename: a folder or a device put there
  // meanwhile is not replaced.
  struct stat now {};
  if (::lstat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
    error = path_.string() + ": is " + std::string(KindOf(now.st_mode)) + ", not a regular file; it is left as it is";
    Discard();
    return false;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail("cannot replace the file", errno);
  // The slot is freed only after the rename. A signal in between finds nothing under the old name
  // to unlink.
  Unregister(slot_);
  temporary_.clear();
  stream_.reset();
  buffer_.reset();
  const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
  // From here on, false does not mean the old file is still there: the new one is already in
  // place.
  if (!SyncFolder(folder)) {
    error = path_.string() + ": written, but its folder could not be synced: " + Why(errno);
    return false;
  }
  return true;
}

void AtomicFile::Discard() {
  // The stream goes first because it points into the buffer. The slot is freed only after the
  // unlink, so a signal during the steps before still removes the file.
  stream_.reset();
  buffer_.reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  Unregister(slot_);
  temporary_.clear();
}

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, std::string& error) {
  AtomicFile file;
  if (!file.Open(path, error)) return false;
  file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.Commit(error);
}

void RemoveTemporaries() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
}

namespace {

void RemoveAndEnd(int signal) {
  const int saved = errno;
  RemoveTemporaries();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  errno = saved;
}

}  // namespace

void CleanUpOnSignals() {
  for (int signal : kEndingSignals) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0) continue;
    // An ignored signal stays ignored, such as SIGHUP under nohup. The flag is tested too because
    // SA_SIGINFO handlers are held in a different field. A second call finds RemoveAndEnd
    // installed and changes nothing.
    if (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO)) continue;
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace files
