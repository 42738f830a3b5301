/*
 * Runs a flood of numbered device replies from several sender processes and counts what a receiver
 * made of it. Prepare starts the senders, as separate programs or as forks, and waits until they
 * are ready; Go releases them with one byte each through a shared pipe; each sends its slice in
 * batches and writes one SenderResult back. Done and Wait both add what they read from that result
 * pipe to m_results, so Done may be polled before Wait without losing a report. Wait has to follow
 * Go, because the senders stay blocked on the go pipe until then. A Tally on the receiving side
 * recovers the index from each reply's text and books it as unique, duplicate, foreign or out of
 * order.
 */
#include "bench/Flood.h"

#include "protocol/DeviceProtocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace bench {
namespace {

// What one sender writes back through the result pipe; small enough that the write is
// atomic, so all senders can share one pipe.
struct SenderResult {
  std::int32_t sender = -1;
  // Stays 0 when the sender had no connected socket or read no go byte; Wait then leaves the
  // record out of its totals.
  std::int32_t ok = 0;
  std::uint64_t sent = 0;
  std::uint64_t errors = 0;
  std::int64_t startNs = 0;
  std::int64_t endNs = 0;
};

// Replies per sendmmsg call. The pace is checked once per batch, so a paced sender sends in bursts
// of up to this many.
constexpr std::size_t kBatch = 64;

std::vector<int> g_senderProcessors;
// A sender that sees this many failed sends in a row gives up rather than spin.
constexpr int kMaxErrorsInARow = 10000;

// Rounds down, and the end of slice s is the beginning of slice s + 1, so the slices meet without
// gap or overlap: 10 replies over 4 senders begin at 0, 2, 5 and 7, and s = 4 gives the end, 10.
// The product is taken in 64 bits because count * s can exceed 32.
std::uint32_t SliceBegin(std::uint32_t count, int senders, int s) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(s) /
                                    static_cast<std::uint64_t>(senders));
}

