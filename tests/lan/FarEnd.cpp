/*
 * Builds a second network namespace for a test, held by a child process, and runs commands,
 * programs or a callback of the test inside it. Commands go through an nsenter prefix naming the
 * child's pid, while a callback runs on the calling thread, switched over with setns and back
 * again. Links have to be taken before they are bridged, configured or captured on. A capture
 * opens its packet socket through such a callback and then reads it from the test's own namespace.
 */
#include "tests/lan/FarEnd.h"

#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/common/TestSupport.h"

namespace lantest {
namespace {

std::string Joined(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& a : argv) {
    text += (text.empty() ? "" : " ") + a;
  }
  return text;
}

::testing::AssertionResult RunToEnd(const std::vector<std::string>& argv) {
  testutil::Process p(argv);
  if (!p.Started()) {
    return ::testing::AssertionFailure() << Joined(argv) << ": " << p.Error();
  }
  const auto status = p.Wait(10s);
  // A command fails here if it gives no status within ten seconds, does not exit normally or exits
  // with a code other than 0.
  if (!status || !status->exited || status->code != 0) {
    std::string out;
    for (const std::string& line : p.ReadLines(0ms)) {
      out += line + "\n";
    }
    return ::testing::AssertionFailure() << Joined(argv) << " failed: " << out << p.Stderr();
  }
  return ::testing::AssertionSuccess();
}

// An open namespace descriptor that closes itself.
struct NamespaceFd {
  explicit NamespaceFd(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  NamespaceFd(const NamespaceFd&) = delete;
  NamespaceFd& operator=(const NamespaceFd&) = delete;
  ~NamespaceFd() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  int fd;
};

}  // namespace

::testing::AssertionResult Shell(const std::string& command) {
  return RunToEnd({"sh", "-c", command});
}

FarEnd::FarEnd() {
  // Both unshare and sh replace themselves through exec, so the pid of the child stays the one
  // that owns the namespace down to the sleep. "ready" is printed only once loopback is up, so
  // reading it means the namespace can be used. The sleep bounds its life to ten minutes.
  m_holder.emplace(std::vector<std::string>{"unshare", "-n", "--", "sh", "-c",
                                            "ip link set lo up && echo ready && exec sleep 600"});
  if (m_holder->ReadLine(10s) != "ready") {
    m_error = "unshare -n did not start: " + m_holder->Error() + m_holder->Stderr();
    // An empty holder is the mark of failure that the other methods test; the reason has to be
    // copied out of it first.
    m_holder.reset();
  }
}

::testing::AssertionResult FarEnd::Ready() const {
  if (!m_holder) {
    return ::testing::AssertionFailure() << m_error;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> FarEnd::Enter() const {
  return {"nsenter", "-t", std::to_string(m_holder ? m_holder->Pid() : 0), "-n", "--"};
}

::testing::AssertionResult FarEnd::Run(const std::vector<std::string>& argv) const {
  if (!m_holder) {
    // Without a holder, Ready() is the failure that carries the constructor's reason.
    return Ready();
  }
  std::vector<std::string> inside = Enter();
  inside.insert(inside.end(), argv.begin(), argv.end());
  return RunToEnd(inside);
}

::testing::AssertionResult FarEnd::Take(const std::string& link, const std::string& cidr) {
  if (!m_holder) {
    return Ready();
  }
  // This one runs in the test's namespace, where the link still is; the later steps run inside.
  // The kernel takes a link down and drops its addresses when it changes namespace, so neither
  // could be set before the move.
  if (auto r = RunToEnd({"ip", "link", "set", link, "netns", std::to_string(m_holder->Pid())}); !r) {
    return r;
  }
  if (auto r = Run({"ip", "link", "set", link, "up"}); !r) {
    return r;
  }
  return cidr.empty() ? ::testing::AssertionSuccess() : Run({"ip", "addr", "add", cidr, "dev", link});
}

::testing::AssertionResult FarEnd::Bridge(const std::vector<std::string>& links, const std::string& cidr) {
  if (auto r = Run({"ip", "link", "add", "br0", "type", "bridge"}); !r) {
    return r;
  }
  // The bridge must exist before a link can name it as master. The address goes on br0, so the
  // links themselves can be taken with an empty CIDR.
  for (const std::string& link : links) {
    if (auto r = Run({"ip", "link", "set", link, "master", "br0"}); !r) {
      return r;
    }
  }
  if (auto r = Run({"ip", "link", "set", "br0", "up"}); !r) {
    return r;
  }
  return Run({"ip", "addr", "add", cidr, "dev", "br0"});
}

::testing::AssertionResult FarEnd::Inside(const std::function<void()>& inside) const {
  if (!m_holder) {
    return Ready();
  }
  // A network namespace belongs to a thread, so only this thread moves, and it moves back.
  const NamespaceFd own("/proc/thread-self/ns/net");
  const NamespaceFd target("/proc/" + std::to_string(m_holder->Pid()) + "/ns/net");
  if (own.fd < 0 || target.fd < 0) {
    return ::testing::AssertionFailure() << "cannot open the namespaces: " << std::strerror(errno);
  }
  if (::setns(target.fd, CLONE_NEWNET) != 0) {
    return ::testing::AssertionFailure() << "setns into the far end: " << std::strerror(errno);
  }
  inside();
  if (::setns(own.fd, CLONE_NEWNET) != 0) {
    // The thread would go on in the wrong namespace; nothing after this could be trusted.
    std::abort();
  }
  return ::testing::AssertionSuccess();
}

std::optional<testutil::Process> StartSimulator(const FarEnd& end, const std::vector<std::string>& args) {
  return testutil::StartSimulator(args, end.Enter());
}

WireCapture::WireCapture(const FarEnd& end, const std::string& link) {
  const auto inside = end.Inside([&] {
    // A socket belongs to the namespace it was created in, whichever thread uses it later.
    // SOCK_DGRAM strips the link header, so a packet starts at its IP header.
    net::UdpSocket sock(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP)));
    const unsigned index = ::if_nametoindex(link.c_str());
    if (!sock.IsOpen() || index == 0) {
      return;
    }
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_IP);
    at.sll_ifindex = static_cast<int>(index);
    // Kept only once bound to the link; after any failure m_socket stays closed and IsOpen() tells
    // the test.
    if (::bind(sock.Handle(), reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) {
      m_socket = std::move(sock);
    }
  });
  (void)inside;
}

std::vector<WireDatagram> WireCapture::ReceiveAll(std::uint16_t destinationPort,
                                                  std::chrono::milliseconds quiet) {
  std::vector<WireDatagram> seen;
  if (!m_socket.IsOpen()) {
    return seen;
  }
  for (;;) {
    pollfd p{m_socket.Handle(), POLLIN, 0};
    // Each packet restarts the full wait, also one that is skipped below. A poll error ends the
    // capture like silence does.
    if (::poll(&p, 1, static_cast<int>(quiet.count())) != 1) {
      return seen;
    }
    unsigned char packet[65536];
    sockaddr_ll from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(m_socket.Handle(), packet, sizeof packet, 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    // What the far end itself sends (a device's replies) is no arrival.
    if (n < static_cast<ssize_t>(sizeof(iphdr)) || from.sll_pkttype == PACKET_OUTGOING) {
      continue;
    }
    iphdr ip{};
    std::memcpy(&ip, packet, sizeof ip);
    // ihl counts 32-bit words: 5 gives 20 bytes, so a packet needs at least 28 with the UDP
    // header.
    const std::size_t headerLength = ip.ihl * 4u;
    if (ip.protocol != IPPROTO_UDP || static_cast<std::size_t>(n) < headerLength + sizeof(udphdr)) {
      continue;
    }
    udphdr udp{};
    std::memcpy(&udp, packet + headerLength, sizeof udp);
    if (ntohs(udp.dest) != destinationPort) {
      continue;
    }
    // The UDP length includes its own 8 bytes and, unlike n, leaves out padding of a short frame.
    // A 17-byte payload has length 25 and fills 45 bytes with a plain IP header.
    const std::size_t udpLength = ntohs(udp.len);
    if (udpLength < sizeof udp || headerLength + udpLength > static_cast<std::size_t>(n)) {
      continue;
    }
    WireDatagram d;
    in_addr address{};
    address.s_addr = ip.saddr;
    // inet_ntoa reuses one static buffer, so the text is copied into the string before the next
    // call.
    d.source = ::inet_ntoa(address);
    address.s_addr = ip.daddr;
    d.destination = ::inet_ntoa(address);
    d.sourcePort = ntohs(udp.source);
    d.destinationPort = ntohs(udp.dest);
    d.payload.assign(reinterpret_cast<const char*>(packet + headerLength + sizeof udp),
                     udpLength - sizeof udp);
    seen.push_back(std::move(d));
  }
}

}  // namespace lantest
