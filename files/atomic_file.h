// Every file the tool writes goes through here: it is made under a fresh
// name in its target's folder and renamed over the target only when whole,
// so a failure, a full disk or a signal never leaves half a file, and
// nothing planted at the temporary's name is ever written through.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace files {

// Where a write to `path` lands: `path`, or what its symbolic links lead
// to, so that a link stays a link. Refuses a target that exists and is not
// a regular file (a folder, a device, a FIFO, a socket): false with `error`
// naming it.
bool ResolveTarget(const std::filesystem::path& path, std::filesystem::path& target, std::string& error);

// A file being written. Bytes go to a temporary created exclusively beside
// the target; Commit syncs it, gives it the old file's permissions and
// renames it over the target. Destroyed uncommitted, or on SIGINT/SIGTERM
// once CleanUpOnSignals is in force, the temporary is removed.
class AtomicFile {
 public:
  AtomicFile();
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False with `error` naming `path` when the target is refused or no
  // temporary can be made.
  bool Open(const std::filesystem::path& path, std::string& error);
  bool IsOpen() const;
  // Buffered; a failed write is remembered and reported by Commit.
  std::ostream& stream();
  // True when the file is in place and its folder synced.
  bool Commit(std::string& error);
  // Removes the temporary; the target stays as it was.
  void Discard();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  class Buffer;
  std::filesystem::path path_, target_, temporary_;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  int slot_ = -1;
};

// `bytes` as the whole of `path`.
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Removes every temporary still being written; safe in a signal handler.
void RemoveTemporaries() noexcept;

// Makes SIGINT, SIGTERM and SIGHUP remove the temporaries before they end
// the process as they would have. Handlers already installed are kept;
// a handler of the program's own calls RemoveTemporaries before it ends
// the process.
void CleanUpOnSignals();

}  // namespace files
