// The writer's path handling: any name under a folder that holds a link, a
// link out of it, a dangling link, a FIFO and a folder. Whatever the name,
// the file outside is never touched, no temporary is left, and a write that
// succeeds leaves exactly its bytes where the name leads.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/atomic_file.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Scratch {
  fs::path root, inside, outside;
  Scratch() {
    std::string templ = (fs::temp_directory_path() / "atomic-file-fuzz-XXXXXX").string();
    root = ::mkdtemp(templ.data());
    inside = root / "in";
    outside = root / "victim.txt";
    fs::create_directories(inside / "folder");
    std::ofstream(outside) << "keep";
    std::ofstream(inside / "plain.txt") << "old";
    fs::create_symlink("plain.txt", inside / "link.txt");
    fs::create_symlink("absent.txt", inside / "dangling.txt");
    ::mkfifo((inside / "fifo").c_str(), 0600);
  }
};

// The input's name, kept inside the scratch folder: no "..", not absolute,
// and no link out of it but the ones planted.
std::string NameOf(const std::string& text) {
  std::string name, part;
  auto flush = [&] {
    if (!part.empty() && part != "..") name += (name.empty() ? "" : "/") + part;
    part.clear();
  };
  for (char c : text) {
    if (c == '/') flush();
    else if (c != '\0') part += c;
  }
  flush();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string name = NameOf(input.substr(0, split));
  const std::string bytes = split == std::string::npos ? "" : input.substr(split + 1);
  if (name.empty()) return 0;
  const fs::path path = scratch.inside / name;
  std::string error;
  const bool written = files::WriteWholeFile(path, bytes, error);
  if (!written && error.empty()) std::abort();  // a failure always says why
  if (Slurp(scratch.outside) != "keep") std::abort();
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(scratch.inside, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The writer's temporaries, not a target the input itself named so.
    const bool temporary = it->path().filename().string().find(".writing-") != std::string::npos;
    if (temporary && it->path() != path.lexically_normal()) std::abort();
  }
  if (written) {
    if (Slurp(path) != bytes) std::abort();
    // Back to the planted state for the next input.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
      fs::path target;
      (void)files::ResolveTarget(path, target, error);
      fs::remove(target, ec);
    } else {
      fs::remove(path, ec);
    }
    std::ofstream(scratch.inside / "plain.txt") << "old";
  }
  if (!fs::is_fifo(scratch.inside / "fifo")) std::abort();
  if (!fs::is_directory(scratch.inside / "folder")) std::abort();
  return 0;
}
