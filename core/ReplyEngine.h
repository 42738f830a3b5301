#pragma once

// The hand-over of accepted replies from the receiver thread to the user-interface thread,
// with no window of its own: the queue, when to ask for a drain, how much one drain takes,
// and the cap on rows between two scans.
//
// The receiver calls HandOver for what it accepted; the user-interface thread calls Drain,
// which gives the replies to its add function in the order they were accepted. HandOver
// asks its caller for a drain (by its result) only when none is on its way, and a drain
// that found replies says when to look again (Next), so a flood costs the receiver one
// request, not one per reply. Replies are packed into chunks that the two threads trade,
// so handing a reply over allocates nothing per reply and a backlog takes little more
// memory than its texts.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace core {

/// Replies in the order they were queued, each its text and its time text, packed into
/// chunks: growing never moves what is queued.
class ReplyQueue {
 public:
  /// Where the next reply is read from; a fresh one reads from the first.
  struct Position {
    std::size_t chunk = 0;
    std::size_t offset = 0;
    const char* time = nullptr;  // the time text of the replies read last
  };

  ReplyQueue() = default;
  ReplyQueue(const ReplyQueue&) = delete;
  ReplyQueue& operator=(const ReplyQueue&) = delete;
  ~ReplyQueue() = default;

  // Container names, as for the standard containers it stands in for.
  // NOLINTBEGIN(readability-identifier-naming)
  /// The number of replies queued.
  [[nodiscard]] std::size_t size() const { return m_count; }
  [[nodiscard]] bool empty() const { return m_count == 0; }
  void swap(ReplyQueue& other) noexcept {
    m_chunks.swap(other.m_chunks);
    std::swap(m_count, other.m_count);
    std::swap(m_lastTime, other.m_lastTime);
  }
  // NOLINTEND(readability-identifier-naming)

  /// Storage for a queue: chunks of kChunkBytes.
  using Storage = std::vector<std::unique_ptr<char[]>>;

  /// Appends a reply's text and its time text, each up to a NUL in it. A new chunk comes
  /// from `spare` when it has one.
  void Push(std::string_view text, std::string_view time, Storage* spare = nullptr);
  /// The same for several replies with one time text, in their order.
  void Push(std::span<const std::string_view> texts, std::string_view time, Storage* spare = nullptr);
  /// The reply at `at`, which then moves to the next one; false after the last.
  bool Next(Position& at, const char*& text, const char*& time) const;
  /// Empties the queue and gives its storage back.
  void Clear();
  /// Empties the queue and moves its chunks to `storage`.
  void ClearInto(Storage& storage);
  /// Bytes of storage held.
  [[nodiscard]] std::size_t ByteCapacity() const { return m_chunks.size() * kChunkBytes; }

  /// Storage comes in chunks of this size; a reply (at most 256 bytes of text and a time
  /// text) always fits into one.
  static constexpr std::size_t kChunkBytes = 64 * 1024;

 private:
  // Each reply: a mark, its text, NUL, and after kWithTime its time text and NUL; after
  // kSameTime it has the time text of the reply before it.
  static constexpr char kSameTime = 0;
  static constexpr char kWithTime = 1;
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
  };
  std::vector<Chunk> m_chunks;
  std::size_t m_count = 0;
  const char* m_lastTime = nullptr;  // the time text last written, in the last chunk
};

class ReplyEngine {
 public:
  /// At most this many replies go to the add function per drain, so that a flood leaves
  /// the window room for the user's input between batches.
  static constexpr std::size_t kMaxBatch = 5000;
  /// A drain that handled fewer replies than this is a trickle: look again a little later
  /// (Next::Soon), gathering more per drain; one that handled more looks again at once.
  static constexpr std::size_t kCatchingUp = 64;
  /// Rows between two scans. Replies beyond them are dropped until the next Reset, so a
  /// flood cannot take memory without bound; a real network has far fewer devices.
  static constexpr std::size_t kMaxRows = 1'000'000;

  /// What the owner does after a drain.
  enum class Next {
    Idle,  // the queue was found empty: the next hand-over asks for a drain
    Now,   // replies came fast: drain again once the other waiting events are handled
    Soon,  // a trickle: drain again after a short delay
  };

  /// `maxRows` is the row cap (kMaxRows unless a test wants a small one).
  explicit ReplyEngine(std::size_t maxRows = kMaxRows) : m_maxRows(maxRows) {}
  ReplyEngine(const ReplyEngine&) = delete;
  ReplyEngine& operator=(const ReplyEngine&) = delete;
  ~ReplyEngine() = default;

