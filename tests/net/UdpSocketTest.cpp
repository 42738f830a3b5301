#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "net/DatagramRing.h"
#include "net/Interfaces.h"
#include "net/UdpSocket.h"
#include "tests/common/TestSupport.h"

#if defined(__linux__)
#include <linux/io_uring.h>
#include <net/if.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr int kBase = 9876;

TEST(OpenFirstFreePort, BindsTheBasePortWhenFree) {
  TOVRASK_REQUIRE_LAN();
  net::OpenResult r = net::OpenFirstFreePort(kBase);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.attempt, 0);
  EXPECT_EQ(r.port, kBase);
  EXPECT_EQ(net::LocalPort(r.socket.Handle()), kBase);
  int broadcast = 0;
  socklen_t length = sizeof broadcast;
  ASSERT_EQ(::getsockopt(r.socket.Handle(), SOL_SOCKET, SO_BROADCAST, &broadcast, &length), 0);
  EXPECT_EQ(broadcast, 1);
}

TEST(OpenFirstFreePort, TakenBasePortMovesToNext) {
  TOVRASK_REQUIRE_LAN();
  net::UdpSocket held = testutil::HoldPort(kBase);
  ASSERT_TRUE(held.IsOpen());
  net::OpenResult r = net::OpenFirstFreePort(kBase);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.port, kBase + 1);
  EXPECT_EQ(net::LocalPort(r.socket.Handle()), kBase + 1);
}

TEST(OpenFirstFreePort, AllElevenTakenFailsAndReportsOnePastTheLast) {
  TOVRASK_REQUIRE_LAN();
  std::vector<net::UdpSocket> held;
  for (int port = kBase; port <= kBase + 10; ++port) {
    held.push_back(testutil::HoldPort(static_cast<std::uint16_t>(port)));
    ASSERT_TRUE(held.back().IsOpen());
  }
  net::OpenResult r = net::OpenFirstFreePort(kBase);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.attempt, 11);
  EXPECT_EQ(r.port, 9887);
}

TEST(OpenFirstFreePort, ReceiveBufferCanBeAskedFor) {
  TOVRASK_REQUIRE_LAN();
  net::OpenResult r = net::OpenFirstFreePort(kBase);
  ASSERT_TRUE(r.Ok());
  const int before = net::ReceiveBufferSize(r.socket.Handle());
  const int granted = net::SetReceiveBuffer(r.socket.Handle(), 8 << 20);
  EXPECT_GT(before, 0);
  EXPECT_GE(granted, before);  // capped by net.core.rmem_max, never smaller
}

class ReceiveDatagramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVRASK_REQUIRE_LAN();
    m_receiver = net::OpenFirstFreePort(kBase);
    ASSERT_TRUE(m_receiver.Ok());
    ASSERT_TRUE(m_sender.IsOpen());
  }
  net::Received Send(const std::string& bytes) {
    EXPECT_TRUE(m_sender.SendTo(bytes, static_cast<std::uint16_t>(m_receiver.port)));
    m_buffer.assign(protocol::kMaxDatagram + 9, '\0');
    return net::ReceiveDatagram(m_receiver.socket.Handle(), m_buffer.data(), protocol::kMaxDatagram);
  }
  net::OpenResult m_receiver;
  testutil::Peer m_sender;
  std::string m_buffer;
};

TEST_F(ReceiveDatagramTest, DatagramOf256BytesIsKept) {
  const net::Received r = Send(std::string(256, 'a'));
  EXPECT_EQ(r.status, net::ReceiveStatus::Datagram);
  EXPECT_EQ(r.length, 256u);
  EXPECT_EQ(ntohs(r.from.sin_port), m_sender.Port());
}

TEST_F(ReceiveDatagramTest, OversizeDatagramsAreDroppedWhole) {
  for (std::size_t size : {257u, 300u, 1472u, 9000u}) {
    const net::Received r = Send(std::string(size, 'b'));
    EXPECT_EQ(r.status, net::ReceiveStatus::TooLong) << size;
    EXPECT_EQ(r.length, size);
  }
}

TEST_F(ReceiveDatagramTest, EmptyDatagramIsReportedEmpty) {
  EXPECT_EQ(Send("").status, net::ReceiveStatus::Empty);
}

