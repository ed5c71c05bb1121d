// What a person does about the add-on's refusal of a page: its messages
// name what the page lacks in the drawing's own terms ("An RST page must
// have a 'TIME' object"); a page made with `rstpsim new empty` or in the
// editor needs the next step said plainly.
#pragma once

#include <string>

namespace rstpsim {

// The advice for a message box text of the add-on, or empty when the
// message is not about what the page holds.
std::string PageAdvice(const std::string& message);

}  // namespace rstpsim
