// The main window tests' helpers that need no window: reply texts, the device port's
// listener and datagrams sent to the program. The same on both systems.

#include "net/UdpSocket.h"
#include "protocol/DeviceProtocol.h"
#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {

std::string Reply(const std::string& serial, const std::string& ip, const std::string& mask,
                  const std::string& gateway, const std::string& dns) {
  return protocol::BuildReply({serial, ip, mask, gateway, dns}, "02-00-0A-4D-00-65:TVK-SIM");
}

DevicePortListener::DevicePortListener() : m_peer(protocol::kDevicePort) {}

std::optional<DevicePortListener::Datagram> DevicePortListener::Receive(std::chrono::milliseconds timeout) {
  if (!m_peer.IsOpen()) {
    return std::nullopt;
  }
  auto d = m_peer.Receive(timeout);
  if (!d) {
    return std::nullopt;
  }
  return Datagram{std::move(d->bytes), ntohs(d->from.sin_port), std::move(d->destination)};
}

std::vector<DevicePortListener::Datagram> DevicePortListener::ReceiveAll(std::chrono::milliseconds quiet) {
  std::vector<Datagram> all;
  while (std::optional<Datagram> d = Receive(quiet)) {
    all.push_back(std::move(*d));
  }
  return all;
}

bool SendToProgram(const std::string& bytes, std::uint16_t port) {
  net::UdpSocket sock(::socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ::inet_addr("127.0.0.1");
  to.sin_port = htons(port);
  return net::SendTo(sock.Handle(), bytes.data(), bytes.size(), to);
}

}  // namespace wndtest