TEST_F(ReceiveDatagramTest, BytesAfterNulAreNotText) {
  const std::string bytes("SN1:1.1.1.1\0tail", 16);
  const net::Received r = Send(bytes);
  ASSERT_EQ(r.status, net::ReceiveStatus::Datagram);
  EXPECT_EQ(r.length, 16u);
  EXPECT_EQ(protocol::TextOf(m_buffer.data(), r.length), "SN1:1.1.1.1");
}

TEST_F(ReceiveDatagramTest, ShortDatagramAfterLongOneIsReadOnItsOwn) {
  const net::Received first = Send(std::string(200, 'L'));
  ASSERT_EQ(first.status, net::ReceiveStatus::Datagram);
  const net::Received second = Send("short");
  ASSERT_EQ(second.status, net::ReceiveStatus::Datagram);
  EXPECT_EQ(protocol::TextOf(m_buffer.data(), second.length), "short");
}

// Whether the system lets this process set up an io_uring as the batch receive does.
bool RingOffered() {
#if defined(__linux__)
  io_uring_params params{};
  params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
  const long ring = ::syscall(__NR_io_uring_setup, 4, &params);
  if (ring < 0) {
    return false;
  }
  ::close(static_cast<int>(ring));
  return true;
#else
  return false;
#endif
}

