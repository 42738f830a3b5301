// The reply engine driven directly: a thread of the test stands in for the receiver, the
// test's own thread for the window, which drains when it is asked to (a message) or when
// the engine said to look again.

#include "core/ReplyEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Next = core::ReplyEngine::Next;

std::string ReplyText(std::size_t i) {
  char text[80];
  std::snprintf(text, sizeof text, "R%07zu:10.77.0.1:255.255.255.0:10.77.0.1:10.77.0.1:02-00-0A-4D-00-65:TVK",
                i);
  return text;
}

// What the window side saw: every text and time handed to add, in order.
struct Rows {
  std::vector<std::string> texts;
  std::vector<std::string> times;

  auto Add() {
    return [this](const char* text, const char* time) {
      texts.emplace_back(text);
      times.emplace_back(time);
      return true;
    };
  }
};

void HandOverRange(core::ReplyEngine& engine, std::size_t from, std::size_t to, std::string_view time = "T") {
  for (std::size_t i = from; i < to; ++i) {
    (void)engine.HandOver(ReplyText(i), time);
  }
}

void ExpectInOrder(const Rows& rows, std::size_t from, std::size_t count) {
  ASSERT_EQ(rows.texts.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(rows.texts[i], ReplyText(from + i)) << "row " << i;
  }
}

TEST(ReplyQueue, KeepsTextsUpToTheirNulInOrderAcrossChunks) {
  core::ReplyQueue queue;
  queue.Push(std::string_view("first\0hidden", 12), std::string_view("2026-01-01 00:00:00\0x", 21));
  // Enough replies to fill several chunks.
  const std::size_t count = 3 * core::ReplyQueue::kChunkBytes / 80;
  // The time text changes now and then, as the second does, also at a chunk's start.
  const auto timeOf = [](std::size_t i) { return std::to_string(i / 700); };
  for (std::size_t i = 0; i < count; ++i) {
    queue.Push(ReplyText(i), timeOf(i));
  }
  EXPECT_EQ(queue.size(), count + 1);
  EXPECT_GE(queue.ByteCapacity(), 3 * core::ReplyQueue::kChunkBytes);

  core::ReplyQueue::Position at;
  const char* text = nullptr;
  const char* time = nullptr;
  ASSERT_TRUE(queue.Next(at, text, time));
  EXPECT_STREQ(text, "first");
  EXPECT_STREQ(time, "2026-01-01 00:00:00");
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_TRUE(queue.Next(at, text, time)) << i;
    ASSERT_EQ(std::string(text), ReplyText(i));
    ASSERT_EQ(std::string(time), timeOf(i)) << i;
  }
  EXPECT_FALSE(queue.Next(at, text, time));

  queue.Clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.ByteCapacity(), 0u);
}

// While replies keep coming the window looks again by itself, also once after a look
// that found nothing, so the receiver does not wake it at every lull of a flood; only a
// look that finds nothing after one that found nothing lets the next reply ask again.
TEST(ReplyEngine, AsksForADrainOnceUntilTwoLooksInARowFindTheQueueEmpty) {
  core::ReplyEngine engine;
  EXPECT_TRUE(engine.HandOver(ReplyText(0), "T"));
  EXPECT_FALSE(engine.HandOver(ReplyText(1), "T")) << "a drain is already on its way";
  Rows rows;
  EXPECT_EQ(engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add()), Next::Soon) << "a trickle";
  EXPECT_FALSE(engine.HandOver(ReplyText(2), "T")) << "the drain arranged the next one itself";
  EXPECT_EQ(engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add()), Next::Soon);
  EXPECT_EQ(engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add()), Next::Soon)
      << "the look before found replies";
  EXPECT_FALSE(engine.HandOver(ReplyText(3), "T")) << "a look is still on its way";
  EXPECT_EQ(engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add()), Next::Soon);
  EXPECT_EQ(engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add()), Next::Soon);
  EXPECT_EQ(engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add()), Next::Idle);
  EXPECT_TRUE(engine.HandOver(ReplyText(4), "T")) << "after two empty looks the next reply asks again";
  EXPECT_EQ(engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add()), Next::Soon);
  ExpectInOrder(rows, 0, 5);
}

// A queue longer than the batch limit goes in batches of the limit, in order; a drain
// that handled many looks again at once.
TEST(ReplyEngine, DrainsAtMostTheBatchLimitAndSaysWhenToLookAgain) {
  constexpr std::size_t kLimit = core::ReplyEngine::kMaxBatch;
  constexpr std::size_t kReplies = 2 * kLimit + 2000;
  core::ReplyEngine engine;
  HandOverRange(engine, 0, kReplies);
  EXPECT_EQ(engine.PendingCount(), kReplies);

  Rows rows;
  std::vector<Next> nexts;
  for (int i = 0; i < 3; ++i) {
    const std::size_t before = rows.texts.size();
    nexts.push_back(engine.Drain(kLimit, rows.Add()));
    EXPECT_LE(rows.texts.size() - before, kLimit);
  }
  // The third took the rest (many) and found the queue empty; the next look finds
  // nothing after a look that found replies, the one after that rests.
  EXPECT_EQ(nexts, (std::vector<Next>{Next::Now, Next::Now, Next::Now}));
  EXPECT_EQ(engine.PendingCount(), 0u);
  EXPECT_EQ(engine.Drain(kLimit, rows.Add()), Next::Soon);
  EXPECT_EQ(engine.Drain(kLimit, rows.Add()), Next::Idle);
  ExpectInOrder(rows, 0, kReplies);
  EXPECT_EQ(engine.RowCount(), kReplies);
}

