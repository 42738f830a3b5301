#pragma once

// Output formats of the CLI, each escaping what its readers would misread. Device bytes
// become text through core/DeviceText.h first.

#include <string>
#include <string_view>

namespace cli {

/// A JSON string literal (quotes included) for UTF-8 text.
[[nodiscard]] std::string JsonString(std::string_view utf8);

/// A CSV field: quoted when it holds a comma, quote, CR or LF.
[[nodiscard]] std::string CsvField(std::string_view utf8);

/// A cell that a spreadsheet would read as a formula (one starting with '=', '+', '-', '@',
/// a tab or a CR) with a leading ' that makes it text; other cells unchanged.
[[nodiscard]] std::string NeutraliseFormula(std::string_view cell);

/// UTF-8 text made safe for a terminal: control characters (which could move the cursor
/// or change the terminal's state) become U+FFFD.
[[nodiscard]] std::string TerminalSafe(std::string_view utf8);

/// Terminal columns of UTF-8 text (wide East Asian characters count two), for padding.
[[nodiscard]] std::size_t DisplayLength(std::string_view utf8);

}  // namespace cli
