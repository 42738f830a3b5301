#pragma once

// Device bytes as text for people. Wire text is bytes and stays bytes everywhere but on
// screen; this is the one place that decides what those bytes look like.
//
// Decoding: valid UTF-8 is UTF-8. Text that is UTF-8 up to a character cut off at its end
// (a field cut at 19 bytes) keeps its UTF-8 and shows U+FFFD for the cut character. Other
// text that reads as GB18030 throughout (GBK serial numbers) is GB18030. Anything else is
// read run by run: UTF-8 where it is valid, GB18030 between, U+FFFD for a byte that starts
// neither.
//
// Display: a character that would be obeyed rather than seen (C0 and C1 controls, DEL,
// line and paragraph separators, bidirectional and other formatting characters, invisible
// fillers, variation selectors and tags, spaces other than the ASCII space) is shown as an
// escape of its code point: a backslash, 'u' and four upper-case hex digits ("\u202E",
// "\u000D"), or 'U' and six digits beyond U+FFFF ("\U0E0041"). A backslash is doubled, so
// that text spelling an escape is not taken for one, and a space or tab at either end is
// escaped too. So two different serial numbers never look alike, and no text can
// reorder, hide or break the text beside it.

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

[[nodiscard]] bool IsAscii(std::string_view bytes);
[[nodiscard]] bool IsValidUtf8(std::string_view bytes);

/// UTF-8 text for device bytes, decoded as described above. Always valid UTF-8.
[[nodiscard]] std::string DecodeDeviceText(std::string_view bytes);

/// Whether a code point is shown as an escape rather than as itself. NUL is not: no device
/// text holds one (every field ends at its first NUL).
[[nodiscard]] bool IsEscapedForDisplay(std::uint32_t codePoint);

/// Whether a tab is escaped too. The desktop layer keeps it: in the program's own texts it
/// separates a menu entry from its shortcut, and in a device's text it shows as a blank,
/// which can neither break nor reorder the text.
enum class Tabs { Escape, Keep };

/// Valid UTF-8 text with every escaped character replaced by its escape.
[[nodiscard]] std::string EscapeForDisplay(std::string_view utf8, Tabs tabs = Tabs::Escape);

/// Device bytes as they are shown in the list, the settings dialog and the CLI table:
/// EscapeForDisplay(DecodeDeviceText(bytes)).
[[nodiscard]] std::string DisplayText(std::string_view bytes, Tabs tabs = Tabs::Escape);

/// The code point of the valid UTF-8 sequence at the start of `utf8` and its length in
/// bytes; length 0 when the text is empty or starts with no valid sequence.
struct Utf8Char {
  std::uint32_t codePoint = 0;
  std::size_t length = 0;
};
[[nodiscard]] Utf8Char FirstUtf8Char(std::string_view utf8);

}  // namespace core