// The batch receive, each way it can take datagrams: through io_uring (Best, where the
// system offers it) and by recvmmsg.
class BatchReceiveTest : public ReceiveDatagramTest,
                         public ::testing::WithParamInterface<net::DatagramBatch::Method> {
 protected:
  [[nodiscard]] net::DatagramBatch::Method Method() const { return GetParam(); }
  // The receive took the way asked for: io_uring for Best exactly where the system lets
  // this process set a ring up, never for Recvmmsg.
  static void ExpectWay(const net::DatagramBatch& batch, net::DatagramBatch::Method method) {
    EXPECT_EQ(batch.UsedRing(), method == net::DatagramBatch::Method::Best && RingOffered());
  }
  static bool Readable(SOCKET socket, int milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return ::select(static_cast<int>(socket) + 1, &readable, nullptr, nullptr, &limit) > 0;
  }
  void SendAll(const std::vector<std::string>& datagrams) {
    for (const std::string& bytes : datagrams) {
      ASSERT_TRUE(m_sender.SendTo(bytes, static_cast<std::uint16_t>(m_receiver.port)));
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Ways, BatchReceiveTest,
                         ::testing::Values(net::DatagramBatch::Method::Best,
                                           net::DatagramBatch::Method::Recvmmsg),
                         [](const ::testing::TestParamInfo<net::DatagramBatch::Method>& info) {
                           return info.param == net::DatagramBatch::Method::Best ? "Best" : "Recvmmsg";
                         });

// Datagrams that arrived together come out of one batch receive, in arrival order, each
// judged alone: the long one is dropped whole without cutting or shifting its neighbours,
// and a short one after a long one in the same batch has its own length.
TEST_P(BatchReceiveTest, JudgesEachDatagramAlone) {
  SendAll({std::string(256, 'a'), std::string(257, 'b'), "", std::string(200, 'L'), "short",
           std::string("SN1\0tail", 8), std::string(9000, 'c'), "last"});
  struct Expected {
    net::ReceiveStatus status;
    std::size_t length;
    std::string text;
  };
  const std::vector<Expected> expected = {
      {net::ReceiveStatus::Datagram, 256, std::string(256, 'a')},
      {net::ReceiveStatus::TooLong, 257, ""},
      {net::ReceiveStatus::Empty, 0, ""},
      {net::ReceiveStatus::Datagram, 200, std::string(200, 'L')},
      {net::ReceiveStatus::Datagram, 5, "short"},
      {net::ReceiveStatus::Datagram, 8, "SN1"},
      {net::ReceiveStatus::TooLong, 9000, ""},
      {net::ReceiveStatus::Datagram, 4, "last"},
  };
  // Loopback delivers at once, so one receive normally takes all of them; where it
  // takes fewer, the next receives go on in order.
  net::DatagramBatch batch(false, Method());
  std::size_t seen = 0;
  while (seen < expected.size()) {
    const std::size_t n = net::ReceiveDatagrams(m_receiver.socket.Handle(), batch);
    ASSERT_GT(n, 0u) << "after " << seen;
    ASSERT_EQ(n, batch.Count());
    ExpectWay(batch, Method());
    for (std::size_t i = 0; i < n && seen < expected.size(); ++i, ++seen) {
      const net::Received& r = batch.Result(i);
      EXPECT_EQ(r.status, expected[seen].status) << "datagram " << seen;
      EXPECT_EQ(r.length, expected[seen].length) << "datagram " << seen;
      if (r.status == net::ReceiveStatus::Datagram) {
        EXPECT_EQ(protocol::TextOf(batch.Data(i), r.length), expected[seen].text) << "datagram " << seen;
      }
    }
  }
}

TEST_P(BatchReceiveTest, WokenForStopReturnsAtOnce) {
  std::atomic<bool> returned{false};
  std::thread receiver([&] {
    net::DatagramBatch batch(false, Method());
    (void)net::ReceiveDatagrams(m_receiver.socket.Handle(), batch);
    returned.store(true);
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load()) << "the receive did not block";
  net::WakeReceivers(m_receiver.socket.Handle());
  receiver.join();
  EXPECT_TRUE(returned.load());
}

// A receive loop that already took datagrams, then blocks, wakes for its stop as well
// (a ring's receive is armed on the socket by then).
TEST_P(BatchReceiveTest, ALoopThatReceivedBeforeWakesForStop) {
  std::atomic<int> received{0};
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    net::DatagramBatch batch(false, Method());
    while (!stop.load()) {
      const std::size_t n = net::ReceiveDatagrams(m_receiver.socket.Handle(), batch);
      for (std::size_t i = 0; i < n; ++i) {
        if (batch.Result(i).status == net::ReceiveStatus::Datagram) {
          received.fetch_add(1);
        }
      }
    }
  });
  SendAll({"one", "two"});
  for (int tries = 0; tries < 1000 && received.load() < 2; ++tries) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(received.load(), 2);
  stop.store(true);
  net::WakeReceivers(m_receiver.socket.Handle());
  receiver.join();
}

// Without waiting, a batch receive takes what has arrived and finds nothing at once when
// nothing has; the datagrams it takes are judged as a waiting receive judges them.
TEST_P(BatchReceiveTest, WithoutWaitingTakesOnlyWhatHasArrived) {
  net::DatagramBatch batch(false, Method());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(net::ReceiveDatagrams(m_receiver.socket.Handle(), batch, false), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "it waited";
  SendAll({"first", std::string(300, 'x')});
  // Loopback delivers at once; allow the system a moment all the same.
  std::vector<net::ReceiveStatus> statuses;
  std::string firstText;
  for (int tries = 0; tries < 100 && statuses.size() < 2; ++tries) {
    const std::size_t n = net::ReceiveDatagrams(m_receiver.socket.Handle(), batch, false);
    for (std::size_t i = 0; i < n; ++i) {
      if (statuses.empty()) {
        firstText = protocol::TextOf(batch.Data(i), batch.Result(i).length);
      }
      statuses.push_back(batch.Result(i).status);
    }
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(statuses,
            (std::vector<net::ReceiveStatus>{net::ReceiveStatus::Datagram, net::ReceiveStatus::TooLong}));
  EXPECT_EQ(firstText, "first");
  EXPECT_EQ(net::ReceiveDatagrams(m_receiver.socket.Handle(), batch, false), 0u);
}

// More datagrams than one receive takes come over several, all of them, in arrival
// order. A caller that waits on the socket between receives (as the CLI does) looks at
// HasWaiting first: datagrams the system already took from the socket are not seen by a
// poll on it, and none may be left there unseen.
TEST_P(BatchReceiveTest, ManyDatagramsComeOverSeveralReceivesInOrder) {
  constexpr int kDatagrams = 1000;
  (void)net::SetReceiveBuffer(m_receiver.socket.Handle(), 8 << 20);
  net::DatagramBatch batch(false, Method());
  std::vector<std::string> sent;
  for (int i = 0; i < kDatagrams; ++i) {
    sent.push_back("datagram " + std::to_string(i));
  }
  SendAll(sent);
  std::vector<std::string> got;
  while (got.size() < sent.size()) {
    if (!batch.HasWaiting()) {
      ASSERT_TRUE(Readable(m_receiver.socket.Handle(), 5000)) << "after " << got.size();
    }
    const std::size_t n = net::ReceiveDatagrams(m_receiver.socket.Handle(), batch);
    ASSERT_LE(n, net::DatagramBatch::kMaxDatagrams);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(batch.Result(i).status, net::ReceiveStatus::Datagram);
      got.emplace_back(batch.Data(i), batch.Result(i).length);
    }
  }
  EXPECT_EQ(got, sent);
  EXPECT_FALSE(batch.HasWaiting());
}

#if !defined(_WIN32)
// With the origin asked for, each datagram comes with its sender and the interface it
// came in on, and is judged as without.
TEST_P(BatchReceiveTest, WithOriginGivesTheSenderAndTheInterface) {
  ASSERT_TRUE(net::EnablePacketInfo(m_receiver.socket.Handle()));
  net::DatagramBatch batch(true, Method());
  SendAll({std::string(256, 'a'), std::string(257, 'b'), "hello"});
  std::vector<net::Received> results;
  std::vector<unsigned> interfaces;
  std::vector<std::string> texts;
  while (results.size() < 3) {
    const std::size_t n = net::ReceiveDatagrams(m_receiver.socket.Handle(), batch);
    ASSERT_GT(n, 0u);
    ExpectWay(batch, Method());
    for (std::size_t i = 0; i < n; ++i) {
      results.push_back(batch.Result(i));
      interfaces.push_back(batch.Interface(i));
      texts.emplace_back(batch.Data(i),
                         batch.Result(i).status == net::ReceiveStatus::Datagram ? batch.Result(i).length : 0);
    }
  }
  const unsigned loopback = ::if_nametoindex("lo");
  ASSERT_NE(loopback, 0u);
  const std::vector<net::ReceiveStatus> statuses = {net::ReceiveStatus::Datagram, net::ReceiveStatus::TooLong,
                                                    net::ReceiveStatus::Datagram};
  const std::vector<std::string> expected = {std::string(256, 'a'), "", "hello"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(results[i].status, statuses[i]) << i;
    EXPECT_EQ(texts[i], expected[i]) << i;
    EXPECT_EQ(ntohs(results[i].from.sin_port), m_sender.Port()) << i;
    EXPECT_EQ(results[i].from.sin_addr.s_addr, htonl(INADDR_LOOPBACK)) << i;
    EXPECT_EQ(interfaces[i], loopback) << i;
  }
  EXPECT_EQ(results[1].length, 257u);
}

// A receive timeout set on the socket ends a waiting batch receive as it ends recvfrom.
TEST_P(BatchReceiveTest, TheSocketsReceiveTimeoutEndsAWait) {
  timeval timeout{0, 20'000};
  ASSERT_EQ(::setsockopt(m_receiver.socket.Handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout), 0);
  net::DatagramBatch batch(false, Method());
  // A wait with a timeout is ended early (EINTR) when the system has work of its own
  // queued for this thread, as after a ring that an earlier case of this process took
  // down; the timeout is looked for after that.
  std::size_t n = 0;
  int error = 0;
  do {
    errno = 0;
    n = net::ReceiveDatagrams(m_receiver.socket.Handle(), batch);
    error = errno;
  } while (n == 0 && error == EINTR);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(error == EAGAIN || error == EWOULDBLOCK) << error;
  SendAll({"after the timeout"});
  ASSERT_EQ(net::ReceiveDatagrams(m_receiver.socket.Handle(), batch), 1u);
  EXPECT_EQ(std::string(batch.Data(0), batch.Result(0).length), "after the timeout");
}
#endif

#if defined(__linux__)
// The ring's buffers run out when more datagrams come than it has buffers before they
// are taken: the armed receive ends, the rest wait in the socket's buffer, and the next
// receives arm it again and take every one, in order.
TEST_F(ReceiveDatagramTest, ARingWithFewBuffersTakesEveryDatagramInOrder) {
  if (!RingOffered()) {
    GTEST_SKIP() << "this system refuses io_uring";
  }
  std::unique_ptr<net::DatagramRing> ring = net::DatagramRing::Open(m_receiver.socket.Handle(), false, 4);
  ASSERT_NE(ring, nullptr);
  constexpr int kDatagrams = 100;
  std::vector<std::string> sent;
  for (int i = 0; i < kDatagrams; ++i) {
    sent.push_back("datagram " + std::to_string(i));
    ASSERT_TRUE(m_sender.SendTo(sent.back(), static_cast<std::uint16_t>(m_receiver.port)));
  }
  std::array<net::Received, net::DatagramBatch::kMaxDatagrams> results{};
  std::array<const char*, net::DatagramBatch::kMaxDatagrams> data{};
  std::array<unsigned, net::DatagramBatch::kMaxDatagrams> interfaces{};
  std::vector<std::string> got;
  for (int receives = 0; got.size() < sent.size() && receives < 10 * kDatagrams; ++receives) {
    bool unsupported = false;
    const std::size_t n = ring->Receive(true, {results, data, interfaces}, unsupported);
    ASSERT_FALSE(unsupported);
    ASSERT_LE(n, 4u) << "more datagrams at once than buffers";
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(results[i].status, net::ReceiveStatus::Datagram);
      got.emplace_back(data[i], results[i].length);
    }
  }
  EXPECT_EQ(got, sent);
}

TEST(DatagramRing, TakesOnlyAPowerOfTwoOfBuffers) {
  TOVRASK_REQUIRE_LAN();
  if (!RingOffered()) {
    GTEST_SKIP() << "this system refuses io_uring";
  }
  net::OpenResult opened = net::OpenFirstFreePort(kBase);
  ASSERT_TRUE(opened.Ok());
  EXPECT_NE(net::DatagramRing::Open(opened.socket.Handle(), false, 4), nullptr);
  for (unsigned buffers : {0u, 3u, 100u, 65536u}) {
    EXPECT_EQ(net::DatagramRing::Open(opened.socket.Handle(), false, buffers), nullptr) << buffers;
  }
}
#endif

// Once the batch and its socket are gone, the port is free at once for the next program
// (a receive still armed on the socket would hold it a while).
TEST_P(BatchReceiveTest, ThePortIsFreeOnceTheBatchAndItsSocketAreGone) {
  const int port = m_receiver.port;
  {
    auto batch = std::make_unique<net::DatagramBatch>(false, Method());
    SendAll({"one"});
    ASSERT_EQ(net::ReceiveDatagrams(m_receiver.socket.Handle(), *batch), 1u);
    batch.reset();
    m_receiver.socket = net::UdpSocket();
  }
  net::OpenResult again = net::OpenFirstFreePort(kBase);
  ASSERT_TRUE(again.Ok());
  EXPECT_EQ(again.port, port);
}

TEST(SendToBroadcast, LeavesTheBoundPortForTheDevicePort) {
  TOVRASK_REQUIRE_LAN();
  testutil::Peer device(protocol::kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  net::OpenResult tool = net::OpenFirstFreePort(kBase);
  ASSERT_TRUE(tool.Ok());
  ASSERT_TRUE(net::SendToBroadcast(tool.socket.Handle(), protocol::kProbe.data(), protocol::kProbe.size()));
  const auto got = device.Receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, "hello gateway all");
  EXPECT_EQ(ntohs(got->from.sin_port), kBase);
}

TEST(ReceiveLoop, StopEndsABlockedLoopPromptly) {
  TOVRASK_REQUIRE_LAN();
  net::OpenResult r = net::OpenFirstFreePort(kBase);
  ASSERT_TRUE(r.Ok());
  net::ReceiveLoop loop(r.socket.Handle());
  std::vector<std::string> seen;  // written by the loop only, read after the join
  std::atomic<int> count{0};
  std::thread runner([&] {
    loop.Run([&](std::string_view d, const sockaddr_in&) {
      seen.emplace_back(d);
      count.fetch_add(1);
    });
  });
  testutil::Peer sender;
  ASSERT_TRUE(sender.SendTo("one", static_cast<std::uint16_t>(r.port)));
  // Give the loop the datagram before stopping it; then it sits blocked in recvfrom.
  for (int i = 0; i < 400 && count.load() == 0; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  loop.Stop();
  runner.join();  // a loop that did not wake would hang here and time the test out
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "one");
  EXPECT_TRUE(loop.StopRequested());
}

}  // namespace
