// PostMessage from other threads: delivered on the user-interface thread in posting order,
// and dropped, with its discard function called and no handler run, once the window is
// gone. Runs under TSan too (label "threaded").

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/ui/ExampleDialog.h"
#include "tests/platform/ui/TestApp.h"
#include "tests/platform/ui/UiTesting.h"

namespace {

using uitest::Key;
using uitest::RunModal;

// Atomic because posts, and with them possible discards, come from several threads. It is shared
// by the tests below, so each one sets it to zero first.
std::atomic<int> g_discarded{0};
// Takes the handler's place for a post that is never delivered: it frees the int the post carries
// and counts it.
void CountDiscard(WPARAM, LPARAM lParam) {
  delete reinterpret_cast<int*>(lParam);
  g_discarded.fetch_add(1);
}

// Passed to the thread by pointer, so it must stay alive until the thread has finished; the tests
// wait for the thread before the struct goes out of scope.
struct PosterArgs {
  CWnd* window;
  int thread;
  int count;
  std::atomic<int>* accepted;
};

// Posts count messages, each with a newly allocated int. Ownership goes with the post: the handler
// deletes the int on delivery, CountDiscard otherwise, even when PostMessage returns FALSE, so
// nothing is freed here.
DWORD WINAPI PostMany(LPVOID parameter) {
  auto* args = static_cast<PosterArgs*>(parameter);
  for (int i = 0; i < args->count; ++i) {
    // The thread number sits above bit 20 and the sequence number in the low 20 bits: thread 2,
    // post 5 gives 0x200005. The count must stay below 1048576, or the two parts would overlap.
    const WPARAM tag = static_cast<WPARAM>(args->thread) << 20 | static_cast<WPARAM>(i);
    if (args->window->PostMessage(WM_EXAMPLE_POSTED, tag, reinterpret_cast<LPARAM>(new int(i)),
                                  &CountDiscard)) {
      args->accepted->fetch_add(1);
    }
  }
  return 0;
}

// The example dialog frees what the posts carry.
class CPostDlg : public CExampleDlg {
 protected:
  afx_msg LRESULT OnPostedOwned(WPARAM wParam, LPARAM lParam) {
    delete reinterpret_cast<int*>(lParam);
    m_posted.push_back(wParam);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

// The derived map is searched before the base map, so OnPostedOwned replaces OnPosted for this
// message and the int is freed exactly once. Other messages still reach the handlers of
// CExampleDlg.
BEGIN_MESSAGE_MAP(CPostDlg, CExampleDlg)
ON_MESSAGE(WM_EXAMPLE_POSTED, OnPostedOwned)
END_MESSAGE_MAP()

TEST(PostMessage, FromOtherThreadsArrivesOnTheUiThreadInPostingOrder) {
  g_discarded = 0;
  CPostDlg dialog;
  constexpr int kThreads = 3;
  constexpr int kEach = 2000;
  std::atomic<int> accepted{0};
  RunModal(dialog, [&](QWidget* window) {
    PosterArgs args[kThreads];
    HANDLE threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
      args[t] = {&dialog, t, kEach, &accepted};
      threads[t] = CreateThread(nullptr, 0xF0000, &PostMany, &args[t], 0, nullptr);
      ASSERT_NE(threads[t], nullptr);
    }
    // The user-interface thread is blocked in these waits, so the posts queue up and are delivered
    // once qWaitFor runs the event loop. args must outlive the threads, which the waits ensure.
    for (HANDLE thread : threads) {
      EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
      CloseHandle(thread);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.m_posted.size() == kThreads * kEach; }, 10000));
    Key(window, Qt::Key_Escape);
  });
  EXPECT_EQ(accepted.load(), kThreads * kEach);
  EXPECT_EQ(g_discarded.load(), 0);
  ASSERT_EQ(dialog.m_posted.size(), static_cast<std::size_t>(kThreads * kEach));
  // Order is guaranteed per thread only, so each thread has its own expected number: 0x000000,
  // 0x100000, 0x000001 is a valid arrival. After a gap the count restarts from the number seen, so
  // one lost post gives one failure.
  int next[kThreads] = {};
  for (WPARAM tag : dialog.m_posted) {
    const int thread = static_cast<int>(tag >> 20);
    const int seq = static_cast<int>(tag & 0xFFFFF);
    // Checked before thread is used as an index into next.
    ASSERT_LT(thread, kThreads);
    EXPECT_EQ(seq, next[thread]) << "thread " << thread << " out of order";
    next[thread] = seq + 1;
  }
}

