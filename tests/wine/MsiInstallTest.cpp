// The Windows installer under Wine: msiexec installs it quietly, the programs land in
// Program Files\Tovrask with the Start-menu shortcut, the installed programs start (the
// desktop program opens its window), and msiexec removes it all again.

#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::wstring Wide(const std::string& text) {
  // The first call has no output buffer and only returns the length needed. Because the byte count
  // is passed instead of -1, that length has no terminator in it, and the second call fills the
  // string exactly. Empty text gives an empty string.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  (void)::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The build tree is a Unix path; Wine's drive Z: is the Unix root.
std::wstring FromBuildTree(const std::string& relative) {
  // With a binary directory of /work/out and the name a.msi, this gives Z:/work/out/a.msi, and the
  // loop turns it into Z:\work\out\a.msi.
  std::wstring path = L"Z:" + Wide(std::string(TOVRASK_BINARY_DIR) + "/" + relative);
  for (wchar_t& c : path) {
    c = c == L'/' ? L'\\' : c;
  }
  return path;
}

// Returns an empty path when the lookup fails. The shell allocates the string, so it is copied
// into the result before being freed; CoTaskMemFree accepts null.
std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::filesystem::path out;
  if (::SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) {
    out = path;
  }
  ::CoTaskMemFree(path);
  return out;
}

// When ok is true, the caller owns both handles in info and has to close them.
struct Started {
  PROCESS_INFORMATION info{};
  bool ok = false;
};

// Takes the command line by value because CreateProcessW may write into the buffer it is given.
// With no application name passed, the program is parsed from the command line, so callers quote
// paths that may hold spaces, as in Program Files.
Started Start(std::wstring commandLine) {
  Started s;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  s.ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &s.info) != 0;
  return s;
}

// Returns the exit code, or 0xFFFFFFFF if the process could not start and 0xFFFFFFFE if it
// outlived the timeout and was terminated. Both differ from 0, so a comparison with 0 catches them
// too.
DWORD RunToEnd(const std::wstring& commandLine, DWORD timeoutMs = 120000) {
  Started s = Start(commandLine);
  if (!s.ok) {
    return static_cast<DWORD>(-1);
  }
  DWORD code = static_cast<DWORD>(-2);
  if (::WaitForSingleObject(s.info.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    (void)::GetExitCodeProcess(s.info.hProcess, &code);
  } else {
    (void)::TerminateProcess(s.info.hProcess, 1);
  }
  ::CloseHandle(s.info.hThread);
  ::CloseHandle(s.info.hProcess);
  return code;
}

struct WindowSearch {
  DWORD pid = 0;
  HWND found = nullptr;
};

// EnumWindows calls this for each top-level window until it returns FALSE. Hidden windows of the
// process are passed over.
BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD pid = 0;
  (void)::GetWindowThreadProcessId(window, &pid);
  if (pid == search->pid && ::IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

TEST(MsiInstall, InstallsStartsAndUninstalls) {
  const std::wstring msi = FromBuildTree(TOVRASK_MSI_NAME);
  // Nothing below makes sense without an installation, so a failure here ends the test.
  ASSERT_EQ(RunToEnd(L"msiexec /i \"" + msi + L"\" /qn"), 0u);

  const std::filesystem::path dir = KnownFolder(FOLDERID_ProgramFiles) / L"Tovrask";
  for (const char* program : {TOVRASK_MSI_PROGRAMS}) {
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string(program) + ".exe"))) << program;
  }
  // A machine-wide install puts the shortcut into the common Start menu; Wine's installer
  // puts it into the user's. The Start menu shows both.
  const auto shortcut = std::filesystem::path(L"Tovrask") / L"Tovrask.lnk";
  EXPECT_TRUE(std::filesystem::exists(KnownFolder(FOLDERID_CommonPrograms) / shortcut) ||
              std::filesystem::exists(KnownFolder(FOLDERID_Programs) / shortcut));

  if (std::filesystem::exists(dir / L"tovrask-sim.exe")) {
    EXPECT_EQ(RunToEnd(L"\"" + (dir / L"tovrask-sim.exe").wstring() + L"\" --help"), 0u);
  }
  if (std::filesystem::exists(dir / L"tovrask-cli.exe")) {
    EXPECT_EQ(RunToEnd(L"\"" + (dir / L"tovrask-cli.exe").wstring() + L"\" --help"), 0u);
  }
  if (std::filesystem::exists(dir / L"Tovrask.exe")) {
    // The desktop program has started when it waits for input with a window shown.
    Started app = Start(L"\"" + (dir / L"Tovrask.exe").wstring() + L"\"");
    ASSERT_TRUE(app.ok);
    EXPECT_EQ(::WaitForInputIdle(app.info.hProcess, 30000), 0u);
    WindowSearch search{app.info.dwProcessId, nullptr};
    // The window may appear after the process first goes idle, so this polls up to 100 times, 100
    // ms apart, about ten seconds.
    for (int i = 0; i < 100 && search.found == nullptr; ++i) {
      ::EnumWindows(&FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr) {
        ::Sleep(100);
      }
    }
    ASSERT_NE(search.found, nullptr);
    wchar_t title[256] = {};
    EXPECT_GT(::GetWindowTextW(search.found, title, 256), 0);
    // The title holds at most 255 UTF-16 units of up to 3 bytes each in UTF-8, so 766 bytes with
    // the terminator would do.
    char utf8[1024] = {};
    (void)::WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("the installed Tovrask.exe shows its window \"%s\"\n", utf8);
    // A zero timeout only polls: WAIT_TIMEOUT means the process is still running.
    EXPECT_EQ(::WaitForSingleObject(app.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "it ended at once";
    (void)::TerminateProcess(app.info.hProcess, 0);
    ::CloseHandle(app.info.hThread);
    ::CloseHandle(app.info.hProcess);
  }

  EXPECT_EQ(RunToEnd(L"msiexec /x \"" + msi + L"\" /qn"), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / L"tovrask-sim.exe"));
  EXPECT_FALSE(std::filesystem::exists(KnownFolder(FOLDERID_CommonPrograms) / shortcut));
  EXPECT_FALSE(std::filesystem::exists(KnownFolder(FOLDERID_Programs) / shortcut));
}

}  // namespace
