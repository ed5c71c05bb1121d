// `rstpsim check`: what a drawing holds, and whether each page passes the
// activation icon test, the page scan and the network extraction.
#pragma once

#include <string>

#include "host/memory_host.h"

namespace rstpsim {

// Names the shape that a drawing error of the scan or extraction is about
// ("segment Seg.14 on bridge Bridge.3, port slot 2"); empty when the drawing
// does not show which.
std::string LocateFault(const host::MemPage& page, host::Status status);

// The same for a message box text of the add-on: the shape at fault when
// the text is the message of a drawing error the drawing can show.
std::string LocateMessageFault(const host::MemPage& page, const std::string& text);

// Why the add-on does not take the page when the user turns to it (the
// message it shows about the activation icon), or empty when it does. The
// library is loaded for the question and unloaded after it. A page without
// an icon is ignored by the add-on in silence; the tool says so.
std::string ActivationIconProblem(host::MemApplication& app, host::MemPage& page);

// Prints the report of one page; true when it passes.
bool CheckPage(host::MemApplication& app, host::MemPage& page, const std::string& path,
               std::string& report);

}  // namespace rstpsim
