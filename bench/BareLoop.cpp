#include "bench/BareLoop.h"

#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "net/UdpSocket.h"
#include "protocol/DeviceProtocol.h"

namespace bench {
namespace {

// How long the loop waits for stragglers once the senders are done. Only ends the run;
// the rate is taken from the first to the last datagram.
constexpr std::int64_t kQuietNs = 300'000'000;

}  // namespace

double RunResult::Rate() const {
  if (unique < 2 || lastNs <= firstNs) {
    return 0.0;
  }
  return static_cast<double>(accepted - 1) * 1e9 / static_cast<double>(lastNs - firstNs);
}

void TakeCounts(const Tally& tally, RunResult& result) {
  result.accepted = tally.Accepted();
  result.unique = tally.Unique();
  result.lost = tally.Lost();
  result.duplicates = tally.Duplicates();
  result.outOfOrder = tally.OutOfOrder();
}

RunResult RunBareLoop(const RunOptions& options) {
  RunResult result;
  net::OpenResult opened = net::OpenFirstFreePort(9876);
  if (!opened.Ok()) {
    result.failure = "no free port from 9876 to 9886";
    return result;
  }
  const SOCKET sock = opened.socket.Handle();
  result.port = opened.port;
  result.bufferReported = options.bufferBytes > 0 ? net::SetReceiveBuffer(sock, options.bufferBytes)
                                                  : net::ReceiveBufferSize(sock);
  // A receive timeout only so that the loop can notice the end of the flood.
  timeval timeout{0, 50'000};
  (void)::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  Flood flood;
  if (!flood.Prepare({options.address, static_cast<std::uint16_t>(opened.port), options.count,
                      options.senders, 0, options.ratePerSecond})) {
    result.failure = "cannot start the sender processes";
    return result;
  }
  Tally tally(options.count, options.senders);
  char buffer[protocol::kMaxDatagram + 9] = {};
  const auto threadCpuNs = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  const bool batched = options.receive != Receive::Recvfrom;
  net::DatagramBatch batch(false, options.receive == Receive::Ring ? net::DatagramBatch::Method::Best
                                                                   : net::DatagramBatch::Method::Recvmmsg);
  if (batched) {
    // A first receive before the flood (it finds nothing) sets the batch's receive up, as
    // the program's receiver has long done when the first reply comes.
    (void)net::ReceiveDatagrams(sock, batch, false);
  }
  const std::int64_t cpuBefore = threadCpuNs();
  flood.Go();
  std::int64_t sendersDoneNs = 0;
  // After a receive that found nothing (the timeout): ends the run once the senders are
  // done and nothing came for a while.
  const auto quietEnough = [&] {
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return false;
    }
    const std::int64_t now = NowNs();
    if (sendersDoneNs == 0 && flood.Done()) {
      sendersDoneNs = now;
    }
    return sendersDoneNs != 0 && now - std::max(sendersDoneNs, result.lastNs) > kQuietNs;
  };
  if (batched) {
    // The same with a batch per receive: the clock is read once per batch.
    while (tally.Unique() < options.count) {
      const std::size_t n = net::ReceiveDatagrams(sock, batch);
      if (n == 0) {
        if (quietEnough()) {
          break;
        }
        continue;
      }
      result.usedRing = batch.UsedRing();
      const std::uint64_t before = tally.Accepted();
      for (std::size_t i = 0; i < n; ++i) {
        if (batch.Result(i).status != net::ReceiveStatus::Datagram) {
          continue;
        }
        if (const auto text = protocol::AcceptReplyDatagram(batch.Data(i), batch.Result(i).length)) {
          tally.Add(*text);
        }
      }
      if (tally.Accepted() != before) {
        result.lastNs = NowNs();
        if (result.firstNs == 0) {
          result.firstNs = result.lastNs;
        }
      }
    }
  }
  while (!batched && tally.Unique() < options.count) {
    const net::Received received = net::ReceiveDatagram(sock, buffer, protocol::kMaxDatagram);
    if (received.status == net::ReceiveStatus::Datagram) {
      if (const auto text = protocol::AcceptReplyDatagram(buffer, received.length)) {
        result.lastNs = NowNs();
        if (result.firstNs == 0) {
          result.firstNs = result.lastNs;
        }
        tally.Add(*text);
      }
      continue;
    }
    if (received.status == net::ReceiveStatus::Error && quietEnough()) {
      break;
    }
  }
  // The few wakeups of the quiet time at the end add next to nothing.
  const std::int64_t cpuUsed = threadCpuNs() - cpuBefore;
  result.flood = flood.Wait();
  TakeCounts(tally, result);
  if (result.accepted > 0) {
    result.cpuNsPerReply = static_cast<double>(cpuUsed) / static_cast<double>(result.accepted);
  }
  result.ok = result.flood.ok;
  if (!result.ok) {
    result.failure = "a sender failed";
  }
  return result;
}

}  // namespace bench
