#pragma once

// Winsock names on POSIX sockets, so the program's network code reads as it was designed:
// SOCKET handles, INVALID_SOCKET and SOCKET_ERROR, WSAStartup and closesocket. The BSD
// calls themselves (socket, bind, sendto, recvfrom, setsockopt, inet_addr, inet_ntoa,
// htons, htonl, gethostname) are the system's own and come with this header.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "platform/winsock/win32/Winsock.h"
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using SOCKET = int;
using WORD = std::uint16_t;

inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

struct WSADATA {
  WORD wVersion = 0;
  WORD wHighVersion = 0;
};

constexpr WORD MAKEWORD(unsigned low, unsigned high) {
  return static_cast<WORD>((low & 0xFF) | ((high & 0xFF) << 8));
}

/// Nothing needs starting on POSIX; records the version asked for and succeeds.
int WSAStartup(WORD versionRequested, WSADATA* data);

/// Closes a socket handle; 0 on success, SOCKET_ERROR otherwise.
int closesocket(SOCKET socket);
#endif

namespace winsock {

/// The host entry of a name lookup: h_addr_list holds IPv4 addresses (network order),
/// ended by a null pointer, as the Winsock host entry does.
struct HostEntry {
  const char* h_name = nullptr;
  char** h_addr_list = nullptr;
};

/// Looks up a host's IPv4 addresses. The host's own name (as gethostname gives it)
/// resolves to its up, non-loopback IPv4 interface addresses in interface order: on
/// Debian /etc/hosts maps it to 127.0.1.1, which says nothing about the network. Other
/// names go to the system resolver. Returns null when nothing is found. The entry stays
/// valid until the next call on the same thread.
const HostEntry* gethostbyname(const char* name);

/// One IPv4 address of a network interface.
struct InterfaceAddress {
  std::string name;    // "eth0"
  unsigned index = 0;  // the interface index, 0 when the system gave none
  in_addr address{};   // the interface's own address
  in_addr netmask{};
  bool canBroadcast = false;         // the link can broadcast
  std::optional<in_addr> broadcast;  // the subnet's broadcast address, when one is set
  bool up = false;                   // switched on by the administrator
  bool running = false;              // has a carrier
  bool loopback = false;
  bool pointToPoint = false;  // a link to one peer only, such as a VPN tunnel
};

/// Every IPv4 address of every interface, in the order the system lists them. This is the
/// program's one enumeration of interfaces: the own host name's lookup above, the local
/// address and the broadcasts out of each interface all come from it.
[[nodiscard]] std::vector<InterfaceAddress> ListInterfaceAddresses();

/// The error of the last failed socket call on this thread: errno, or on Windows
/// WSAGetLastError.
[[nodiscard]] int LastSocketError();

/// A socket error as text.
[[nodiscard]] std::string SocketErrorText(int error);

/// The up, non-loopback IPv4 interface addresses as dotted text, in interface order.
[[nodiscard]] std::vector<std::string> InterfaceAddresses();

}  // namespace winsock
