#include "platform/ui/win32/TextCodec.h"

#include "core/DeviceText.h"
#include "platform/base/WinTypes.h"

namespace ui {
namespace {

std::wstring Utf8ToWide(std::string_view utf8) {
  if (utf8.empty()) {
    return std::wstring();
  }
  const int length = static_cast<int>(utf8.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (n <= 0) {
    return std::wstring();
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), n);
  return out;
}

}  // namespace

std::wstring DecodeText(std::string_view bytes, core::Tabs tabs) {
  // The core decides how bytes look (the same rule as everywhere else); this only turns its
  // UTF-8 into the system's UTF-16.
  return Utf8ToWide(core::DisplayText(bytes, tabs));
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
