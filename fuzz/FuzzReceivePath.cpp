// A datagram of any length and content through the receiver's rules and the parser, up
// to the record that AddDevice would append.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/UdpSocket.h"
#include "protocol/DeviceProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The receiver's own buffer: 265 bytes, zero-filled, at most 256 of them received.
  char buffer[265] = {};
  std::memcpy(buffer, data, size < protocol::kMaxDatagram ? size : protocol::kMaxDatagram);
  // size is what recvfrom with MSG_TRUNC reports: the datagram's real length.
  const auto text = protocol::AcceptReplyDatagram(buffer, size);
  if (size > protocol::kMaxDatagram && text) {
    std::abort();  // an oversize datagram must be dropped whole
  }
  if (!text) {
    return 0;
  }
  if (text->size() < protocol::kMinReplyLength || text->find('\0') != std::string_view::npos) {
    std::abort();
  }
  const auto record = protocol::ParseReply(buffer);
  if (record && ::strnlen(record->serial, protocol::kFieldSize) > protocol::kMaxFieldLength) {
    std::abort();
  }
  return 0;
}
