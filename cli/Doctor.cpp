// tovrask-cli doctor: the usual reasons why no device answers, looked at one by one.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "core/DeviceText.h"
#include "core/Hex.h"
#include "protocol/AddressText.h"

extern char** environ;

namespace cli {

namespace {

std::string Dotted(in_addr a) {
  return protocol::FormatAddress(ntohl(a.s_addr));
}

// Local UDP sockets on a port (from /proc/net/udp): their socket inodes and addresses.
std::vector<std::pair<unsigned long, std::string>> UdpSocketsOnPort(int port) {
  std::vector<std::pair<unsigned long, std::string>> found;
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    const std::size_t colon = local.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    if (std::stoi(local.substr(colon + 1), nullptr, 16) != port) {
      continue;
    }
    in_addr address{};
    address.s_addr = static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16));
    found.emplace_back(inode, Dotted(address));
  }
  return found;
}

// "name (pid N)" for every process with the socket inode open, as far as /proc shows.
std::vector<std::string> ProcessesHolding(unsigned long inode) {
  std::vector<std::string> holders;
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) {
    return holders;
  }
  while (const dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) {
      continue;
    }
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (fds == nullptr) {
      continue;
    }
    bool holds = false;
    while (const dirent* fd = ::readdir(fds)) {
      char target[64] = {};
      const std::string link = fdDir + "/" + fd->d_name;
      const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      holds = holds || (n > 0 && wanted == std::string(target, static_cast<std::size_t>(n)));
    }
    ::closedir(fds);
    if (holds) {
      std::ifstream commFile("/proc/" + pid + "/comm");
      std::string comm;
      std::getline(commFile, comm);
      comm += " (pid ";
      comm += pid;
      comm += ")";
      holders.push_back(comm);
    }
  }
  ::closedir(proc);
  return holders;
}

struct Captured {
  bool started = false;
  int status = -1;
  std::string output;
};

// Runs a program found on PATH with its output captured; stdin and stderr go nowhere.
Captured RunCaptured(const std::vector<std::string>& argv) {
  Captured result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return result;
  }
  result.started = true;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = status;
  return result;
}

bool PosixSpawnFailedToExec(const Captured& c) {
  // posix_spawnp reports a missing program as exit status 127 on glibc.
  return c.started && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 127;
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

void CheckBroadcastRoute() {
  (void)std::printf("Route for 255.255.255.255:\n");
  // Connecting a datagram socket asks the routing table and sends nothing.
  net::UdpSocket probe(::socket(AF_INET, SOCK_DGRAM, 0));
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
        std::strerror(errno));
    return;
  }
  sockaddr_in local{};
  socklen_t length = sizeof local;
  (void)::getsockname(probe.Handle(), reinterpret_cast<sockaddr*>(&local), &length);
  std::string name;
  for (const net::InterfaceAddress& a : net::ListInterfaceAddresses()) {
    if (a.address.s_addr == local.sin_addr.s_addr && name.empty()) {
      name = a.name;
    }
  }
  (void)std::printf("  routed from %s%s; with --default-route the probe leaves there only\n",
                    Dotted(local.sin_addr).c_str(), name.empty() ? "" : (" (" + name + ")").c_str());
}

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
    for (const auto& [inode, address] : UdpSocketsOnPort(port)) {
      const auto processes = ProcessesHolding(inode);
      std::string who = processes.empty() ? "a process this user cannot see" : "";
      for (const std::string& p : processes) {
        who += (who.empty() ? "" : ", ") + p;
      }
      holders += holders.empty() ? "" : "; ";
      holders += who;
      holders += " on ";
      holders += address;
    }
    (void)std::printf("  %d held by %s\n", port, holders.empty() ? "an unknown socket" : holders.c_str());
  }
  (void)std::printf("  %d of 11 free%s\n", freePorts, freePorts == 0 ? ": no reply port can be opened" : "");
}

void CheckReceiveBuffer(int granted) {
  std::ifstream maxFile("/proc/sys/net/core/rmem_max");
  long rmemMax = -1;
  maxFile >> rmemMax;
  (void)std::printf("Receive buffer:\n  asked for %d bytes, granted %d (net.core.rmem_max is %ld)\n",
                    Scanner::kReceiveBufferWanted, granted, rmemMax);
  // Linux reports twice what it books for data, so half the figure is the usable part.
  if (granted >= 0 && granted / 2 < Scanner::kReceiveBufferWanted) {
    (void)std::printf(
        "  ! small: a burst of replies from many devices may be lost. Raise the limit with\n"
        "    sysctl -w net.core.rmem_max=%d\n",
        Scanner::kReceiveBufferWanted);
  }
}

void CheckFirewall(int base) {
  (void)std::printf("Firewall (read only):\n");
  const std::vector<std::vector<std::string>> tools = {
      {"nft", "list", "ruleset"}, {"iptables-save"}, {"iptables", "-S"}};
  bool readAny = false;
  for (const auto& tool : tools) {
    const Captured c = RunCaptured(tool);
    if (!c.started || PosixSpawnFailedToExec(c)) {
      (void)std::printf("  %s: not installed\n", tool[0].c_str());
      continue;
    }
    if (!WIFEXITED(c.status) || WEXITSTATUS(c.status) != 0) {
      (void)std::printf("  %s: cannot read the rules (root may be needed)\n", tool[0].c_str());
      continue;
    }
    readAny = true;
    int dropping = 0;
    std::istringstream lines(c.output);
    std::string line;
    while (std::getline(lines, line)) {
      std::string lower = line;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char ch) { return std::tolower(ch); });
      if (FirewallRuleDropsReplies(line, base)) {
        (void)std::printf("  ! %s: %s\n", tool[0].c_str(), line.c_str());
        ++dropping;
      }
    }
    if (dropping == 0) {
      (void)std::printf("  %s: no rule drops UDP to ports %d-%d\n", tool[0].c_str(), base, base + 10);
    }
  }
  if (!readAny) {
    (void)std::printf("  no firewall rules could be read\n");
  }
}

// Every port number and range (9876, 9876-9886, 9876:9886) in the text.
std::vector<std::pair<long, long>> PortsIn(std::string_view text) {
  std::vector<std::pair<long, long>> ports;
  std::size_t i = 0;
  auto number = [&](long& value) {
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
    long last = first;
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
  const std::size_t at = lower.find(keyword);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  // The selector's value runs to the verdict; "dports" and "--dport" start the same way.
  std::string_view rest = std::string_view(lower).substr(at + std::strlen(keyword));
  for (const char* end : {" drop", " reject", " -j ", " counter", " accept"}) {
    rest = rest.substr(0, rest.find(end));
  }
  for (const auto& [first, last] : PortsIn(rest)) {
    if (first <= high && last >= low) {
      return true;
    }
  }
  return false;
}

}  // namespace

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
  if (!toUs && !fromDevices) {
    return true;  // drops all UDP
  }
  return toUs.value_or(false) || fromDevices.value_or(false);
}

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
  CheckReceiveBuffer(scanner.ReceiveBuffer());
  CheckFirewall(base);

  (void)std::printf("Probe from port %d:\n", scanner.Port());
  // The probe leaves as scan sends it: out of every segment.
  std::vector<Target> targets = {Target{}};
  if (auto every = ResolveTargets({}, false)) {
    targets = std::move(every).Value();
  }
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
        ++replies[where(r.interfaceName)];
        devices[where(r.interfaceName)].insert(r.record.serial);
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
  if (total == 0) {
    (void)std::printf("  no reply within %g s\n", wait);
    return core::Fail(kExitNone, "no device answered the probe; see the findings above");
  }
  return {};
}

}  // namespace cli
