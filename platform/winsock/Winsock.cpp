/*
 * Gives POSIX sockets the Winsock start and close calls, and lists the IPv4 interface addresses
 * that getifaddrs reports. The list is walked once and each IPv4 entry is copied into a value of
 * its own, so nothing returned points into the list after it is freed. A failed query gives an
 * empty result.
 */
#include "platform/winsock/Winsock.h"

#include <ifaddrs.h>
#include <net/if.h>

int WSAStartup(WORD versionRequested, WSADATA* data) {
  if (data != nullptr) {
    data->wVersion = versionRequested;
    // MAKEWORD(2, 2) is 0x0202, reported whatever version was asked for.
    data->wHighVersion = MAKEWORD(2, 2);
  }
  return 0;
}

int closesocket(SOCKET socket) {
  return ::close(socket) == 0 ? 0 : SOCKET_ERROR;
}

namespace winsock {

std::vector<InterfaceAddress> ListInterfaceAddresses() {
  std::vector<InterfaceAddress> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return found;
  }
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface without an address can have a null ifa_addr, so that test must come before the
    // family is read. One with two IPv4 addresses yields two results.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    InterfaceAddress a;
    a.name = entry->ifa_name;
    a.index = ::if_nametoindex(entry->ifa_name);
    a.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    if (entry->ifa_netmask != nullptr) {
      a.netmask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr;
    }
    a.canBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
    if (a.canBroadcast && entry->ifa_broadaddr != nullptr) {
      // Without a broadcast address of its own the C library reports the interface's
      // address here; that is no broadcast address.
      const in_addr b = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr;
      if (b.s_addr != 0 && b.s_addr != a.address.s_addr) {
        a.broadcast = b;
      }
    }
    a.up = (entry->ifa_flags & IFF_UP) != 0;
    a.running = (entry->ifa_flags & IFF_RUNNING) != 0;
    a.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    a.pointToPoint = (entry->ifa_flags & IFF_POINTOPOINT) != 0;
    found.push_back(std::move(a));
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace winsock
