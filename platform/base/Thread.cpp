/*
 * Runs each thread detached and lets its handle observe it through a shared, reference-counted
 * state. CreateThread gives one reference to the new thread and one to the handle; the thread
 * stores its exit code there and wakes the waiters. Since nothing is joined, waiting may be
 * repeated and closing the handle never blocks on the thread.
 */
#include "platform/base/Thread.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// What the thread and its handle share; whichever lets go last frees it.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable ended;
  // Guarded by mutex, as is exitCode; start and parameter are set before the thread exists.
  bool done = false;
  DWORD exitCode = 0;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
};

std::atomic<DWORD> g_nextThreadId{1};

void* ThreadMain(void* arg) {
  // Takes over the reference CreateThread allocated, so the state survives a CloseHandle made
  // while start is running.
  std::shared_ptr<ThreadState> state(std::move(*static_cast<std::shared_ptr<ThreadState>*>(arg)));
  delete static_cast<std::shared_ptr<ThreadState>*>(arg);
  const DWORD code = state->start(state->parameter);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->exitCode = code;
    state->done = true;
  }
  state->ended.notify_all();
  return nullptr;
}

}  // namespace

struct HandleObject {
  std::shared_ptr<ThreadState> state;
};

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId) {
  if (attributes != nullptr || creationFlags != 0 || start == nullptr) {
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  state->start = start;
  state->parameter = parameter;

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    return nullptr;
  }
  if (stackSize != 0) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t size = stackSize < static_cast<std::size_t>(PTHREAD_STACK_MIN)
                           ? static_cast<std::size_t>(PTHREAD_STACK_MIN)
                           : stackSize;
    // Rounds up to whole pages, since pthread_attr_setstacksize may reject other sizes: with
    // 4096-byte pages, 20000 becomes 20480.
    size = (size + page - 1) / page * page;
    if (pthread_attr_setstacksize(&attr, size) != 0) {
      pthread_attr_destroy(&attr);
      return nullptr;
    }
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);

  // ThreadMain frees this copy; if pthread_create fails, no thread will, so it is deleted below.
  auto* arg = new std::shared_ptr<ThreadState>(state);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &ThreadMain, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    return nullptr;
  }
  if (threadId != nullptr) {
    *threadId = g_nextThreadId.fetch_add(1);
  }
  return new HandleObject{std::move(state)};
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (handle == nullptr || !handle->state) {
    return WAIT_FAILED;
  }
  ThreadState& state = *handle->state;
  std::unique_lock<std::mutex> lock(state.mutex);
  if (milliseconds == INFINITE) {
    // The predicate makes the wait return at once for a thread that has already ended, and ignores
    // spurious wake-ups.
    state.ended.wait(lock, [&] { return state.done; });
    return WAIT_OBJECT_0;
  }
  const bool done =
      state.ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return state.done; });
  return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
  if (handle == nullptr || !handle->state || exitCode == nullptr) {
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(handle->state->mutex);
  // Until done is set, exitCode still holds its initial 0, which could pass for a real result.
  if (!handle->state->done) {
    return FALSE;
  }
  *exitCode = handle->state->exitCode;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) {
    return FALSE;
  }
  // Drops only the handle's reference; a running thread keeps its own.
  delete handle;
  return TRUE;
}
