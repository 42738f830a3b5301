/*
 * Works out where broadcasts should leave, sends them from one UDP socket and turns the datagrams
 * that come back into replies. ResolveTargets builds the target list that Send and Broadcast walk,
 * and touches no socket itself. Open must succeed before Send, Broadcast or Collect, since they
 * share its socket. Collect reads in batches and keeps its place between calls, so what one call
 * leaves unread is handed out first by the next.
 */
#include "cli/Scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/System.h"

namespace cli {
// defaultRoute wins over names, which are then not even checked. An empty Target stands for the
// routing table's choice. The first bad name fails the whole call, so no partial list comes back.
core::Result<std::vector<Target>> ResolveTargets(const std::vector<std::string>& names, bool defaultRoute) {
  std::vector<Target> targets;
  if (defaultRoute) {
    targets.push_back({});
    return targets;
  }
  const std::vector<net::InterfaceAddress> usable = net::BroadcastInterfaces();
  if (names.empty()) {
    for (std::vector<net::InterfaceAddress>& segment : net::GroupBySubnet(usable)) {
      targets.push_back({std::move(segment)});
    }
    if (targets.empty()) {
      targets.push_back({});  // no interface to choose: the routing table decides
    }
    return targets;
  }
  for (const std::string& name : names) {
    // Takes the first usable entry of that name, so an interface with several addresses still
    // gives one target.
    const auto found = std::find_if(usable.begin(), usable.end(),
                                    [&](const net::InterfaceAddress& a) { return a.name == name; });
    if (found == usable.end()) {
      bool exists = false;
      // This second lookup only chooses the message: the name exists but cannot be used, or is not
      // there at all.
      for (const net::InterfaceAddress& a : net::ListInterfaceAddresses()) {
        exists = exists || a.name == name;
      }
      if (exists) {
        return core::Fail(kExitUsage, "interface " + name + " is down, loopback or cannot broadcast");
      }
      return core::Fail(kExitUsage, "no interface named " + name + " with an IPv4 address");
    }
    // A name given twice must not send twice. front() is valid because each target on this path is
    // built from exactly one interface.
    const bool seen = std::any_of(targets.begin(), targets.end(),
                                  [&](const Target& t) { return t.interfaces.front().name == name; });
    if (!seen) {
      targets.push_back({{*found}});
    }
  }
  return targets;
}

core::Result<> Scanner::Open(int basePort) {
  net::OpenResult opened = net::OpenFirstFreePort(basePort);
  if (!opened.Ok()) {
    // Read before the message is built, as later calls could overwrite the last socket error.
    const std::string error = LastSocketErrorText();
    return core::Fail(kExitSocket, "cannot open a UDP port from " + std::to_string(basePort) + " to " +
                                       std::to_string(basePort + 10) + " (" + error +
                                       "); see which program holds them with 'tovrask-cli doctor'");
  }
  m_socket = std::move(opened.socket);
  m_port = opened.port;
  // Replies of many devices arrive in one burst after a probe; a large buffer keeps them.
  m_receiveBuffer = net::SetReceiveBuffer(m_socket.Handle(), kReceiveBufferWanted);
  // Collect names the interface of each reply and reject, which needs this option, so failing to
  // set it fails the whole Open.
  if (!net::EnablePacketInfo(m_socket.Handle())) {
    return core::Fail(kExitSocket,
                      std::string("cannot ask for the interface of received datagrams (IP_PKTINFO): ") +
                          LastSocketErrorText());
  }
  return {};
}

net::BroadcastReport Scanner::Send(std::string_view bytes, const std::vector<Target>& targets) {
  net::BroadcastReport report;
  for (const Target& target : targets) {
    // Left empty for an empty target, which asks for one send by the routing table. Otherwise it
    // holds one segment, so each target gets its own call and its attempts are appended in target
    // order.
    std::vector<std::vector<net::InterfaceAddress>> segments;
    if (!target.interfaces.empty()) {
      segments.push_back(target.interfaces);
    }
    const net::BroadcastReport one =
        net::BroadcastOutOfEach(m_socket.Handle(), bytes.data(), bytes.size(), segments);
    report.attempts.insert(report.attempts.end(), one.attempts.begin(), one.attempts.end());
  }
  return report;
}

core::Result<> Scanner::Broadcast(std::string_view bytes, const std::vector<Target>& targets) {
  const net::BroadcastReport report = Send(bytes, targets);
  if (!report.AnySent()) {
    std::string failures;
    for (const net::SendAttempt& a : report.attempts) {
      const std::string why = winsock::SocketErrorText(a.error);
      // Gives " out of eth0: reason; out of eth1: reason", or ": reason" for a send by the routing
      // table, which has no interface name.
      failures += (failures.empty() ? "" : ";") +
                  (a.interfaceName.empty() ? ": " + why : " out of " + a.interfaceName + ": " + why);
    }
    return core::Fail(kExitSocket,
                      "cannot send to 255.255.255.255:" + std::to_string(protocol::kDevicePort) + failures);
  }
  for (const net::SendAttempt& a : report.attempts) {
    // a.sent is tested first so that only failing interfaces enter m_warned. insert tells whether
    // the name is new, which keeps repeated probes from repeating the warning.
    if (!a.sent && m_warned.insert(a.interfaceName).second) {
      (void)std::fprintf(stderr,
                         "tovrask-cli: warning: cannot send out of %s (%s); it was sent out of the others\n",
                         a.interfaceName.c_str(), winsock::SocketErrorText(a.error).c_str());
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
  net::DatagramBatch& batch = *m_batch;
  while (!Interrupted()) {
    // Datagrams left from an earlier call skip the deadline check, so they are delivered even when
    // the deadline has passed.
    if (m_batchNext >= batch.Count()) {
      const auto now = Clock::now();
      if (now >= deadline) {
        return;
      }
      // The cast rounds down, so 0.4 ms left would become a wait of 0 and spin; adding 1 makes it
      // 1 ms. The cap of 200 ms below bounds how long an interrupt can go unnoticed if it comes
      // just before the wait.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      // Datagrams the last receive already took from the socket come without a wait.
      if (!batch.HasWaiting() &&
          !WaitReadable(m_socket.Handle(), static_cast<int>(std::min<long long>(left, 200)))) {
        continue;  // a timeout or an interrupt: look at the clock and the interrupt again
      }
      // The first datagram is there; the receive takes it and whatever else has come.
      m_batchNext = 0;
      if (net::ReceiveDatagrams(m_socket.Handle(), batch) == 0) {
        continue;
      }
    }
    const auto received = std::chrono::system_clock::now();
    for (; m_batchNext < batch.Count();) {
      // Moves on before the datagram is judged, so a handler that returns false leaves the next
      // Collect at the following datagram, not at this one again.
      const std::size_t i = m_batchNext++;
      const net::Received& in = batch.Result(i);
      const unsigned index = batch.Interface(i);
      if (in.status == net::ReceiveStatus::TooLong) {
        reject(index, "longer than 256 bytes");
        continue;
      }
      // Empty datagrams are reported; other statuses that carry no datagram are dropped without a
      // reject.
      if (in.status != net::ReceiveStatus::Datagram) {
        if (in.status == net::ReceiveStatus::Empty) {
          reject(index, "empty");
        }
        continue;
      }
      const auto text = protocol::AcceptReplyDatagram(batch.Data(i), in.length);
      if (!text) {
        reject(index, "text shorter than 61 characters");
        continue;
      }
      const auto record = protocol::ParseReply(*text);
      if (!record) {
        reject(index, "not five fields of at most 19 characters");
        continue;
      }
      Reply reply;
      reply.record = *record;
      reply.text = std::string(*text);
      reply.received = received;
      reply.from = in.from;
      reply.interfaceName = net::InterfaceName(index);
      if (!handler(reply)) {
        return;
      }
    }
  }
}

}  // namespace cli
