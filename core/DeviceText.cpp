#include "core/DeviceText.h"

#include <algorithm>

#include "core/Gb18030Table.h"

namespace core {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Bytes a UTF-8 sequence with this first byte has, or 0 for a byte that starts none.
std::size_t Utf8LengthFromLead(unsigned char b0) {
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return 2;
  if (b0 >= 0xE0 && b0 <= 0xEF) return 3;
  if (b0 >= 0xF0 && b0 <= 0xF4) return 4;
  return 0;
}

// Whether the text is the beginning of a valid UTF-8 sequence that the end cut short.
bool IsCutUtf8Char(std::string_view rest) {
  const std::size_t wanted = Utf8LengthFromLead(static_cast<unsigned char>(rest[0]));
  if (wanted < 2 || rest.size() >= wanted) {
    return false;
  }
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) {
      return false;
    }
  }
  // The bytes present must not already rule out every completion (overlong, surrogate,
  // past U+10FFFF): test with the smallest continuation.
  std::string completed(rest);
  completed.resize(wanted, '\x80');
  if (FirstUtf8Char(completed).length == wanted) {
    return true;
  }
  completed.replace(rest.size(), wanted - rest.size(), wanted - rest.size(), '\xBF');
  return FirstUtf8Char(completed).length == wanted;
}

// The GB18030 character at the start of the bytes: code point and length, length 0 when
// the bytes start no GB18030 character.
Utf8Char FirstGb18030Char(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) {
    return {};
  }
  if (b(0) < 0x80) {
    return {b(0), 1};
  }
  if (b(0) < 0x81 || b(0) > 0xFE || s.size() < 2) {
    return {};
  }
  if (b(1) >= 0x40 && b(1) <= 0xFE && b(1) != 0x7F) {
    const std::size_t index = (b(0) - 0x81u) * 190u + (b(1) - 0x40u) - (b(1) > 0x7F ? 1u : 0u);
    std::uint32_t cp = gb18030::kTwoByte[index];
    if (cp == 0) {
      for (const auto& above : gb18030::kTwoByteAboveBmp) {
        if (above.index == index) {
          cp = above.codePoint;
        }
      }
    }
    return cp == 0 ? Utf8Char{} : Utf8Char{cp, 2};
  }
  if (b(1) < 0x30 || b(1) > 0x39 || s.size() < 4 || b(2) < 0x81 || b(2) > 0xFE || b(3) < 0x30 ||
      b(3) > 0x39) {
    return {};
  }
  const std::uint32_t index =
      (((b(0) - 0x81u) * 10u + (b(1) - 0x30u)) * 126u + (b(2) - 0x81u)) * 10u + (b(3) - 0x30u);
  const auto* end = std::end(gb18030::kFourByte);
  const auto* range =
      std::upper_bound(std::begin(gb18030::kFourByte), end, index,
                       [](std::uint32_t i, const gb18030::FourByteRange& r) { return i < r.index; });
  if (range == std::begin(gb18030::kFourByte)) {
    return {};
  }
  --range;
  if (index - range->index >= range->count) {
    return {};
  }
  return {range->codePoint + (index - range->index), 4};
}

bool IsGb18030Throughout(std::string_view bytes) {
  while (!bytes.empty()) {
    const Utf8Char c = FirstGb18030Char(bytes);
    if (c.length == 0) {
      return false;
    }
    bytes.remove_prefix(c.length);
  }
  return true;
}

std::string DecodeGb18030(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const Utf8Char c = FirstGb18030Char(bytes);
    AppendUtf8(out, c.length == 0 ? kReplacement : c.codePoint);
    bytes.remove_prefix(c.length == 0 ? 1 : c.length);
  }
  return out;
}

// Valid UTF-8 runs as they are, GB18030 or U+FFFD for what lies between them.
std::string DecodeByRuns(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    if (const Utf8Char u = FirstUtf8Char(bytes); u.length != 0) {
      out.append(bytes.substr(0, u.length));
      bytes.remove_prefix(u.length);
      continue;
    }
    const Utf8Char g = FirstGb18030Char(bytes);
    AppendUtf8(out, g.length == 0 ? kReplacement : g.codePoint);
    bytes.remove_prefix(g.length == 0 ? 1 : g.length);
  }
  return out;
}

// Length of the valid UTF-8 prefix and whether it holds a character beyond ASCII.
std::pair<std::size_t, bool> ValidUtf8Prefix(std::string_view bytes) {
  std::size_t length = 0;
  bool multibyte = false;
  while (length < bytes.size()) {
    const Utf8Char c = FirstUtf8Char(bytes.substr(length));
    if (c.length == 0) {
      break;
    }
    multibyte = multibyte || c.length > 1;
    length += c.length;
  }
  return {length, multibyte};
}

