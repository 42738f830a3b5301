// tovrask-sim: simulated devices on one UDP socket. See --help.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/UdpSocket.h"
#include "platform/winsock/Winsock.h"
#include "protocol/AddressText.h"
#include "sim/Events.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"
#include "sim/Wait.h"

#if defined(_WIN32)
#include "platform/base/win32/Utf8Main.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// These statuses are documented in the help text. Other failures in Run exit with 1.
constexpr int kExitBadOptions = 2;
constexpr int kExitCannotBind = 3;
// Larger than any UDP payload, so every datagram is seen whole, oversized ones included.
constexpr std::size_t kReceiveCapacity = 65536;

// Only prints and hands the status back, so the caller still has to return it. Messages go to
// stderr, which keeps stdout to JSON lines when events are on.
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "tovrask-sim: %s\n", message.c_str());
  return status;
}

class EventLog {
 public:
  explicit EventLog(bool enabled) : m_enabled(enabled) {}
  void Write(const std::string& line) {
    if (!m_enabled) {
      return;
    }
    // One line at a time and flushed: tests read events as they happen.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  bool m_enabled;
};

// Runs the simulator on one thread until a stop request, the deadline or an error, and returns the
// exit status. Each turn sends what is due, checks the deadline, waits for the next thing to
// happen and queues the answers to a datagram.
int Run(const sim::SimConfig& config, std::vector<sim::Device> devices) {
  // --bind was checked as strict dotted decimal.
  const in_addr_t bindAddress = htonl(protocol::ParseAddress(config.bind).value_or(0));
  // Cleared so that the message below cannot pick up an errno left by an earlier call.
  errno = 0;
  net::UdpSocket sock = net::OpenBound(bindAddress, config.port, /*reuse=*/true);
  if (!sock.IsOpen()) {
    const std::string error = sim::LastSocketErrorText();
    return Fail(kExitCannotBind,
                "cannot bind UDP port " + std::to_string(config.port) + " on " + config.bind + ": " + error);
  }
  // Stop requests are watched before the ready line: whoever waits for it may ask at once.
  sim::InputWaiter input;
  if (std::string error; !input.Start(sock.Handle(), error)) {
    return Fail(1, error);
  }

  EventLog events(config.events);
  events.Write(
      sim::ReadyEvent(net::LocalPort(sock.Handle()), config.bind, config.devices, sim::CurrentProcessId()));

  // The simulator takes the devices over, so from here on they are read through
  // simulator.Devices().
  sim::Simulator simulator(config, std::move(devices));
  std::multimap<Clock::time_point, sim::Outgoing> pending;  // equal times keep their order
  const auto started = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (config.exitAfterSeconds) {
    // Goes through a duration of double so that fractions survive: 1.5 seconds is not cut to 1.
    deadline = started + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(*config.exitAfterSeconds));
  }
  std::vector<char> buffer(kReceiveCapacity);

  for (;;) {
    const auto now = Clock::now();
    // `now` is read once per turn, so this loop ends even when sending is slow; what falls due
    // meanwhile goes out next turn.
    while (!pending.empty() && pending.begin()->first <= now) {
      const sim::Outgoing& out = pending.begin()->second;
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(out.to.address);
      to.sin_port = htons(out.to.port);
      std::string error;
      // A failed send is reported and dropped, not retried, and the loop carries on. `error` stays
      // empty when the send works.
      if (!net::SendTo(sock.Handle(), out.bytes.data(), out.bytes.size(), to)) {
        error = sim::LastSocketErrorText();
        std::fprintf(stderr, "tovrask-sim: cannot send to %s:%u: %s\n",
                     protocol::FormatAddress(out.to.address).c_str(), unsigned{out.to.port}, error.c_str());
      }
      // Device numbers count from 1, and 0 marks a fault datagram, which has no device to look up.
      const std::string serial = out.device > 0
                                     ? simulator.Devices()[static_cast<std::size_t>(out.device) - 1].serial
                                     : std::string();
      events.Write(sim::SentEvent(out, serial, error));
      // `out` refers into this entry, so it can go only after the event has been written.
      pending.erase(pending.begin());
    }
    // Comes after the sends, so a reply due by now still goes out before the exit. Replies due
    // later are dropped.
    if (deadline && now >= *deadline) {
      events.Write(sim::ExitEvent("exit-after"));
      return 0;
    }

    int timeoutMs = -1;
    // Shortens the timeout to the earliest moment asked for; -1 means that nothing has asked yet.
    const auto wakeAt = [&](Clock::time_point at) {
      // Rounded up, because rounding down would wake the loop too soon: with 0.4 ms left it would
      // poll with a timeout of 0 over and over.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(at - now).count();
      // The cap keeps the value within an int and costs only an extra turn. A deadline 90 seconds
      // away is waited for as 60 and then about 30.
      const int clamped = static_cast<int>(std::max<long long>(0, std::min<long long>(ms, 60000)));
      timeoutMs = timeoutMs < 0 ? clamped : std::min(timeoutMs, clamped);
    };
    if (!pending.empty()) {
      // The map is sorted by time, so the first entry is the next one due.
      wakeAt(pending.begin()->first);
    }
    if (deadline) {
      wakeAt(*deadline);
    }

    std::string error;
    const sim::InputWaiter::Woken woken = input.Wait(timeoutMs, error);
    if (woken == sim::InputWaiter::Woken::Error) {
      return Fail(1, error);
    }
    if (woken == sim::InputWaiter::Woken::Stop) {
      events.Write(sim::ExitEvent("signal"));
      return 0;
    }
    // After a timeout the next turn looks at the queue and the deadline again.
    if (woken != sim::InputWaiter::Woken::Datagram) {
      continue;
    }
    sockaddr_in from{};
    const long n = input.ReceiveNow(buffer.data(), buffer.size(), from);
    if (n < 0) {
      continue;  // e.g. an ICMP error reported on the socket; nothing to handle
    }
    const std::string_view datagram(buffer.data(), static_cast<std::size_t>(n));
    const sim::Endpoint source{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    sim::Outcome outcome = simulator.Handle(datagram, source);
    // Logged before the sends are moved into the queue below, while the outcome is still whole.
    events.Write(sim::ReceivedEvent(outcome, datagram, source));
    if (outcome.change) {
      events.Write(sim::StateEvent(*outcome.change));
    }
    // One base time for all answers to a datagram, so equal delays give equal keys and the queue
    // keeps their order.
    const auto arrived = Clock::now();
    for (sim::Outgoing& out : outcome.sends) {
      pending.emplace(arrived + std::chrono::milliseconds(out.delayMs), std::move(out));
    }
  }
}

int SimMain(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const core::Result<sim::SimConfig> parsed = sim::ParseOptions(args);
  if (!parsed) {
    return Fail(kExitBadOptions, parsed.GetError().message + " (see --help)");
  }
  const sim::SimConfig& config = *parsed;
  // Help is printed before any device is built or socket opened.
  if (config.help) {
    std::fputs(sim::HelpText().c_str(), stdout);
    return 0;
  }
  auto built = sim::BuildDevices(config);
  if (!built) {
    return Fail(kExitBadOptions, built.GetError().message);
  }
  // Winsock has to be started before Run opens its socket.
  WSADATA data;
  (void)WSAStartup(MAKEWORD(2, 2), &data);
  return Run(config, std::move(built).Value());
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  (void)argc;
  (void)argv;
  // The argv that main receives on Windows is in the active code page, so it is left unused here.
  return platform::RunWithUtf8Arguments(&SimMain);
#else
  return SimMain(argc, argv);
#endif
}
