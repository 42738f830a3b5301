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
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return found;
  }
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    found.push_back(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
  }
  ::freeifaddrs(list);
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
