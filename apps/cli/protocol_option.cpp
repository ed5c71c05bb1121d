/*
 * Puts the revision named by --protocol into the page's own Protocol setting, through the same
 * rule and check as that setting, and reads it back from the page's shapes.
 */
#include "apps/cli/protocol_option.h"

#include "apps/cli/cli_io.h"
#include "apps/cli/session.h"
#include "apps/topology/settable.h"
#include "vocabulary/names.h"

namespace rstpsim {

void AddProtocolOption(CLI::App& command, std::string& protocol) {
  command
      .add_option("--protocol", protocol,
                  "run the page under 802.1w D8 (d8) or 802.1D-2004 (2004) instead of its Protocol setting")
      ->check(CLI::IsMember({"d8", "2004"}, CLI::ignore_case));
}

void ApplyProtocolOption(Session& session, const std::string& protocol) {
  ApplyProtocolOption(session.page(), session.file(), protocol);
}

void ApplyProtocolOption(host::MemPage& page, const std::string& file, const std::string& protocol) {
  // An empty value means the option was not given, and the page stays untouched.
  if (protocol.empty()) return;
  const PageSettingRule* rule = FindPageSetting(vocabulary::kProtocolSetting.name);
  const Checked value = CheckPageSetting(*rule, protocol);
  if (!value.error.empty()) throw CliFailure{kExitUsage, "--protocol: " + value.error};
  if (const std::string error = WritePageSetting(page, *rule, value.text); !error.empty())
    throw CliFailure{kExitFailed, file + ": " + error};
}

std::string ProtocolOfPage(host::MemPage& page) {
  std::string protocol = "802.1w D8";
  for (const auto& shape : page.shapes()) {
    // The rfind at position 0 is a prefix test on the shape's name.
    if (shape->deleted() || shape->name().rfind(vocabulary::kProtocolSetting.name, 0) != 0) continue;
    const std::string& text = shape->text();
    // Just the last four characters count: "802.1D-2004" ends in "2004", and any other text, even
    // one shorter than four, reads as D8. With several such shapes the last one wins.
    protocol = text.size() >= 4 && text.compare(text.size() - 4, 4, "2004") == 0 ? "802.1D-2004" : "802.1w D8";
  }
  return protocol;
}

}  // namespace rstpsim
