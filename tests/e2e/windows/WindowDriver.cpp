// tovrask-window-driver: works a running Windows program from outside, as a user and a
// screen reader do, for the end-to-end test under Wine. Windows are named by caption
// (UTF-8). Every command prints its result on standard output (UTF-8) and exits 0, or
// prints a reason on standard error and exits 1.
//
//   wait CAPTION SECONDS          waits until a visible top-level window has the caption
//   gone CAPTION SECONDS          waits until no such window is left
//   rows CAPTION LIST_ID          every cell of the list view, a row per line, tab-separated
//   text CAPTION ID               the window text of a control
//   ip CAPTION ID                 an IP address control's address (IPM_GETADDRESS)
//   rect CAPTION [ID]             the screen rectangle "x y width height" of the window (or
//                                 of its control)
//   resources EXE                 the program's own resources: its version record (the
//                                 numbers, the translation and every string, "name=value"
//                                 a line), string 101, and the sizes of icon 128's images
//   where CAPTION ID [ROW]        the screen point "x y" in the middle of a control (or of
//                                 a row of a list view), for input from the X server
//
// Another process's list view and IP address control fill in memory of that process, so
// the messages carry a buffer allocated there (VirtualAllocEx) and read back with
// ReadProcessMemory. Input comes from the X server (the test's xdotool), so that it takes
// the way a user's does; this program only says where to point.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The common controls, after the system's headers they build on.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const char* text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  out.resize(std::wcslen(out.c_str()));
  return out;
}

std::string Narrow(const std::wstring& text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

[[noreturn]] void Die(const char* format, const char* detail = "") {
  std::fprintf(stderr, "tovrask-window-driver: ");
  std::fprintf(stderr, format, detail);
  std::fprintf(stderr, "\n");
  std::exit(1);
}

struct Search {
  std::wstring caption;
  HWND found = nullptr;
};

BOOL CALLBACK FindCaption(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  wchar_t text[512];
  if (::IsWindowVisible(window) && ::GetWindowTextW(window, text, 512) > 0 && search->caption == text) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindTopLevel(const char* caption) {
  Search search{Widen(caption)};
  ::EnumWindows(&FindCaption, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND Window(const char* caption) {
  HWND window = FindTopLevel(caption);
  if (window == nullptr) {
    Die("no window \"%s\"", caption);
  }
  return window;
}

HWND Control(const char* caption, const char* id) {
  HWND control = ::GetDlgItem(Window(caption), std::atoi(id));
  if (control == nullptr) {
    Die("no control %s", id);
  }
  return control;
}

// A buffer in the process that owns `window`.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, std::size_t size) : m_size(size) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    m_process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (m_process == nullptr) {
      Die("cannot open the window's process");
    }
    m_address = ::VirtualAllocEx(m_process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (m_address == nullptr) {
      Die("cannot allocate memory in the window's process");
    }
  }
  ~RemoteBuffer() {
    ::VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    ::CloseHandle(m_process);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  [[nodiscard]] char* At(std::size_t offset) const { return static_cast<char*>(m_address) + offset; }
  void Write(std::size_t offset, const void* data, std::size_t size) const {
    SIZE_T done = 0;
    if (!::WriteProcessMemory(m_process, At(offset), data, size, &done) || done != size) {
      Die("WriteProcessMemory failed");
    }
  }
  void Read(std::size_t offset, void* data, std::size_t size) const {
    SIZE_T done = 0;
    if (!::ReadProcessMemory(m_process, At(offset), data, size, &done) || done != size) {
      Die("ReadProcessMemory failed");
    }
  }

 private:
  HANDLE m_process = nullptr;
  void* m_address = nullptr;
  std::size_t m_size;
};

constexpr int kCellChars = 512;

std::wstring Cell(HWND list, const RemoteBuffer& buffer, int item, int subItem) {
  LVITEMW lv{};
  lv.iSubItem = subItem;
  lv.pszText = reinterpret_cast<LPWSTR>(buffer.At(sizeof(LVITEMW)));
  lv.cchTextMax = kCellChars;
  buffer.Write(0, &lv, sizeof lv);
  const auto n = static_cast<std::size_t>(::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                                                         reinterpret_cast<LPARAM>(buffer.At(0))));
  std::wstring text(std::min<std::size_t>(n, kCellChars - 1), L'\0');
  if (!text.empty()) {
    buffer.Read(sizeof(LVITEMW), text.data(), text.size() * sizeof(wchar_t));
  }
  return text;
}

void Rows(const char* caption, const char* id) {
  HWND list = Control(caption, id);
  const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  const int columns =
      header != nullptr ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
  RemoteBuffer buffer(list, sizeof(LVITEMW) + kCellChars * sizeof(wchar_t));
  for (int i = 0; i < count; ++i) {
    std::string line;
    for (int c = 0; c < columns; ++c) {
      if (c > 0) {
        line += '\t';
      }
      line += Narrow(Cell(list, buffer, i, c));
    }
    std::printf("%s\n", line.c_str());
  }
}

POINT CentreOnScreen(HWND window, const RECT& client) {
  POINT point{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
  ::ClientToScreen(window, &point);
  return point;
}

POINT RowCentre(HWND list, const char* row) {
  RemoteBuffer buffer(list, sizeof(RECT));
  RECT rect{};
  rect.left = LVIR_LABEL;
  buffer.Write(0, &rect, sizeof rect);
  if (::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(std::atoi(row)),
                     reinterpret_cast<LPARAM>(buffer.At(0))) == FALSE) {
    Die("no row %s", row);
  }
  buffer.Read(0, &rect, sizeof rect);
  return CentreOnScreen(list, rect);
}

void Where(const char* caption, const char* id, const char* row) {
  HWND control = Control(caption, id);
  POINT at{};
  if (row != nullptr) {
    at = RowCentre(control, row);
  } else {
    RECT client{};
    ::GetClientRect(control, &client);
    at = CentreOnScreen(control, client);
  }
  std::printf("%ld %ld\n", static_cast<long>(at.x), static_cast<long>(at.y));
}

// The version record, string 101 and icon 128 of an executable, as the system reads them.
void Resources(const char* path) {
  const std::wstring file = Widen(path);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) {
    Die("no version record in %s", path);
  }
  std::vector<char> data(size);
  if (!::GetFileVersionInfoW(file.c_str(), 0, size, data.data())) {
    Die("cannot read the version record of %s", path);
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) {
    Die("no fixed version in %s", path);
  }
  std::printf("FileVersion#=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
              HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  std::printf("ProductVersion#=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
              LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
              LOWORD(fixed->dwProductVersionLS));
  WORD* translation = nullptr;
  if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &length) ||
      length < 4) {
    Die("no translation in %s", path);
  }
  std::printf("Translation=%04x/%04x\n", translation[0], translation[1]);
  const wchar_t* names[] = {L"CompanyName",      L"FileDescription", L"FileVersion",
                            L"InternalName",     L"LegalCopyright",  L"LegalTrademarks",
                            L"OriginalFilename", L"ProductName",     L"ProductVersion"};
  for (const wchar_t* name : names) {
    wchar_t query[128];
    std::swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1], name);
    wchar_t* value = nullptr;
    UINT chars = 0;
    const bool found =
        ::VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &chars) && value;
    std::printf("%s=%s\n", Narrow(name).c_str(), found ? Narrow(value).c_str() : "(none)");
  }
  HMODULE module =
      ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    Die("cannot load the resources of %s", path);
  }
  wchar_t text[256] = {};
  ::LoadStringW(module, 101, text, 256);
  std::printf("String101=%s\n", Narrow(text).c_str());
  for (int size : {32, 16}) {
    HICON icon = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(128), IMAGE_ICON, size, size, 0));
    ICONINFO info{};
    BITMAP bitmap{};
    if (icon != nullptr && ::GetIconInfo(icon, &info) &&
        ::GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap) != 0) {
      std::printf("Icon128=%dx%d\n", static_cast<int>(bitmap.bmWidth), static_cast<int>(bitmap.bmHeight));
    } else {
      std::printf("Icon128=(none at %d)\n", size);
    }
  }
  std::printf("Manifest=%s\n",
              ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) != nullptr ? "yes" : "no");
  ::FreeLibrary(module);
}

