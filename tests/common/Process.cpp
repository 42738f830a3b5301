/*
 * Runs a child program for a test, with its input from /dev/null and its output caught through two
 * pipes. Pump is the one place that reads the pipes, into m_stdout and m_stderr; ReadLine and Wait
 * both drive it, so the child does not block on a full pipe while either waits. m_status is set
 * once the child has been reaped, and from then on its pid must not be signalled, because the
 * system may give it to another process. Destruction kills a child that has not been reaped.
 */
#include "tests/common/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "tests/common/Lan.h"

extern char** environ;

namespace testutil {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as no limit. Less than one millisecond
// also counts as zero.
std::chrono::milliseconds Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// Setting the descriptor to -1 makes a second call do nothing and lets Pump see that the stream
// has ended.
void CloseFd(int& fd) {
  if (fd >= 0) {
    (void)::close(fd);
    fd = -1;
  }
}

Process::Status StatusOf(int raw) {
  Process::Status status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv) {
  if (argv.empty()) {
    m_error = "no program given";
    return;
  }
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 as 1 and
  // 2 stay open. If only the second pipe fails, the first is closed below.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    m_error = std::string("pipe: ") + std::strerror(errno);
    CloseFd(out[0]);
    CloseFd(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // The test's own sockets must not live on in the child (a port held by it would
  // outlast the test's socket).
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns the error number instead of setting errno. The parent then closes its
  // write ends, or the pipes would never report end of file.
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    m_error = argv[0] + ": " + std::strerror(rc);
    ::close(out[0]);
    ::close(err[0]);
    return;
  }
  m_pid = pid;
  m_out = out[0];
  m_err = err[0];
}

// The source is left with -1 for pid and descriptors, so its destructor neither kills the child
// nor closes the pipes.
Process::Process(Process&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_out(std::exchange(other.m_out, -1)),
      m_err(std::exchange(other.m_err, -1)),
      m_error(std::move(other.m_error)),
      m_stdout(std::move(other.m_stdout)),
      m_stderr(std::move(other.m_stderr)),
      m_status(std::move(other.m_status)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The current child and pipes must go first, or overwriting the members would lose them.
    Kill();
    CloseAll();
    m_pid = std::exchange(other.m_pid, -1);
    m_out = std::exchange(other.m_out, -1);
    m_err = std::exchange(other.m_err, -1);
    m_error = std::move(other.m_error);
    m_stdout = std::move(other.m_stdout);
    m_stderr = std::move(other.m_stderr);
    m_status = std::move(other.m_status);
  }
  return *this;
}

Process::~Process() {
  Kill();
  CloseAll();
}

void Process::Kill() {
  if (m_pid > 0 && !m_status) {
    (void)::kill(m_pid, SIGKILL);
    int raw = 0;
    // Reaps the child so that it does not stay a zombie; a wait interrupted by a signal is
    // repeated.
    while (::waitpid(m_pid, &raw, 0) < 0 && errno == EINTR) {
    }
    m_status = StatusOf(raw);
  }
}

void Process::CloseAll() {
  CloseFd(m_out);
  CloseFd(m_err);
}

void Process::Pump(std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
  if (m_out < 0 && m_err < 0) {
    return;
  }
  // A negative descriptor is ignored by poll.
  if (::poll(fds, 2, static_cast<int>(timeout.count())) <= 0) {
    return;
  }
  char buffer[4096];
  const auto drain = [&](const pollfd& p, int& fd, std::string& into) {
    // A hangup is read too, since data may still be in the pipe and only a read of 0 bytes marks
    // its end.
    if (fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      return;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      CloseFd(fd);
    }
  };
  drain(fds[0], m_out, m_stdout);
  drain(fds[1], m_err, m_stderr);
}

std::optional<std::string> Process::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Looked for before the deadline is checked, so a line already buffered is returned even with
    // a zero timeout.
    const std::size_t newline = m_stdout.find('\n');
    if (newline != std::string::npos) {
      std::string line = m_stdout.substr(0, newline);
      m_stdout.erase(0, newline + 1);
      return line;
    }
    if (m_out < 0) {
      if (m_stdout.empty()) {
        return std::nullopt;
      }
      // Last text without a newline counts as a line once the pipe is closed. On a timeout it
      // stays buffered for the next call.
      return std::exchange(m_stdout, std::string());
    }
    const auto left = Remaining(deadline);
    if (left.count() == 0) {
      return std::nullopt;
    }
    Pump(left);
  }
}

std::vector<std::string> Process::ReadLines(std::chrono::milliseconds quiet) {
  std::vector<std::string> lines;
  while (auto line = ReadLine(quiet)) {
    lines.push_back(std::move(*line));
  }
  return lines;
}

bool Process::Signal(int signal) {
  if (m_pid <= 0 || m_status) {
    return false;
  }
  return ::kill(m_pid, signal) == 0;
}

std::optional<Process::Status> Process::Wait(std::chrono::milliseconds timeout) {
  if (m_pid <= 0) {
    return std::nullopt;
  }
  const auto deadline = Clock::now() + timeout;
  while (!m_status) {
    int raw = 0;
    const pid_t done = ::waitpid(m_pid, &raw, WNOHANG);
    if (done == m_pid) {
      m_status = StatusOf(raw);
      break;
    }
    if (done < 0 && errno != EINTR) {
      m_error = std::string("waitpid: ") + std::strerror(errno);
      return std::nullopt;
    }
    const auto left = Remaining(deadline);
    if (left.count() == 0) {
      return std::nullopt;
    }
    // Short slices: the end of the process is noticed by polling waitpid.
    Pump(std::min(left, std::chrono::milliseconds(20)));
  }
  // Take what the process wrote before it ended; a descendant holding the pipes open
  // must not make this wait.
  for (int i = 0; i < 64 && (m_out >= 0 || m_err >= 0); ++i) {
    // Ends at the first pass that adds nothing. At most 64 passes of 4096 bytes take up to 262144
    // bytes from each pipe.
    const std::size_t before = m_stdout.size() + m_stderr.size();
    Pump(std::chrono::milliseconds(0));
    if (m_stdout.size() + m_stderr.size() == before) {
      break;
    }
  }
  return m_status;
}

std::optional<Process> StartSimulator(const std::vector<std::string>& args,
                                      const std::vector<std::string>& prefix) {
  std::vector<std::string> argv = prefix;
  argv.push_back(BinaryPath("sim/tovrask-sim"));
  argv.push_back("--events");
  argv.insert(argv.end(), args.begin(), args.end());
  Process sim(argv);
  // Waits for the ready event, so a returned simulator has finished starting. On any other first
  // line, or none, sim is destroyed on return, which kills the child.
  const auto ready = sim.ReadLine(std::chrono::seconds(10));
  if (!ready || ready->find("\"event\":\"ready\"") == std::string::npos) {
    return std::nullopt;
  }
  return sim;
}

}  // namespace testutil
