#include "platform/base/win32/Utf8Main.h"

#include <winsock2.h>
// After <winsock2.h>, which must come first.
#include <windows.h>
// After <windows.h>, whose types they use.
#include <shellapi.h>

#include <string>
#include <vector>

namespace platform {

int RunWithUtf8Arguments(int (*run)(int argc, char** argv)) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> texts;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    if (size > 0) {
      (void)::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    }
    text.resize(text.size() - 1);  // the terminating NUL
    texts.push_back(std::move(text));
  }
  ::LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  // Output to a console is shown as UTF-8; output to a file or pipe is bytes anyway.
  if (::GetConsoleWindow() != nullptr) {
    (void)::SetConsoleOutputCP(CP_UTF8);
  }
  WSADATA data{};
  (void)::WSAStartup(MAKEWORD(2, 2), &data);
  return run(static_cast<int>(texts.size()), argv.data());
}

}  // namespace platform
