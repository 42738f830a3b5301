#include "net/UdpSocket.h"

#if !defined(_WIN32)
#include <sys/select.h>
#endif

#include <cerrno>
#include <cstring>

#include "net/DatagramRing.h"
#include "net/Interfaces.h"

namespace net {

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    m_handle = other.Release();
  }
  return *this;
}

UdpSocket::~UdpSocket() {
  Close();
}

SOCKET UdpSocket::Release() {
  const SOCKET handle = m_handle;
  m_handle = INVALID_SOCKET;
  return handle;
}

void UdpSocket::Close() {
  if (m_handle != INVALID_SOCKET) {
    (void)closesocket(m_handle);
    m_handle = INVALID_SOCKET;
  }
}

UdpSocket OpenBound(in_addr_t address, std::uint16_t port, bool reuse) {
  UdpSocket sock(::socket(AF_INET, SOCK_DGRAM, 0));
  if (!sock.IsOpen()) {
    return sock;
  }
  const int on = 1;
  if (::setsockopt(sock.Handle(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == SOCKET_ERROR) {
    return UdpSocket();
  }
  if (reuse && ::setsockopt(sock.Handle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == SOCKET_ERROR) {
    return UdpSocket();
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = address;
  local.sin_port = htons(port);
  if (::bind(sock.Handle(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
    return UdpSocket();
  }
  return sock;
}

OpenResult OpenFirstFreePort(int base, int tries, bool reuse) {
  OpenResult result;
  for (result.attempt = 0; result.attempt < tries; ++result.attempt) {
    const int port = base + result.attempt;
    if (port < 0 || port > 0xFFFF) {
      continue;
    }
    result.socket = OpenBound(htonl(INADDR_ANY), static_cast<std::uint16_t>(port), reuse);
    if (result.socket.IsOpen()) {
      break;
    }
  }
  result.port = base + result.attempt;
  return result;
}

std::uint16_t LocalPort(SOCKET socket) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return 0;
  }
  return ntohs(local.sin_port);
}

int SetReceiveBuffer(SOCKET socket, int bytes) {
  (void)::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  return ReceiveBufferSize(socket);
}

int ReceiveBufferSize(SOCKET socket) {
  int granted = 0;
  socklen_t length = sizeof granted;
  if (::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) {
    return -1;
  }
  return granted;
}

bool SendTo(SOCKET socket, const void* data, std::size_t length, const sockaddr_in& to) {
  const ssize_t sent = ::sendto(socket, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return sent != SOCKET_ERROR && static_cast<std::size_t>(sent) == length;
}

sockaddr_in BroadcastDestination(std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ::inet_addr(protocol::kBroadcastAddress);
  to.sin_port = htons(port);
  return to;
}

bool SendToBroadcast(SOCKET socket, const void* data, std::size_t length, std::uint16_t port) {
  return SendTo(socket, data, length, BroadcastDestination(port));
}

#if !defined(_WIN32)
Received ReceiveDatagram(SOCKET socket, char* buffer, std::size_t capacity) {
  Received received;
  socklen_t fromLength = sizeof received.from;
  // MSG_TRUNC makes recvfrom return the datagram's real length, so one that did not fit
  // is recognised and dropped rather than silently kept cut.
  const ssize_t n = ::recvfrom(socket, buffer, capacity, MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&received.from), &fromLength);
  if (n < 0) {
    received.status = ReceiveStatus::Error;
    return received;
  }
  const Received found = ReceivedOf(static_cast<std::size_t>(n), capacity);
  received.status = found.status;
  received.length = found.length;
  return received;
}
#endif

Received ReceivedOf(std::size_t length, std::size_t capacity) {
  Received received;
  received.length = length;
  if (length == 0) {
    received.status = ReceiveStatus::Empty;
  } else if (length > capacity) {
    received.status = ReceiveStatus::TooLong;
  } else {
    received.status = ReceiveStatus::Datagram;
  }
  return received;
}

DatagramBatch::DatagramBatch(bool withOrigin, Method method) : m_withOrigin(withOrigin), m_method(method) {
  UseOwnBuffers();
#if defined(__linux__)
  for (std::size_t i = 0; i < kMaxDatagrams; ++i) {
    m_vectors[i] = iovec{m_buffers[i].data(), kCapacity};
    m_headers[i] = mmsghdr{};
    m_headers[i].msg_hdr.msg_iov = &m_vectors[i];
    m_headers[i].msg_hdr.msg_iovlen = 1;
    if (m_withOrigin) {
      m_headers[i].msg_hdr.msg_name = &m_results[i].from;
      m_headers[i].msg_hdr.msg_control = m_controls[i].bytes;
    }
  }
#endif
}

DatagramBatch::~DatagramBatch() = default;

void DatagramBatch::UseOwnBuffers() {
  for (std::size_t i = 0; i < kMaxDatagrams; ++i) {
    m_data[i] = m_buffers[i].data();
  }
}

bool DatagramBatch::HasWaiting() const {
  return m_ring != nullptr && m_ring->HasWaiting();
}

std::size_t ReceiveDatagrams(SOCKET socket, DatagramBatch& batch, bool wait) {
  batch.m_count = 0;
  if (batch.m_method == DatagramBatch::Method::Best) {
    if (batch.m_ring == nullptr || batch.m_ring->Socket() != socket) {
      batch.m_ring = DatagramRing::Open(socket, batch.m_withOrigin);
    }
    bool unsupported = batch.m_ring == nullptr;
    if (!unsupported) {
      const std::size_t n =
          batch.m_ring->Receive(wait, {batch.m_results, batch.m_data, batch.m_interfaces}, unsupported);
      if (!unsupported) {
        batch.m_count = n;
        return n;
      }
    }
    // The system refuses io_uring, or this receive through it: recvmmsg from now on.
    batch.m_ring.reset();
    batch.m_method = DatagramBatch::Method::Recvmmsg;
    batch.UseOwnBuffers();
  }
#if defined(__linux__)
  if (batch.m_withOrigin) {
    // The system writes back how much of the address and the control room it used.
    for (mmsghdr& header : batch.m_headers) {
      header.msg_hdr.msg_namelen = sizeof(sockaddr_in);
      header.msg_hdr.msg_controllen = DatagramBatch::kControlBytes;
    }
  }
  // MSG_WAITFORONE: block for the first datagram only, then take what is queued. With
  // MSG_TRUNC each message's length is its real length, so one that did not fit is seen.
  const int n =
      ::recvmmsg(socket, batch.m_headers.data(), static_cast<unsigned>(DatagramBatch::kMaxDatagrams),
                 (wait ? MSG_WAITFORONE : MSG_DONTWAIT) | MSG_TRUNC, nullptr);
  if (n <= 0) {
    return 0;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    mmsghdr& header = batch.m_headers[i];
    Received& result = batch.m_results[i];
    // The sender's address is already in result.from, where the header points.
    const Received found = ReceivedOf(header.msg_len, DatagramBatch::kCapacity);
    result.status = found.status;
    result.length = found.length;
    if (result.status == ReceiveStatus::Datagram && (header.msg_hdr.msg_flags & MSG_TRUNC) != 0) {
      result.status = ReceiveStatus::TooLong;
    }
    batch.m_interfaces[i] = 0;
    if (batch.m_withOrigin) {
      for (cmsghdr* cmsg = CMSG_FIRSTHDR(&header.msg_hdr); cmsg != nullptr;
           cmsg = CMSG_NXTHDR(&header.msg_hdr, cmsg)) {
        if (cmsg->cmsg_level == IPPROTO_IP && cmsg->cmsg_type == IP_PKTINFO) {
          in_pktinfo info{};
          std::memcpy(&info, CMSG_DATA(cmsg), sizeof info);
          batch.m_interfaces[i] = static_cast<unsigned>(info.ipi_ifindex);
        }
      }
    }
  }
  batch.m_count = static_cast<std::size_t>(n);
#else
  if (!wait) {
    // One datagram per call here: take it only when one is already waiting.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval none{};
    if (::select(static_cast<int>(socket) + 1, &readable, nullptr, nullptr, &none) <= 0) {
      return 0;
    }
  }
  Received& result = batch.m_results[0];
  batch.m_interfaces[0] = 0;
  if (batch.m_withOrigin) {
    // One datagram with the interface it came in on (the socket asked for IP_PKTINFO).
    const ReceivedOn on = ReceiveDatagramOn(socket, batch.m_buffers[0].data(), DatagramBatch::kCapacity);
    result = on.received;
    batch.m_interfaces[0] = on.index;
  } else {
    result = ReceiveDatagram(socket, batch.m_buffers[0].data(), DatagramBatch::kCapacity);
  }
  if (result.status == ReceiveStatus::Error) {
    return 0;
  }
  batch.m_count = 1;
#endif
  return batch.m_count;
}

void WakeReceivers(SOCKET socket) {
  // Later receives return at once after this. A receive already blocked is not woken by
  // it everywhere (not on every Windows version, nor a receive armed through io_uring on
  // Linux, which finds nothing to read and waits on), so an empty datagram to the
  // socket's own port follows: it ends that receive, and the loop's stop flag, not the
  // result, decides what comes next. On Linux shutting down the reading side of an
  // unconnected datagram socket reports ENOTCONN, and does its part all the same.
#if defined(_WIN32)
  (void)::shutdown(socket, SD_RECEIVE);
#else
  (void)::shutdown(socket, SHUT_RD);
#endif
  sockaddr_in self{};
  socklen_t length = sizeof self;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&self), &length) != 0 || self.sin_port == 0) {
    return;
  }
  if (self.sin_addr.s_addr == htonl(INADDR_ANY)) {
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  const char nothing = 0;
  (void)::sendto(socket, &nothing, 0, 0, reinterpret_cast<const sockaddr*>(&self),
                 static_cast<int>(sizeof self));
}

void ReceiveLoop::Run(const Handler& handler) {
  char buffer[protocol::kMaxDatagram + 1] = {};
  while (!StopRequested()) {
    const Received received = ReceiveDatagram(m_socket, buffer, protocol::kMaxDatagram);
    if (StopRequested()) {
      break;
    }
    if (received.status == ReceiveStatus::Datagram) {
      handler(std::string_view(buffer, received.length), received.from);
    }
  }
}

void ReceiveLoop::Stop() {
  m_stop.store(true, std::memory_order_release);
  WakeReceivers(m_socket);
}

}  // namespace net
