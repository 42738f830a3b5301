// tovrask-sim as a program over real sockets in the isolated LAN: a test socket probes
// and commands it and checks every byte that comes back, and its event lines.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/UdpSocket.h"
#include "tests/common/Process.h"
#include "tests/common/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Seventeen bytes, sent without a terminating NUL because the string's own size is used.
const std::string kProbe = "hello gateway all";

std::string Reply(int number, const std::string& ip = "", const std::string& rest = "") {
  char serial[8];
  std::snprintf(serial, sizeof serial, "SN%04d", number);
  char mac[24];
  std::snprintf(mac, sizeof mac, "02-54-56-00-00-%02X", number);
  const std::string address = ip.empty() ? "10.77.0." + std::to_string(100 + number) : ip;
  const std::string addresses = rest.empty() ? "255.255.255.0:10.77.0.1:10.77.0.1" : rest;
  const std::size_t first = addresses.find(':');
  const std::size_t second = addresses.find(':', first + 1);
  return protocol::BuildReply({serial, address, addresses.substr(0, first),
                               addresses.substr(first + 1, second - first - 1), addresses.substr(second + 1)},
                              std::string(mac) + ":TVK-SIM");
}

// Drops sender and destination, so that one vector comparison checks number, order and content of
// the datagrams together.
std::vector<std::string> Bytes(const std::vector<testutil::Peer::Datagram>& datagrams) {
  std::vector<std::string> bytes;
  for (const auto& d : datagrams) {
    bytes.push_back(d.bytes);
  }
  return bytes;
}

// The event lines that contain all the given pieces.
std::vector<std::string> Matching(const std::vector<std::string>& lines,
                                  const std::vector<std::string>& pieces) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    bool all = true;
    for (const std::string& piece : pieces) {
      // A plain substring search, in which the order of the pieces does not matter. Callers
      // therefore put closing quotes or commas into a piece where a longer value could also match:
      // "length":17, does not match 170.
      all = all && line.find(piece) != std::string::npos;
    }
    if (all) {
      found.push_back(line);
    }
  }
  return found;
}

// Runs one simulator process per test and talks to it through one socket. A test calls Start
// first, since m_sim is empty until then and the other helpers dereference it. The helpers use
// ASSERT macros, which leave only the helper itself, so callers wrap Start in
// ASSERT_NO_FATAL_FAILURE to end the test as well.
class SimProgram : public ::testing::Test {
 protected:
  // A skip or fatal failure raised here keeps the test body from running, so no simulator is
  // started.
  void SetUp() override { TOVRASK_REQUIRE_LAN(); }

  // Starts the simulator with --events and the given options and waits for its ready line.
  void Start(std::vector<std::string> args) {
    // The program path must come first and --events next; the test's own options follow them.
    args.insert(args.begin(), {testutil::BinaryPath("sim/tovrask-sim"), "--events"});
    m_sim.emplace(args);
    ASSERT_TRUE(m_sim->Started()) << m_sim->Error();
    // Nothing may be sent before this line arrives, since a datagram sent to a port not yet bound
    // is lost. SimRefused expects empty stdout when the bind fails, so the line also tells that
    // the bind succeeded.
    const auto ready = m_sim->ReadLine(10s);
    ASSERT_TRUE(ready.has_value()) << "no ready line; stderr: " << m_sim->Stderr();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    ASSERT_EQ(ready->rfind("{\"event\":\"ready\",", 0), 0u) << *ready;
    // Reading has consumed the line and Events will not return it again, so it is kept for tests
    // that check the port, the address or the whole log.
    m_ready = *ready;
  }

  // Sends bytes to the simulator at 127.0.0.1.
  void Send(const std::string& bytes, std::uint16_t port = 8181) {
    ASSERT_TRUE(m_tool.SendTo(bytes, port)) << "sending " << bytes.size() << " bytes";
  }

  // The event lines that came until none did for a while.
  std::vector<std::string> Events() { return m_sim->ReadLines(300ms); }