TEST(ReplyEngine, ABatchOfRepliesIsQueuedInItsOrderWithOneTime) {
  core::ReplyEngine engine;
  std::vector<std::string> texts = {ReplyText(0), ReplyText(1), ReplyText(2)};
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  EXPECT_TRUE(engine.HandOver(views, "2026-12-18 20:00:00"));
  Rows rows;
  (void)engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add());
  ExpectInOrder(rows, 0, 3);
  EXPECT_EQ(rows.times, std::vector<std::string>(3, "2026-12-18 20:00:00"));
}

// The Scan handler's order: a drain without a limit takes the rest of an earlier drain
// and the queue as it stands into the old list and ends; what is handed over after that
// goes into the new list, counted from zero under the cap.
TEST(ReplyEngine, ADrainDuringAScanEndsAndLaterRepliesGoToTheNewList) {
  constexpr std::size_t kLimit = core::ReplyEngine::kMaxBatch;
  core::ReplyEngine engine;
  HandOverRange(engine, 0, kLimit + 2000);
  Rows old;
  (void)engine.Drain(kLimit, old.Add());
  ASSERT_EQ(old.texts.size(), kLimit);
  HandOverRange(engine, kLimit + 2000, kLimit + 2010);

  (void)engine.Drain(std::numeric_limits<std::size_t>::max(), old.Add());
  ExpectInOrder(old, 0, kLimit + 2010);
  HandOverRange(engine, 100000, 100003);  // during the probe's sending
  engine.Reset();                         // the clear
  EXPECT_EQ(engine.RowCount(), 0u);

  Rows fresh;
  (void)engine.Drain(kLimit, fresh.Add());
  ExpectInOrder(fresh, 100000, 3);
  EXPECT_EQ(engine.RowCount(), 3u);
}

// With the receiver handing over without a pause, a drain without a limit still ends: it
// takes the queue once.
TEST(ReplyEngine, AnUnlimitedDrainEndsWhileTheReceiverKeepsHandingOver) {
  core::ReplyEngine engine;
  std::atomic<bool> go{true};
  std::thread receiver([&] {
    for (std::size_t i = 0; go.load(std::memory_order_relaxed); ++i) {
      (void)engine.HandOver(ReplyText(i), "T");
    }
  });
  std::this_thread::sleep_for(20ms);
  Rows rows;
  for (int i = 0; i < 5; ++i) {
    (void)engine.Drain(std::numeric_limits<std::size_t>::max(), rows.Add());
  }
  go.store(false);
  receiver.join();
  (void)engine.Drain(std::numeric_limits<std::size_t>::max(), rows.Add());
  (void)engine.Drain(std::numeric_limits<std::size_t>::max(), rows.Add());
  EXPECT_EQ(engine.PendingCount(), 0u);
  ExpectInOrder(rows, 0, rows.texts.size());
}

// A window that drains only when asked (a "message") or when the engine said to look
// again: replies that come one by one, with pauses of none to a few hundred microseconds
// between them, all become rows, in order, with nothing left in the queue and no drain on
// its way. A lost request would leave replies waiting for good.
TEST(ReplyEngine, RequestsAndDrainsNeverMissEachOtherAcrossThreads) {
  constexpr std::size_t kReplies = 20000;
  core::ReplyEngine engine;
  std::mutex lock;
  std::condition_variable wake;
  std::size_t messages = 0;
  std::thread receiver([&] {
    std::mt19937 random(7);
    for (std::size_t i = 0; i < kReplies; ++i) {
      if (engine.HandOver(ReplyText(i), "T")) {
        std::lock_guard<std::mutex> guard(lock);
        ++messages;
        wake.notify_one();
      }
      if (random() % 8 == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
      }
    }
  });
  Rows rows;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool lookAgain = false;
  while (rows.texts.size() < kReplies && std::chrono::steady_clock::now() < deadline) {
    if (!lookAgain) {
      std::unique_lock<std::mutex> guard(lock);
      if (!wake.wait_for(guard, 5s, [&] { return messages > 0; })) {
        break;  // asked for nothing while replies wait
      }
      --messages;
    }
    const Next next = engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add());
    lookAgain = next != Next::Idle;
  }
  receiver.join();
  ExpectInOrder(rows, 0, kReplies);
  EXPECT_EQ(engine.PendingCount(), 0u);
}

