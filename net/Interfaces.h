#pragma once

// Interface-aware UDP helpers: the interfaces a broadcast can leave through, a broadcast
// sent out of one chosen interface or out of every segment the host is on, and a receive
// that says which interface a datagram came in on. All through IP_PKTINFO, so none of it
// needs privileges.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/UdpSocket.h"
#include "platform/winsock/Winsock.h"
#include "protocol/DeviceProtocol.h"

namespace net {

// The interfaces come from the one enumeration in platform/winsock.
using winsock::InterfaceAddress;
using winsock::ListInterfaceAddresses;

/// Of the listed addresses, the interfaces a broadcast can go out of: up, able to
/// broadcast, neither loopback nor point-to-point, with an index. One entry per interface
/// (its first address), in the order of the list.
[[nodiscard]] std::vector<InterfaceAddress> BroadcastCapable(const std::vector<InterfaceAddress>& all);

/// BroadcastCapable of the host's interfaces as they are now.
[[nodiscard]] std::vector<InterfaceAddress> BroadcastInterfaces();

/// The interfaces grouped by subnet, in the order of the list: an interface joins the
/// first group whose first interface's subnet overlaps its own (the same network, or one
/// inside the other). Interfaces on one subnet are taken to be on one segment, where one
/// broadcast reaches every device; a second would make each device answer twice.
[[nodiscard]] std::vector<std::vector<InterfaceAddress>> GroupBySubnet(
    const std::vector<InterfaceAddress>& interfaces);

/// One send of a broadcast: out of the named interface, or as the routing table says
/// (interfaceName empty).
struct SendAttempt {
  std::string interfaceName;
  bool sent = false;
  int error = 0;  // the socket error of a failed send (winsock::LastSocketError)
};

/// What a broadcast out of every segment did, in the order it was tried.
struct BroadcastReport {
  std::vector<SendAttempt> attempts;
  /// True when at least one send went out: a segment that could not be reached while
  /// another was is not a failure of the whole.
  [[nodiscard]] bool AnySent() const;
};

/// Sends the bytes to 255.255.255.255 at the port once per group: out of the group's first
/// interface, or, if that send fails, its next one, with that interface's address as the
/// source. Without any group it sends once as the routing table says, as a host without a
/// broadcast-capable interface always did.
[[nodiscard]] BroadcastReport BroadcastOutOfEach(SOCKET socket, const void* data, std::size_t length,
                                                 const std::vector<std::vector<InterfaceAddress>>& groups,
                                                 std::uint16_t port = protocol::kDevicePort);

/// BroadcastOutOfEach over the host's interfaces as they are at this moment, so that an
/// interface that came up since the last call is used and one that went away is not.
[[nodiscard]] BroadcastReport BroadcastOutOfEveryInterface(SOCKET socket, const void* data,
                                                           std::size_t length,
                                                           std::uint16_t port = protocol::kDevicePort);

/// The name of an interface index, or "" when there is none.
[[nodiscard]] std::string InterfaceName(unsigned index);

/// The index of an interface name, or 0 when there is none.
[[nodiscard]] unsigned InterfaceIndex(const std::string& name);

/// Asks the socket to report, for every datagram received, the interface it came in on.
[[nodiscard]] bool EnablePacketInfo(SOCKET socket);

/// Sends bytes to 255.255.255.255 at the port out of the interface with the given index,
/// with the given source address (the interface's own), whatever the routing table says.
/// Returns false when sendmsg failed or sent less than all.
[[nodiscard]] bool SendToBroadcastVia(SOCKET socket, const void* data, std::size_t length, unsigned index,
                                      in_addr source, std::uint16_t port = protocol::kDevicePort);

/// A received datagram with the interface it came in on (0 when the socket did not ask
/// for it with EnablePacketInfo).
struct ReceivedOn {
  Received received;
  unsigned index = 0;
};

/// ReceiveDatagram's rules (a datagram over the capacity is reported TooLong, never cut and
/// kept), plus the interface.
[[nodiscard]] ReceivedOn ReceiveDatagramOn(SOCKET socket, char* buffer, std::size_t capacity);

}  // namespace net
