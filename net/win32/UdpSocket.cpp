// The Windows pieces of net/UdpSocket.cpp: the receive that recognises an oversize
// datagram, and waking a blocked receive.

#include "net/UdpSocket.h"

#include <cstring>
#include <vector>

namespace net {
namespace {

// The IPv4 limit: 65535 less the IP and UDP headers.
constexpr std::size_t kLargestDatagram = 65507;

}  // namespace

Received ReceiveDatagram(SOCKET socket, char* buffer, std::size_t capacity) {
  Received received;
  int fromLength = sizeof received.from;
  // Winsock has no MSG_TRUNC: a datagram longer than the buffer fails with WSAEMSGSIZE
  // and its length is lost. Receiving into room for the largest datagram keeps the real
  // length, so an oversize one is reported as it is and never kept cut.
  thread_local std::vector<char> whole(kLargestDatagram);
  const char* into = capacity >= whole.size() ? buffer : whole.data();
  const int room = static_cast<int>(capacity >= whole.size() ? capacity : whole.size());
  const int n = ::recvfrom(socket, const_cast<char*>(into), room, 0,
                           reinterpret_cast<sockaddr*>(&received.from), &fromLength);
  if (n == SOCKET_ERROR) {
    received.status = ReceiveStatus::Error;
    if (::WSAGetLastError() == WSAEMSGSIZE) {
      received.status = ReceiveStatus::TooLong;
      received.length = static_cast<std::size_t>(room) + 1;
    }
    return received;
  }
  const Received found = ReceivedOf(static_cast<std::size_t>(n), capacity);
  received.status = found.status;
  received.length = found.length;
  if (found.status == ReceiveStatus::Datagram && into != buffer) {
    std::memcpy(buffer, into, found.length);
  }
  return received;
}

}  // namespace net
