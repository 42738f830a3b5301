// tovrask-cli's system pieces on Windows: the console, Ctrl+C, WSAPoll, Winsock's error
// texts, and the doctor's look at port holders (the IP helper's UDP table), the receive
// buffer and Windows Defender Firewall.

#include <winsock2.h>
#include <ws2tcpip.h>
// After the Winsock headers, which must come before <windows.h>.
#include <iphlpapi.h>
#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Scanner.h"
#include "cli/System.h"
#include "platform/winsock/win32/Adapters.h"
#include "protocol/AddressText.h"

namespace cli {
namespace {

std::atomic<bool> g_interrupted{false};

// Console control events arrive on a thread of the system's.
BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      g_interrupted.store(true);
      return TRUE;
    default:
      return FALSE;
  }
}

std::string ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (length > 0 && text != nullptr) {
    out = winsock::win32::Utf8FromWide(text);
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
      out.pop_back();
    }
  }
  if (text != nullptr) {
    ::LocalFree(text);
  }
  return out.empty() ? "error " + std::to_string(code) : out + " (" + std::to_string(code) + ")";
}

std::string ProcessName(DWORD pid) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) {
    return "a process this user cannot see";
  }
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  std::string name = "a process";
  if (::QueryFullProcessImageNameW(process, 0, path, &size) != 0) {
    name = winsock::win32::Utf8FromWide(path);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) {
      name = name.substr(slash + 1);
    }
  }
  ::CloseHandle(process);
  return name;
}

}  // namespace

bool Interrupted() {
  return g_interrupted.load();
}

void InstallInterruptHandler() {
  (void)::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

bool StdoutIsTerminal() {
  return ::_isatty(::_fileno(stdout)) != 0;
}

bool WaitReadable(SOCKET socket, int timeoutMs) {
  // Ctrl+C does not end WSAPoll; the caller's waits are short and it looks again.
  WSAPOLLFD p{socket, POLLRDNORM, 0};
  return ::WSAPoll(&p, 1, timeoutMs) > 0;
}

std::string LastSocketErrorText() {
  return winsock::SocketErrorText(winsock::LastSocketError());
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  (void)::localtime_s(&local, &seconds);
  return local;
}

std::string UtcOffset(std::time_t seconds) {
  // The C runtime's %z gives the zone's name, or nothing; the offset is the local calendar
  // time read as if it were UTC, less the time itself.
  std::tm local = LocalTime(seconds);
  const long long offset = static_cast<long long>(::_mkgmtime(&local)) - static_cast<long long>(seconds);
  const long long minutes = (offset < 0 ? -offset : offset) / 60;
  char zone[8] = {};
  (void)std::snprintf(zone, sizeof zone, "%c%02lld%02lld", offset < 0 ? '-' : '+', minutes / 60,
                      minutes % 60);
  return zone;
}

namespace doctor {

std::vector<std::string> PortHolders(int port) {
  std::vector<std::string> holders;
  std::vector<unsigned char> buffer(16 * 1024);
  DWORD size = static_cast<DWORD>(buffer.size());
  DWORD result = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    result = ::GetExtendedUdpTable(buffer.data(), &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
    if (result == ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(size);
    }
  }
  if (result != NO_ERROR) {
    return holders;
  }
  const auto* table = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_UDPROW_OWNER_PID& row = table->table[i];
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) {
      continue;
    }
    holders.push_back(ProcessName(row.dwOwningPid) + " (pid " + std::to_string(row.dwOwningPid) + ") on " +
                      protocol::FormatAddress(ntohl(row.dwLocalAddr)));
  }
  return holders;
}

void CheckReceiveBuffer(int asked, int granted) {
  (void)std::printf("Receive buffer:\n  asked for %d bytes, granted %d\n", asked, granted);
  // Windows grants what is asked and reports it as it is.
  if (granted >= 0 && granted < asked) {
    (void)std::printf("  ! small: a burst of replies from many devices may be lost\n");
  }
}

void CheckFirewall(int base) {
  (void)std::printf(
      "Firewall:\n"
      "  Windows Defender Firewall drops the replies to ports %d-%d unless the program is\n"
      "  allowed: answer its first prompt with Allow access for Private networks, or allow\n"
      "  tovrask-cli.exe under \"Allow an app or feature through Windows Defender Firewall\".\n"
      "  tovrask-cli does not read the firewall's rules.\n",
      base, base + 10);
}

}  // namespace doctor
}  // namespace cli