// Goes on after a partial or interrupted write. Another error ends it silently, and the reader
// notices by the bytes that do not come.
void WriteAll(int fd, const void* data, std::size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd, p, length);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Sends one sender's slice: `texts` holds the replies from index `begin` on. Runs in a
// process of its own; only system calls on memory prepared before it started.
[[noreturn]] void RunSender(int s, const FloodPlan& plan, const char* texts, std::uint32_t textsBegin,
                            const std::vector<int>& processors, int goRead, int resultWrite, int readyWrite) {
  SenderResult result;
  result.sender = s;
  if (!processors.empty()) {
    (void)PinToProcessors(processors);
  }
  const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ::inet_addr(plan.address);
  to.sin_port = htons(plan.port);
  // Connecting a UDP socket sends nothing; it fixes the destination, so the messages below need no
  // address, and lets a refused datagram show up as an error of a later send.
  const bool ready = sock >= 0 && ::connect(sock, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  // The ready byte goes out even when the socket failed, since Prepare waits for one from each
  // sender. The failure is told later, by a result whose ok is 0.
  if (readyWrite >= 0) {
    const char byte = 'r';
    WriteAll(readyWrite, &byte, 1);
    ::close(readyWrite);
  }

  char go = 0;
  // Takes exactly one byte, as the other senders read from the same pipe. If the write end is
  // closed without a byte for this sender, go stays 0 and nothing is sent.
  while (::read(goRead, &go, 1) < 0 && errno == EINTR) {
  }
  if (!ready || go != 'g') {
    WriteAll(resultWrite, &result, sizeof result);
    ::_exit(1);
  }

  const std::uint32_t begin = SliceBegin(plan.count, plan.senders, s);
  const std::uint32_t end = SliceBegin(plan.count, plan.senders, s + 1);
  mmsghdr messages[kBatch];
  iovec parts[kBatch];
  // The loop sets just the iovec fields, so names, control data and flags have to be zero
  // beforehand.
  std::memset(messages, 0, sizeof messages);
  // Replies per nanosecond of this sender, when paced.
  const double share = plan.ratePerSecond > 0 ? plan.ratePerSecond / plan.senders / 1e9 : 0.0;
  result.startNs = NowNs();
  int errorsInARow = 0;
  for (std::uint32_t i = begin;;) {
    // One pass over the slice is enough without a duration. With one, the time is checked only
    // between passes, so a pass under way is completed even if that takes longer than durationNs.
    if (i >= end) {
      if (plan.durationNs <= 0 || NowNs() - result.startNs >= plan.durationNs) {
        break;
      }
      i = begin;
    }
    const unsigned n = static_cast<unsigned>(std::min<std::uint32_t>(kBatch, end - i));
    // For example, 100000 replies per second over 4 senders make a share of 0.000025 per
    // nanosecond: after a first batch of 64, sent at once, the next waits until 2.56 ms after the
    // start.
    if (share > 0) {
      // Ahead of its pace: wait (without sleeping, a sleep would be far too coarse).
      while (static_cast<double>(result.sent) > static_cast<double>(NowNs() - result.startNs) * share) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
    }
    for (unsigned k = 0; k < n; ++k) {
      // textsBegin is the index of the first reply in texts: the slice's own beginning in the
      // sender program, 0 in a forked child that has the texts of the whole flood.
      parts[k].iov_base =
          const_cast<char*>(texts + static_cast<std::size_t>(i + k - textsBegin) * kFloodReplyLength);
      parts[k].iov_len = kFloodReplyLength;
      messages[k].msg_hdr.msg_iov = &parts[k];
      messages[k].msg_hdr.msg_iovlen = 1;
    }
    // May send fewer than n; i then advances by the number sent and the rest goes into the next
    // batch. It fails only when the first message could not be sent, which is why the error path
    // skips a single reply.
    const int done = ::sendmmsg(sock, messages, n, 0);
    if (done > 0) {
      result.sent += static_cast<unsigned>(done);
      i += static_cast<unsigned>(done);
      errorsInARow = 0;
      continue;
    }
    // A refused earlier send is reported by a later one; the datagram it stopped is
    // dropped, as a full receive buffer would drop it.
    ++result.errors;
    ++i;
    if (++errorsInARow > kMaxErrorsInARow) {
      break;
    }
  }
  result.endNs = NowNs();
  result.ok = 1;
  // Written before _exit, which skips the exit handlers and stdio buffers a forked child has
  // copied from its parent.
  WriteAll(resultWrite, &result, sizeof result);
  ::_exit(0);
}

// The processors sender s runs on: one of its own where there are enough, else all.
std::vector<int> ProcessorsOfSender(int s) {
  if (g_senderProcessors.empty()) {
    return {};
  }
  // Wraps around when senders outnumber processors: with processors 4 and 5, sender 2 shares
  // processor 4 with sender 0.
  return {g_senderProcessors[static_cast<std::size_t>(s) % g_senderProcessors.size()]};
}

// tovrask-flood-sender beside this program, or empty.
std::string SenderProgram() {
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    return {};
  }
  // readlink does not terminate the text, so its length comes from n.
  std::string path(self, static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + "tovrask-flood-sender";
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

}  // namespace

// Returns only for unusable arguments, with 2 and before the ready byte is written, which makes
// Prepare fail in the parent. Otherwise RunSender ends the process.
int SenderMain(int argc, char** argv) {
  // address port count senders sender durationNs processors rate
  if (argc != 9) {
    return 2;
  }
  FloodPlan plan;
  plan.address = argv[1];
  plan.port = static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10));
  plan.count = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  plan.senders = static_cast<int>(std::strtol(argv[4], nullptr, 10));
  const int s = static_cast<int>(std::strtol(argv[5], nullptr, 10));
  plan.durationNs = std::strtoll(argv[6], nullptr, 10);
  const std::vector<int> processors = ParseProcessors(argv[7][0] == '-' ? "" : argv[7]);
  plan.ratePerSecond = std::strtod(argv[8], nullptr);
  if (plan.senders < 1 || s < 0 || s >= plan.senders || plan.count < 1) {
    return 2;
  }
  const std::uint32_t begin = SliceBegin(plan.count, plan.senders, s);
  const std::uint32_t end = SliceBegin(plan.count, plan.senders, s + 1);
  // Holds this sender's slice alone, so reply i lies at slot i - begin, and begin is handed to
  // RunSender as textsBegin.
  std::vector<char> texts(static_cast<std::size_t>(end - begin) * kFloodReplyLength);
  for (std::uint32_t i = begin; i < end; ++i) {
    const std::string reply = FloodReply(i);
    std::memcpy(texts.data() + static_cast<std::size_t>(i - begin) * kFloodReplyLength, reply.data(),
                kFloodReplyLength);
  }
  RunSender(s, plan, texts.data(), begin, processors, kSenderGoFd, kSenderResultFd, kSenderReadyFd);
}

