/*
 * Splits script text into lines of words, dropping lines left empty once their comment is cut.
 */
#include "apps/script/script_text.h"

#include <sstream>

namespace rstpsim {

std::vector<ScriptLine> ReadScriptLines(const std::string& text) {
  std::vector<ScriptLine> lines;
  std::istringstream in(text);
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    std::istringstream words(raw.substr(0, raw.find('#')));
    ScriptLine line{number, {}};
    for (std::string word; words >> word;) line.words.push_back(word);
    if (!line.words.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace rstpsim
