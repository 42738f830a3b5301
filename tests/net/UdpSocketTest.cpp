#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "net/UdpSocket.h"
#include "tests/common/TestSupport.h"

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

// Datagrams that arrived together come out of one batch receive, in arrival order, each
// judged alone: the long one is dropped whole without cutting or shifting its neighbours,
// and a short one after a long one in the same batch has its own length.
TEST_F(ReceiveDatagramTest, ABatchJudgesEachDatagramAlone) {
  const std::vector<std::string> sent = {
      std::string(256, 'a'),       std::string(257, 'b'),  "",    std::string(200, 'L'), "short",
      std::string("SN1\0tail", 8), std::string(9000, 'c'), "last"};
  for (const std::string& bytes : sent) {
    ASSERT_TRUE(m_sender.SendTo(bytes, static_cast<std::uint16_t>(m_receiver.port)));
  }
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
  net::DatagramBatch batch;
  std::size_t seen = 0;
  while (seen < expected.size()) {
    const std::size_t n = net::ReceiveDatagrams(m_receiver.socket.Handle(), batch);
    ASSERT_GT(n, 0u) << "after " << seen;
    ASSERT_EQ(n, batch.Count());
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

TEST_F(ReceiveDatagramTest, ABatchReceiveWokenForStopReturnsAtOnce) {
  std::atomic<bool> returned{false};
  std::thread receiver([&] {
    net::DatagramBatch batch;
    (void)net::ReceiveDatagrams(m_receiver.socket.Handle(), batch);
    returned.store(true);
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load()) << "the receive did not block";
  net::WakeReceivers(m_receiver.socket.Handle());
  receiver.join();
  EXPECT_TRUE(returned.load());
}

// Without waiting, a batch receive takes what has arrived and finds nothing at once when
// nothing has; the datagrams it takes are judged as a waiting receive judges them.
TEST_F(ReceiveDatagramTest, ABatchReceiveWithoutWaitingTakesOnlyWhatHasArrived) {
  net::DatagramBatch batch;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(net::ReceiveDatagrams(m_receiver.socket.Handle(), batch, false), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "it waited";
  ASSERT_TRUE(m_sender.SendTo("first", static_cast<std::uint16_t>(m_receiver.port)));
  ASSERT_TRUE(m_sender.SendTo(std::string(300, 'x'), static_cast<std::uint16_t>(m_receiver.port)));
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
