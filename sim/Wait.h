#pragma once

// What the simulator's loop needs from the system: one wait for a datagram, a stop request
// (Ctrl+C, a termination request) or a timeout, without a race between them; a receive
// that does not block; the process id and the text of the last socket error.

#include <cstddef>
#include <string>

#include "platform/winsock/Winsock.h"

namespace sim {

class InputWaiter {
 public:
  enum class Woken { Datagram, Stop, Timeout, Error };

  InputWaiter() = default;
  InputWaiter(const InputWaiter&) = delete;
  InputWaiter& operator=(const InputWaiter&) = delete;
  ~InputWaiter();

  /// Starts watching stop requests and the socket; false with the reason in `error`.
  [[nodiscard]] bool Start(SOCKET socket, std::string& error);
  /// Waits up to timeoutMs (-1: no limit). A stop request wins over a waiting datagram.
  [[nodiscard]] Woken Wait(int timeoutMs, std::string& error);
  /// One datagram if one is waiting: its length, or -1 when none is or the receive failed.
  [[nodiscard]] long ReceiveNow(char* buffer, std::size_t capacity, sockaddr_in& from);

 private:
  SOCKET m_socket = INVALID_SOCKET;
  void* m_state = nullptr;  // the system's handles
};

[[nodiscard]] long CurrentProcessId();

/// The last socket call's error as text.
[[nodiscard]] std::string LastSocketErrorText();

}  // namespace sim