  // Stops the simulator and checks that it ended with status 0.
  void StopAndExpectCleanExit() {
    ASSERT_TRUE(m_sim->Signal(SIGTERM));
    const auto status = m_sim->Wait(10s);
    // An empty status means that the wait ran out, which is reported apart from a wrong exit
    // status.
    ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
    EXPECT_EQ(*status, (testutil::Process::Status{true, 0, 0})) << m_sim->Stderr();
  }

  testutil::Peer m_tool;  // the test's own socket in the role of the tool
  // Optional because the options are known only in the test body, where Start creates the process.
  std::optional<testutil::Process> m_sim;
  std::string m_ready;
};

TEST_F(SimProgram, BroadcastProbeGetsOneReplyPerDeviceInOrder) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "3"}));
  EXPECT_NE(m_ready.find("\"port\":8181,\"bind\":\"0.0.0.0\",\"devices\":3"), std::string::npos) << m_ready;
  // The probe leaves through m_tool's own socket, so the replies come back to the port that m_tool
  // listens on.
  ASSERT_TRUE(net::SendToBroadcast(m_tool.Handle(), kProbe.data(), kProbe.size(), 8181));
  const auto replies = m_tool.ReceiveAll();
  EXPECT_EQ(Bytes(replies), (std::vector<std::string>{Reply(1), Reply(2), Reply(3)}));
  for (const auto& reply : replies) {
    // Replies must come from the port that was probed, not from some other port of the simulator.
    EXPECT_EQ(ntohs(reply.from.sin_port), 8181);
  }
  const auto lines = Events();
  // One probe must be logged once, whatever the number of devices, and with the sender's port. The
  // replies get their own lines, one per device.
  EXPECT_EQ(Matching(lines, {R"("event":"received","kind":"probe")", R"("length":17,)",
                             ",\"port\":" + std::to_string(m_tool.Port()) + ","})
                .size(),
            1u);
  EXPECT_EQ(Matching(lines, {R"("event":"reply")"}).size(), 3u);
  EXPECT_EQ(
      Matching(lines, {R"("event":"reply","device":2,"serial":"SN0002")", "\"text\":\"" + Reply(2) + "\""})
          .size(),
      1u);
}

TEST_F(SimProgram, ProbeWithTrailingNulIsAnsweredOtherTextIsNot) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2"}));
  // The s suffix keeps the NUL, making 18 bytes. As a plain literal the text would end at the NUL
  // and this would be the ordinary probe.
  Send("hello gateway all\0"s);
  EXPECT_EQ(Bytes(m_tool.ReceiveAll()), (std::vector<std::string>{Reply(1), Reply(2)}));
  // Also 18 bytes long, so it is the extra byte's value and not the length that decides whether
  // there is an answer.
  Send("hello gateway all!");
  EXPECT_TRUE(m_tool.ReceiveAll().empty());
}

TEST_F(SimProgram, ReplyToBroadcastSendsToTheLimitedBroadcastAtTheProbesPort) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2", "--reply-to", "broadcast"}));
  Send(kProbe);
  for (int number = 1; number <= 2; ++number) {
    const auto got = m_tool.Receive(3s);
    ASSERT_TRUE(got.has_value()) << "reply " << number;
    EXPECT_EQ(got->bytes, Reply(number));
    EXPECT_EQ(got->destination, "255.255.255.255");
  }
  EXPECT_EQ(Matching(Events(), {R"("event":"reply")",
                                "\"to\":\"255.255.255.255\",\"port\":" + std::to_string(m_tool.Port()) + ","})
                .size(),
            2u);
}

