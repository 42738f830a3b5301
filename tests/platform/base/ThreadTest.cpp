// CreateThread on POSIX threads: the stack size asked for, waiting with and without a
// timeout, the exit code, and closing the handle of a thread that still runs.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/Thread.h"

namespace {

// Runs small entry functions on real threads and checks what the handle calls report about them.
// The gate keeps a thread blocked until the test opens it, which makes "still running" a certain
// state and not a matter of timing. Results come back through the parameter pointer, the exit code
// or a global flag. Gates and results live on the test's stack, so a thread must be done with them
// before the test returns.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void Open() {
    {
      // Setting the flag under the mutex keeps a waiter from missing the wake-up between its check
      // and its sleep.
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers spurious wake-ups and a gate opened before the wait began.
    cv.wait(lock, [&] { return open; });
  }
};

DWORD WINAPI ReadStackSize(LPVOID parameter) {
  pthread_attr_t attr;
  // Stays 0 if the attributes cannot be read, which then fails the size check.
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  *static_cast<std::size_t*>(parameter) = size;
  // Not zero, so it differs from the test's initial exit code.
  return 7;
}

DWORD WINAPI WaitAtGate(LPVOID parameter) {
  static_cast<Gate*>(parameter)->Wait();
  return 42;
}

TEST(CreateThread, RunsWithTheStackSizeAskedFor) {
  std::size_t stack = 0;
  HANDLE thread = CreateThread(nullptr, 0xF0000, &ReadStackSize, &stack, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_EQ(stack, 0xF0000u) << "983,040 bytes, not the system default";
}

TEST(CreateThread, WaitTimesOutWhileTheThreadRunsAndSucceedsOnceItEnds) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &WaitAtGate, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(thread, &code)) << "no exit code while it runs";
  gate.Open();
  // Ten seconds is only an upper bound; the wait returns as soon as the thread ends.
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(thread));
}

// Atomic because, with the handle closed, no wait orders the thread's write before the test's
// read.
std::atomic<bool> g_ranToEnd{false};
DWORD WINAPI WaitThenMark(LPVOID parameter) {
  static_cast<Gate*>(parameter)->Wait();
  g_ranToEnd = true;
  return 0;
}

TEST(CreateThread, ClosingTheHandleLetsTheThreadRunOn) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, &WaitThenMark, &gate, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  gate.Open();
  // Polls for at least 1000 x 5 ms = 5 seconds before giving up, as there is no handle left to
  // wait on.
  for (int i = 0; i < 1000 && !g_ranToEnd; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(g_ranToEnd);
}

TEST(CreateThread, RefusesWhatItDoesNotSupport) {
  Gate gate;
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr) << "no entry";
  // Apart from the creation flag this is a valid call, so the flag is what gets refused.
  EXPECT_EQ(CreateThread(nullptr, 0, &WaitAtGate, &gate, 4 /* suspended */, nullptr), nullptr);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(nullptr));
}

}  // namespace