std::string FloodReply(std::uint32_t index) {
  char serial[16];
  // Index 300 gives the serial "F0000300" and the address 10.77.1.44. Indices have to stay below
  // 10000000, since FloodIndex reads exactly seven digits.
  std::snprintf(serial, sizeof serial, "F%07u", index);
  const std::string ip =
      "10.77." + std::to_string((index >> 8) & 0xFFu) + "." + std::to_string(index & 0xFFu);
  std::string reply =
      protocol::BuildReply({serial, ip, "255.255.255.0", "10.77.0.254", "10.77.0.53"}, "", kFloodReplyLength);
  reply.resize(kFloodReplyLength);  // every slot of the send buffers has this length
  return reply;
}

std::optional<std::uint32_t> FloodIndex(std::string_view text) {
  // The serial has to end after eight characters or be followed by a colon: "F0000300" and
  // "F0000300:..." give 300, while "F00003001" is refused.
  if (text.size() < 8 || text[0] != 'F' || (text.size() > 8 && text[8] != ':')) {
    return std::nullopt;
  }
  std::uint32_t index = 0;
  for (std::size_t k = 1; k < 8; ++k) {
    if (text[k] < '0' || text[k] > '9') {
      return std::nullopt;
    }
    index = index * 10 + static_cast<std::uint32_t>(text[k] - '0');
  }
  return index;
}

std::int64_t NowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double FloodReport::OfferedRate() const {
  if (endNs <= startNs) {
    return 0.0;
  }
  const double overall = static_cast<double>(sent) * 1e9 / static_cast<double>(endNs - startNs);
  // Integer form of "the latest start came a tenth of the mean span or more after the first". With
  // a mean span of 100 ms, a sender 12 ms late (120 >= 100) selects the overall rate; one 5 ms
  // late does not.
  if (meanSpanNs <= 0 || (latestStartNs - startNs) * 10 >= meanSpanNs) {
    return overall;
  }
  return std::max(overall, sumOfSenderRates);
}

// Senders may still be waiting for a go that will not come, so they are killed before Reap waits
// for them. After Wait the list is empty and nothing is signalled.
Flood::~Flood() {
  for (const pid_t child : m_children) {
    ::kill(child, SIGKILL);
  }
  Reap();
  if (m_goWrite >= 0) {
    ::close(m_goWrite);
  }
  if (m_resultRead >= 0) {
    ::close(m_resultRead);
  }
}

