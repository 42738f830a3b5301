#include "protocol/DeviceProtocol.h"

#include <cstdio>
#include <cstring>

namespace protocol {

std::optional<DeviceRecord> ParseReply(const char* text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  // Look no further than the working copy can hold, so an unterminated input is never
  // read past what is parsed.
  return ParseReply(std::string_view(text, ::strnlen(text, kMaxParsedLength)));
}

std::optional<DeviceRecord> ParseReply(std::string_view text) {
  // Only the first 127 characters of the text (up to its first NUL) are looked at, the
  // way a 128-byte zero-filled working copy would hold them.
  const std::string_view visible = TextOf(text.data(), text.size());
  const std::string_view parsed = visible.substr(0, kMaxParsedLength);

  DeviceRecord record;
  char* const slots[] = {record.serial, record.ip, record.mask, record.gateway, record.dns};
  std::size_t pos = 0;
  for (char* slot : slots) {
    const std::size_t end = parsed.find(kSeparator, pos);
    if (end == std::string_view::npos) {
      return std::nullopt;  // field not closed by ':' within the parsed text
    }
    const std::size_t length = end - pos;
    if (length > kMaxFieldLength) {
      return std::nullopt;  // field over 19 characters
    }
    std::memcpy(slot, parsed.data() + pos, length);
    slot[length] = '\0';
    pos = end + 1;  // past the ':'
  }
  return record;
}

std::string FormatSetCommand(const char* serial, const char* ip, const char* mask, const char* gateway,
                             const char* dns) {
  char buffer[kWorkBufferSize] = {};
  std::size_t used = 0;
  const auto append = [&](const char* part) {
    for (const char* p = part; p != nullptr && *p != '\0' && used < kWorkBufferSize - 1; ++p) {
      buffer[used++] = *p;
    }
  };
  const char* const fields[] = {serial, ip, mask, gateway, dns};
  for (std::size_t i = 0; i < 5; ++i) {
    if (i > 0) {
      append(":");
    }
    append(fields[i]);
  }
  return std::string(buffer, used);
}

std::string FormatAddress(const std::array<std::uint8_t, 4>& bytes) {
  char text[16] = {};
  std::snprintf(text, sizeof text, kAddressFormat, unsigned{bytes[0]}, unsigned{bytes[1]}, unsigned{bytes[2]},
                unsigned{bytes[3]});
  return text;
}

std::string_view TextOf(const char* data, std::size_t length) {
  if (data == nullptr) {
    return {};
  }
  const void* nul = std::memchr(data, '\0', length);
  return {data, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : length};
}

}  // namespace protocol