TEST_F(SimProgram, CommandChangesTheNextReplies) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "3"}));
  // The fields are serial, address, mask, gateway and DNS address, in that order.
  const std::string command = "SN0002:10.77.0.9:255.255.0.0:10.77.0.2:8.8.8.8";
  ASSERT_TRUE(net::SendToBroadcast(m_tool.Handle(), command.data(), command.size(), 8181));
  EXPECT_TRUE(m_tool.ReceiveAll().empty()) << "a command is not answered";
  Send(kProbe);
  // Only device 2 changes. It keeps its place in the reply order and its MAC, which Reply still
  // derives from the number 2.
  EXPECT_EQ(
      Bytes(m_tool.ReceiveAll()),
      (std::vector<std::string>{Reply(1), Reply(2, "10.77.0.9", "255.255.0.0:10.77.0.2:8.8.8.8"), Reply(3)}));
  const auto lines = Events();
  EXPECT_EQ(
      Matching(lines, {R"("event":"received","kind":"command")", R"("serial":"SN0002")", R"("applied":true)"})
          .size(),
      1u);
  // The state line must show the complete settings before and after the command. Its serial_hex is
  // the serial byte by byte: 53 4e 30 30 30 32 is SN0002.
  EXPECT_EQ(
      Matching(
          lines,
          {R"({"event":"state","device":2,"serial":"SN0002","serial_hex":"534e30303032",)"
           R"("old":{"ip":"10.77.0.102","mask":"255.255.255.0","gateway":"10.77.0.1","dns":"10.77.0.1"},)"
           R"("new":{"ip":"10.77.0.9","mask":"255.255.0.0","gateway":"10.77.0.2","dns":"8.8.8.8"}})"})
          .size(),
      1u);
}

TEST_F(SimProgram, PartialApplyKeepsMaskGatewayAndDns) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "1", "--apply", "partial"}));
  Send("SN0001:10.77.0.9:255.255.0.0:10.77.0.2:8.8.8.8");
  Send(kProbe);
  // Reply without its third argument expects the default mask, gateway and DNS address, so only
  // the address from the command may have been taken over.
  EXPECT_EQ(Bytes(m_tool.ReceiveAll()), (std::vector<std::string>{Reply(1, "10.77.0.9")}));
}

TEST_F(SimProgram, IgnoresWhatIsNoCommandForItsDevices) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2"}));
  // `name` serves the failure messages only; `kind` is what the received event must call the
  // datagram.
  struct Ignored {
    const char* name;
    std::string bytes;
    const char* kind;
  };
  // Well-formed text for a serial that no device has is still a "command"; text that breaks the
  // format is "other". Serials are compared with case, and a trailing NUL, which a probe may
  // carry, is not accepted after a command.
  const Ignored ignored[] = {
      {"unknown serial", "SN0003:10.77.0.9:255.255.0.0:10.77.0.2:8.8.8.8", "command"},
      {"serial of another case", "sn0001:10.77.0.9:255.255.0.0:10.77.0.2:8.8.8.8", "command"},
      {"trailing separator", "SN0001:10.77.0.9:255.255.0.0:10.77.0.2:8.8.8.8:", "other"},
      {"four fields", "SN0001:10.77.0.9:255.255.0.0:10.77.0.2", "other"},
      {"bad address", "SN0001:10.77.0.999:255.255.0.0:10.77.0.2:8.8.8.8", "other"},
      {"NUL after the command", "SN0001:10.77.0.9:255.255.0.0:10.77.0.2:8.8.8.8\0"s, "other"},
      {"a reply", Reply(1, "10.77.0.9"), "other"},
      {"binary", "\x01\xff\x00\x7f"s, "other"},
  };
  for (const Ignored& item : ignored) {
    Send(item.bytes);
  }
  EXPECT_TRUE(m_tool.ReceiveAll().empty());
  // The probe shows from outside that both devices still have their default settings.
  Send(kProbe);
  EXPECT_EQ(Bytes(m_tool.ReceiveAll()), (std::vector<std::string>{Reply(1), Reply(2)}));

  const auto lines = Events();
  EXPECT_TRUE(Matching(lines, {R"("event":"state")"}).empty());
  const auto received = Matching(lines, {R"("event":"received")"});
  // The eight datagrams of the table plus the probe make nine lines. This must be an ASSERT,
  // because the loop below indexes into `received`.
  ASSERT_EQ(received.size(), std::size(ignored) + 1);
  // Events are matched to the table by position, which relies on the simulator logging datagrams
  // in the order they were sent.
  for (std::size_t i = 0; i < std::size(ignored); ++i) {
    EXPECT_NE(received[i].find(std::string("\"kind\":\"") + ignored[i].kind + "\""), std::string::npos)
        << ignored[i].name << ": " << received[i];
    // The length must count the whole datagram, including the NUL bytes inside it or at its end.
    EXPECT_NE(received[i].find("\"length\":" + std::to_string(ignored[i].bytes.size()) + ","),
              std::string::npos)
        << ignored[i].name << ": " << received[i];
  }
  // The two are the unknown serial and the lower-case one, the only rows of kind "command".
  EXPECT_EQ(Matching(lines, {R"("applied":false)"}).size(), 2u);
}

