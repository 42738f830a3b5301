#include "platform/ui/win32/TextCodec.h"

#include "platform/base/WinTypes.h"

namespace ui {
namespace {

constexpr UINT kGb18030CodePage = 54936;
constexpr wchar_t kReplacement = 0xFFFD;

std::wstring Convert(UINT codePage, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) {
    return std::wstring();
  }
  const int length = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
  if (n <= 0) {
    return std::wstring();
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, flags, bytes.data(), length, out.data(), n);
  return out;
}

// The length of the GB18030 sequence at the start of `s`, 0 when no valid sequence starts
// there: one byte below 0x80; two bytes 0x81-0xFE then 0x40-0x7E or 0x80-0xFE; four bytes
// 0x81-0xFE, 0x30-0x39, 0x81-0xFE, 0x30-0x39.
std::size_t Gb18030Length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (b(0) < 0x80) {
    return 1;
  }
  if (b(0) == 0x80 || b(0) == 0xFF || s.size() < 2) {
    return 0;
  }
  if ((b(1) >= 0x40 && b(1) <= 0x7E) || (b(1) >= 0x80 && b(1) <= 0xFE)) {
    return 2;
  }
  if (b(1) >= 0x30 && b(1) <= 0x39 && s.size() >= 4 && b(2) >= 0x81 && b(2) <= 0xFE && b(3) >= 0x30 &&
      b(3) <= 0x39) {
    return 4;
  }
  return 0;
}

// GB18030 sequence by sequence through the system's converter; a byte that starts no
// valid sequence, or a sequence the converter cannot map, becomes U+FFFD and decoding goes
// on with the next byte.
std::wstring DecodeGb18030(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII go through as they are.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out += static_cast<wchar_t>(bytes[i]);
      ++i;
      continue;
    }
    const std::size_t n = Gb18030Length(bytes.substr(i));
    if (n == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    const std::wstring piece = Convert(kGb18030CodePage, MB_ERR_INVALID_CHARS, bytes.substr(i, n));
    if (piece.empty()) {
      out += kReplacement;
      ++i;
      continue;
    }
    out += piece;
    i += n;
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t size = bytes.size();
  while (i < size) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned min = 0;
    unsigned value = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      min = 0x80;
      value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      min = 0x800;
      value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      min = 0x10000;
      value = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= size) {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(bytes[i + k]);
      if ((t & 0xC0) != 0x80) {
        return false;
      }
      value = (value << 6) | (t & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

std::wstring DecodeText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) {
    return Convert(CP_UTF8, 0, bytes);
  }
  return DecodeGb18030(bytes);
}

std::string EncodeText(std::wstring_view text) {
  if (text.empty()) {
    return std::string();
  }
  const int length = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) {
    return std::string();
  }
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace ui
