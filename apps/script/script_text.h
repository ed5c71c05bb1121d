// The script text of `rstpsim script`: one command a line, its words
// separated by blanks; `#` starts a comment.
#pragma once

#include <string>
#include <vector>

namespace rstpsim {

struct ScriptLine {
  int number = 0;  // from 1, as messages name it
  std::vector<std::string> words;  // never empty
};

// The lines that hold a command, in order.
std::vector<ScriptLine> ReadScriptLines(const std::string& text);

}  // namespace rstpsim
