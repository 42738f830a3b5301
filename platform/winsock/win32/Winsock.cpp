#include "platform/winsock/Winsock.h"

#include <string>
#include <vector>

#include "platform/winsock/win32/Adapters.h"

namespace winsock {

std::vector<InterfaceAddress> ListInterfaceAddresses() {
  std::vector<InterfaceAddress> found;
  for (const win32::AdapterAddress& adapter : win32::ListAdapterAddresses()) {
    InterfaceAddress a;
    a.name = adapter.name;
    a.index = adapter.index;
    a.address = adapter.address;
    const unsigned bits = adapter.prefixLength > 32 ? 32 : adapter.prefixLength;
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

}  // namespace winsock
