// tovrask-listen-bench: the memory of `tovrask-cli listen` (or `scan`) under a flood of
// replies, each with a serial of its own, and how long it takes to stop on SIGINT. Prints
// the resident memory of the CLI once a second; it must stay flat, as the CLI streams what
// it receives instead of keeping it. Runs only inside the isolated LAN (tests/lan/run).
//
//   tovrask-listen-bench [--cli PATH] [--command listen|scan] [--seconds N] [--senders N]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Args.h"
#include "protocol/DeviceProtocol.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kCliPort = 9876;  // the CLI's first reply port
constexpr int kBatch = 64;

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::atol(line.c_str() + 6);
    }
  }
  return -1;
}

// Sends replies with serials of its own (sender number and a counter) as fast as it can.
void Flood(int sender, const std::atomic<bool>& stop, std::atomic<std::uint64_t>& sent) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kCliPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<std::string> texts(kBatch);
  std::vector<iovec> iov(kBatch);
  std::vector<mmsghdr> messages(kBatch);
  std::uint64_t counter = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    for (int i = 0; i < kBatch; ++i) {
      char serial[20];
      std::snprintf(serial, sizeof serial, "F%d-%llu", sender,
                    static_cast<unsigned long long>(counter++ % 100000000));
      texts[i] = protocol::BuildReply({serial, "10.77.0.101", "255.255.255.0", "10.77.0.1", "10.77.0.1"},
                                      "02-54-56-00-00-01:TVK-100");
      iov[i] = {texts[i].data(), texts[i].size()};
      messages[i] = {};
      messages[i].msg_hdr.msg_name = &to;
      messages[i].msg_hdr.msg_namelen = sizeof to;
      messages[i].msg_hdr.msg_iov = &iov[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int n = ::sendmmsg(fd, messages.data(), kBatch, 0);
    if (n > 0) {
      sent.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("TOVRASK_LAN") == nullptr) {
    std::fprintf(stderr, "tovrask-listen-bench: run it inside the isolated LAN: tests/lan/run %s\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> words(argv + 1, argv + argc);
  const auto args = core::ParseArgs(
      words, {{"--cli", true}, {"--command", true}, {"--seconds", true}, {"--senders", true}});
  if (!args || !args->positional.empty() || args->help) {
    std::fprintf(stderr,
                 "%s\nusage: tovrask-listen-bench [--cli PATH] [--command listen|scan] [--seconds N] "
                 "[--senders N]\n",
                 args ? "" : args.GetError().message.c_str());
    return 2;
  }
  const std::string self = argv[0];
  const std::string cli =
      args->Value("--cli").value_or(self.substr(0, self.find_last_of('/') + 1) + "../cli/tovrask-cli");
  const std::string command = args->Value("--command").value_or("listen");
  const auto seconds = core::ParseInteger(args->Value("--seconds").value_or("20"), 3, 3600);
  const auto senders = core::ParseInteger(args->Value("--senders").value_or("2"), 1, 64);
  if ((command != "listen" && command != "scan") || !seconds || !senders) {
    std::fprintf(stderr,
                 "tovrask-listen-bench: --command listen or scan, --seconds 3 to 3600, --senders 1 to 64\n");
    return 2;
  }

  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    const std::string wait = std::to_string(*seconds + 30);
    // scan probes once, by the routing table; the flood stands for the answers.
    const char* routeOption = command == "scan" ? "--default-route" : nullptr;
    ::execl(cli.c_str(), cli.c_str(), command.c_str(), "--format", "json", "--wait", wait.c_str(),
            routeOption, static_cast<char*>(nullptr));
    std::perror("exec");
    std::_Exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // until the CLI has its port

  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> sent{0};
  std::vector<std::thread> threads;
  for (int s = 0; s < *senders; ++s) {
    threads.emplace_back(Flood, s, std::cref(stop), std::ref(sent));
  }
  std::printf("tovrask-cli %s under a flood from %d senders, %d s\n", command.c_str(), *senders, *seconds);
  std::printf("%8s %14s %12s\n", "second", "sent", "rss_kb");
  long first = -1;
  long last = -1;
  long peak = 0;
  for (int second = 1; second <= *seconds; ++second) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    last = ResidentKb(child);
    if (second == 2) {
      first = last;  // after the start-up allocations
    }
    peak = std::max(peak, last);
    std::printf("%8d %14llu %12ld\n", second, static_cast<unsigned long long>(sent.load()), last);
    std::fflush(stdout);
  }
  // SIGINT while the flood still runs: the CLI must stop promptly all the same.
  const auto interrupted = Clock::now();
  ::kill(child, SIGINT);
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(child, &status, WNOHANG)) == 0 &&
         Clock::now() - interrupted < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double exitMs = std::chrono::duration<double, std::milli>(Clock::now() - interrupted).count();
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  stop = true;
  for (std::thread& t : threads) {
    t.join();
  }
  std::printf("rss_kb second 2 %ld, last %ld, peak %ld (growth %+ld)\n", first, last, peak, last - first);
  std::printf("exit on SIGINT: %.1f ms, %s %d\n", exitMs, done == 0 ? "killed after 10 s, status" : "status",
              WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
  return 0;
}