TEST_F(SimProgram, GbkSerialGoesOutAndIsObeyedByteForByte) {
  // The hex serial goes to device 1 alone; device 2 keeps its numbered serial.
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2", "--serial-hex", "c9e8b1b8"}));
  const std::string serial = "\xC9\xE8\xB1\xB8";  // 设备 in GBK
  Send(kProbe);
  // Written out in full rather than built with Reply, which can make only SN serials. It also pins
  // the wire format, including the final colon, without help from BuildReply.
  const std::string before =
      serial + ":10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1:02-54-56-00-00-01:TVK-SIM:";
  EXPECT_EQ(Bytes(m_tool.ReceiveAll()), (std::vector<std::string>{before, Reply(2)}));
  Send(serial + ":10.77.0.50:255.255.255.0:10.77.0.1:10.77.0.1");
  Send(kProbe);
  const std::string after =
      serial + ":10.77.0.50:255.255.255.0:10.77.0.1:10.77.0.1:02-54-56-00-00-01:TVK-SIM:";
  EXPECT_EQ(Bytes(m_tool.ReceiveAll()), (std::vector<std::string>{after, Reply(2)}));
  // These bytes are not ASCII text, so the event gives null as the serial and the exact bytes in
  // serial_hex.
  EXPECT_EQ(
      Matching(Events(), {R"({"event":"state","device":1,"serial":null,"serial_hex":"c9e8b1b8",)"}).size(),
      1u);
}

