#pragma once

// The host's network adapters as GetAdaptersAddresses lists them, IPv4 only.

#include "platform/winsock/Winsock.h"

#include <string>
#include <vector>

namespace winsock::win32 {

struct AdapterAddress {
  std::string name;    // the adapter's friendly name, UTF-8
  unsigned index = 0;  // IfIndex
  in_addr address{};
  unsigned prefixLength = 0;
  bool up = false;
  bool loopback = false;
  bool canBroadcast = false;  // an Ethernet-like adapter (not loopback, tunnel or point-to-point)
  bool pointToPoint = false;  // a tunnel or a PPP link
};

/// Every IPv4 unicast address of every adapter, in the order the system lists them.
[[nodiscard]] std::vector<AdapterAddress> ListAdapterAddresses();

/// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
[[nodiscard]] std::string Utf8FromWide(const wchar_t* text);

}  // namespace winsock::win32
