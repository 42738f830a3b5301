#pragma once

// Turning device bytes into text for people and parsers. Wire text is bytes; shown as UTF-8
// where it is valid UTF-8, else decoded as GB18030, with bytes that decode to nothing as
// U+FFFD. Output formats escape what their readers would misread.

#include <optional>
#include <string>
#include <string_view>

namespace cli {

[[nodiscard]] bool IsAscii(std::string_view bytes);
[[nodiscard]] bool IsValidUtf8(std::string_view bytes);

/// UTF-8 text for the bytes: unchanged when valid UTF-8, else GB18030 with U+FFFD for
/// every byte that cannot be decoded.
[[nodiscard]] std::string DecodeDeviceText(std::string_view bytes);

/// Lower-case hex of the bytes, two digits each.
[[nodiscard]] std::string HexOf(std::string_view bytes);

/// Bytes from hex (upper or lower case, even length, no separators), or nothing.
[[nodiscard]] std::optional<std::string> BytesFromHex(std::string_view hex);

/// A JSON string literal (quotes included) for UTF-8 text.
[[nodiscard]] std::string JsonString(std::string_view utf8);

/// A CSV field: quoted when it holds a comma, quote, CR or LF.
[[nodiscard]] std::string CsvField(std::string_view utf8);

/// UTF-8 text made safe for a terminal: control characters (which could move the cursor
/// or change the terminal's state) become U+FFFD.
[[nodiscard]] std::string TerminalSafe(std::string_view utf8);

/// Terminal columns of UTF-8 text (wide East Asian characters count two), for padding.
[[nodiscard]] std::size_t DisplayLength(std::string_view utf8);

}  // namespace cli
