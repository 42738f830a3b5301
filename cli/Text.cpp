#include "cli/Text.h"

#include <cstdint>

#include "core/DeviceText.h"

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
        if (b < 0x20 || b == 0x7F) {
          static constexpr char kDigits[] = "0123456789abcdef";
          out += "\\u00";
          out += kDigits[b >> 4];
          out += kDigits[b & 0x0F];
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
    if (c == '"') {
      out += '"';
    }
  }
  out += '"';
  return out;
}

std::string TerminalSafe(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    const std::size_t n = core::FirstUtf8Char(utf8).length;
    if (n == 0) {
      out += kReplacement;
      utf8.remove_prefix(1);
      continue;
    }
    const auto b0 = static_cast<unsigned char>(utf8[0]);
    const bool c1 = n == 2 && b0 == 0xC2 && static_cast<unsigned char>(utf8[1]) < 0xA0;
    if ((n == 1 && (b0 < 0x20 || b0 == 0x7F)) || c1) {
      out += kReplacement;
    } else {
      out.append(utf8.substr(0, n));
    }
    utf8.remove_prefix(n);
  }
  return out;
}

std::size_t DisplayLength(std::string_view utf8) {
  std::size_t columns = 0;
  while (!utf8.empty()) {
    const std::size_t n = core::FirstUtf8Char(utf8).length;
    if (n == 0) {
      ++columns;
      utf8.remove_prefix(1);
      continue;
    }
    std::uint32_t cp = static_cast<unsigned char>(utf8[0]);
    if (n > 1) {
      cp &= 0x3F >> (n - 1);
      for (std::size_t i = 1; i < n; ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
      }
    }
    // East Asian wide and fullwidth characters take two terminal columns.
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    columns += wide ? 2 : 1;
    utf8.remove_prefix(n);
  }
  return columns;
}

}  // namespace cli
