/*
 * Gives tests a UDP socket that can tell where each datagram was addressed, with separate receive
 * paths for Winsock and POSIX. The constructor binds the socket and asks for IP_PKTINFO, and
 * Receive later takes the destination address from that control data. ReceiveAll is a loop over
 * Receive.
 */
#include "tests/common/Peer.h"

#if defined(_WIN32)
#include <winsock2.h>
// After <winsock2.h>, which must come first.
#include <mswsock.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstring>

#include "protocol/AddressText.h"

namespace testutil {

Peer::Peer(std::uint16_t port, bool broadcast) {
  m_socket = net::UdpSocket(::socket(AF_INET, SOCK_DGRAM, 0));
  if (!m_socket.IsOpen()) {
    return;
  }
  const int on = 1;
  if (broadcast) {
    (void)::setsockopt(m_socket.Handle(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port);
  // On failure the socket is closed and m_port stays 0, so a caller learns of a taken port through
  // IsOpen.
  if (::bind(m_socket.Handle(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    m_socket.Close();
    return;
  }
  (void)::setsockopt(m_socket.Handle(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  // Read back from the socket because binding to port 0 lets the system choose the number.
  m_port = net::LocalPort(m_socket.Handle());
}

bool Peer::SendTo(const std::string& bytes, std::uint16_t port, const char* address) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  const auto parsed = protocol::ParseAddress(address);
  if (!parsed) {
    return false;
  }
  // ParseAddress gives the address in host byte order, while the socket structure needs network
  // order.
  to.sin_addr.s_addr = htonl(*parsed);
  to.sin_port = htons(port);
  return net::SendTo(m_socket.Handle(), bytes.data(), bytes.size(), to);
}

#if defined(_WIN32)
std::optional<Peer::Datagram> Peer::Receive(std::chrono::milliseconds timeout) {
  WSAPOLLFD p{m_socket.Handle(), POLLRDNORM, 0};
  if (::WSAPoll(&p, 1, static_cast<int>(timeout.count())) != 1) {
    return std::nullopt;
  }
  // WSARecvMsg is an extension function, so its address has to be asked from the socket at run
  // time.
  LPFN_WSARECVMSG recvMsg = nullptr;
  GUID id = WSAID_WSARECVMSG;
  DWORD bytes = 0;
  if (::WSAIoctl(m_socket.Handle(), SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &recvMsg,
                 sizeof recvMsg, &bytes, nullptr, nullptr) != 0) {
    return std::nullopt;
  }
  std::string buffer(65536, '\0');
  Datagram d;
  WSABUF data{static_cast<ULONG>(buffer.size()), buffer.data()};
  alignas(WSACMSGHDR) char control[256];
  WSAMSG message{};
  message.name = reinterpret_cast<sockaddr*>(&d.from);
  message.namelen = sizeof d.from;
  message.lpBuffers = &data;
  message.dwBufferCount = 1;
  message.Control.buf = control;
  message.Control.len = sizeof control;
  DWORD n = 0;
  if (recvMsg(m_socket.Handle(), &message, &n, nullptr, nullptr) != 0) {
    return std::nullopt;
  }
  buffer.resize(n);
  d.bytes = std::move(buffer);
  for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&message); c != nullptr; c = WSA_CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      IN_PKTINFO info{};
      std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
      d.destination = protocol::FormatAddress(ntohl(info.ipi_addr.s_addr));
    }
  }
  return d;
}
#else
std::optional<Peer::Datagram> Peer::Receive(std::chrono::milliseconds timeout) {
  pollfd p{m_socket.Handle(), POLLIN, 0};
  // 0 means the time ran out and -1 an error; both end as no datagram.
  if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) {
    return std::nullopt;
  }
  // More than the 65507 bytes that an IPv4 UDP datagram can carry, so nothing is cut off.
  std::string buffer(65536, '\0');
  Datagram d;
  iovec iov{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[256];
  msghdr message{};
  message.msg_name = &d.from;
  message.msg_namelen = sizeof d.from;
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(m_socket.Handle(), &message, 0);
  // Zero is not a failure: a UDP datagram may be empty, and it is returned with empty bytes.
  if (n < 0) {
    return std::nullopt;
  }
  buffer.resize(static_cast<std::size_t>(n));
  d.bytes = std::move(buffer);
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      // Copied out because the control data need not be aligned for this structure.
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      d.destination = protocol::FormatAddress(ntohl(info.ipi_addr.s_addr));
    }
  }
  return d;
}
#endif

// The wait starts again after each datagram, so quiet limits the gap between two of them and not
// the total time.
std::vector<Peer::Datagram> Peer::ReceiveAll(std::chrono::milliseconds quiet) {
  std::vector<Datagram> all;
  while (auto d = Receive(quiet)) {
    all.push_back(std::move(*d));
  }
  return all;
}

net::UdpSocket HoldPort(std::uint16_t port) {
  return net::OpenBound(htonl(INADDR_ANY), port);
}

}  // namespace testutil