// The receiver stops with replies still queued: what it handed over stays, whole and in
// order, for the window, and nothing is handed over after the stop was seen.
TEST(ReplyEngine, StopWithABacklogKeepsWhatWasHandedOver) {
  core::ReplyEngine engine;
  std::atomic<std::size_t> handed{0};
  std::thread receiver([&] {
    for (std::size_t i = 0; !engine.StopRequested(); ++i) {
      (void)engine.HandOver(ReplyText(i), "T");
      handed.store(i + 1, std::memory_order_release);
    }
  });
  while (handed.load(std::memory_order_acquire) < 30000) {
    std::this_thread::yield();
  }
  engine.RequestStop();
  receiver.join();
  const std::size_t total = handed.load();
  EXPECT_EQ(engine.PendingCount(), total);

  Rows rows;
  while (engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add()) != Next::Idle) {
  }
  ExpectInOrder(rows, 0, total);
  engine.ClearStop();
  EXPECT_FALSE(engine.StopRequested());
}

// An engine destroyed with a backlog (the window closing during a flood) frees it; the
// sanitizer builds see a leak or a bad free here.
TEST(ReplyEngine, IsDestroyedWithABacklogOnBothSides) {
  auto engine = std::make_unique<core::ReplyEngine>();
  HandOverRange(*engine, 0, 20000);
  Rows rows;
  (void)engine->Drain(100, rows.Add());
  HandOverRange(*engine, 20000, 30000);
  EXPECT_GT(engine->ByteCapacity(), 0u);
  engine.reset();
}

TEST(ReplyEngine, GivesTheMemoryOfAFloodBackOnceDrained) {
  constexpr std::size_t kReplies = 200000;
  core::ReplyEngine engine;
  std::thread receiver([&] { HandOverRange(engine, 0, kReplies); });
  receiver.join();
  const std::size_t flooded = engine.ByteCapacity();
  EXPECT_GT(flooded, kReplies * 60) << "the backlog holds its texts";

  Rows rows;
  while (engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add()) != Next::Idle) {
  }
  EXPECT_EQ(rows.texts.size(), kReplies);
  // A little is kept for the next replies, not the flood's backlog.
  EXPECT_LE(engine.ByteCapacity(), std::size_t{1} << 20) << "drained storage kept after the flood";

  // A Scan gives back what was kept, and the rest of a backlog half drained once it is
  // drained.
  HandOverRange(engine, 0, 20000);
  (void)engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add());
  engine.Reset();
  while (engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add()) != Next::Idle) {
  }
  EXPECT_LE(engine.ByteCapacity(), std::size_t{1} << 20);
  engine.Reset();
  EXPECT_EQ(engine.ByteCapacity(), 0u) << "storage kept after a Scan";
}

// Beyond the cap replies are dropped before they are queued, until the next Reset; a
// reply that made no row gives its place to a later one.
TEST(ReplyEngine, DropsRepliesBeyondTheRowCapUntilTheNextReset) {
  constexpr std::size_t kCap = 100;
  core::ReplyEngine engine(kCap);
  HandOverRange(engine, 0, 150);
  EXPECT_EQ(engine.PendingCount(), kCap) << "replies past the cap take no memory";

  // Rows 10 to 19 are refused by the table (not replies after all).
  std::vector<std::string> added;
  std::size_t seen = 0;
  auto add = [&](const char* text, const char*) {
    const bool row = seen < 10 || seen >= 20;
    ++seen;
    if (row) {
      added.emplace_back(text);
    }
    return row;
  };
  (void)engine.Drain(core::ReplyEngine::kMaxBatch, add);
  EXPECT_EQ(engine.RowCount(), 90u);
  HandOverRange(engine, 1000, 1020);
  EXPECT_EQ(engine.PendingCount(), 10u) << "the ten refused gave their places back";
  (void)engine.Drain(core::ReplyEngine::kMaxBatch, add);
  EXPECT_EQ(engine.RowCount(), kCap);
  ASSERT_EQ(added.size(), kCap);
  EXPECT_EQ(added.back(), ReplyText(1009));
  HandOverRange(engine, 2000, 2010);
  EXPECT_EQ(engine.PendingCount(), 0u);

  engine.Reset();
  HandOverRange(engine, 3000, 3005);
  Rows fresh;
  (void)engine.Drain(core::ReplyEngine::kMaxBatch, fresh.Add());
  ExpectInOrder(fresh, 3000, 5);
}

// A flood from a thread at the cap: the rows stop at the cap, the queue stays bounded.
TEST(ReplyEngine, AFloodAtTheCapKeepsTheQueueBounded) {
  constexpr std::size_t kCap = 5000;
  core::ReplyEngine engine(kCap);
  std::thread receiver([&] { HandOverRange(engine, 0, 50000); });
  Rows rows;
  while (rows.texts.size() < kCap) {
    (void)engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add());
    EXPECT_LE(engine.PendingCount(), kCap);
  }
  receiver.join();
  (void)engine.Drain(core::ReplyEngine::kMaxBatch, rows.Add());
  ExpectInOrder(rows, 0, kCap);
  EXPECT_EQ(engine.PendingCount(), 0u);
}

}  // namespace