bool Flood::Prepare(const FloodPlan& plan) {
  // Children of an earlier flood have to be collected by Wait before this object can prepare
  // another.
  if (!m_children.empty() || plan.senders < 1 || plan.count < 1 || plan.port == 0) {
    return false;
  }
  m_plan = plan;
  m_results.clear();
  int go[2];
  int result[2];
  int ready[2];
  // Close-on-exec keeps the pipe ends out of the spawned programs. A sender that inherited the
  // write end of the go pipe would hold it open and could not see its end of file.
  if (::pipe2(go, O_CLOEXEC) != 0) {
    return false;
  }
  if (::pipe2(result, O_CLOEXEC) != 0) {
    ::close(go[0]);
    ::close(go[1]);
    return false;
  }
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    ::close(go[0]);
    ::close(go[1]);
    ::close(result[0]);
    ::close(result[1]);
    return false;
  }
  // The senders are programs of their own where tovrask-flood-sender is built: a fork
  // would leave this process's memory shared with them, and every page it writes during
  // the flood would be copied first (with every other thread of it interrupted to flush
  // its address translations), a cost no real sender puts on a receiver.
  const std::string program = SenderProgram();
  std::vector<char> texts;
  // Forked senders read their slices out of this one buffer, so it covers the whole flood and is
  // filled before the first fork. The sender program builds its own slice in SenderMain.
  if (program.empty()) {
    texts.resize(static_cast<std::size_t>(plan.count) * kFloodReplyLength);
    for (std::uint32_t i = 0; i < plan.count; ++i) {
      const std::string reply = FloodReply(i);
      std::memcpy(texts.data() + static_cast<std::size_t>(i) * kFloodReplyLength, reply.data(),
                  kFloodReplyLength);
    }
  }
  // Copies above the sender's own numbers, so that no dup2 into 3, 4 or 5 overwrites one
  // still to be copied.
  const int spawnFds[3] = {::fcntl(go[0], F_DUPFD_CLOEXEC, 10), ::fcntl(result[1], F_DUPFD_CLOEXEC, 10),
                           ::fcntl(ready[1], F_DUPFD_CLOEXEC, 10)};
  // Empties the stdio buffers before a fork can copy them, so that pending output does not exist
  // twice.
  std::fflush(nullptr);
  for (int s = 0; s < plan.senders; ++s) {
    const std::vector<int> processors = ProcessorsOfSender(s);
    pid_t child = -1;
    if (!program.empty()) {
      const std::string processorsText = processors.empty() ? "-" : ProcessorsText(processors);
      const std::string port = std::to_string(plan.port);
      const std::string count = std::to_string(plan.count);
      const std::string senders = std::to_string(plan.senders);
      const std::string sender = std::to_string(s);
      const std::string duration = std::to_string(plan.durationNs);
      const std::string rate = std::to_string(plan.ratePerSecond);
      // The order has to match what SenderMain reads: the program name and eight arguments make
      // its argc of 9. The array only points into the strings above, which must live until
      // posix_spawn returns.
      char* const args[] = {const_cast<char*>(program.c_str()),  const_cast<char*>(plan.address),
                            const_cast<char*>(port.c_str()),     const_cast<char*>(count.c_str()),
                            const_cast<char*>(senders.c_str()),  const_cast<char*>(sender.c_str()),
                            const_cast<char*>(duration.c_str()), const_cast<char*>(processorsText.c_str()),
                            const_cast<char*>(rate.c_str()),     nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      // dup2 clears close-on-exec on the new descriptor, so these three numbers stay open in the
      // sender program while the originals and their copies are closed.
      posix_spawn_file_actions_adddup2(&actions, spawnFds[0], kSenderGoFd);
      posix_spawn_file_actions_adddup2(&actions, spawnFds[1], kSenderResultFd);
      posix_spawn_file_actions_adddup2(&actions, spawnFds[2], kSenderReadyFd);
      if (spawnFds[0] < 0 || spawnFds[1] < 0 || spawnFds[2] < 0 ||
          ::posix_spawn(&child, program.c_str(), &actions, nullptr, args, environ) != 0) {
        child = -1;
      }
      posix_spawn_file_actions_destroy(&actions);
    } else {
      child = ::fork();
      if (child == 0) {
        ::close(go[1]);
        ::close(result[0]);
        ::close(ready[0]);
        // Does not return, so the child cannot go on with this loop and start senders of its own.
        RunSender(s, plan, texts.data(), 0, processors, go[0], result[1], ready[1]);
      }
    }
    // Stops at the first sender that cannot be started. Those already running stay in m_children,
    // where the destructor finds them, and the count at the end makes Prepare return false.
    if (child < 0) {
      break;
    }
    m_children.push_back(child);
  }
  // The parent has to give up its own write ends, these copies and the originals below; while it
  // held one, reading the ready or result pipe could not reach end of file.
  for (const int fd : spawnFds) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  ::close(go[0]);
  ::close(result[1]);
  ::close(ready[1]);
  m_goWrite = go[1];
  m_resultRead = result[0];
  // Every sender has its texts and its socket before the flood goes.
  std::size_t readyCount = 0;
  while (readyCount < m_children.size()) {
    char bytes[64];
    const ssize_t n = ::read(ready[0], bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // End of file with bytes still outstanding means that a sender ended before it was ready.
    if (n <= 0) {
      break;
    }
    readyCount += static_cast<std::size_t>(n);
  }
  ::close(ready[0]);
  return static_cast<int>(m_children.size()) == plan.senders && readyCount == m_children.size();
}

void Flood::Go() {
  if (m_goWrite < 0) {
    return;
  }
  // One byte per sender, as each reads just one. The write end is then closed, and a second call
  // does nothing.
  const std::string go(m_children.size(), 'g');
  WriteAll(m_goWrite, go.data(), go.size());
  ::close(m_goWrite);
  m_goWrite = -1;
}

bool Flood::Done() {
  if (m_resultRead < 0) {
    return true;
  }
  pollfd p{m_resultRead, POLLIN, 0};
  // A zero timeout keeps this from blocking. Closed write ends also make poll report the pipe, and
  // the read then returns 0.
  while (::poll(&p, 1, 0) == 1) {
    char chunk[sizeof(SenderResult) * 8];
    const ssize_t n = ::read(m_resultRead, chunk, sizeof chunk);
    if (n <= 0) {
      return true;  // every sender closed its end
    }
    // A read may end in the middle of a record, so raw bytes are gathered here and split into
    // records only in Wait.
    m_results.insert(m_results.end(), chunk, chunk + n);
  }
  return m_results.size() >= m_children.size() * sizeof(SenderResult);
}

FloodReport Flood::Wait() {
  FloodReport report;
  // Reads to end of file, which comes once the senders have exited, and adds to what Done already
  // took. A second call finds the pipe closed and builds the same report again from m_results.
  if (m_resultRead >= 0) {
    char chunk[sizeof(SenderResult) * 8];
    ssize_t n = 0;
    while ((n = ::read(m_resultRead, chunk, sizeof chunk)) != 0) {
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        break;
      }
      m_results.insert(m_results.end(), chunk, chunk + n);
    }
    ::close(m_resultRead);
    m_resultRead = -1;
  }
  Reap();
  const std::size_t reported = m_results.size() / sizeof(SenderResult);
  int finished = 0;
  for (std::size_t k = 0; k < reported; ++k) {
    SenderResult r;
    // Copied out because the byte buffer gives no guarantee of alignment for a SenderResult.
    std::memcpy(&r, m_results.data() + k * sizeof r, sizeof r);
    if (!r.ok) {
      continue;
    }
    ++finished;
    report.sent += r.sent;
    report.sendErrors += r.errors;
    report.startNs = report.startNs == 0 ? r.startNs : std::min(report.startNs, r.startNs);
    report.endNs = std::max(report.endNs, r.endNs);
    report.latestStartNs = std::max(report.latestStartNs, r.startNs);
    // A sender without measurable sending time, such as one with an empty slice, has no rate and
    // would divide by zero.
    if (r.endNs > r.startNs) {
      report.sumOfSenderRates += static_cast<double>(r.sent) * 1e9 / static_cast<double>(r.endNs - r.startNs);
      report.meanSpanNs += r.endNs - r.startNs;
    }
  }
  if (finished > 0) {
    // Up to here meanSpanNs held the sum of the spans.
    report.meanSpanNs /= finished;
  }
  report.ok = finished == m_plan.senders;
  return report;
}

