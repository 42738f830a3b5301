// A host on two segments: va (10.77.0.1/24, the default route) and vc (10.78.0.1/24). The
// devices of each segment live in a network namespace of their own behind the far end of
// its veth pair (vb, vd), so a probe reaches them only if it really left through va or vc,
// and their replies come in on that interface. Inside a single namespace every address
// would be local and every reply would come in the same way, which would prove nothing.

#include <gtest/gtest.h>

#include <net/if.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "protocol/DeviceProtocol.h"
#include "tests/cli/CliHarness.h"
#include "tests/common/TestSupport.h"
#include "tests/lan/FarEnd.h"

namespace {

using namespace std::chrono_literals;
using clitest::Record;
using Found = std::vector<std::pair<std::string, std::string>>;

const Found kFirstOnly = {{"A0001", "va 10.77.0.2"}, {"A0002", "va 10.77.0.2"}};
const Found kSecondOnly = {{"B0001", "vc 10.78.0.2"}, {"B0002", "vc 10.78.0.2"}};
const Found kBoth = {{"A0001", "va 10.77.0.2"},
                     {"A0002", "va 10.77.0.2"},
                     {"B0001", "vc 10.78.0.2"},
                     {"B0002", "vc 10.78.0.2"}};

class CliTwoSegments : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVRASK_REQUIRE_LAN();
    ASSERT_NE(::if_nametoindex("vc"), 0u) << "needs the second segment (tests/lan/run --segments 2)";
    ASSERT_TRUE(first.Take("vb", "10.77.0.2/24"));
    ASSERT_TRUE(second.Take("vd", "10.78.0.2/24"));
  }

  void StartDevices() {
    simFirst = lantest::StartSimulator(first, {"--devices", "2", "--serial-prefix", "A"});
    ASSERT_TRUE(simFirst.has_value()) << "tovrask-sim did not get ready behind vb";
    simSecond = lantest::StartSimulator(second, {"--devices", "2", "--serial-prefix", "B", "--first-ip",
                                                 "10.78.0.101", "--gateway", "10.78.0.1"});
    ASSERT_TRUE(simSecond.has_value()) << "tovrask-sim did not get ready behind vd";
  }

  // The serial numbers listed, each with the interface its reply came in on and its sender.
  static Found SerialsAndInterfaces(const clitest::CliResult& r) {
    std::string error;
    const auto records = clitest::ParseJson(r.out, error);
    EXPECT_TRUE(records) << error << r.out << r.err;
    Found found;
    for (const Record& d : records.value_or(std::vector<Record>{})) {
      found.emplace_back(d.at("serial"), d.at("interface") + " " + d.at("source_address"));
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  lantest::FarEnd first;
  lantest::FarEnd second;
  std::optional<testutil::Process> simFirst;
  std::optional<testutil::Process> simSecond;
};

struct ScanCase {
  const char* name;
  std::vector<std::string> choice;
  Found found;
};

class CliTwoSegmentsScan : public CliTwoSegments, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(CliTwoSegmentsScan, ReachesTheSegmentsOfTheChoiceAndNamesEachRepliesInterface) {
  StartDevices();
  std::vector<std::string> args = {"scan", "--wait", "1", "--format", "json"};
  args.insert(args.end(), GetParam().choice.begin(), GetParam().choice.end());
  const clitest::CliResult r = clitest::RunCli(args);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_EQ(SerialsAndInterfaces(r), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, CliTwoSegmentsScan,
    ::testing::Values(ScanCase{"EverySegmentByDefault", {}, kBoth},
                      ScanCase{"AllInterfacesIsTheDefault", {"--all-interfaces"}, kBoth},
                      ScanCase{"BothNamed", {"--interface", "va", "--interface", "vc"}, kBoth},
                      // One named interface reaches only its own segment: the devices are
                      // really behind different interfaces.
                      ScanCase{"OneNamed", {"--interface", "vc"}, kSecondOnly},
                      ScanCase{"DefaultRouteOnly", {"--default-route"}, kFirstOnly}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST_F(CliTwoSegments, SetReachesADeviceOnTheSegmentWithoutTheDefaultRoute) {
  StartDevices();
  const clitest::CliResult set =
      clitest::RunCli({"set", "B0002", "--ip", "10.78.0.55", "--verify", "--wait", "3"});
  EXPECT_EQ(set.code, 0) << set.out << set.err;
  EXPECT_EQ(set.out,
            "Confirmed: B0002 reports ip 10.78.0.55 mask 255.255.255.0 gateway 10.78.0.1 dns 10.77.0.1\n");
  // Named, the interface is the only way out.
  const clitest::CliResult named =
      clitest::RunCli({"set", "B0001", "--ip", "10.78.0.56", "--interface", "vc", "--verify", "--wait", "3"});
  EXPECT_EQ(named.code, 0) << named.out << named.err;
  EXPECT_EQ(named.out,
            "Confirmed: B0001 reports ip 10.78.0.56 mask 255.255.255.0 gateway 10.78.0.1 dns 10.77.0.1\n");
}

TEST_F(CliTwoSegments, AnInterfaceThatRefusesIsAWarningAndOnlyAllRefusingAnError) {
  StartDevices();
  // An IPsec policy that blocks broadcasts out of vc: its sends fail with EPERM.
  ASSERT_TRUE(lantest::Shell("ip xfrm policy add dst 255.255.255.255/32 dev vc dir out action block"));
  const clitest::CliResult one = clitest::RunCli({"scan", "--wait", "1", "--format", "json"});
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(SerialsAndInterfaces(one), kFirstOnly);
  EXPECT_EQ(one.errLines,
            std::vector<std::string>{"tovrask-cli: warning: cannot send out of vc (Operation not "
                                     "permitted); it was sent out of the others"});

  ASSERT_TRUE(lantest::Shell("ip xfrm policy add dst 255.255.255.255/32 dev va dir out action block"));
  const clitest::CliResult both = clitest::RunCli({"scan", "--wait", "1", "--format", "json"});
  EXPECT_EQ(both.code, 3);
  EXPECT_EQ(both.errLines,
            std::vector<std::string>{"tovrask-cli: cannot send to 255.255.255.255:8181 out of va: "
                                     "Operation not permitted; out of vc: Operation not permitted"});
}

TEST_F(CliTwoSegments, ListenShowsOnlyTheRepliesOfTheNamedInterfaceWithTheirFurtherFields) {
  testutil::Process listen =
      clitest::StartCli({"listen", "--interface", "vc", "--wait", "2", "--format", "json"});
  ASSERT_TRUE(clitest::WaitUntilPortTaken(9876));
  // A device behind each far end sends a reply unasked, to the host's address on its
  // segment.
  const auto sendFrom = [](const lantest::FarEnd& end, const std::string& reply, const char* to) {
    bool sent = false;
    EXPECT_TRUE(end.Inside([&] {
      testutil::Peer device(8181);
      sent = device.IsOpen() && device.SendTo(reply, 9876, to);
    }));
    return sent;
  };
  EXPECT_TRUE(
      sendFrom(first,
               protocol::BuildReply({"A0001", "10.77.0.101", "255.255.255.0", "10.77.0.1", "10.77.0.1"},
                                    "02-54-56-00-00-08:TVK-A"),
               "10.77.0.1"));
  EXPECT_TRUE(
      sendFrom(second,
               protocol::BuildReply({"B0001", "10.78.0.101", "255.255.255.0", "10.78.0.1", "10.78.0.1"},
                                    "02-54-56-00-00-09:TVK-B"),
               "10.78.0.1"));
  const clitest::CliResult r = clitest::Finish(listen);
  EXPECT_EQ(r.code, 0) << r.err;
  std::string error;
  const auto records = clitest::ParseJson(r.out, error);
  ASSERT_TRUE(records) << error << r.out;
  ASSERT_EQ(records->size(), 1u) << r.out;
  EXPECT_EQ(records->front().at("serial"), "B0001");
  EXPECT_EQ(records->front().at("interface"), "vc");
  EXPECT_EQ(records->front().at("source_address"), "10.78.0.2");
  EXPECT_EQ(records->front().at("extra"), R"(["02-54-56-00-00-09", "TVK-B"])");
}

}  // namespace
