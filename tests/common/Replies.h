#pragma once

// Reply texts as devices send them, for tests that play a device.

#include <cstddef>
#include <string>

#include "protocol/DeviceProtocol.h"

namespace testutil {

/// A reply text with the five fields, each closed by ':', and further text up to at least
/// `length` characters (61 by default), built by protocol::BuildReply.
[[nodiscard]] inline std::string MakeReply(const std::string& serial, const std::string& ip,
                                           const std::string& mask = "255.255.255.0",
                                           const std::string& gateway = "10.77.0.254",
                                           const std::string& dns = "10.77.0.53", std::size_t length = 61) {
  return protocol::BuildReply({serial, ip, mask, gateway, dns}, "AA-BB-CC-DD-EE-FF:TVK-100", length);
}

}  // namespace testutil
