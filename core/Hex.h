#pragma once

// Bytes as hex text and back: how raw device bytes (a serial number that is not text)
// are written in JSON, events and plans, and how the user gives them.

#include <optional>
#include <string>
#include <string_view>

namespace core {

/// Lower-case hex of the bytes, two digits each.
[[nodiscard]] std::string HexOf(std::string_view bytes);

/// Bytes from hex (upper or lower case, even length, no separators), or nothing. Empty
/// text gives no bytes.
[[nodiscard]] std::optional<std::string> BytesFromHex(std::string_view hex);

}  // namespace core
