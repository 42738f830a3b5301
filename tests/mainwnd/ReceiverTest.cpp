// The receiver and its hand-over, through the real window and real datagrams: what is
// dropped, what is kept, what a Scan does to replies already handed over, and closing
// while a flood of replies comes in.

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include "tests/common/Process.h"
#endif
#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {
namespace {

class ReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVRASK_REQUIRE_LAN();
    App();
    dlg = std::make_unique<TestDeviceListDlg>();
  }

  // Sends `bytes`, then a good reply; once the good one is listed, `bytes` has been dealt
  // with too (loopback keeps the order).
  void SendThenSentinel(const std::string& bytes) {
    ASSERT_TRUE(SendToProgram(bytes));
    ASSERT_TRUE(SendToProgram(Reply("SENTINEL", "10.77.0.200")));
    ASSERT_TRUE(WaitFor([&] {
      const auto rows = dlg->Rows();
      return !rows.empty() && rows.back().serial == "SENTINEL";
    }));
    Pump(50ms);
  }

  ModalDriver driver;
  std::unique_ptr<TestDeviceListDlg> dlg;
};

std::string Padded(std::string text, std::size_t length, char pad = 'x') {
  text.resize(std::max(text.size(), length), pad);
  return text;
}

struct DatagramCase {
  const char* name;
  std::string bytes;
};

std::string WithNulAt(std::string text, std::size_t at) {
  text[at] = '\0';
  return text;
}

class DroppedDatagramTest : public ReceiverTest, public ::testing::WithParamInterface<DatagramCase> {};

TEST_P(DroppedDatagramTest, LeavesTheListUnchangedAndTheReceiverRunning) {
  driver.Run(*dlg, [&] {
    SendThenSentinel(GetParam().bytes);
    const auto rows = dlg->Rows();
    ASSERT_EQ(rows.size(), 1u) << "the dropped datagram added a row";
    EXPECT_EQ(rows[0].number, "1");
    EXPECT_EQ(dlg->Devices().size(), 1u);
  });
}

const std::string kFields = "SN0001:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1:";  // 51 characters

INSTANTIATE_TEST_SUITE_P(
    Receiver, DroppedDatagramTest,
    ::testing::Values(DatagramCase{"SixtyCharacters", Padded(kFields, 60)},
                      DatagramCase{"NulWithinTheFirst61Bytes", WithNulAt(Padded(kFields, 120), 58)},
                      DatagramCase{"Empty", ""}, DatagramCase{"Bytes257", Padded(kFields, 257)},
                      DatagramCase{"Bytes300", Padded(kFields, 300)},
                      DatagramCase{"Bytes60000", Padded(kFields, 60000)},
                      DatagramCase{"FewerThanFiveFields", Padded("SN0001:10.77.0.101:255.255.255.0:", 80)},
                      DatagramCase{"SerialOverNineteen",
                                   Padded("SN345678901234567890:1.2.3.4:5.6.7.8:9.9.9.9:1.1.1.1:", 70)}),
    [](const ::testing::TestParamInfo<DatagramCase>& info) { return std::string(info.param.name); });

class KeptDatagramTest : public ReceiverTest, public ::testing::WithParamInterface<DatagramCase> {};

TEST_P(KeptDatagramTest, BecomesARow) {
  driver.Run(*dlg, [&] {
    SendThenSentinel(GetParam().bytes);
    const auto rows = dlg->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, "SN0001");
    EXPECT_EQ(rows[0].ip, "10.77.0.101");
    EXPECT_EQ(dlg->Devices()[0].dns, std::string("10.77.0.1"));
  });
}

INSTANTIATE_TEST_SUITE_P(
    Receiver, KeptDatagramTest,
    ::testing::Values(DatagramCase{"SixtyOneCharacters", Padded(kFields, 61)},
                      DatagramCase{"Bytes256", Padded(kFields, 256)},
                      DatagramCase{"NulAfterTheFirst61Bytes", WithNulAt(Padded(kFields, 120), 61)}),
    [](const ::testing::TestParamInfo<DatagramCase>& info) { return std::string(info.param.name); });

TEST_F(ReceiverTest, AShortDatagramAfterALongOneIsReadOnItsOwn) {
  // 61 characters with four fields closed: a fifth ':' from the long datagram's tail at
  // index 61 would make it a reply.
  const std::string fourFields = "ABCDEFGHIJKLMNOPQRS:111.111.111.111:255.255.255.255:10.0.0.1";
  ASSERT_EQ(fourFields.size(), 60u);
  const std::string shortOne = fourFields + ":";  // 61 characters, four fields
  std::string longOne = Padded(kFields, 200, ':');
  driver.Run(*dlg, [&] {
    ASSERT_TRUE(SendToProgram(longOne));
    SendThenSentinel(shortOne);
    const auto rows = dlg->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, "SN0001");
    EXPECT_EQ(rows[1].serial, "SENTINEL");
  });
}

