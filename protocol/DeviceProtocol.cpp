/*
 * Reads and builds the colon-separated texts exchanged with the devices. For a received reply,
 * AcceptReplyDatagram judges the raw bytes and yields their text, ParseReply copies the five
 * leading fields out of it, and ReplyExtraFields splits what follows them. FormatSetCommand writes
 * the form that ParseSetCommand reads back. Returned string views point into the caller's bytes
 * and must not outlive them.
 */
#include "protocol/DeviceProtocol.h"

#include <algorithm>
#include <cstring>

#include "protocol/AddressText.h"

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
  // The slots stand in wire order, since the loop assigns fields by position.
  char* const slots[] = {record.serial, record.ip, record.mask, record.gateway, record.dns};
  std::size_t pos = 0;
  for (char* slot : slots) {
    const std::size_t end = parsed.find(kSeparator, pos);
    if (end == std::string_view::npos) {
      return std::nullopt;  // field not closed by ':' within the parsed text
    }
    const std::size_t length = end - pos;
    // The limit of 19 leaves the last of a slot's 20 bytes for the NUL written below.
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
    // A null part adds nothing while its separators are still written, so five null fields give
    // "::::". Stopping at 127 bytes cuts the command wherever it then stands, even inside an
    // address.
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

std::string_view TextOf(const char* data, std::size_t length) {
  if (data == nullptr) {
    return {};
  }
  const void* nul = std::memchr(data, '\0', length);
  return {data, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : length};
}

std::vector<std::string_view> ReplyExtraFields(std::string_view text) {
  std::vector<std::string_view> extra;
  const std::string_view visible = TextOf(text.data(), text.size());
  std::size_t pos = 0;
  // Passes over the five fields that ParseReply reads. The search covers the whole text rather
  // than its first 127 characters, so fields beyond that cut are found too.
  for (int closed = 0; closed < 5; ++closed) {
    const std::size_t end = visible.find(kSeparator, pos);
    if (end == std::string_view::npos) {
      return extra;
    }
    pos = end + 1;
  }
  // After the fifth ':', "a:b:" gives "a" and "b", because pos then equals the size and the loop
  // ends. "a::b" gives "a", an empty field and "b".
  while (pos < visible.size()) {
    const std::size_t end = visible.find(kSeparator, pos);
    if (end == std::string_view::npos) {
      extra.push_back(visible.substr(pos));
      break;
    }
    extra.push_back(visible.substr(pos, end - pos));
    pos = end + 1;
  }
  return extra;
}

std::optional<std::string_view> AcceptReplyDatagram(const char* data, std::size_t length) {
  // The length must be checked before TextOf scans that many bytes, as it may be larger than the
  // buffer behind data.
  if (data == nullptr || length < 1 || length > kMaxDatagram) {
    return std::nullopt;
  }
  const std::string_view text = TextOf(data, length);
  if (text.size() < kMinReplyLength) {
    return std::nullopt;
  }
  return text;
}

std::optional<SetCommand> ParseSetCommand(std::string_view datagram) {
  if (datagram.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view fields[5];
  std::size_t start = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    // The fifth field takes everything that is left instead of looking for a separator. After it,
    // start lies past the end but is not used again.
    const std::size_t end = i < 4 ? datagram.find(kSeparator, start) : datagram.size();
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    fields[i] = datagram.substr(start, end - start);
    start = end + 1;
  }
  if (fields[0].empty() || fields[0].size() > kMaxFieldLength) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < 5; ++i) {
    // A fifth ':' lands in the DNS field, which then is no address.
    if (!ParseAddress(fields[i])) {
      return std::nullopt;
    }
  }
  return SetCommand{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                    std::string(fields[3]), std::string(fields[4])};
}

std::string BuildReply(const ReplyFields& fields, std::string_view further, std::size_t length) {
  std::string text;
  text.reserve(std::max(length, std::size_t{96}));
  for (std::string_view field : {fields.serial, fields.ip, fields.mask, fields.gateway, fields.dns}) {
    text += field;
    text += kSeparator;
  }
  text += further;
  // One place is kept for the closing ':'. With a length of 61, a text of 50 is filled to 60 and
  // ends at 61; a text of 60 or more gets only the ':'.
  if (text.size() + 1 < length) {
    text.resize(length - 1, '.');
  }
  text += kSeparator;
  return text;
}

}  // namespace protocol
