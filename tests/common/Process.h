#pragma once

// A child process for tests: started from an argument vector with stdout and stderr on
// pipes, its stdout read line by line with a timeout, signalled and waited for. A process
// still running when the object goes is killed and reaped, so a failing test leaves no
// simulator behind.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testutil {

class Process {
 public:
  /// How a process ended: its exit code, or the signal that ended it.
  struct Status {
    bool exited = false;  // true: `code` is the exit code; false: `signal` ended it
    int code = -1;
    int signal = 0;
    friend bool operator==(const Status&, const Status&) = default;
  };

  /// Starts argv[0] with argv (a name without "/" is looked up in PATH); stdin is
  /// /dev/null, descriptors past stderr are not inherited.
  /// Started() tells whether it ran; Error() says why not.
  explicit Process(const std::vector<std::string>& argv);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  [[nodiscard]] bool Started() const { return m_pid > 0; }
  [[nodiscard]] pid_t Pid() const { return m_pid; }
  [[nodiscard]] const std::string& Error() const { return m_error; }

  /// The next line of stdout without its '\n', waiting up to the timeout. At the end of
  /// the output a last unterminated line is returned once; then nothing.
  [[nodiscard]] std::optional<std::string> ReadLine(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  /// Every stdout line that arrives until none comes for `quiet` (or the output ends).
  [[nodiscard]] std::vector<std::string> ReadLines(
      std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

  /// Sends a signal; false when the process is not running (or was already waited for).
  bool Signal(int signal);

  /// Waits up to the timeout for the process to end, reading its output meanwhile.
  /// Nothing when it is still running then. Once it has ended, returns the same status
  /// again on every call.
  [[nodiscard]] std::optional<Status> Wait(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  /// Everything the process wrote to stderr so far (read while waiting or reading lines).
  [[nodiscard]] const std::string& Stderr() const { return m_stderr; }

 private:
  // Reads what is available on the pipes, waiting up to the timeout for the first bytes.
  void Pump(std::chrono::milliseconds timeout);
  void CloseAll();
  void Kill();

  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  std::string m_error;
  std::string m_stdout;  // read but not yet returned as lines
  std::string m_stderr;
  std::optional<Status> m_status;
};

/// Starts tovrask-sim with --events and the arguments, behind an optional prefix (such as
/// the command that enters a far end's namespace), and waits for its ready line. Nothing
/// when it did not come.
[[nodiscard]] std::optional<Process> StartSimulator(const std::vector<std::string>& args,
                                                    const std::vector<std::string>& prefix = {});

}  // namespace testutil