void Flood::Reap() {
  for (const pid_t child : m_children) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // Lets Prepare run again, and keeps the destructor from signalling process numbers the system
  // may have given to others since.
  m_children.clear();
}

void SetSenderProcessors(std::vector<int> processors) {
  g_senderProcessors = std::move(processors);
}

// One bad part discards the whole list: "0-2,5" gives 0, 1, 2 and 5, while "0-2,x" and "3-1" give
// an empty one.
std::vector<int> ParseProcessors(std::string_view text) {
  std::vector<int> processors;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::size_t dash = part.find('-');
    int first = -1;
    int last = -1;
    // Accepts a part only when all of it is a number, and bounds it by CPU_SETSIZE so that it fits
    // the set PinToProcessors fills.
    const auto number = [](std::string_view digits, int& value) {
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      return error == std::errc() && end == digits.data() + digits.size() && value >= 0 &&
             value < CPU_SETSIZE;
    };
    if (!number(part.substr(0, dash), first) ||
        !number(dash == std::string_view::npos ? part : part.substr(dash + 1), last) || last < first) {
      return {};
    }
    for (int p = first; p <= last; ++p) {
      processors.push_back(p);
    }
  }
  return processors;
}

bool PinToProcessors(const std::vector<int>& processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int p : processors) {
    CPU_SET(p, &set);
  }
  return !processors.empty() && ::sched_setaffinity(0, sizeof set, &set) == 0;
}