// `name` is both the value for --also-send and the test's suffix, so it may hold only characters
// that GoogleTest allows in test names. `check` receives the bytes of the fault datagram.
struct FaultCase {
  const char* name;
  std::function<void(const std::string& bytes)> check;
};

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in a second Test base.
class SimFaultProgram : public SimProgram, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimFaultProgram, SendsTheFaultAfterTheReplies) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2", "--also-send", GetParam().name}));
  Send(kProbe);
  const auto got = m_tool.ReceiveAll();
  // Two replies and then one fault. The ASSERT guards the indexing below.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].bytes, Reply(1));
  EXPECT_EQ(got[1].bytes, Reply(2));
  GetParam().check(got[2].bytes);
  // The logged length must equal the size actually received, so a fault cut short on its way out
  // would show here.
  EXPECT_EQ(Matching(Events(), {std::string(R"({"event":"fault","fault":")") + GetParam().name + "\"",
                                "\"length\":" + std::to_string(got[2].bytes.size()) + ","})
                .size(),
            1u);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SimFaultProgram,
    ::testing::Values(
        FaultCase{"short",
                  [](const std::string& bytes) {
                    EXPECT_EQ(bytes, "FAULTSHORT:10.77.0.250:255.255.255.0:10.77.0.1:10.77.0.1:---");
                    // 57 bytes up to and including the fifth colon, then three dashes in place of
                    // the MAC.
                    EXPECT_EQ(bytes.size(), 60u);
                  }},
        FaultCase{
            "oversize",
            [](const std::string& bytes) {
              // Must be an ASSERT, since substr(86) below throws on a string shorter than 86
              // bytes. The well-formed part takes 86 bytes and 214 dashes fill the rest.
              ASSERT_EQ(bytes.size(), 300u);
              EXPECT_EQ(
                  bytes.substr(0, 86),
                  "FAULTOVERSIZE:10.77.0.251:255.255.255.0:10.77.0.1:10.77.0.1:02-54-56-FF-FF-FB:TVK-SIM:");
              EXPECT_EQ(bytes.substr(86), std::string(300 - 86, '-'));
            }},
        FaultCase{"nul",
                  [](const std::string& bytes) {
                    // The literal is split after \0 on purpose: joined to the following "02" it
                    // would be read as the single octal escape \002. The s suffix keeps the bytes
                    // after the NUL.
                    EXPECT_EQ(bytes,
                              "FAULTNUL:10.77.0.252:255.255.255.0:10.77.0.1:10.77.0.1:\0"
                              "02-54-56-FF-FF-FC:TVK-SIM:"s);
                    EXPECT_EQ(bytes.find('\0'), 55u);
                  }},
        FaultCase{"garbage",
                  [](const std::string& bytes) {
                    // The content is not fixed, so only its bounds are checked, and that it has no
                    // colon and thus cannot be split into fields.
                    EXPECT_GE(bytes.size(), 32u);
                    EXPECT_LE(bytes.size(), 256u);
                    EXPECT_EQ(bytes.find(':'), std::string::npos);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimProgram, DelayHoldsRepliesBack) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2", "--delay-ms", "300"}));
  // Taken before sending, so the measured time covers the whole delay and extra latency can only
  // lengthen it.
  const auto sent = std::chrono::steady_clock::now();
  Send(kProbe);
  const auto first = m_tool.Receive(5s);
  const auto elapsed = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->bytes, Reply(1));
  // Five milliseconds below the configured 300, to allow for timer rounding.
  EXPECT_GE(elapsed, 295ms);
  const auto second = m_tool.Receive(5s);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->bytes, Reply(2));
}

TEST_F(SimProgram, JitterStillSendsEveryReplyOnce) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "20", "--jitter-ms", "100", "--seed", "5"}));
  Send(kProbe);
  // The wait is well above the 100 ms of jitter, so that a late reply is still collected.
  auto got = Bytes(m_tool.ReceiveAll(500ms));
  // Jitter may change the order of the replies, so they are sorted first. The expected list needs
  // no sorting, because zero-padded serials sort as text just as they do by number. A lost or
  // doubled reply still fails the comparison.
  std::sort(got.begin(), got.end());
  std::vector<std::string> expected;
  for (int number = 1; number <= 20; ++number) {
    expected.push_back(Reply(number));
  }
  EXPECT_EQ(got, expected);
}

TEST_F(SimProgram, BindsTheGivenAddressAndPort) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "1", "--bind", "10.77.0.1", "--port", "9100"}));
  EXPECT_NE(m_ready.find(R"("port":9100,"bind":"10.77.0.1")"), std::string::npos) << m_ready;
  ASSERT_TRUE(m_tool.SendTo(kProbe, 9100, "10.77.0.1"));
  const auto got = m_tool.ReceiveAll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, Reply(1));
  // With a fixed bind address, the replies must carry that address and port as their source.
  EXPECT_EQ(ntohs(got[0].from.sin_port), 9100);
  EXPECT_STREQ(::inet_ntoa(got[0].from.sin_addr), "10.77.0.1");
}

