#include "platform/winsock/Winsock.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>

#include <cstring>

int WSAStartup(WORD versionRequested, WSADATA* data) {
  if (data != nullptr) {
    data->wVersion = versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
  }
  return 0;
}

int closesocket(SOCKET socket) {
  return ::close(socket) == 0 ? 0 : SOCKET_ERROR;
}

namespace winsock {
namespace {

std::vector<in_addr> InterfaceInAddrs() {
  std::vector<in_addr> found;
  for (const InterfaceAddress& a : ListInterfaceAddresses()) {
    if (a.up && !a.loopback) {
      found.push_back(a.address);
    }
  }
  return found;
}

std::vector<in_addr> ResolverInAddrs(const char* name) {
  std::vector<in_addr> found;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &result) != 0) {
    return found;
  }
  for (const addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    const in_addr address = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr;
    bool seen = false;
    for (const in_addr& known : found) {
      seen = seen || known.s_addr == address.s_addr;
    }
    if (!seen) {
      found.push_back(address);
    }
  }
  ::freeaddrinfo(result);
  return found;
}

bool IsOwnHostName(const char* name) {
  char own[256] = {};
  if (::gethostname(own, sizeof own - 1) != 0) {
    return false;
  }
  return ::strcasecmp(own, name) == 0;
}

}  // namespace

const HostEntry* gethostbyname(const char* name) {
  thread_local std::string storedName;
  thread_local std::vector<in_addr> addresses;
  thread_local std::vector<char*> pointers;
  thread_local HostEntry entry;

  if (name == nullptr) {
    return nullptr;
  }
  addresses = IsOwnHostName(name) ? InterfaceInAddrs() : std::vector<in_addr>{};
  if (addresses.empty()) {
    addresses = ResolverInAddrs(name);
  }
  if (addresses.empty()) {
    return nullptr;
  }
  storedName = name;
  pointers.clear();
  for (in_addr& address : addresses) {
    pointers.push_back(reinterpret_cast<char*>(&address));
  }
  pointers.push_back(nullptr);
  entry.h_name = storedName.c_str();
  entry.h_addr_list = pointers.data();
  return &entry;
}

std::vector<InterfaceAddress> ListInterfaceAddresses() {
  std::vector<InterfaceAddress> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return found;
  }
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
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

std::vector<std::string> InterfaceAddresses() {
  std::vector<std::string> texts;
  for (const in_addr& address : InterfaceInAddrs()) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    texts.emplace_back(text);
  }
  return texts;
}

}  // namespace winsock
