// The program as a session ends it: SIGTERM at logout, SIGINT from the terminal. Either
// closes the window as its close box does, and the process ends through main() with
// status 0, its socket released.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/common/Process.h"
#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {
namespace {

// Whether a UDP socket of this network namespace is bound to the port.
bool UdpPortBound(std::uint16_t port) {
  char wanted[8];
  (void)std::snprintf(wanted, sizeof wanted, ":%04X", port);
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    // "  sl  local_address rem_address ...": the local address is the second field.
    const std::size_t start = line.find(':') + 2;
    const std::size_t end = line.find(' ', start);
    const std::string local = line.substr(start, end - start);
    if (local.size() >= 5 && local.compare(local.size() - 5, 5, wanted) == 0) {
      return true;
    }
  }
  return false;
}

class SignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalTest, EndsTheProgramAsClosingItsWindowDoes) {
  TOVRASK_REQUIRE_LAN();
  ASSERT_FALSE(UdpPortBound(9876));
  testutil::Process program({testutil::BinaryPath("app/Tovrask")});
  ASSERT_TRUE(program.Started()) << program.Error();
  // The window has opened its socket at the end of its initialisation.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!UdpPortBound(9876) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(UdpPortBound(9876)) << "the program did not open its socket; " << program.Stderr();

  ASSERT_TRUE(program.Signal(GetParam()));
  const auto status = program.Wait(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << "the program is still running";
  EXPECT_TRUE(status->exited) << "ended by signal " << status->signal;
  EXPECT_EQ(status->code, 0) << program.Stderr();
  EXPECT_FALSE(UdpPortBound(9876));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

}  // namespace
}  // namespace wndtest
