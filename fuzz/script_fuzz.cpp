// The script text of `rstpsim script`: any text reads into command lines
// whose numbers rise and stay within the text, each of words with no blank
// and no comment in them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "apps/rstpsim/script_text.h"
#include "fuzz/fuzz_page_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const long line_count = std::count(text.begin(), text.end(), '\n') + 1;
  int last = 0;
  for (const auto& line : rstpsim::ReadScriptLines(text)) {
    if (line.number <= last || line.number > line_count) fuzz::Fail("a line number out of order", text);
    last = line.number;
    if (line.words.empty()) fuzz::Fail("a line with no command", text);
    for (const auto& word : line.words) {
      if (word.empty() || word.find_first_of(" \t\n\v\f\r#") != std::string::npos)
        fuzz::Fail("a word holds a blank or a comment", word);
    }
  }
  return 0;
}
