#include "core/AddressText.h"

namespace core {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint32_t InetAddr(std::string_view text) {
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    text = text.substr(0, nul);
  }
  std::uint32_t parts[4] = {};
  std::size_t count = 0;
  std::size_t pos = 0;
  for (;;) {
    if (pos >= text.size() || !IsDigit(text[pos])) {
      return kInetAddrNone;  // every part starts with a digit
    }
    unsigned base = 10;
    bool digits = false;
    if (text[pos] == '0') {
      ++pos;
      if (pos < text.size() && (text[pos] == 'x' || text[pos] == 'X')) {
        base = 16;
        ++pos;
      } else {
        base = 8;
        digits = true;  // the 0 itself
      }
    }
    // Wider than 32 bits so that a part too large for any address is seen, not wrapped.
    std::uint64_t value = 0;
    while (pos < text.size()) {
      const int digit = base == 16 ? HexDigit(text[pos]) : (IsDigit(text[pos]) ? text[pos] - '0' : -1);
      if (digit < 0) {
        break;
      }
      if (base == 8 && digit >= 8) {
        return kInetAddrNone;
      }
      value = value * base + static_cast<unsigned>(digit);
      if (value > 0xFFFFFFFFu) {
        return kInetAddrNone;
      }
      digits = true;
      ++pos;
    }
    if (!digits) {
      return kInetAddrNone;  // "0x" with no hex digit after it
    }
    if (pos < text.size() && text[pos] == '.') {
      if (count == 3 || value > 0xFF) {
        return kInetAddrNone;
      }
      parts[count++] = static_cast<std::uint32_t>(value);
      ++pos;
      continue;
    }
    parts[count++] = static_cast<std::uint32_t>(value);
    break;
  }
  // Whatever follows a blank is not looked at ("1.2.3.4 x" is 1.2.3.4), as in the C library.
  if (pos != text.size() && !IsBlank(text[pos])) {
    return kInetAddrNone;
  }
  // The last part fills what the parts before it leave: 32, 24, 16 or 8 bits.
  static constexpr std::uint32_t kLastMax[] = {0, 0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
  const std::uint32_t last = parts[count - 1];
  if (last > kLastMax[count]) {
    return kInetAddrNone;
  }
  std::uint32_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    address |= parts[i] << (24 - 8 * i);
  }
  return address;
}

std::string InetAddrThenNtoa(std::string_view text) {
  return protocol::FormatAddress(InetAddr(text));
}

}  // namespace core
