/*
 * Answers name lookups and interface queries from the adapter list and the system resolver.
 * ListInterfaceAddresses converts the adapter records, InterfaceInAddrs keeps those that are up
 * and not loopback, and gethostbyname and InterfaceAddresses build on that selection.
 * gethostbyname returns a pointer into thread-local storage, so a result holds only until the same
 * thread calls it again.
 */
#include "platform/winsock/Winsock.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/winsock/win32/Adapters.h"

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
    // The same address can come back in several results; the first one is kept, which preserves
    // the resolver's order.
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
  // Offering one byte less than the buffer leaves the last zero in place as a terminator.
  if (::gethostname(own, sizeof own - 1) != 0) {
    return false;
  }
  // Case is ignored, but a name that differs by a domain suffix does not match and goes to the
  // resolver.
  return ::_stricmp(own, name) == 0;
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
  // The host's own name stands for its adapters' addresses, in the system's order, as the
  // POSIX build gives them; the resolver's answer for it may include addresses of adapters
  // that are down.
  addresses = IsOwnHostName(name) ? InterfaceInAddrs() : std::vector<in_addr>{};
  // This also serves the host's own name when no adapter qualified.
  if (addresses.empty()) {
    addresses = ResolverInAddrs(name);
  }
  if (addresses.empty()) {
    return nullptr;
  }
  storedName = name;
  pointers.clear();
  // The pointers lead into the addresses vector, so it must not grow or be reassigned once they
  // are taken.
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
  for (const win32::AdapterAddress& adapter : win32::ListAdapterAddresses()) {
    InterfaceAddress a;
    a.name = adapter.name;
    a.index = adapter.index;
    a.address = adapter.address;
    const unsigned bits = adapter.prefixLength > 32 ? 32 : adapter.prefixLength;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for 0. For 24 bits the
    // shift is 8 and gives 0xFFFFFF00, which is 255.255.255.0.
    a.netmask.s_addr = bits == 0 ? 0 : htonl(0xFFFFFFFFu << (32 - bits));
    a.canBroadcast = adapter.canBroadcast;
    // Windows keeps no broadcast address per adapter; the subnet's is the address with
    // the host bits set.
    if (a.canBroadcast && bits > 0 && bits < 31) {
      in_addr b{};
      b.s_addr = a.address.s_addr | ~a.netmask.s_addr;
      a.broadcast = b;
    }
    a.up = adapter.up;
    a.running = adapter.up;
    a.loopback = adapter.loopback;
    a.pointToPoint = adapter.pointToPoint;
    found.push_back(std::move(a));
  }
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
