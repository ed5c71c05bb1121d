// --protocol: the revision of the protocol one command runs a page under,
// whatever the page's own Protocol setting says.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "host/memory_host.h"

namespace rstpsim {

class Session;

// Adds --protocol d8|2004 to a command that calculates the page.
void AddProtocolOption(CLI::App& command, std::string& protocol);
// Sets the page's Protocol setting to the option's value (none: the page's
// own stands). Call before the session starts; the setting is part of the
// drawing from then on, so a drawing the command saves keeps it.
void ApplyProtocolOption(Session& session, const std::string& protocol);
// The same on a page of a drawing named `file` in messages.
void ApplyProtocolOption(host::MemPage& page, const std::string& file, const std::string& protocol);
// "802.1w D8" or "802.1D-2004", as the page's setting shape says after the
// page scan; the draft when it has none.
std::string ProtocolOfPage(host::MemPage& page);

}  // namespace rstpsim
