#include "tests/common/TovraskTest.h"

#if defined(_WIN32)
#include "platform/winsock/win32/Adapters.h"
#else
#include <net/if.h>
#include <poll.h>
#endif

#include <cstdlib>
#include <cstring>

namespace testutil {

bool InIsolatedLan() {
  const char* flag = std::getenv("TOVRASK_LAN");
  if (flag == nullptr || std::strcmp(flag, "1") != 0) {
    return false;
  }
#if defined(_WIN32)
  // Under Wine the adapters are the namespace's; va holds the LAN's first address.
  for (const winsock::win32::AdapterAddress& a : winsock::win32::ListAdapterAddresses()) {
    if (a.address.s_addr == ::inet_addr("10.77.0.1")) {
      return true;
    }
  }
  return false;
#else
  return ::if_nametoindex("va") != 0 && ::if_nametoindex("vb") != 0;
#endif
}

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
  if (::bind(m_socket.Handle(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    m_socket.Close();
    return;
  }
  m_port = net::LocalPort(m_socket.Handle());
}

bool Peer::SendTo(const std::string& bytes, std::uint16_t port, const char* address) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ::inet_addr(address);
  to.sin_port = htons(port);
  return net::SendTo(m_socket.Handle(), bytes.data(), bytes.size(), to);
}

std::optional<Peer::Datagram> Peer::Receive(std::chrono::milliseconds timeout) {
#if defined(_WIN32)
  WSAPOLLFD p{m_socket.Handle(), POLLRDNORM, 0};
  if (::WSAPoll(&p, 1, static_cast<int>(timeout.count())) != 1) {
#else
  pollfd p{m_socket.Handle(), POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) {
#endif
    return std::nullopt;
  }
  std::string buffer(65536, '\0');
  Datagram d;
  socklen_t length = sizeof d.from;
  const ssize_t n = ::recvfrom(m_socket.Handle(), buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&d.from), &length);
  if (n < 0) {
    return std::nullopt;
  }
  buffer.resize(static_cast<std::size_t>(n));
  d.bytes = std::move(buffer);
  return d;
}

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

std::string MakeReply(const std::string& serial, const std::string& ip, const std::string& mask,
                      const std::string& gateway, const std::string& dns, std::size_t length) {
  return protocol::BuildReply({serial, ip, mask, gateway, dns}, "AA-BB-CC-DD-EE-FF:TVK-100", length);
}

std::string BinaryPath(const std::string& relative) {
  return std::string(TOVRASK_BINARY_DIR) + "/" + relative;
}

}  // namespace testutil