void AppendEscape(std::string& out, std::uint32_t cp) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int digits = cp > 0xFFFF ? 6 : 4;
  out += '\\';
  out += cp > 0xFFFF ? 'U' : 'u';
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kDigits[(cp >> shift) & 0xF];
  }
}

}  // namespace

Utf8Char FirstUtf8Char(std::string_view s) {
  if (s.empty()) {
    return {};
  }
  const auto b0 = static_cast<unsigned char>(s[0]);
  const std::size_t length = Utf8LengthFromLead(b0);
  if (length == 0 || s.size() < length) {
    return {};
  }
  if (length == 1) {
    return {b0, 1};
  }
  std::uint32_t cp = b0 & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) {
      return {};
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {};
  }
  return {cp, length};
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsValidUtf8(std::string_view bytes) {
  return ValidUtf8Prefix(bytes).first == bytes.size();
}

std::string DecodeDeviceText(std::string_view bytes) {
  const auto [valid, multibyte] = ValidUtf8Prefix(bytes);
  if (valid == bytes.size()) {
    return std::string(bytes);
  }
  // Without a character beyond ASCII before the first bad byte nothing says UTF-8, and
  // an ASCII prefix reads the same in both.
  if (multibyte && IsCutUtf8Char(bytes.substr(valid))) {
    std::string out(bytes.substr(0, valid));
    AppendUtf8(out, kReplacement);
    return out;
  }
  if (IsGb18030Throughout(bytes)) {
    return DecodeGb18030(bytes);
  }
  if (!multibyte) {
    return DecodeGb18030(bytes);
  }
  return DecodeByRuns(bytes);
}

bool IsEscapedForDisplay(std::uint32_t cp) {
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  static constexpr Range kEscaped[] = {
      {0x0001, 0x001F},    // C0 controls: CR, LF, tab, escape sequences
      {0x007F, 0x00A0},    // DEL, C1 controls, no-break space
      {0x00AD, 0x00AD},    // soft hyphen
      {0x034F, 0x034F},    // combining grapheme joiner
      {0x061C, 0x061C},    // Arabic letter mark
      {0x115F, 0x1160},    // Hangul fillers
      {0x1680, 0x1680},    // Ogham space mark
      {0x17B4, 0x17B5},    // Khmer inherent vowels
      {0x180B, 0x180F},    // Mongolian variation selectors and vowel separator
      {0x2000, 0x200F},    // spaces of other widths, zero-width characters, LRM, RLM
      {0x2028, 0x202F},    // line and paragraph separators, LRE..RLO, narrow no-break space
      {0x205F, 0x206F},    // medium space, word joiner, invisible operators, isolates
      {0x3164, 0x3164},    // Hangul filler
      {0xFE00, 0xFE0F},    // variation selectors
      {0xFEFF, 0xFEFF},    // zero-width no-break space (byte order mark)
      {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
      {0xFFF9, 0xFFFB},    // interlinear annotation
      {0x1BCA0, 0x1BCA3},  // shorthand format controls
      {0x1D173, 0x1D17A},  // musical symbol format characters
      {0xE0000, 0xE0FFF},  // tags and variation selectors supplement
  };
  for (const Range& r : kEscaped) {
    if (cp >= r.first && cp <= r.last) {
      return true;
    }
  }
  return false;
}

std::string EscapeForDisplay(std::string_view utf8, Tabs tabs) {
  std::string out;
  out.reserve(utf8.size());
  const std::size_t size = utf8.size();
  while (!utf8.empty()) {
    const Utf8Char c = FirstUtf8Char(utf8);
    if (c.length == 0) {
      AppendUtf8(out, kReplacement);  // not reached for decoded text; keeps the result valid
      utf8.remove_prefix(1);
      continue;
    }
    // A blank at either end cannot be seen, so "SN0001 " would pass for "SN0001".
    const bool atEdge = utf8.size() == size || utf8.size() == c.length;
    const bool edgeBlank = atEdge && (c.codePoint == ' ' || c.codePoint == '\t');
    if (c.codePoint == '\\') {
      out += "\\\\";  // doubled, so that text cannot pass for an escape
    } else if (edgeBlank ||
               (IsEscapedForDisplay(c.codePoint) && !(c.codePoint == '\t' && tabs == Tabs::Keep))) {
      AppendEscape(out, c.codePoint);
    } else {
      out.append(utf8.substr(0, c.length));
    }
    utf8.remove_prefix(c.length);
  }
  return out;
}

std::string DisplayText(std::string_view bytes, Tabs tabs) {
  return EscapeForDisplay(DecodeDeviceText(bytes), tabs);
}

}  // namespace core
