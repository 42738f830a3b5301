#pragma once

// A flood of device replies for the benchmarks: N replies sent as fast as the senders can
// go, from several sender processes with a socket each, to one receiver port. Reply i
// carries the serial number "F" followed by i in seven digits, so a receiver can tell
// which replies it lost and whether they came in order.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

/// Length of every flood reply: a little over the 61 characters a reply needs.
inline constexpr std::size_t kFloodReplyLength = 64;

/// The text of reply i: "F<i, 7 digits>:10.77.<i/256%256>.<i%256>:255.255.255.0:...".
[[nodiscard]] std::string FloodReply(std::uint32_t index);

/// The index in a flood reply's serial number, from the reply text or the serial number
/// alone, or nothing when the text is neither.
[[nodiscard]] std::optional<std::uint32_t> FloodIndex(std::string_view text);

/// Monotonic clock in nanoseconds, the same clock in every process of the machine.
[[nodiscard]] std::int64_t NowNs();

struct FloodPlan {
  const char* address = "127.0.0.1";
  std::uint16_t port = 0;
  std::uint32_t count = 0;
  int senders = 4;
  /// When above 0, each sender sends its slice over and over until this much time has
  /// passed since its first send (a flood that lasts, not one of count replies).
  std::int64_t durationNs = 0;
  /// When above 0, the senders together send no faster than this many replies per
  /// second (each its share, in batches); 0 sends as fast as they can.
  double ratePerSecond = 0;
};

/// What the senders did. Times are NowNs() values.
struct FloodReport {
  std::uint64_t sent = 0;
  std::uint64_t sendErrors = 0;
  std::int64_t startNs = 0;  // the earliest sender's first send
  std::int64_t endNs = 0;    // the latest sender's last send
  bool ok = false;           // every sender started, finished and reported
  /// The sum of each sender's own rate: its replies per second of its own sending time.
  double sumOfSenderRates = 0;
  std::int64_t latestStartNs = 0;  // the latest sender's first send
  std::int64_t meanSpanNs = 0;     // a sender's sending time, on average

  /// Replies per second that the senders offered while they all sent: the sum of their
  /// own rates, as they send side by side from one signal. Should one have started late
  /// (by a tenth of their sending time or more), the replies of all over the time from
  /// the first send to the last instead, which counts that sender's wait as idle.
  [[nodiscard]] double OfferedRate() const;
};

/// The sender processes of one flood. Prepare forks them (each builds its socket and then
/// waits); Go lets them all send at once; Wait collects what they did. The texts are built
/// before the fork, so a child only sends and reports: it is safe to prepare a flood in a
/// process that already runs other threads. Sender s sends the indices in its own slice,
/// [s * count / senders, (s + 1) * count / senders), in increasing order.
class Flood {
 public:
  Flood() = default;
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;
  ~Flood();

  [[nodiscard]] bool Prepare(const FloodPlan& plan);
  void Go();
  /// Blocks until every sender has reported and exited.
  [[nodiscard]] FloodReport Wait();
  /// True once every sender has reported; does not block.
  [[nodiscard]] bool Done();

 private:
  void Reap();

  FloodPlan m_plan;
  std::vector<pid_t> m_children;
  int m_goWrite = -1;
  int m_resultRead = -1;
  std::vector<char> m_results;  // raw bytes read from the result pipe so far
};

/// The file descriptors a sender program (tovrask-flood-sender) finds its go signal on,
/// writes its result to, and tells on that it is ready to send.
inline constexpr int kSenderGoFd = 3;
inline constexpr int kSenderResultFd = 4;
inline constexpr int kSenderReadyFd = 5;

/// The sender program's main: "address port count senders sender durationNs processors
/// rate" ("-" for no processors).
int SenderMain(int argc, char** argv);

/// Processors the sender processes of every later flood of this process run on (sender s
/// on the (s mod n)-th of them alone); empty, the default, leaves them where the system puts
/// them. The benchmarks keep the senders and the receiving process on separate processors,
/// the same for the bare loop and for the program, so that where the system happens to
/// place them does not decide a comparison.
void SetSenderProcessors(std::vector<int> processors);

/// "a-b" or "a,b,c" (or a mix) as processor numbers; empty for a text that is neither.
[[nodiscard]] std::vector<int> ParseProcessors(std::string_view text);
/// Pins the calling thread (and what it starts later) to the processors; false on failure.
bool PinToProcessors(const std::vector<int>& processors);
/// "a-b" for a run of processors, else "a,b,c".
[[nodiscard]] std::string ProcessorsText(const std::vector<int>& processors);

/// The sender whose slice holds the index, for a flood of count replies.
[[nodiscard]] int SenderOf(std::uint32_t count, int senders, std::uint32_t index);

/// What a receiver made of a flood: which replies arrived, how often and in what order.
class Tally {
 public:
  Tally(std::uint32_t count, int senders);

  /// One accepted reply text.
  void Add(std::string_view text);

  [[nodiscard]] std::uint64_t Accepted() const { return m_accepted; }
  [[nodiscard]] std::uint64_t Unique() const { return m_unique; }
  [[nodiscard]] std::uint64_t Lost() const { return m_count - m_unique; }
  [[nodiscard]] std::uint64_t Duplicates() const { return m_duplicates; }
  [[nodiscard]] std::uint64_t Foreign() const { return m_foreign; }
  /// Replies that came after a later reply of the same sender.
  [[nodiscard]] std::uint64_t OutOfOrder() const { return m_outOfOrder; }

 private:
  std::uint32_t m_count;
  int m_senders;
  std::vector<bool> m_seen;
  std::vector<std::int64_t> m_lastOfSender;
  std::uint64_t m_accepted = 0;
  std::uint64_t m_unique = 0;
  std::uint64_t m_duplicates = 0;
  std::uint64_t m_foreign = 0;
  std::uint64_t m_outOfOrder = 0;
};

/// net.core.rmem_max, or -1 when it cannot be read.
[[nodiscard]] long ReadRmemMax();

/// The bytes of receive buffer that one flood reply is charged on a socket bound to a
/// loopback port (the kernel books the whole buffer it received into, not the payload), or
/// -1 when it cannot be measured. Opens two sockets on 127.0.0.1.
[[nodiscard]] long ChargePerReply();

/// Resident set size of this process in bytes, from /proc/self/statm, or -1.
[[nodiscard]] long ResidentBytes();

}  // namespace bench
