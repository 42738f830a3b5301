// Name lookup and the interface address texts, the same on every system: they stand on
// ListInterfaceAddresses and the resolver, which each backend provides.

#include <cctype>
#include <string>
#include <vector>

#include "platform/winsock/Winsock.h"

#if !defined(_WIN32)
#include <netdb.h>
#endif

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

// Host names compare without regard to ASCII case, as the systems' own lookups do.
bool SameHostName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

bool IsOwnHostName(const char* name) {
  char own[256] = {};
  if (::gethostname(own, sizeof own - 1) != 0) {
    return false;
  }
  return SameHostName(own, name);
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
  // The host's own name stands for its interfaces' addresses, in the system's order; the
  // resolver's answer for it may be a loopback alias or include interfaces that are down.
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