TEST_F(SimProgram, EventLinesAreJson) {
  // The options and datagrams together bring out each kind of event that the script's final
  // summary names.
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2", "--serial-hex", "c9e8b1b8", "--also-send", "nul",
                                 "--also-send", "garbage", "--also-send", "oversize"}));
  Send(kProbe);
  // A hex escape takes in as many hex digits as follow it; the colon ends \xB8 here.
  Send("\xC9\xE8\xB1\xB8:10.77.0.50:255.255.255.0:10.77.0.1:10.77.0.1");
  Send("SN0009:10.77.0.50:255.255.255.0:10.77.0.1:10.77.0.1");
  // The tab is below 0x20, so the script expects null as the text of this datagram and checks it
  // by its hex.
  Send("quote \" backslash \\ tab \t end");
  Send("\x00\x01\x02\xff"s);
  (void)m_tool.ReceiveAll();
  std::vector<std::string> lines = Events();
  ASSERT_NO_FATAL_FAILURE(StopAndExpectCleanExit());
  // The process has ended, but lines it wrote before that can still be read, among them the exit
  // line.
  for (auto line = m_sim->ReadLine(1s); line; line = m_sim->ReadLine(1s)) {
    lines.push_back(*line);
  }
  // Start consumed the ready line; it goes back to the front because the script requires it to be
  // first.
  lines.insert(lines.begin(), m_ready);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), R"({"event":"exit","reason":"signal","status":0})");

  std::string joined;
  for (const std::string& line : lines) {
    joined += line + "\n";
  }
  // A real JSON parser checks every line; hex and text must tell the same bytes.
  const char* script = R"(
import json, sys
lines = sys.argv[1].splitlines()
seen = set()
for n, line in enumerate(lines):
    e = json.loads(line)
    assert isinstance(e, dict), line
    seen.add(e["event"])
    if "hex" in e:
        data = bytes.fromhex(e["hex"])
        assert e["length"] == len(data), line
        printable = all(0x20 <= b <= 0x7e for b in data)
        assert (e["text"] is not None) == printable, line
        if e["text"] is not None:
            assert e["text"].encode("ascii") == data, line
assert json.loads(lines[0])["event"] == "ready"
print("ok", len(lines), ",".join(sorted(seen)))
)";
  // All lines travel as one argument, which the script sees as sys.argv[1] and splits again.
  testutil::Process python({"python3", "-c", script, joined});
  ASSERT_TRUE(python.Started()) << python.Error();
  const auto out = python.ReadLine(20s);
  const auto status = python.Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (testutil::Process::Status{true, 0, 0})) << python.Stderr();
  ASSERT_TRUE(out.has_value()) << python.Stderr();
  // The script's own line count must agree with the test's, which shows that no event line was
  // broken in two. The names are the sorted set of events seen; a failed assert in the script ends
  // it with a nonzero status before it prints.
  EXPECT_EQ(*out, "ok " + std::to_string(lines.size()) + " exit,fault,ready,received,reply,state");
}

class SimSignal : public SimProgram, public ::testing::WithParamInterface<int> {};

TEST_P(SimSignal, ExitsWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "1"}));
  ASSERT_TRUE(m_sim->Signal(GetParam()));
  const auto status = m_sim->Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (testutil::Process::Status{true, 0, 0}));
  // Compares an optional with a string: if no line came, the optional is empty and unequal, so the
  // check fails without a separate test.
  EXPECT_EQ(m_sim->ReadLine(1s), R"({"event":"exit","reason":"signal","status":0})");
  EXPECT_EQ(m_sim->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Sim, SimSignal, ::testing::Values(SIGINT, SIGTERM), [](const auto& info) {
  return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
});

TEST_F(SimProgram, ExitAfterEndsOnItsOwn) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "1", "--exit-after", "0.5"}));
  Send(kProbe);
  // The probe has to be answered within the half second that the simulator runs.
  EXPECT_EQ(Bytes(m_tool.ReceiveAll()), (std::vector<std::string>{Reply(1)}));
  const auto status = m_sim->Wait(10s);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, (testutil::Process::Status{true, 0, 0}));
  const auto lines = m_sim->ReadLines(1s);
  ASSERT_FALSE(lines.empty());
  // The reason tells this end apart from one caused by a signal; the status is 0 in both cases.
  EXPECT_EQ(lines.back(), R"({"event":"exit","reason":"exit-after","status":0})");
}

// Runs the program to its end and returns status, stdout and stderr.
struct Ended {
  testutil::Process::Status status;
  std::string out;
  std::string err;
};

