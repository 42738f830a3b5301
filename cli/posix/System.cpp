// tovrask-cli's system pieces on Linux: terminals, signals, poll, errno, /proc, and the
// firewall tools' output.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "cli/Commands.h"
#include "cli/Scanner.h"
#include "cli/System.h"
#include "protocol/AddressText.h"

// Passed to posix_spawnp so that child programs inherit this environment. POSIX leaves the
// declaration to the program.
extern char** environ;

namespace cli {
namespace {

// The type a signal handler may portably write. Nothing sets it back to 0, so after one interrupt
// every later Interrupted() is true.
volatile std::sig_atomic_t g_interrupted = 0;

// Only stores the flag, because little else is allowed inside a signal handler; the loops notice
// it through Interrupted().
extern "C" void OnInterrupt(int) {
  g_interrupted = 1;
}

// An in_addr is in network byte order, hence ntohl before formatting.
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
    // The inode is the tenth column, so the nine before it are read only to get past them. A line
    // too short to have an address leaves local empty and is skipped below.
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    const std::size_t colon = local.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    // The port is in hex after the colon: "0100007F:C350" is port 50000.
    if (std::stoi(local.substr(colon + 1), nullptr, 16) != port) {
      continue;
    }
    in_addr address{};
    // The kernel prints the address word as a native integer, so it goes into s_addr without
    // swapping: 0100007F on a little-endian machine is 127.0.0.1. stoul is used because such a
    // word can exceed an int.
    address.s_addr = static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16));
    found.emplace_back(inode, Dotted(address));
  }
  return found;
}

// "name (pid N)" for every process with the socket inode open, as far as /proc shows.
std::vector<std::string> ProcessesHolding(unsigned long inode) {
  std::vector<std::string> holders;
  // The text that a descriptor's link in /proc/PID/fd shows for a socket, such as
  // "socket:[12345]".
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) {
    return holders;
  }
  while (const dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    // Process directories are the entries whose names are all digits.
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) {
      continue;
    }
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    // Usually another user's process, or one that has just ended. If this hides every holder,
    // PortHolders says so in place of a name.
    if (fds == nullptr) {
      continue;
    }
    // Collected over all descriptors, so a process that has the socket open twice is listed once.
    bool holds = false;
    while (const dirent* fd = ::readdir(fds)) {
      char target[64] = {};
      const std::string link = fdDir + "/" + fd->d_name;
      // readlink adds no NUL, so the string is built from the returned length. A longer target is
      // cut short, which is harmless here because the wanted text is far shorter than the buffer.
      // Entries such as "." are no links and give -1.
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

// status is the raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS, and has meaning
// only when started is true.
struct Captured {
  bool started = false;
  int status = -1;
  std::string output;
};

// Runs a program found on PATH with its output captured; stdin and stderr go nowhere.
Captured RunCaptured(const std::vector<std::string>& argv) {
  Captured result;
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as its stdout
  // does not inherit the flag and stays open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Points into argv's own strings, which outlive the spawn. The list has to end with a null
  // pointer.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = 0;
  // Returns the error number itself instead of setting errno.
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
  // Read to the end before waitpid: a child with more output than the pipe holds would block while
  // the parent waited for it. End of file comes only when all write ends are closed, which is why
  // the parent closed its own above. A signal merely restarts the read.
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  // Reaps the child so that it does not stay a zombie, trying again when a signal cuts the wait
  // short.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = status;
  return result;
}

bool PosixSpawnFailedToExec(const Captured& c) {
  // posix_spawnp reports a missing program as exit status 127 on glibc.
  return c.started && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 127;
}

}  // namespace

bool Interrupted() {
  return g_interrupted != 0;
}

// From here on SIGINT and SIGTERM no longer end the process by themselves, so long loops have to
// check Interrupted().
void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: poll returns at once with EINTR
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool StdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) != 0;
}

bool WaitReadable(SOCKET socket, int timeoutMs) {
  pollfd p{socket, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;  // a timeout, or EINTR from an interrupt
}

std::string LastSocketErrorText() {
  return winsock::SocketErrorText(winsock::LastSocketError());
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

std::string UtcOffset(std::time_t seconds) {
  const std::tm local = LocalTime(seconds);
  // Room for a sign, four digits and the NUL. The offset is the one in force at the given time, so
  // summer time counts: "+0200" in July can be "+0100" in January.
  char zone[8] = {};
  (void)std::strftime(zone, sizeof zone, "%z", &local);
  return zone;
}

namespace doctor {

std::vector<std::string> PortHolders(int port) {
  std::vector<std::string> holders;
  for (const auto& [inode, address] : UdpSocketsOnPort(port)) {
    const auto processes = ProcessesHolding(inode);
    std::string who = processes.empty() ? "a process this user cannot see" : "";
    for (const std::string& p : processes) {
      who += (who.empty() ? "" : ", ") + p;
    }
    holders.push_back(who + " on " + address);
  }
  return holders;
}

// Asked for 8388608 with a limit of 212992, the kernel reports 425984; half of that is below the
// request, so the advice is printed. A negative granted size skips the advice, and a limit file
// that cannot be opened shows as -1.
void CheckReceiveBuffer(int asked, int granted) {
  std::ifstream maxFile("/proc/sys/net/core/rmem_max");
  long rmemMax = -1;
  maxFile >> rmemMax;
  (void)std::printf("Receive buffer:\n  asked for %d bytes, granted %d (net.core.rmem_max is %ld)\n", asked,
                    granted, rmemMax);
  // Linux reports twice what it books for data, so half the figure is the usable part.
  if (granted >= 0 && granted / 2 < asked) {
    (void)std::printf(
        "  ! small: a burst of replies from many devices may be lost. Raise the limit with\n"
        "    sysctl -w net.core.rmem_max=%d\n",
        asked);
  }
}

void CheckFirewall(int base) {
  (void)std::printf("Firewall (read only):\n");
  const std::vector<std::vector<std::string>> tools = {
      {"nft", "list", "ruleset"}, {"iptables-save"}, {"iptables", "-S"}};
  bool readAny = false;
  for (const auto& tool : tools) {
    const Captured c = RunCaptured(tool);
    // Tested before the general failure below, so that a missing tool is not reported as a lack of
    // rights.
    if (!c.started || PosixSpawnFailedToExec(c)) {
      (void)std::printf("  %s: not installed\n", tool[0].c_str());
      continue;
    }
    if (!WIFEXITED(c.status) || WEXITSTATUS(c.status) != 0) {
      (void)std::printf("  %s: cannot read the rules (root may be needed)\n", tool[0].c_str());
      continue;
    }
    // A successful run counts as read even when it lists no rules at all.
    readAny = true;
    // Counted per tool, so each tool that could be read gets its own verdict.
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

}  // namespace doctor
}  // namespace cli
