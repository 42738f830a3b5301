/*
 * Turns bytes into hex text and back, high nibble first, so BytesFromHex restores what HexOf
 * wrote.
 */
#include "core/Hex.h"

namespace core {

std::string HexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Where char is signed, 0xFF would otherwise shift as -1 and index before kDigits.
    const auto b = static_cast<unsigned char>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

std::optional<std::string> BytesFromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) {
    return std::nullopt;
  }
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]);
    const int lo = digit(hex[i + 1]);
    // One bad digit rejects the whole text; "4a" gives 4 and 10, joined as 0x4A.
    if (hi < 0 || lo < 0) {
      return std::nullopt;
    }
    bytes += static_cast<char>((hi << 4) | lo);
  }
  return bytes;
}

}  // namespace core
