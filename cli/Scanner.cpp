#include "cli/Scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/System.h"

namespace cli {
core::Result<std::vector<Target>> ResolveTargets(const std::vector<std::string>& names, bool all) {
  std::vector<Target> targets;
  const std::vector<net::InterfaceAddress> usable = net::BroadcastInterfaces();
  if (all) {
    for (const net::InterfaceAddress& a : usable) {
      targets.push_back({a.name, a.index, a.address});
    }
    if (targets.empty()) {
      return core::Fail(kExitUsage, "no interface is up with an IPv4 address that can broadcast");
    }
    return targets;
  }
  for (const std::string& name : names) {
    const auto found = std::find_if(usable.begin(), usable.end(),
                                    [&](const net::InterfaceAddress& a) { return a.name == name; });
    if (found == usable.end()) {
      bool exists = false;
      for (const net::InterfaceAddress& a : net::ListInterfaceAddresses()) {
        exists = exists || a.name == name;
      }
      if (exists) {
        return core::Fail(kExitUsage, "interface " + name + " is down, loopback or cannot broadcast");
      }
      return core::Fail(kExitUsage, "no interface named " + name + " with an IPv4 address");
    }
    const bool seen =
        std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return t.name == name; });
    if (!seen) {
      targets.push_back({found->name, found->index, found->address});
    }
  }
  if (targets.empty()) {
    targets.push_back({});  // the routing table decides
  }
  return targets;
}

core::Result<> Scanner::Open(int basePort) {
  net::OpenResult opened = net::OpenFirstFreePort(basePort);
  if (!opened.Ok()) {
    const std::string error = LastSocketErrorText();
    return core::Fail(kExitSocket, "cannot open a UDP port from " + std::to_string(basePort) + " to " +
                                       std::to_string(basePort + 10) + " (" + error +
                                       "); see which program holds them with 'tovrask-cli doctor'");
  }
  m_socket = std::move(opened.socket);
  m_port = opened.port;
  // Replies of many devices arrive in one burst after a probe; a large buffer keeps them.
  m_receiveBuffer = net::SetReceiveBuffer(m_socket.Handle(), kReceiveBufferWanted);
  if (!net::EnablePacketInfo(m_socket.Handle())) {
    return core::Fail(kExitSocket,
                      std::string("cannot ask for the interface of received datagrams (IP_PKTINFO): ") +
                          LastSocketErrorText());
  }
  return {};
}

core::Result<> Scanner::Broadcast(std::string_view bytes, const std::vector<Target>& targets) {
  for (const Target& target : targets) {
    const bool sent = target.index == 0 ? net::SendToBroadcast(m_socket.Handle(), bytes.data(), bytes.size())
                                        : net::SendToBroadcastVia(m_socket.Handle(), bytes.data(),
                                                                  bytes.size(), target.index, target.source);
    if (!sent) {
      const std::string where = target.index == 0 ? std::string() : " out of " + target.name;
      return core::Fail(kExitSocket,
                        "cannot send to 255.255.255.255:" + std::to_string(protocol::kDevicePort) + where +
                            ": " + LastSocketErrorText());
    }
  }
  return {};
}

void Scanner::Collect(Clock::time_point deadline, const std::function<bool(const Reply&)>& handler,
                      const RejectHandler& rejected) {
  const auto reject = [&](unsigned index, const char* why) {
    if (rejected) {
      rejected(net::InterfaceName(index), why);
    }
  };
  char buffer[protocol::kMaxDatagram + 1];
  while (!Interrupted()) {
    const auto now = Clock::now();
    if (now >= deadline) {
      return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    if (!WaitReadable(m_socket.Handle(), static_cast<int>(std::min<long long>(left, 200)))) {
      continue;  // a timeout or an interrupt: look at the clock and the interrupt again
    }
    std::memset(buffer, 0, sizeof buffer);
    const net::ReceivedOn in = net::ReceiveDatagramOn(m_socket.Handle(), buffer, protocol::kMaxDatagram);
    if (in.received.status == net::ReceiveStatus::TooLong) {
      reject(in.index, "longer than 256 bytes");
      continue;
    }
    if (in.received.status != net::ReceiveStatus::Datagram) {
      if (in.received.status == net::ReceiveStatus::Empty) {
        reject(in.index, "empty");
      }
      continue;
    }
    const auto text = protocol::AcceptReplyDatagram(buffer, in.received.length);
    if (!text) {
      reject(in.index, "text shorter than 61 characters");
      continue;
    }
    const auto record = protocol::ParseReply(*text);
    if (!record) {
      reject(in.index, "not five fields of at most 19 characters");
      continue;
    }
    Reply reply;
    reply.record = *record;
    reply.text = std::string(*text);
    reply.received = std::chrono::system_clock::now();
    reply.from = in.received.from;
    reply.interfaceName = net::InterfaceName(in.index);
    if (!handler(reply)) {
      return;
    }
  }
}

}  // namespace cli