TEST(PostMessage, QueuedWhenTheWindowGoesIsDroppedWithoutAHandler) {
  g_discarded = 0;
  CPostDlg dialog;
  std::atomic<int> accepted{0};
  RunModal(dialog, [&](QWidget*) {
    // The user-interface thread is busy here, so none of these is delivered before the
    // dialog ends.
    PosterArgs args{&dialog, 0, 100, &accepted};
    HANDLE thread = CreateThread(nullptr, 0, &PostMany, &args, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    // Ends the dialog with all 100 posts still in its queue; each was accepted, yet each must end
    // in CountDiscard and none in the handler.
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(accepted.load(), 100);
  EXPECT_TRUE(dialog.m_posted.empty());
  EXPECT_EQ(g_discarded.load(), 100);
}

TEST(PostMessage, AfterTheWindowIsGoneFailsAndDiscards) {
  g_discarded = 0;
  CPostDlg dialog;
  HWND handle = nullptr;
  RunModal(dialog, [&](QWidget* window) {
    // Saved while the window exists, because GetSafeHwnd() returns null afterwards and the stale
    // handle is needed below.
    handle = dialog.GetSafeHwnd();
    Key(window, Qt::Key_Escape);
  });
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  std::atomic<int> accepted{0};
  PosterArgs args{&dialog, 0, 50, &accepted};
  HANDLE thread = CreateThread(nullptr, 0, &PostMany, &args, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(accepted.load(), 0);
  EXPECT_EQ(g_discarded.load(), 50);
  EXPECT_EQ(::PostMessage(handle, WM_EXAMPLE_POSTED, 0, reinterpret_cast<LPARAM>(new int(0)), &CountDiscard),
            FALSE)
      << "a stale handle names no window";
  EXPECT_EQ(g_discarded.load(), 51);
  // Gives any post that was queued by mistake a chance to arrive before the check that none did.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.m_posted.empty());
}

TEST(PostMessage, ByHandleWhileTheWindowClosesEveryPostIsDeliveredOrDiscarded) {
  g_discarded = 0;
  // On the heap so that it can be destroyed while the poster still runs. The thread uses only the
  // window handle and never touches the dialog object.
  auto dialog = std::make_unique<CPostDlg>();
  std::atomic<bool> stop{false};
  std::atomic<int> attempts{0};
  std::atomic<int> accepted{0};
  std::atomic<HWND> handle{nullptr};
  std::thread poster([&] {
    // Waits until the dialog has published its handle; stop is checked too, so that join() cannot
    // hang if no handle ever appears.
    while (handle.load() == nullptr && !stop.load()) {
      std::this_thread::yield();
    }
    for (int i = 0; !stop.load(); ++i) {
      attempts.fetch_add(1);
      if (::PostMessage(handle.load(), WM_EXAMPLE_POSTED, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(new int(i)), &CountDiscard)) {
        accepted.fetch_add(1);
      }
    }
  });
  RunModal(*dialog, [&](QWidget*) {
    handle = dialog->GetSafeHwnd();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->m_posted.size() > 200; }, 10000));
    dialog->EndDialog(IDOK);
  });
  // Read before the dialog is destroyed, since m_posted goes with it.
  const int delivered = static_cast<int>(dialog->m_posted.size());
  dialog.reset();  // the window object goes while the thread still posts to its handle
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  // The counters are compared only after the thread has ended. With 5000 attempts and 250
  // delivered, for example, 4750 must have been discarded.
  poster.join();
  QCoreApplication::processEvents();
  EXPECT_GT(delivered, 200);
  EXPECT_GT(attempts.load(), accepted.load()) << "posts after the window went fail";
  // Each post was either handled once or discarded once (which frees what it carried).
  EXPECT_EQ(delivered + g_discarded.load(), attempts.load());
}

TEST(PostMessage, ReachesTheOwnerWhileAModalDialogOverItIsOpen) {
  g_discarded = 0;
  CPostDlg main;
  theApp.m_pMainWnd = &main;
  std::atomic<int> accepted{0};
  RunModal(main, [&](QWidget* mainWindow) {
    CExampleDlg inner;  // owned by the main window, which is disabled meanwhile
    RunModal(inner, [&](QWidget* window) {
      PosterArgs args{&main, 0, 10, &accepted};
      HANDLE thread = CreateThread(nullptr, 0, &PostMany, &args, 0, nullptr);
      ASSERT_NE(thread, nullptr);
      EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
      CloseHandle(thread);
      // The inner dialog's event loop delivers the posts to the outer window: being disabled
      // blocks user input, not posted messages.
      EXPECT_TRUE(QTest::qWaitFor([&] { return main.m_posted.size() == 10; }, 5000));
      EXPECT_TRUE(window->isVisible());
      Key(window, Qt::Key_Escape);
    });
    Key(mainWindow, Qt::Key_Escape);
  });
  // main is a local object, so the application must not keep a pointer to it after the test.
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(main.m_posted.size(), 10u);
  EXPECT_EQ(g_discarded.load(), 0);
}

}  // namespace