  // --- the receiver thread ---

  /// Queues one reply. True when the caller must ask the user-interface thread for a
  /// drain: no drain is on its way.
  [[nodiscard]] bool HandOver(std::string_view text, std::string_view time);
  /// Queues several replies received together, in their order, with one time text,
  /// under one lock.
  [[nodiscard]] bool HandOver(std::span<const std::string_view> texts, std::string_view time);

  /// The stop request the receiver looks at after every receive. Any thread.
  void RequestStop() { m_stop.store(true, std::memory_order_release); }
  void ClearStop() { m_stop.store(false, std::memory_order_release); }
  [[nodiscard]] bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }

  // --- the user-interface thread ---

  /// Gives up to `limit` queued replies, oldest first, to `add(text, time)`, which returns
  /// whether it made a row of it. What an earlier drain left goes first; the queue is then
  /// taken whole, once per drain, so that a drain without a limit still ends during a
  /// flood. Replies beyond the row cap are dropped unseen.
  template <typename Add>
  Next Drain(std::size_t limit, Add&& add) {
    std::size_t handled = 0;
    bool taken = false;
    bool idle = false;
    while (handled < limit) {
      const char* text = nullptr;
      const char* time = nullptr;
      if (!m_draining.Next(m_drainAt, text, time)) {
        if (taken) {
          break;
        }
        taken = true;
        // At rest only when this look and the one before found nothing.
        idle = Take(handled == 0 && !m_foundLast);
        if (!m_draining.Next(m_drainAt, text, time)) {
          break;
        }
      }
      ++handled;
      ++m_drainRead;
      if (m_rows >= m_maxRows) {
        continue;
      }
      if (add(text, time)) {
        ++m_rows;
      } else {
        // Its place under the cap goes to a later reply.
        ++m_rejected;
      }
    }
    if (m_rejected > 0) {
      GiveBackRejected();
    }
    m_foundLast = handled > 0;
    if (idle) {
      return Next::Idle;
    }
    return handled >= kCatchingUp ? Next::Now : Next::Soon;
  }

  /// After the table and the list were cleared (a Scan): rows count from 0 again, and
  /// storage that a flood left behind is given back. Replies still queued stay, for the
  /// new list.
  void Reset();

  /// Replies handed over and not yet taken by a drain. Any thread (takes the lock).
  [[nodiscard]] std::size_t PendingCount() const;
  /// Rows made since the last Reset.
  [[nodiscard]] std::size_t RowCount() const { return m_rows; }
  /// Bytes of queue storage held by both sides (takes the lock).
  [[nodiscard]] std::size_t ByteCapacity() const;

 private:
  /// Takes the queue in one swap. True when it was empty and `mayRest`: no drain is on
  /// its way then, and the next hand-over asks for one.
  bool Take(bool mayRest);
  /// Returns the places under the cap of replies that made no row.
  void GiveBackRejected();
  /// Room for `count` more replies under the cap (m_lock held).
  std::size_t AdmitLocked(std::size_t count);

  // What the receiver touches for every reply has cache lines of its own, apart from what
  // the user-interface thread writes for every row: sharing a line would make each side
  // fetch it from the other's core at every step.
  static constexpr std::size_t kCacheLine = 64;
  alignas(kCacheLine) mutable std::mutex m_lock;
  ReplyQueue m_pending;  // guarded by m_lock
  // Guarded by m_lock: a drain was asked for and not yet found the queue empty.
  bool m_drainOnItsWay = false;
  // Guarded by m_lock: replies queued since the last Reset that may still become rows (rows
  // made, and replies queued and not yet drained); HandOver admits no more than the cap.
  std::size_t m_admitted = 0;
  // Guarded by m_lock: drained chunks for the receiver to fill again, so that a flood
  // does not allocate (and fault in) fresh storage for every few hundred replies.
  ReplyQueue::Storage m_spare;
  std::atomic<bool> m_stop{false};
  const std::size_t m_maxRows;

  // The user-interface thread's side.
  alignas(kCacheLine) ReplyQueue m_draining;
  ReplyQueue::Position m_drainAt;
  std::size_t m_drainRead = 0;  // replies of m_draining read so far
  std::size_t m_rows = 0;
  // The last drain found replies.
  bool m_foundLast = false;
  // Replies drained that made no row, given back to m_admitted at the end of the drain.
  std::size_t m_rejected = 0;
};

}  // namespace core
