// A host on two segments. The devices of each segment live in a network namespace of their
// own behind the far end of a veth pair (vb for 10.77.0.0/24, vd for 10.78.0.0/24), so a
// probe reaches them only if it really left through va or vc, and their replies come in on
// that interface. Inside a single namespace every address would be local and every reply
// would come in the same way, which would prove nothing.

#include <gtest/gtest.h>

#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/cli/CliHarness.h"
#include "tests/common/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using clitest::Record;

constexpr const char* kInnerFlag = "TOVRASK_CLI_TWO_SEGMENTS";

bool RunOk(const std::vector<std::string>& argv, std::string& error) {
  testutil::Process p(argv);
  const auto status = p.Wait(10s);
  if (!status || !status->exited || status->code != 0) {
    error = argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed: " + p.Stderr() + p.Error();
    return false;
  }
  return true;
}

// A network namespace holding the far end of a veth pair, kept alive by a sleeping process.
struct DeviceSegment {
  std::optional<testutil::Process> holder;
  std::optional<testutil::Process> sim;

  std::string Pid() const { return std::to_string(holder->Pid()); }
  std::vector<std::string> Enter() const { return {"nsenter", "-t", Pid(), "-n", "--"}; }
};

::testing::AssertionResult MakeSegment(DeviceSegment& segment, const std::string& link,
                                       const std::string& cidr, const std::vector<std::string>& simArgs) {
  segment.holder.emplace(
      std::vector<std::string>{"unshare", "-n", "--", "sh", "-c", "echo ready; exec sleep 600"});
  if (segment.holder->ReadLine(10s) != "ready") {
    return ::testing::AssertionFailure() << "unshare -n did not start: " << segment.holder->Stderr();
  }
  std::string error;
  const std::vector<std::string> enter = segment.Enter();
  auto inside = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), enter.begin(), enter.end());
    return argv;
  };
  if (!RunOk({"ip", "link", "set", link, "netns", segment.Pid()}, error) ||
      !RunOk(inside({"ip", "link", "set", "lo", "up"}), error) ||
      !RunOk(inside({"ip", "link", "set", link, "up"}), error) ||
      !RunOk(inside({"ip", "addr", "add", cidr, "dev", link}), error)) {
    return ::testing::AssertionFailure() << error;
  }
  segment.sim = clitest::StartSim(simArgs, enter);
  if (!segment.sim) {
    return ::testing::AssertionFailure() << "tovrask-sim did not get ready in the segment of " << link;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::pair<std::string, std::string>> SerialsAndInterfaces(const std::vector<std::string>& args) {
  const clitest::CliResult r = clitest::RunCli(args);
  std::string error;
  const auto records = clitest::ParseJson(r.out, error);
  EXPECT_TRUE(records) << error << r.out << r.err;
  std::vector<std::pair<std::string, std::string>> found;
  for (const Record& d : records.value_or(std::vector<Record>{})) {
    found.emplace_back(d.at("serial"), d.at("interface") + " " + d.at("source_address"));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string OwnBinary() {
  char path[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

TEST(CliTwoSegments, AllInterfacesFindsTheDevicesOfBothAndNamesEachOnesInterface) {
  TOVRASK_REQUIRE_LAN();
  const std::string self = "CliTwoSegments.AllInterfacesFindsTheDevicesOfBothAndNamesEachOnesInterface";
  if (std::getenv(kInnerFlag) == nullptr) {
    // Run this same case again inside a LAN that has the second pair vc/vd.
    testutil::Process inner({std::string(TOVRASK_SOURCE_DIR) + "/tests/lan/run", "--segments", "2", "env",
                             std::string(kInnerFlag) + "=1", OwnBinary(), "--gtest_filter=" + self});
    const auto status = inner.Wait(120s);
    std::string out;
    while (auto line = inner.ReadLine(0ms)) {
      out += *line + "\n";
    }
    ASSERT_TRUE(status && status->exited) << out << inner.Stderr();
    EXPECT_EQ(status->code, 0) << out << inner.Stderr();
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << "the case must run, not skip:\n" << out;
    return;
  }

  ASSERT_NE(::if_nametoindex("vc"), 0u) << "no second segment";
  DeviceSegment first;
  DeviceSegment second;
  ASSERT_TRUE(MakeSegment(first, "vb", "10.77.0.2/24", {"--devices", "2", "--serial-prefix", "A"}));
  ASSERT_TRUE(MakeSegment(
      second, "vd", "10.78.0.2/24",
      {"--devices", "2", "--serial-prefix", "B", "--first-ip", "10.78.0.101", "--gateway", "10.78.0.1"}));

  using Found = std::vector<std::pair<std::string, std::string>>;
  const Found both = {{"A0001", "va 10.77.0.2"},
                      {"A0002", "va 10.77.0.2"},
                      {"B0001", "vc 10.78.0.2"},
                      {"B0002", "vc 10.78.0.2"}};
  EXPECT_EQ(SerialsAndInterfaces({"scan", "--all-interfaces", "--wait", "1", "--format", "json"}), both);
  EXPECT_EQ(SerialsAndInterfaces(
                {"scan", "--interface", "va", "--interface", "vc", "--wait", "1", "--format", "json"}),
            both);
  // Without a choice the probe follows the default route only, and one named interface
  // reaches only its own segment: the devices are really behind different interfaces.
  const Found firstOnly = {{"A0001", "va 10.77.0.2"}, {"A0002", "va 10.77.0.2"}};
  const Found secondOnly = {{"B0001", "vc 10.78.0.2"}, {"B0002", "vc 10.78.0.2"}};
  EXPECT_EQ(SerialsAndInterfaces({"scan", "--wait", "1", "--format", "json"}), firstOnly);
  EXPECT_EQ(SerialsAndInterfaces({"scan", "--interface", "vc", "--wait", "1", "--format", "json"}),
            secondOnly);

  // A command leaves the same way: set out of vc reaches a device of the second segment.
  const clitest::CliResult set =
      clitest::RunCli({"set", "B0002", "--ip", "10.78.0.55", "--interface", "vc", "--verify", "--wait", "3"});
  EXPECT_EQ(set.code, 0) << set.out << set.err;
  EXPECT_EQ(set.out,
            "Confirmed: B0002 reports ip 10.78.0.55 mask 255.255.255.0 gateway 10.78.0.1 dns 10.77.0.1\n");
}

}  // namespace
