#pragma once

// The tool's side of a scan: one socket on the first free port from the base, probes and
// commands broadcast out of every segment, chosen interfaces or the default route, and
// replies collected
// with the receiver's rules (1 to 256 bytes, text of at least 61 characters that parses).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "core/Result.h"
#include "net/Interfaces.h"
#include "net/UdpSocket.h"
#include "protocol/DeviceProtocol.h"

namespace cli {

using Clock = std::chrono::steady_clock;

/// One accepted reply.
struct Reply {
  protocol::DeviceRecord record;
  std::string text;  // the reply text as received (up to its first NUL)
  std::chrono::system_clock::time_point received;
  sockaddr_in from{};
  std::string interfaceName;  // the interface it came in on, "" when unknown

  [[nodiscard]] std::string Serial() const { return record.serial; }
};

/// Where a broadcast leaves: out of the first of these interfaces that can send, all on
/// one segment; with none, as the routing table says (out of the default route).
struct Target {
  std::vector<net::InterfaceAddress> interfaces;
};

/// The targets of a probe or command. By default every segment the host is on: each up,
/// broadcast-capable IPv4 interface (not loopback, not point-to-point), one datagram per
/// subnet, as the desktop program sends; as the routing table says when there is none.
/// Named interfaces: out of each of them. defaultRoute: one send as the routing table
/// says. A usage error for an unknown interface or one without a broadcast-capable IPv4
/// address.
[[nodiscard]] core::Result<std::vector<Target>> ResolveTargets(const std::vector<std::string>& names,
                                                               bool defaultRoute);

/// Set by SIGINT and SIGTERM once InstallInterruptHandler ran; collecting stops then.
[[nodiscard]] bool Interrupted();
void InstallInterruptHandler();

class Scanner {
 public:
  static constexpr int kReceiveBufferWanted = 8 << 20;

  /// Opens the first free port of eleven from the base; a socket error on failure.
  [[nodiscard]] core::Result<> Open(int basePort);
  [[nodiscard]] int Port() const { return m_port; }
  /// The receive buffer as the kernel reports it after asking for 8 MiB.
  [[nodiscard]] int ReceiveBuffer() const { return m_receiveBuffer; }

  /// Broadcasts the bytes to the device port once per target; what each send did.
  [[nodiscard]] net::BroadcastReport Send(std::string_view bytes, const std::vector<Target>& targets);

  /// Send, as a socket error only when nothing could leave, naming every failed send. A
  /// send that failed while another left is a warning on stderr, once per interface.
  [[nodiscard]] core::Result<> Broadcast(std::string_view bytes, const std::vector<Target>& targets);

  /// Datagrams that arrived but are no reply, with the interface and the reason.
  using RejectHandler = std::function<void(const std::string& interfaceName, const char* why)>;

  /// Collects replies until the deadline, an interrupt, or the handler returning false.
  void Collect(Clock::time_point deadline, const std::function<bool(const Reply&)>& handler,
               const RejectHandler& rejected = {});

 private:
  net::UdpSocket m_socket;
  int m_port = 0;
  int m_receiveBuffer = -1;
  // Datagrams are received in batches; those of a batch after the one a handler stopped
  // at wait here for the next Collect. Held apart, since the batch cannot move.
  std::unique_ptr<net::DatagramBatch> m_batch = std::make_unique<net::DatagramBatch>(true);
  std::size_t m_batchNext = 0;
  std::set<std::string> m_warned;  // interfaces whose failed send was reported
};

}  // namespace cli