bool WaitFor(const char* caption, double seconds, bool present) {
  const DWORD end = ::GetTickCount() + static_cast<DWORD>(seconds * 1000);
  for (;;) {
    if ((FindTopLevel(caption) != nullptr) == present) {
      return true;
    }
    if (static_cast<LONG>(::GetTickCount() - end) > 0) {
      return false;
    }
    ::Sleep(50);
  }
}

}  // namespace

int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> storage;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    storage.push_back(Narrow(wargv[i]));
  }
  for (std::string& s : storage) {
    args.push_back(s.data());
  }
  char** argv = args.data();
  if (argc < 3) {
    Die("usage: tovrask-window-driver COMMAND CAPTION ...");
  }
  const std::string command = argv[1];
  const char* caption = argv[2];
  if (command == "resources" && argc == 3) {
    Resources(argv[2]);
    std::fflush(stdout);
    return 0;
  }
  if ((command == "wait" || command == "gone") && argc == 4) {
    if (!WaitFor(caption, std::atof(argv[3]), command == "wait")) {
      Die(command == "wait" ? "no window \"%s\" in time" : "window \"%s\" still there", caption);
    }
  } else if (command == "rows" && argc == 4) {
    Rows(caption, argv[3]);
  } else if (command == "text" && argc == 4) {
    HWND control = Control(caption, argv[3]);
    wchar_t text[1024] = {};
    ::SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    std::printf("%s\n", Narrow(text).c_str());
  } else if (command == "ip" && argc == 4) {
    HWND control = Control(caption, argv[3]);
    RemoteBuffer buffer(control, sizeof(DWORD));
    DWORD address = 0;
    buffer.Write(0, &address, sizeof address);
    ::SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(buffer.At(0)));
    buffer.Read(0, &address, sizeof address);
    std::printf("%u.%u.%u.%u\n", static_cast<unsigned>(FIRST_IPADDRESS(address)),
                static_cast<unsigned>(SECOND_IPADDRESS(address)),
                static_cast<unsigned>(THIRD_IPADDRESS(address)),
                static_cast<unsigned>(FOURTH_IPADDRESS(address)));
  } else if (command == "rect" && (argc == 3 || argc == 4)) {
    HWND window = argc == 4 ? Control(caption, argv[3]) : Window(caption);
    RECT rect{};
    ::GetWindowRect(window, &rect);
    std::printf("%ld %ld %ld %ld\n", static_cast<long>(rect.left), static_cast<long>(rect.top),
                static_cast<long>(rect.right - rect.left), static_cast<long>(rect.bottom - rect.top));
  } else if (command == "where" && (argc == 4 || argc == 5)) {
    Where(caption, argv[3], argc == 5 ? argv[4] : nullptr);
  } else {
    Die("bad command %s", command.c_str());
  }
  std::fflush(stdout);
  return 0;
}
