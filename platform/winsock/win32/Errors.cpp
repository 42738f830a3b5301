/*
 * Fetches the calling thread's last Winsock error and words an error number for messages: the
 * system's English text without its closing period and line break, then the number in parentheses.
 */
#include <windows.h>

#include <string>

#include "platform/winsock/Winsock.h"
#include "platform/winsock/win32/Adapters.h"

namespace winsock {

int LastSocketError() {
  return ::WSAGetLastError();
}

std::string SocketErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string out;
  if (length > 0 && text != nullptr) {
    out = win32::Utf8FromWide(text);
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
      out.pop_back();
    }
  }
  if (text != nullptr) {
    ::LocalFree(text);
  }
  // Without a system text, for instance when English messages are not installed, 10054 becomes
  // "error 10054".
  return out.empty() ? "error " + std::to_string(error) : out + " (" + std::to_string(error) + ")";
}

}  // namespace winsock