std::string ProcessorsText(const std::vector<int>& processors) {
  if (processors.empty()) {
    return {};
  }
  bool run = true;
  for (std::size_t k = 1; k < processors.size(); ++k) {
    run = run && processors[k] == processors[k - 1] + 1;
  }
  // A single processor counts as a run: 4 becomes "4-4", which ParseProcessors reads back as 4.
  if (run) {
    return std::to_string(processors.front()) + "-" + std::to_string(processors.back());
  }
  std::string text;
  for (const int p : processors) {
    text += (text.empty() ? "" : ",") + std::to_string(p);
  }
  return text;
}

int SenderOf(std::uint32_t count, int senders, std::uint32_t index) {
  if (count == 0 || senders < 1) {
    return 0;
  }
  // A first estimate, which can be off because the slice bounds are rounded down; the loops
  // correct it. For 10 replies and 4 senders, index 2 gives 2 * 4 / 10 = 0, but slice 1 begins at
  // 2, so s moves up to 1. The index has to be below count.
  int s = static_cast<int>(static_cast<std::uint64_t>(index) * static_cast<std::uint64_t>(senders) / count);
  while (s > 0 && index < SliceBegin(count, senders, s)) {
    --s;
  }
  while (s + 1 < senders && index >= SliceBegin(count, senders, s + 1)) {
    ++s;
  }
  return s;
}

// The last index of each sender starts at -1, so that index 0 is in order when it comes first.
Tally::Tally(std::uint32_t count, int senders)
    : m_count(count),
      m_senders(senders < 1 ? 1 : senders),
      m_seen(count, false),
      m_lastOfSender(static_cast<std::size_t>(m_senders), -1) {}

void Tally::Add(std::string_view text) {
  ++m_accepted;
  const auto index = FloodIndex(text);
  // Foreign texts are part of the accepted count but touch neither the duplicates nor the order.
  // The range check also keeps the index inside m_seen.
  if (!index || *index >= m_count) {
    ++m_foreign;
    return;
  }
  if (m_seen[*index]) {
    ++m_duplicates;
  } else {
    m_seen[*index] = true;
    ++m_unique;
  }
  // Order is judged per sender, since the slices arrive interleaved. After 6, a 5 from the same
  // sender is out of order and the mark stays at 6; a repeated 6 is only a duplicate, while a
  // repeated 5 counts as both.
  std::int64_t& last = m_lastOfSender[static_cast<std::size_t>(SenderOf(m_count, m_senders, *index))];
  if (static_cast<std::int64_t>(*index) < last) {
    ++m_outOfOrder;
  } else {
    last = *index;
  }
}

long ReadRmemMax() {
  std::ifstream in("/proc/sys/net/core/rmem_max");
  long value = -1;
  if (!(in >> value)) {
    return -1;
  }
  return value;
}

long ChargePerReply() {
  const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
  long charge = -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof local;
  // Port 0 lets the kernel choose a free port, which getsockname then writes into local for the
  // send below.
  if (receiver >= 0 && sender >= 0 &&
      ::bind(receiver, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
      ::getsockname(receiver, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    const std::string reply = FloodReply(0);
    if (::sendto(sender, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&local),
                 sizeof local) == static_cast<ssize_t>(reply.size())) {
      pollfd p{receiver, POLLIN, 0};
      std::uint32_t meminfo[SK_MEMINFO_VARS] = {};
      socklen_t size = sizeof meminfo;
      // The reply is left unread: while it waits in the queue, the socket's receive memory shows
      // what this one datagram is charged.
      if (::poll(&p, 1, 1000) == 1 && ::getsockopt(receiver, SOL_SOCKET, SO_MEMINFO, meminfo, &size) == 0) {
        charge = static_cast<long>(meminfo[SK_MEMINFO_RMEM_ALLOC]);
      }
    }
  }
  if (receiver >= 0) {
    ::close(receiver);
  }
  if (sender >= 0) {
    ::close(sender);
  }
  return charge;
}

long ResidentBytes() {
  std::ifstream in("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  // The second number is the resident size, counted in pages; the first is read only to get past
  // it.
  if (!(in >> pages >> resident)) {
    return -1;
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace bench