TEST_F(ReceiverTest, RepliesHandedOverBeforeAScanPressGoWithTheOldList) {
  driver.Run(*dlg, [&] {
    ASSERT_TRUE(SendToProgram(Reply("STALE1", "10.77.0.70")));
    // Wait without handling events: the reply is handed over, its message not yet taken.
    for (int i = 0; i < 500 && dlg->PendingCount() == 0; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(dlg->PendingCount(), 1u);
    ASSERT_TRUE(dlg->Rows().empty());

    Click(Control(*dlg, IDC_SCAN));
    EXPECT_TRUE(dlg->Rows().empty());
    Pump(200ms);
    EXPECT_TRUE(dlg->Rows().empty()) << "a reply from before the press showed up after its clear";
    ASSERT_TRUE(SendToProgram(Reply("FRESH1", "10.77.0.71")));
    ASSERT_TRUE(WaitFor([&] { return !dlg->Rows().empty(); }));
    EXPECT_EQ(dlg->Rows()[0].serial, "FRESH1");
    EXPECT_EQ(dlg->Rows()[0].number, "1");
  });
}

TEST_F(ReceiverTest, ABurstIsAddedInArrivalOrderWithRecordsRowForRow) {
  constexpr int kReplies = 2000;
  driver.Run(*dlg, [&] {
    for (int i = 0; i < kReplies; ++i) {
      char serial[20];
      std::snprintf(serial, sizeof serial, "B%05d", i);
      ASSERT_TRUE(SendToProgram(Reply(serial, "10.77.1." + std::to_string(i % 250))));
      // In steps the socket's buffer holds (the namespace's kernel limit is small), while
      // the window goes on handling its messages.
      if (i % 200 == 199) {
        ASSERT_TRUE(WaitFor([&] {
          return static_cast<std::size_t>(dlg->List().GetItemCount()) + dlg->PendingCount() >=
                 static_cast<std::size_t>(i + 1);
        }));
      }
    }
    ASSERT_TRUE(WaitFor([&] { return dlg->Rows().size() == kReplies; }, 20000ms)) << dlg->Rows().size();
    const auto rows = dlg->Rows();
    for (int i = 0; i < kReplies; ++i) {
      char serial[20];
      std::snprintf(serial, sizeof serial, "B%05d", i);
      ASSERT_EQ(rows[i].serial, serial) << "row " << i;
      ASSERT_EQ(rows[i].number, std::to_string(i + 1));
      ASSERT_EQ(dlg->Devices()[i].serial, rows[i].serial);
    }
  });
}

// Replies that come one by one, with pauses of none to a few milliseconds between them,
// each become a row with no later reply to push them along: the window looking again for
// more and the receiver posting for a reply never miss each other.
TEST_F(ReceiverTest, RepliesComingOneByOneEachBecomeARowWithoutWaitingForTheNext) {
  driver.Run(*dlg, [&] {
    std::mt19937 random(5);
    for (std::size_t i = 0; i < 200; ++i) {
      ASSERT_TRUE(SendToProgram(Reply("ONE" + std::to_string(i), "10.77.3.1")));
      ASSERT_TRUE(WaitFor([&] { return dlg->Rows().size() == i + 1; }, 3000ms)) << "reply " << i;
      Pump(std::chrono::milliseconds(random() % 4));
    }
    const auto rows = dlg->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].serial, "ONE" + std::to_string(i));
    }
  });
}

// More replies queued than one message takes: the rest follow in later batches, in order.
TEST_F(ReceiverTest, AQueueLongerThanOneBatchIsAddedCompletelyAndInOrder) {
  constexpr std::size_t kReplies = TestDeviceListDlg::kMaxBatch + 1000;
  driver.Run(*dlg, [&] {
    // The window handles no events meanwhile, so everything waits in the queue; the
    // sender keeps pace with the receiver so the socket's buffer never overflows.
    std::size_t sent = 0;
    while (sent < kReplies) {
      for (int i = 0; i < 100 && sent < kReplies; ++i, ++sent) {
        char serial[20];
        std::snprintf(serial, sizeof serial, "Q%05zu", sent);
        ASSERT_TRUE(SendToProgram(Reply(serial, "10.77.2.1")));
      }
      for (int i = 0; i < 1000 && dlg->PendingCount() < sent; ++i) {
        std::this_thread::sleep_for(1ms);
      }
      ASSERT_EQ(dlg->PendingCount(), sent) << "the receiver fell behind";
    }
    ASSERT_TRUE(dlg->Rows().empty());
    ASSERT_TRUE(WaitFor([&] { return dlg->Rows().size() == kReplies; }, 30000ms)) << dlg->Rows().size();
    const auto rows = dlg->Rows();
    for (std::size_t i = 0; i < kReplies; ++i) {
      char serial[20];
      std::snprintf(serial, sizeof serial, "Q%05zu", i);
      ASSERT_EQ(rows[i].serial, serial) << "row " << i;
      ASSERT_EQ(rows[i].number, std::to_string(i + 1));
    }
    EXPECT_EQ(dlg->PendingCount(), 0u);
  });
}

