#pragma once

// The three UDP messages between the tool and the devices: the discovery probe, the
// reply with which a device announces itself, and the set-address command. All are plain
// single-byte text without header, length field or terminator on the wire.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

inline constexpr std::uint16_t kDevicePort = 8181;
inline constexpr const char* kBroadcastAddress = "255.255.255.255";
inline constexpr std::string_view kProbe = "hello gateway all";  // 17 bytes, no NUL sent
inline constexpr char kSeparator = ':';
inline constexpr std::size_t kMinReplyLength = 61;    // shorter text is no reply
inline constexpr std::size_t kMaxParsedLength = 127;  // longer text is cut to this
inline constexpr std::size_t kFieldSize = 20;         // 19 characters and a NUL
inline constexpr std::size_t kMaxFieldLength = kFieldSize - 1;
inline constexpr std::size_t kMaxDatagram = 256;  // a longer datagram is dropped whole
inline constexpr std::size_t kWorkBufferSize = 128;
inline constexpr const char* kAddressFormat = "%u.%u.%u.%u";

/// One device as its reply described it; the text exactly as the device sent it.
struct DeviceRecord {
  char serial[kFieldSize] = {};
  char ip[kFieldSize] = {};
  char mask[kFieldSize] = {};
  char gateway[kFieldSize] = {};
  char dns[kFieldSize] = {};

  friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;
};

/// Parses a reply text (taken up to its first NUL). Text over 127 characters is cut to
/// 127 first. Returns nothing when the text is not a reply: fewer than five ':'-closed
/// fields within those 127 characters, or a field over 19 characters (a cut serial
/// number could name, and so reconfigure, a different device). The length rule of 61
/// characters belongs to the receiver and is not applied here.
[[nodiscard]] std::optional<DeviceRecord> ParseReply(const char* text);

/// Same as above for a text given with its length; bytes after a NUL are not part of it.
[[nodiscard]] std::optional<DeviceRecord> ParseReply(std::string_view text);

/// Builds the set-address command "serial:ip:mask:gateway:dns" in a 128-byte zero-filled
/// buffer. Fields that would not fit are cut so that the command never exceeds 127 bytes;
/// with a serial of at most 19 characters and "%u.%u.%u.%u" addresses it is at most 83.
[[nodiscard]] std::string FormatSetCommand(const char* serial, const char* ip, const char* mask,
                                           const char* gateway, const char* dns);

/// The text of a datagram: its bytes up to the first NUL, or all of them.
[[nodiscard]] std::string_view TextOf(const char* data, std::size_t length);

/// The receiver's rule for what is a reply: a datagram of 1 to 256 bytes whose text (up
/// to its first NUL) has at least 61 characters. Returns that text, or nothing. `length`
/// is the datagram's real length, which may exceed what the buffer holds.
[[nodiscard]] std::optional<std::string_view> AcceptReplyDatagram(const char* data, std::size_t length);

/// The further fields of a reply (a MAC address, a model, whatever the device sends): its
/// text (up to a NUL) after the fifth ':', split at ':'. Each ':' closes a field, so what
/// follows the last one is a field only when it is not empty. None when the text has fewer
/// than five ':'.
[[nodiscard]] std::vector<std::string_view> ReplyExtraFields(std::string_view text);

/// A set-address command as read back from the wire.
struct SetCommand {
  std::string serial;  // the exact bytes
  std::string ip;
  std::string mask;
  std::string gateway;
  std::string dns;
  friend bool operator==(const SetCommand&, const SetCommand&) = default;
};

/// Reads a set-address command: exactly five fields joined by four ':' (none after the
/// last), no NUL byte, a serial of 1 to 19 bytes and four addresses in "%u.%u.%u.%u" form.
/// Anything else is no command.
[[nodiscard]] std::optional<SetCommand> ParseSetCommand(std::string_view datagram);

/// The five fields of a reply, in wire order.
struct ReplyFields {
  std::string_view serial;
  std::string_view ip;
  std::string_view mask;
  std::string_view gateway;
  std::string_view dns;
};

/// A reply text as a device sends it: "serial:ip:mask:gateway:dns:" and the further text,
/// closed by ':'. When shorter than `length`, '.' fills up before that closing ':'. The one
/// builder of replies for the simulator, the tests and the benchmarks.
[[nodiscard]] std::string BuildReply(const ReplyFields& fields, std::string_view further,
                                     std::size_t length = kMinReplyLength);

}  // namespace protocol
