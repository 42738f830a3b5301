// tovrask-cli doctor: the usual reasons why no device answers, looked at one by one.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "cli/Address.h"
#include "cli/Commands.h"
#include "cli/Help.h"
#include "cli/Options.h"
#include "cli/System.h"
#include "cli/Text.h"
#include "core/DeviceText.h"
#include "core/Hex.h"
#include "protocol/AddressText.h"

namespace cli {

namespace {

// s_addr is in network byte order, while FormatAddress takes the number in host order, as Settings
// holds it.
std::string Dotted(in_addr a) {
  return protocol::FormatAddress(ntohl(a.s_addr));
}

void CheckInterfaces() {
  (void)std::printf("Interfaces (IPv4):\n");
  const auto all = net::ListInterfaceAddresses();
  if (all.empty()) {
    (void)std::printf("  none: this host has no IPv4 address\n");
  }
  for (const net::InterfaceAddress& a : all) {
    const int prefix = std::popcount(ntohl(a.netmask.s_addr));
    std::string flags = a.up ? "up" : "down";
    flags += a.running ? ", running" : ", no carrier";
    if (a.loopback) flags += ", loopback";
    (void)std::printf("  %-12s %s/%d  %s  (%s)\n", a.name.c_str(), Dotted(a.address).c_str(), prefix,
                      a.broadcast      ? ("broadcast " + Dotted(*a.broadcast)).c_str()
                      : a.canBroadcast ? "no subnet broadcast address set"
                                       : "cannot broadcast",
                      flags.c_str());
  }
  // The desktop program shows the first of these as its local address.
  const std::vector<std::string> hostAddresses = winsock::InterfaceAddresses();
  (void)std::printf("  local address as the desktop program shows it: %s\n",
                    hostAddresses.empty() ? "(none)" : hostAddresses.front().c_str());
  if (net::BroadcastInterfaces().empty()) {
    (void)std::printf("  ! no interface is up with an IPv4 address that can broadcast\n");
  }
}

// Asks the kernel which local address it would use for a broadcast, by connecting a socket and
// reading back its own address, then looks up the interface that has this address.
void CheckBroadcastRoute() {
  (void)std::printf("Route for 255.255.255.255:\n");
  // Connecting a datagram socket asks the routing table and sends nothing.
  net::UdpSocket probe(::socket(AF_INET, SOCK_DGRAM, 0));
  // Without SO_BROADCAST, Linux refuses to connect to a broadcast address even if a route exists,
  // and the check would report a missing route.
  const int on = 1;
  (void)::setsockopt(probe.Handle(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = INADDR_BROADCAST;
  to.sin_port = htons(protocol::kDevicePort);
  if (::connect(probe.Handle(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    (void)std::printf(
        "  ! no route (%s): a probe with --default-route cannot leave; without it the probe\n"
        "    leaves through each interface that can broadcast\n",
        LastSocketErrorText().c_str());
    return;
  }
  sockaddr_in local{};
  socklen_t length = sizeof local;
  (void)::getsockname(probe.Handle(), reinterpret_cast<sockaddr*>(&local), &length);
  std::string name;
  // getsockname yields an address and no interface name; the first interface with that address
  // supplies it, and without a match the address is printed alone.
  for (const net::InterfaceAddress& a : net::ListInterfaceAddresses()) {
    if (a.address.s_addr == local.sin_addr.s_addr && name.empty()) {
      name = a.name;
    }
  }
  (void)std::printf("  routed from %s%s; with --default-route the probe leaves there only\n",
                    Dotted(local.sin_addr).c_str(), name.empty() ? "" : (" (" + name + ")").c_str());
}

// Finds free ports by binding each one in turn. RunDoctor calls this before it opens its Scanner,
// whose own port could otherwise show up as taken.
void CheckPorts(int base) {
  (void)std::printf("Reply ports %d to %d:\n", base, base + 10);
  int freePorts = 0;
  for (int port = base; port <= base + 10; ++port) {
    net::UdpSocket trial = net::OpenBound(htonl(INADDR_ANY), static_cast<std::uint16_t>(port));
    if (trial.IsOpen()) {
      ++freePorts;
      continue;
    }
    std::string holders;
    for (const std::string& holder : doctor::PortHolders(port)) {
      holders += holders.empty() ? "" : "; ";
      holders += TerminalSafe(holder);  // a process names itself, control characters too
    }
    (void)std::printf("  %d held by %s\n", port, holders.empty() ? "an unknown socket" : holders.c_str());
  }
  (void)std::printf("  %d of 11 free%s\n", freePorts, freePorts == 0 ? ": no reply port can be opened" : "");
}

// Every port number and range (9876, 9876-9886, 9876:9886) in the text.
std::vector<std::pair<long, long>> PortsIn(std::string_view text) {
  std::vector<std::pair<long, long>> ports;
  std::size_t i = 0;
  auto number = [&](long& value) {
    // Reads digits at `i` and moves `i` past them; false means there was no digit. The limit of
    // six digits keeps the value below 1000000, so it cannot overflow, and a longer run is split:
    // 1234567 gives 123456 and 7.
    const std::size_t start = i;
    value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 6) {
      value = value * 10 + (text[i] - '0');
      ++i;
    }
    return i > start;
  };
  while (i < text.size()) {
    long first = 0;
    if (!number(first)) {
      ++i;
      continue;
    }
    // A single port is a range of one, so callers need just one kind of comparison.
    long last = first;
    // The separator counts only with a digit behind it: "9876-9886" gives one pair, "9876,9880"
    // gives two single ports, and "9876-" gives 9876 alone.
    if (i + 1 < text.size() && (text[i] == '-' || text[i] == ':') &&
        std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
      (void)number(last);
    }
    ports.emplace_back(first, last);
  }
  return ports;
}

// Whether the port selector after `keyword` ("dport", "sport") names a port in [low, high].
// nullopt when the rule has no such selector.
std::optional<bool> SelectorCovers(const std::string& lower, const char* keyword, long low, long high) {
  // Expects text already in lower case and looks at the first occurrence of the keyword. "No
  // selector" and "selector for other ports" are kept apart, because a rule without any selector
  // covers all ports.
  const std::size_t at = lower.find(keyword);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  // The selector's value runs to the verdict; "dports" and "--dport" start the same way.
  std::string_view rest = std::string_view(lower).substr(at + std::strlen(keyword));
  // Cuts off what follows the ports, since other numbers would be read as ports too: " 9876
  // counter packets 12 bytes 900 drop" is cut to " 9876". A marker that is not found leaves the
  // text as it is.
  for (const char* end : {" drop", " reject", " -j ", " counter", " accept"}) {
    rest = rest.substr(0, rest.find(end));
  }
  for (const auto& [first, last] : PortsIn(rest)) {
    // Two ranges overlap if each starts no later than the other ends: 9880-9890 meets 9876-9886,
    // as 9880 <= 9886 and 9890 >= 9876.
    if (first <= high && last >= low) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Judges the rule by its words, not by a full parse: it must mention udp and a drop or reject, and
// then its port selectors decide.
bool FirewallRuleDropsReplies(std::string_view rule, int base) {
  std::string lower(rule);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool udp = lower.find("udp") != std::string::npos;
  const bool drops = lower.find("drop") != std::string::npos || lower.find("reject") != std::string::npos;
  if (!udp || !drops) {
    return false;
  }
  // Replies go to the reply ports and come from the device port.
  const auto toUs = SelectorCovers(lower, "dport", base, base + 10);
  const auto fromDevices = SelectorCovers(lower, "sport", protocol::kDevicePort, protocol::kDevicePort);
  // Tests whether the selectors exist, not what they say: a selector for other ports holds false,
  // which is still a value, and goes on to the line below.
  if (!toUs && !fromDevices) {
    return true;  // drops all UDP
  }
  return toUs.value_or(false) || fromDevices.value_or(false);
}

// Prints the passive checks first, so that they appear even if no port can be opened, then sends
// one probe and sorts what comes back by interface.
core::Result<> RunDoctor(const std::vector<std::string>& words) {
  TOVRASK_TRY_ASSIGN(const Args args, ParseOptions(words, {{"--wait", true}, {"--port", true}}));
  if (args.help) {
    PrintHelp(kDoctorHelp);
    return {};
  }
  if (!args.positional.empty()) {
    return core::Fail(kExitUsage, "unexpected argument '" + args.positional.front() + "'");
  }
  TOVRASK_TRY_ASSIGN(const double wait, ParseWait(args, 2.0));
  TOVRASK_TRY_ASSIGN(const int base, ParseBasePort(args));

  CheckInterfaces();
  CheckBroadcastRoute();
  CheckPorts(base);
  (void)std::fflush(stdout);

  Scanner scanner;
  if (auto opened = scanner.Open(base); !opened) {
    // Taken ports are a finding like any other (the port check above names their holders);
    // the report is complete without a probe.
    (void)std::printf("Probe: not sent, no reply port from %d to %d is free\n", base, base + 10);
    return {};
  }
  // Needs the open scanner, as the buffer size is read from its socket.
  doctor::CheckReceiveBuffer(Scanner::kReceiveBufferWanted, scanner.ReceiveBuffer());
  doctor::CheckFirewall(base);

  (void)std::printf("Probe from port %d:\n", scanner.Port());
  // The probe leaves as scan sends it: out of every segment.
  std::vector<Target> targets = {Target{}};
  // If the interfaces cannot be resolved, the single default Target set above stays, and the probe
  // is still tried.
  if (auto every = ResolveTargets({}, false)) {
    targets = std::move(every).Value();
  }
  // Used for its keys: each name is listed once and in sorted order, however many attempts went
  // out of it. The value is not read.
  std::map<std::string, int> sentOn;
  for (const net::SendAttempt& a : scanner.Send(protocol::kProbe, targets).attempts) {
    const std::string name = a.interfaceName.empty() ? std::string("default route") : a.interfaceName;
    if (a.sent) {
      sentOn[name] = 0;
    } else {
      (void)std::printf("  ! cannot send to 255.255.255.255:%u out of %s: %s\n", protocol::kDevicePort,
                        name.c_str(), std::strerror(a.error));
    }
  }
  std::map<std::string, int> replies;
  std::map<std::string, std::set<std::string>> devices;
  std::map<std::string, std::map<std::string, int>> rejected;
  auto where = [](const std::string& name) { return name.empty() ? std::string("unknown interface") : name; };
  InstallInterruptHandler();
  scanner.Collect(
      DeadlineAfter(wait),
      [&](const Reply& r) {
        // Replies are counted one by one but devices by serial, so three replies from one device
        // show as "3 replies from 1 device".
        ++replies[where(r.interfaceName)];
        devices[where(r.interfaceName)].insert(r.record.serial);
        // Goes on after every reply, because the report wants all devices and interfaces and not
        // just the first answer.
        return true;
      },
      [&](const std::string& name, const char* why) { ++rejected[where(name)][why]; });
  for (const auto& [name, unused] : sentOn) {
    (void)std::printf("  sent out of %s\n", name.c_str());
  }
  int total = 0;
  for (const auto& [name, count] : replies) {
    (void)std::printf("  %s: %d repl%s from %zu device%s\n", name.c_str(), count, count == 1 ? "y" : "ies",
                      devices[name].size(), devices[name].size() == 1 ? "" : "s");
    total += count;
  }
  for (const auto& [name, reasons] : rejected) {
    for (const auto& [why, count] : reasons) {
      (void)std::printf("  ! %s: %d datagram%s that %s no reply: %s\n", name.c_str(), count,
                        count == 1 ? "" : "s", count == 1 ? "is" : "are", why.c_str());
    }
  }
  // Rejected datagrams are listed but not added to the total, so a network that delivers nothing
  // else still ends with kExitNone.
  if (total == 0) {
    (void)std::printf("  no reply within %g s\n", wait);
    return core::Fail(kExitNone, "no device answered the probe; see the findings above");
  }
  return {};
}

}  // namespace cli
