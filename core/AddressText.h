#pragma once

// Address text beyond the strict form of protocol/AddressText.h: the lenient reading of
// the classic inet_addr, which the settings dialog shows addresses through.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/AddressText.h"

namespace core {

/// What inet_addr returns for text it rejects (the same value as 255.255.255.255).
inline constexpr std::uint32_t kInetAddrNone = 0xFFFFFFFFu;

/// Reads text the way inet_addr does, host order: one to four parts separated by dots,
/// each part decimal, octal (a leading 0) or hex (a leading 0x or 0X); with fewer than
/// four parts the last one fills the remaining bytes ("10.1" is 10.0.0.1, "167772161" is
/// 10.0.0.1). A blank after the address ends it, and what follows is not looked at.
/// Anything else gives kInetAddrNone. The text ends at its first NUL, as a C string would.
[[nodiscard]] std::uint32_t InetAddr(std::string_view text);

/// The text read by InetAddr and written back the way inet_ntoa writes it: "010.0.0.7"
/// becomes "8.0.0.7", and text InetAddr rejects becomes "255.255.255.255".
[[nodiscard]] std::string InetAddrThenNtoa(std::string_view text);

}  // namespace core
