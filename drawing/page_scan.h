// The page scan: finds the page objects, reads every setting shape into the
// page's data and rewrites it as a canonical line showing the value
// actually taken, then checks that the required objects are present.
//
// How to call: with a PageData whose m_page is set,
//   host::Status s = drawing::ScanPage(page);
//   if (host::Failed(s)) show drawing::ErrorText(s) and stop the rebuild;
// afterwards every setting field of the page data, the seven marker shape
// references and the add-on wide DefaultPathCost() hold what the page says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "drawing/page_data.h"
#include "host/host.h"

namespace drawing {

inline constexpr const char* kAddonVersion = "0.06d";
inline constexpr const char* kProtocolDraft = "Draft P802.1w/D8";
// The text written into the version-number object.
std::string VersionText();

// Scans the page. Negative: a page-object code of the
// vocabulary, or the host's status when the page's shapes cannot be read.
host::Status ScanPage(PageData& page);

// The letter that follows the last blank of the text (trailing white space
// removed), in lower case; none when the text has no blank.
std::optional<char> SettingLetter(std::string_view text);
// The signed decimal number that follows the last blank of the text (the
// whole text when there is none); 0 without digits.
int SettingNumber(std::string_view text);
// The value of the last character of the text as a decimal digit; 0 when it
// is not a digit or the text is empty.
int SettingLastDigit(std::string_view text);
// The folder of a ResultsPath text: what follows the last "=", trimmed and
// without trailing backslashes. None when there is no "=" after the first
// character.
std::optional<std::string> SettingResultsFolder(std::string_view text);

// The same forms read from a shape's text; a text that cannot be had reads
// as empty.
std::optional<char> ReadSettingLetter(const host::Ref<host::Shape>& shape);
int ReadSettingNumber(const host::Ref<host::Shape>& shape);

}  // namespace drawing