// The time text is made anew once the second has changed: a reply received a second after
// another carries its own time of reception, not the earlier one's.
TEST_F(ReceiverTest, EachReplyCarriesTheSecondItWasReceivedIn) {
  driver.Run(*dlg, [&] {
    auto now = [] { return CTime::GetCurrentTime().Format("%Y-%m-%d %H:%M:%S"); };
    std::vector<std::string> before;
    std::vector<std::string> after;
    for (int i = 0; i < 2; ++i) {
      if (i > 0) {
        // Into the next second of the clock.
        const CString first = now();
        ASSERT_TRUE(WaitFor([&] { return now() != first; }, 3000ms));
      }
      before.push_back(now().Bytes());
      ASSERT_TRUE(SendToProgram(Reply("TIME" + std::to_string(i), "10.77.0.9")));
      ASSERT_TRUE(WaitFor([&] { return dlg->Rows().size() == static_cast<std::size_t>(i + 1); }));
      after.push_back(now().Bytes());
    }
    const auto rows = dlg->Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_GE(rows[i].time, before[i]) << "row " << i;
      EXPECT_LE(rows[i].time, after[i]) << "row " << i;
    }
    EXPECT_GT(rows[1].time, rows[0].time);
    KeyToFocus(kKeyEscape);
  });
}

// The window with its drain in the test's hands.
class CDrainingDlg : public TestDeviceListDlg {
 public:
  using CDeviceListDlg::DrainReplies;
};

// A drain that took one batch of a longer queue leaves the rest with the window; a Scan
// pressed then adds that rest and what was queued since to the old list before its clear,
// and its drain without a limit ends.
TEST_F(ReceiverTest, AScanAfterAPartialDrainAddsTheRestBeforeItsClear) {
  constexpr std::size_t kReplies = TestDeviceListDlg::kMaxBatch + 1000;
  dlg.reset();
  auto window = std::make_unique<CDrainingDlg>();
  auto queue = [&](std::size_t from, std::size_t count) {
    for (std::size_t sent = from; sent < from + count;) {
      for (int i = 0; i < 100 && sent < from + count; ++i, ++sent) {
        char serial[20];
        std::snprintf(serial, sizeof serial, "P%05zu", sent);
        ASSERT_TRUE(SendToProgram(Reply(serial, "10.77.2.1")));
      }
      for (int i = 0; i < 1000 && window->PendingCount() < sent - from; ++i) {
        std::this_thread::sleep_for(1ms);
      }
      ASSERT_EQ(window->PendingCount(), sent - from) << "the receiver fell behind";
    }
  };
  driver.Run(*window, [&] {
    queue(0, kReplies);
    window->DrainReplies(TestDeviceListDlg::kMaxBatch);
    ASSERT_EQ(window->Rows().size(), TestDeviceListDlg::kMaxBatch);
    ASSERT_EQ(window->PendingCount(), 0u) << "the queue is taken whole";
    queue(kReplies, 10);
    ASSERT_EQ(window->Rows().size(), TestDeviceListDlg::kMaxBatch);
    Click(Control(*window, IDC_SCAN));
    EXPECT_TRUE(window->Rows().empty());
    EXPECT_TRUE(window->Devices().empty());
    Pump(200ms);
    EXPECT_TRUE(window->Rows().empty()) << "replies accepted before the Scan went into the new list";
    EXPECT_EQ(window->PendingCount(), 0u);
    KeyToFocus(kKeyEscape);
  });
}

#ifndef _WIN32  // FIXME: starts tovrask-sim through tests/common/Process, which is POSIX only
TEST_F(ReceiverTest, ClosingDuringAFloodOfRepliesEndsPromptlyAndCleanly) {
  testutil::Process sim({testutil::BinaryPath("sim/tovrask-sim"), "--devices", "5000"});
  ASSERT_TRUE(sim.Started()) << sim.Error();
  std::this_thread::sleep_for(300ms);

  // A second source that keeps sending until the window is gone.
  std::atomic<bool> flooding{true};
  std::atomic<long> sent{0};
  std::thread flood([&] {
    net::UdpSocket sock(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ::inet_addr("127.0.0.1");
    to.sin_port = htons(9876);
    const std::string reply = Reply("FLOOD1", "10.77.0.80");
    for (long i = 0; flooding.load() && i < 2'000'000; ++i) {
      if (net::SendTo(sock.Handle(), reply.data(), reply.size(), to)) {
        sent.fetch_add(1);
      }
    }
  });

  const auto start = std::chrono::steady_clock::now();
  const INT_PTR result = driver.Run(*dlg, [&] {
    Click(Control(*dlg, IDC_SCAN));
    Click(Control(*dlg, IDC_SCAN));
    ASSERT_TRUE(WaitFor([&] { return dlg->Rows().size() > 1000; }, 20000ms));
    KeyToFocus(kKeyEscape);
  });
  const auto closed = std::chrono::steady_clock::now();
  flooding.store(false);
  flood.join();

  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(driver.ForcedClose());
  EXPECT_FALSE(dlg->ReceiverRunning());
  EXPECT_GT(sent.load(), 0);
  dlg.reset();
  // Not a timing goal, a guard against a close that waits for the flood to end.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(closed - start).count(), 60);
}
#endif

}  // namespace
}  // namespace wndtest