// Returns nothing, with the failure already recorded, if the program does not start or does not
// end. ADD_FAILURE is used because the ASSERT macros do not work in a function that returns a
// value. Unlike Start, it does not add --events.
std::optional<Ended> RunToEnd(std::vector<std::string> args) {
  args.insert(args.begin(), testutil::BinaryPath("sim/tovrask-sim"));
  testutil::Process process(args);
  if (!process.Started()) {
    ADD_FAILURE() << process.Error();
    return std::nullopt;
  }
  std::string out;
  // Output is read before waiting for the exit, so a full pipe cannot keep the program from
  // ending. The newline that ReadLine strips is put back.
  for (auto line = process.ReadLine(10s); line; line = process.ReadLine(10s)) {
    out += *line + "\n";
  }
  const auto status = process.Wait(10s);
  if (!status) {
    ADD_FAILURE() << "still running";
    return std::nullopt;
  }
  return Ended{*status, out, process.Stderr()};
}

// `error` is the whole of stderr, with its newline, so one extra line fails the test. In the
// table, status 2 stands for unusable options and 3 for a failed bind.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string error;
};

class SimRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SimRefused, OneLineOnStderrAndItsStatus) {
  TOVRASK_REQUIRE_LAN();
  // The port held without address reuse, so the simulator cannot share it.
  const net::UdpSocket holder = testutil::HoldPort(8181);
  ASSERT_TRUE(holder.IsOpen());
  const auto ended = RunToEnd(GetParam().args);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->status, (testutil::Process::Status{true, GetParam().status, 0}));
  EXPECT_EQ(ended->err, GetParam().error);
  // Holds with --events too: a refused start prints no ready line.
  EXPECT_EQ(ended->out, "");
}

// The hex serial 41423a43 is "AB:C", whose colon would split the serial field in two. That case
// and AddressNotHere use port 9200, so the held port 8181 cannot be the cause of their failure.
INSTANTIATE_TEST_SUITE_P(
    Sim, SimRefused,
    ::testing::Values(
        RefusedCase{
            "UnknownOption", {"--devcies", "3"}, 2, "tovrask-sim: unknown option '--devcies' (see --help)\n"},
        RefusedCase{
            "BadNumber",
            {"--devices", "many", "--events"},
            2,
            "tovrask-sim: --devices must be a whole number from 1 to 10000, not 'many' (see --help)\n"},
        RefusedCase{"MissingValue", {"--port"}, 2, "tovrask-sim: --port needs a value (see --help)\n"},
        RefusedCase{"ColonInSerial",
                    {"--serial-hex", "41423a43", "--port", "9200"},
                    2,
                    "tovrask-sim: device 1: a serial number cannot hold ':' or a NUL byte\n"},
        RefusedCase{"PortTaken",
                    {"--events"},
                    3,
                    "tovrask-sim: cannot bind UDP port 8181 on 0.0.0.0: Address already in use\n"},
        RefusedCase{
            "AddressNotHere",
            {"--events", "--bind", "10.99.0.1", "--port", "9200"},
            3,
            "tovrask-sim: cannot bind UDP port 9200 on 10.99.0.1: Cannot assign requested address\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimHelp, SaysWhereItMayRun) {
  TOVRASK_REQUIRE_LAN();
  const auto ended = RunToEnd({"--help"});
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->status, (testutil::Process::Status{true, 0, 0}));
  // Only the start of the text is fixed here, so options can be added to the help without breaking
  // the test.
  EXPECT_EQ(ended->out.rfind("usage: tovrask-sim [OPTIONS]\n", 0), 0u);
  EXPECT_NE(ended->out.find("run it only inside the isolated LAN, tests/lan/run"), std::string::npos);
  // The phrase spans a line break in the help text, so rewrapping that paragraph fails this check.
  EXPECT_NE(ended->out.find("On a real bench network it\nis a legitimate stand-in for devices."),
            std::string::npos);
  EXPECT_EQ(ended->err, "");
}

}  // namespace
