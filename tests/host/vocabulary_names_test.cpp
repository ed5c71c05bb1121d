// Shape, cell, setting and command names, and the settings' labels, are
// spelled once, in vocabulary/names.h: a name written again as a literal
// elsewhere drifts from it unseen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "vocabulary/names.h"

namespace {

namespace fs = std::filesystem;

// The folders of the system's own sources and the editor's page; the tests
// spell names as a user of the drawing would.
const char* const kSourceFolders[] = {"host", "picture", "drawing", "addon", "report", "capture", "apps"};

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".js" || ext == ".html";
}

// The line without its comment, so that a comment may quote a name.
std::string CodeOf(const std::string& line, bool script) {
  std::size_t cut = line.find("//");
  // A line of script or markup may hold a URL.
  while (script && cut != std::string::npos && cut > 0 && line[cut - 1] == ':') cut = line.find("//", cut + 2);
  return cut == std::string::npos ? line : line.substr(0, cut);
}

TEST(VocabularyNames, EachNameIsSpelledOnce) {
  std::set<std::string_view> seen;
  for (const vocabulary::Name& n : vocabulary::kNames) {
    EXPECT_FALSE(n.text.empty()) << n.constant;
    EXPECT_TRUE(seen.insert(n.constant).second) << n.constant << " is listed twice";
  }
  // The page scan takes the first setting whose name begins a shape's name,
  // so no setting's name may begin another's, and each is found by its own.
  for (const vocabulary::PageSetting& a : vocabulary::kPageSettings) {
    EXPECT_EQ(vocabulary::SettingNamed(a.name), &a) << a.name;
    for (const vocabulary::PageSetting& b : vocabulary::kPageSettings) {
      if (&a == &b) continue;
      EXPECT_FALSE(std::string_view(b.name).starts_with(a.name)) << a.name << " begins " << b.name;
    }
  }
}

TEST(VocabularyNames, NoSourceSpellsANameAsALiteral) {
  ASSERT_TRUE(fs::is_directory("vocabulary")) << "the test runs in the source tree";
  std::string found;
  int files = 0;
  for (const char* folder : kSourceFolders) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      ++files;
      const bool script = entry.path().extension() != ".h" && entry.path().extension() != ".cpp";
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::string code = CodeOf(line, script);
        const auto report = [&](const std::string& literal, const std::string& what) {
          found += entry.path().string() + ":" + std::to_string(number) + ": " + literal + " is " + what + "\n";
        };
        for (const vocabulary::Name& n : vocabulary::kNames) {
          const std::string quoted = "\"" + std::string(n.text) + "\"";
          if (code.find(quoted) != std::string::npos) report(quoted, "vocabulary::" + std::string(n.constant));
        }
        // A setting's label begins a literal only where the setting is spelled.
        for (const vocabulary::PageSetting& s : vocabulary::kPageSettings) {
          const std::string opened = "\"" + std::string(s.label);
          if (*s.label != '\0' && code.find(opened) != std::string::npos)
            report(opened + "...\"", "the label of the " + std::string(s.name) + " setting");
        }
      }
    }
  }
  EXPECT_GT(files, 50);
  EXPECT_EQ(found, "");
}

}  // namespace
