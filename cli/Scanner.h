#pragma once

// The tool's side of a scan: one socket on the first free port from the base, probes and
// commands broadcast out of the default route or chosen interfaces, and replies collected
// with the receiver's rules (1 to 256 bytes, text of at least 61 characters that parses).

#include <chrono>
#include <functional>
#include <optional>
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

/// Where a broadcast leaves: the interface index and its address, or index 0 for "as the
/// routing table says" (out of the default route, as the desktop program sends).
struct Target {
  std::string name;
  unsigned index = 0;
  in_addr source{};
};

/// The targets for --interface names (none: the routing table) or --all-interfaces; a
/// usage error for an unknown interface or one without a broadcast-capable IPv4 address.
[[nodiscard]] core::Result<std::vector<Target>> ResolveTargets(const std::vector<std::string>& names,
                                                               bool all);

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

  /// Broadcasts the bytes to the device port out of every target; a socket error naming
  /// the first target that failed.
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
};

}  // namespace cli
