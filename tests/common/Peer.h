#pragma once

// A test's own UDP peer: bound first, its port read back, and every datagram it receives
// reported with its sender and the destination address of its IP header (so a test sees
// whether a datagram was broadcast).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/UdpSocket.h"

namespace testutil {

class Peer {
 public:
  /// Bound to the port (any free one for 0) on all interfaces.
  explicit Peer(std::uint16_t port = 0, bool broadcast = true);
  [[nodiscard]] std::uint16_t Port() const { return m_port; }
  [[nodiscard]] SOCKET Handle() const { return m_socket.Handle(); }
  [[nodiscard]] bool IsOpen() const { return m_socket.IsOpen(); }

  /// Sends bytes exactly as given to 127.0.0.1 or another address in the namespace.
  [[nodiscard]] bool SendTo(const std::string& bytes, std::uint16_t port, const char* address = "127.0.0.1");

  struct Datagram {
    std::string bytes;
    sockaddr_in from{};
    std::string destination;  // "255.255.255.255" for the limited broadcast
  };
  /// Waits up to the timeout for one datagram (up to 64 KiB, kept whole).
  [[nodiscard]] std::optional<Datagram> Receive(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
  /// Collects datagrams until none arrives for `quiet`.
  [[nodiscard]] std::vector<Datagram> ReceiveAll(
      std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

 private:
  net::UdpSocket m_socket;
  std::uint16_t m_port = 0;
};

/// Holds a port (all interfaces) so the code under test finds it taken.
[[nodiscard]] net::UdpSocket HoldPort(std::uint16_t port);

}  // namespace testutil
