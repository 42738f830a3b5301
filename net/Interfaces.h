#pragma once

// Interface-aware UDP helpers: the host's IPv4 interfaces, a broadcast sent out of one
// chosen interface, and a receive that says which interface a datagram came in on. All
// through IP_PKTINFO, so none of it needs privileges.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <netinet/in.h>
#endif

#include "net/UdpSocket.h"
#include "platform/winsock/Winsock.h"
#include "protocol/DeviceProtocol.h"

namespace net {

/// One IPv4 address of a network interface.
struct InterfaceAddress {
  std::string name;    // "eth0"
  unsigned index = 0;  // if_nametoindex
  in_addr address{};   // the interface's own address
  in_addr netmask{};
  bool canBroadcast = false;         // IFF_BROADCAST
  std::optional<in_addr> broadcast;  // the subnet's broadcast address, when one is set
  bool up = false;
  bool running = false;
  bool loopback = false;
};

/// Every IPv4 address of every interface, in the order the system lists them.
[[nodiscard]] std::vector<InterfaceAddress> ListInterfaceAddresses();

/// The interfaces that a probe can go out of: up, not loopback, able to broadcast, with an
/// IPv4 address. One entry per interface (its first address).
[[nodiscard]] std::vector<InterfaceAddress> BroadcastInterfaces();

/// The name of an interface index, or "" when there is none.
[[nodiscard]] std::string InterfaceName(unsigned index);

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
