/*
 * Writes the complete output to a sibling named `path` plus ".writing" and touches the target only
 * with the final rename, so an earlier file stays as it was until then.
 */
#include "picture/whole_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace picture {

bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes, std::string& error) {
  std::filesystem::path partial = path;
  partial += ".writing";
  std::error_code ec;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches a failure that shows only at the
    // flush.
    out.close();
    if (!out) {
      const int cause = errno;
      std::filesystem::remove(partial, ec);
      error = path.string() + ": cannot write: " + std::strerror(cause);
      return false;
    }
  }
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    error = path.string() + ": cannot write: " + ec.message();
    std::filesystem::remove(partial, ec);
    return false;
  }
  return true;
}

}  // namespace picture
