/*
 * Escapes or measures text for JSON, CSV, spreadsheets and terminals. The functions share no
 * state, but order matters when they are combined: NeutraliseFormula has to run before CsvField,
 * because it looks at the first character and CsvField may put a quote there. TerminalSafe and
 * DisplayLength step through text alike, so a cell is as wide before it is made safe as after.
 */
#include "cli/Text.h"

#include <cstdint>

#include "core/DeviceText.h"
#include "core/Hex.h"

namespace cli {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Tests the unsigned byte because a plain char can be negative for bytes from 0x80 up,
        // which must pass unchanged to keep UTF-8 sequences whole.
        if (b < 0x20 || b == 0x7F) {
          out += "\\u00" + core::HexOf(std::string_view(&c, 1));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string CsvField(std::string_view utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(utf8);
  }
  std::string out = "\"";
  for (char c : utf8) {
    out += c;
    // A quote is written twice, so a"b becomes "a""b" with the outer quotes.
    if (c == '"') {
      out += '"';
    }
  }
  out += '"';
  return out;
}

std::string NeutraliseFormula(std::string_view cell) {
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos) {
    return "'" + std::string(cell);
  }
  return std::string(cell);
}

std::string TerminalSafe(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    const core::Utf8Char c = core::FirstUtf8Char(utf8);
    // Length 0 means no valid character starts here. Dropping a single byte lets the next valid
    // character be found, and keeps the loop moving.
    if (c.length == 0) {
      out += kReplacement;
      utf8.remove_prefix(1);
      continue;
    }
    // The second range is DEL and the C1 controls, such as U+009B, which some terminals obey like
    // ESC [.
    const bool control = c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint < 0xA0);
    if (control) {
      out += kReplacement;
    } else {
      out.append(utf8.substr(0, c.length));
    }
    utf8.remove_prefix(c.length);
  }
  return out;
}

std::size_t DisplayLength(std::string_view utf8) {
  std::size_t columns = 0;
  while (!utf8.empty()) {
    const core::Utf8Char c = core::FirstUtf8Char(utf8);
    if (c.length == 0) {
      ++columns;
      utf8.remove_prefix(1);
      continue;
    }
    const std::uint32_t cp = c.codePoint;
    // East Asian wide and fullwidth characters take two terminal columns.
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    columns += wide ? 2 : 1;
    utf8.remove_prefix(c.length);
  }
  return columns;
}

}  // namespace cli
