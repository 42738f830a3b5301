// The scanner's receive on its own: replies taken in batches keep their order, their
// sender and interface, and none is lost when a handler stops in the middle of a batch.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/Scanner.h"
#include "protocol/DeviceProtocol.h"
#include "tests/common/TestSupport.h"

namespace {

using namespace std::chrono_literals;

std::string ReplyOf(const std::string& serial) {
  return protocol::BuildReply({serial, "10.77.0.101", "255.255.255.0", "10.77.0.1", "10.77.0.1"}, "TVK");
}

TEST(Scanner, RepliesOfABatchAfterAStopWaitForTheNextCollect) {
  TOVRASK_REQUIRE_LAN();
  cli::Scanner scanner;
  ASSERT_TRUE(scanner.Open(9876));
  testutil::Peer device;
  // Sent before the first Collect, so that one receive takes them all.
  const std::vector<std::string> sent = {"S1", "S2", "short", "S3", "S4"};
  for (const std::string& serial : sent) {
    ASSERT_TRUE(device.SendTo(serial == "short" ? std::string(60, 'x') : ReplyOf(serial),
                              static_cast<std::uint16_t>(scanner.Port())));
  }
  std::this_thread::sleep_for(50ms);

  std::vector<std::string> seen;
  std::vector<std::string> rejected;
  const auto reject = [&](const std::string&, const char* why) { rejected.emplace_back(why); };
  scanner.Collect(
      cli::Clock::now() + 2s,
      [&](const cli::Reply& reply) {
        seen.emplace_back(reply.record.serial);
        EXPECT_EQ(ntohs(reply.from.sin_port), device.Port());
        EXPECT_EQ(reply.interfaceName, "lo");
        return false;  // stop at the first
      },
      reject);
  ASSERT_EQ(seen, std::vector<std::string>{"S1"});

  scanner.Collect(
      cli::Clock::now() + 300ms,
      [&](const cli::Reply& reply) {
        seen.emplace_back(reply.record.serial);
        return true;
      },
      reject);
  EXPECT_EQ(seen, (std::vector<std::string>{"S1", "S2", "S3", "S4"}));
  EXPECT_EQ(rejected, std::vector<std::string>{"text shorter than 61 characters"});
}

}  // namespace
