#pragma once

// Shared fixtures and helpers for the test suites: peers as raw sockets bound first with
// their port read back, and a check that the test runs inside the isolated LAN.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/UdpSocket.h"

namespace testutil {

/// True when the process runs inside tests/lan/run (the runner sets TOVRASK_LAN=1 and
/// the namespace has the veth pair). Tests that open sockets skip otherwise, so nothing
/// is ever sent onto a real network.
[[nodiscard]] bool InIsolatedLan();

/// Put at the top of every test that opens a socket.
#define TOVRASK_REQUIRE_LAN()                                               \
  do {                                                                      \
    if (!::testutil::InIsolatedLan()) {                                     \
      GTEST_SKIP() << "needs the isolated LAN: run it under tests/lan/run"; \
    }                                                                       \
  } while (0)

/// A test's own UDP peer: bound first (to a given port, or any free one), port read back.
class Peer {
 public:
  explicit Peer(std::uint16_t port = 0, bool broadcast = true);
  [[nodiscard]] std::uint16_t Port() const { return m_port; }
  [[nodiscard]] SOCKET Handle() const { return m_socket.Handle(); }
  [[nodiscard]] bool IsOpen() const { return m_socket.IsOpen(); }

  /// Sends bytes exactly as given to 127.0.0.1 or another address in the namespace.
  [[nodiscard]] bool SendTo(const std::string& bytes, std::uint16_t port, const char* address = "127.0.0.1");

  struct Datagram {
    std::string bytes;
    sockaddr_in from{};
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

/// A reply text with the five fields, each closed by ':', and further text up to at least
/// `length` characters (61 by default), built by protocol::BuildReply.
[[nodiscard]] std::string MakeReply(const std::string& serial, const std::string& ip,
                                    const std::string& mask = "255.255.255.0",
                                    const std::string& gateway = "10.77.0.254",
                                    const std::string& dns = "10.77.0.53", std::size_t length = 61);

/// Path of a built program (TOVRASK_BINARY_DIR/<relative>).
[[nodiscard]] std::string BinaryPath(const std::string& relative);

}  // namespace testutil
