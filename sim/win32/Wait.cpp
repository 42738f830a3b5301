/*
 * Blocks one thread until a datagram waits, a console stop is requested or a time limit passes,
 * using two Win32 events. Start creates both events and hands the stop event to the console
 * handler through a global; Wait sleeps on the pair, and ReceiveNow then takes one datagram off
 * the socket. Start has to succeed before Wait, which uses the state without a check. As there is
 * a single global, the handler signals the event of the waiter started last.
 */
#include "sim/Wait.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/winsock/win32/Adapters.h"

namespace sim {
namespace {

// Console control events arrive on a thread of the system's; the handler only sets the
// event the loop waits on.
HANDLE g_stopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (g_stopEvent != nullptr) {
        ::SetEvent(g_stopEvent);
      }
      // TRUE ends the handler chain, so on Ctrl+C or Ctrl+Break the default handler does not end
      // the process and the loop can wind down.
      return TRUE;
    default:
      return FALSE;
  }
}

struct State {
  HANDLE stop = nullptr;
  WSAEVENT readable = WSA_INVALID_EVENT;
};

std::string ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (length > 0 && text != nullptr) {
    out = winsock::win32::Utf8FromWide(text);
    // System messages usually end in a full stop and a line break; cutting them lets code 5 read
    // "Access is denied (5)" on one line.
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

}  // namespace

InputWaiter::~InputWaiter() {
  auto* state = static_cast<State*>(m_state);
  if (state == nullptr) {
    return;
  }
  (void)::SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
  // Cleared before CloseHandle below, so a handler call that starts later finds null and skips
  // SetEvent.
  g_stopEvent = nullptr;
  // A Start that failed halfway leaves its state in m_state, so each handle is checked before it
  // is released.
  if (state->readable != WSA_INVALID_EVENT) {
    (void)::WSAEventSelect(m_socket, nullptr, 0);
    (void)::WSACloseEvent(state->readable);
  }
  if (state->stop != nullptr) {
    (void)::CloseHandle(state->stop);
  }
  delete state;
}

bool InputWaiter::Start(SOCKET socket, std::string& error) {
  auto* state = new State;
  m_state = state;
  m_socket = socket;
  // Manual reset: once signalled it stays so, and every later Wait reports Stop as well.
  state->stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (state->stop == nullptr) {
    error = "cannot create the stop event: " + ErrorText(::GetLastError());
    return false;
  }
  g_stopEvent = state->stop;
  if (!::SetConsoleCtrlHandler(&OnConsoleControl, TRUE)) {
    error = "cannot watch Ctrl+C: " + ErrorText(::GetLastError());
    return false;
  }
  // The socket becomes non-blocking here and signals the event while a datagram waits.
  state->readable = ::WSACreateEvent();
  if (state->readable == WSA_INVALID_EVENT || ::WSAEventSelect(socket, state->readable, FD_READ) != 0) {
    error = "cannot watch the socket: " + ErrorText(static_cast<DWORD>(::WSAGetLastError()));
    return false;
  }
  return true;
}

InputWaiter::Woken InputWaiter::Wait(int timeoutMs, std::string& error) {
  auto* state = static_cast<State*>(m_state);
  const HANDLE handles[2] = {state->stop, state->readable};
  // A negative timeout waits without limit. If both events are set, the lower index is reported,
  // so Stop wins over a datagram.
  const DWORD result =
      ::WaitForMultipleObjects(2, handles, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  if (result == WAIT_OBJECT_0) {
    return Woken::Stop;
  }
  if (result == WAIT_OBJECT_0 + 1) {
    // The event is set again by the next receive while more datagrams wait.
    (void)::WSAResetEvent(state->readable);
    // A stop may have come since the wait returned; this check with no waiting time still puts it
    // first.
    return ::WaitForSingleObject(state->stop, 0) == WAIT_OBJECT_0 ? Woken::Stop : Woken::Datagram;
  }
  if (result == WAIT_TIMEOUT) {
    return Woken::Timeout;
  }
  error = "wait: " + ErrorText(::GetLastError());
  return Woken::Error;
}

long InputWaiter::ReceiveNow(char* buffer, std::size_t capacity, sockaddr_in& from) {
  int fromLength = sizeof from;
  // The socket is non-blocking after Start, so an empty queue gives -1 (WSAEWOULDBLOCK) at once; 0
  // means an empty datagram.
  return ::recvfrom(m_socket, buffer, static_cast<int>(capacity), 0, reinterpret_cast<sockaddr*>(&from),
                    &fromLength);
}

long CurrentProcessId() {
  return static_cast<long>(::GetCurrentProcessId());
}

std::string LastSocketErrorText() {
  return ErrorText(static_cast<DWORD>(::WSAGetLastError()));
}

}  // namespace sim
