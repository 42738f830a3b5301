/*
 * Waits for a datagram or a stop request in a single poll, by turning SIGINT and SIGTERM into
 * input on a signalfd. Start has to succeed before Wait, which reads the state Start allocates.
 * Wait tells what is ready and ReceiveNow then fetches the datagram. The socket is borrowed: the
 * destructor closes only the signal descriptor.
 */
#include "sim/Wait.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace sim {
namespace {

struct State {
  int signals = -1;
};

}  // namespace

InputWaiter::~InputWaiter() {
  auto* state = static_cast<State*>(m_state);
  if (state != nullptr && state->signals >= 0) {
    ::close(state->signals);
  }
  delete state;
}

bool InputWaiter::Start(SOCKET socket, std::string& error) {
  // The signals arrive through a descriptor, so waiting for a datagram, a due reply and a
  // stop request is one poll without a race.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocking comes first, since an unblocked signal would take its default action and end the
  // process instead of reaching the descriptor.
  if (::sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
    error = std::string("cannot block signals: ") + std::strerror(errno);
    return false;
  }
  const int signals = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signals < 0) {
    error = std::string("cannot watch signals: ") + std::strerror(errno);
    return false;
  }
  (void)std::signal(SIGPIPE, SIG_IGN);
  m_socket = socket;
  // Set only once everything has worked, so after a failed Start the destructor has nothing to
  // close.
  m_state = new State{signals};
  return true;
}

InputWaiter::Woken InputWaiter::Wait(int timeoutMs, std::string& error) {
  const int signals = static_cast<State*>(m_state)->signals;
  pollfd fds[2] = {{m_socket, POLLIN, 0}, {signals, POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeoutMs);
  if (ready < 0) {
    // An interrupted poll counts as a timeout; the caller works out its wait afresh.
    if (errno == EINTR) {
      return Woken::Timeout;
    }
    error = std::string("poll: ") + std::strerror(errno);
    return Woken::Error;
  }
  if ((fds[1].revents & POLLIN) != 0) {
    // Reading takes the signal off the descriptor, which would otherwise stay readable.
    signalfd_siginfo info{};
    (void)!::read(signals, &info, sizeof info);
    return Woken::Stop;
  }
  return (fds[0].revents & POLLIN) != 0 ? Woken::Datagram : Woken::Timeout;
}

// Does not block even if the datagram that poll saw has since been discarded.
long InputWaiter::ReceiveNow(char* buffer, std::size_t capacity, sockaddr_in& from) {
  socklen_t fromLength = sizeof from;
  return static_cast<long>(
      ::recvfrom(m_socket, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength));
}

long CurrentProcessId() {
  return static_cast<long>(::getpid());
}

// Reads errno, so call it before anything else can overwrite the value.
std::string LastSocketErrorText() {
  return errno != 0 ? std::strerror(errno) : "unknown error";
}

}  // namespace sim
