#pragma once

// The far end of a segment in a network namespace of its own, as a device behind a cable
// sees the host. Inside one namespace every address is local, so a broadcast would reach
// a listener whichever interface it left through, and every reply would come back the
// same way; behind a far end a device hears only what really left through that segment's
// interface. Made inside tests/lan/run (--segments 2 gives the pairs va/vb and vc/vd).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/UdpSocket.h"
#include "tests/common/Process.h"

namespace lantest {

using namespace std::chrono_literals;

/// Runs a shell command in the test's own namespace to its end; fails with its output.
[[nodiscard]] ::testing::AssertionResult Shell(const std::string& command);

/// A network namespace held open by a sleeping child process, with its loopback up.
class FarEnd {
 public:
  FarEnd();

  /// Whether the namespace was made.
  [[nodiscard]] ::testing::AssertionResult Ready() const;

  /// Moves a link (the far end of a veth pair) into this namespace, brings it up and gives
  /// it the address in CIDR form ("" for none).
  [[nodiscard]] ::testing::AssertionResult Take(const std::string& link, const std::string& cidr);

  /// Joins links already taken into one bridge br0 with the address in CIDR form: one
  /// segment that the host reaches through several interfaces.
  [[nodiscard]] ::testing::AssertionResult Bridge(const std::vector<std::string>& links,
                                                  const std::string& cidr);

  /// Runs a command inside to its end; fails with its output.
  [[nodiscard]] ::testing::AssertionResult Run(const std::vector<std::string>& argv) const;

  /// The prefix that starts a program inside (nsenter).
  [[nodiscard]] std::vector<std::string> Enter() const;

  /// Runs `inside` with the calling thread in this namespace; sockets it opens stay there.
  [[nodiscard]] ::testing::AssertionResult Inside(const std::function<void()>& inside) const;

 private:
  std::optional<testutil::Process> m_holder;
  std::string m_error;
};

/// Starts tovrask-sim with --events and the arguments inside the far end and waits for its
/// ready line. Nothing when it did not come.
[[nodiscard]] std::optional<testutil::Process> StartSimulator(const FarEnd& end,
                                                              const std::vector<std::string>& args);

/// A UDP datagram as it came over a link: the addresses and ports of its IP and UDP
/// headers and its payload.
struct WireDatagram {
  std::string source;
  std::uint16_t sourcePort = 0;
  std::string destination;
  std::uint16_t destinationPort = 0;
  std::string payload;
};

/// Sees every IPv4 UDP datagram that arrives on one link of a far end (a packet socket,
/// so nothing bound on a port is needed and nothing is missed or merged).
class WireCapture {
 public:
  /// Opens the capture on the link inside the far end.
  WireCapture(const FarEnd& end, const std::string& link);
  [[nodiscard]] bool IsOpen() const { return m_socket.IsOpen(); }

  /// Datagrams to the port that arrive until none comes for `quiet`.
  [[nodiscard]] std::vector<WireDatagram> ReceiveAll(std::uint16_t destinationPort,
                                                     std::chrono::milliseconds quiet = 500ms);

 private:
  net::UdpSocket m_socket;
};

}  // namespace lantest
