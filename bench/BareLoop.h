#pragma once

// The yardsticks for the program's receiver: a blocking receive loop on the same socket
// setup as the program (first free port from 9876, the large receive buffer, at most 256
// bytes per datagram, the receiver's accept rule), draining one flood, with one recvfrom
// per datagram, a batch of them per recvmmsg, or the program's own batch receive
// (io_uring where the system allows it).

#include <cstdint>
#include <string>

#include "bench/Flood.h"

namespace bench {

/// One flood received by one receiver.
struct RunResult {
  bool ok = false;
  std::string failure;     // why the run did not happen, when !ok
  int port = 0;            // the receiver's port
  int bufferReported = 0;  // SO_RCVBUF as read back
  FloodReport flood;
  std::uint64_t accepted = 0;
  std::uint64_t unique = 0;
  std::uint64_t lost = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t outOfOrder = 0;
  std::int64_t firstNs = 0;  // first datagram received
  std::int64_t lastNs = 0;   // last datagram received (or, for the program, last row listed)
  /// Processor time of the receiving thread per reply received, in nanoseconds (time the
  /// host took away from a virtual processor does not count).
  double cpuNsPerReply = 0;
  /// For Receive::Ring: the receives went through io_uring (false: the system refused it
  /// and they were recvmmsg).
  bool usedRing = false;

  /// Replies per second from the first to the last one; 0 with fewer than two.
  [[nodiscard]] double Rate() const;
};

/// How a bare loop receives.
enum class Receive {
  Recvfrom,  // one recvfrom per datagram
  Recvmmsg,  // batches through net::ReceiveDatagrams, always by recvmmsg
  Ring,      // batches through net::ReceiveDatagrams as the program takes them (io_uring)
};

struct RunOptions {
  std::uint32_t count = 0;
  int senders = 4;
  const char* address = "127.0.0.1";
  /// Receive buffer to ask for; 0 keeps the kernel's default.
  int bufferBytes = 8 << 20;
  Receive receive = Receive::Recvfrom;
  /// The flood's pace in replies per second; 0 as fast as the senders can.
  double ratePerSecond = 0;
};

/// The bare loop: opens the socket, lets the flood go and receives until every reply came
/// or none came for a while after the senders finished.
[[nodiscard]] RunResult RunBareLoop(const RunOptions& options);

/// Copies a Tally's counts into a result.
void TakeCounts(const Tally& tally, RunResult& result);

}  // namespace bench
