// The simulator's core without sockets: options, devices, probe and command handling,
// reply and fault bytes, event lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/Hex.h"
#include "net/UdpSocket.h"
#include "protocol/DeviceProtocol.h"
#include "sim/Events.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

namespace {

using namespace std::string_literals;

// Turns arguments that a test expects to be valid into a configuration. A gtest ASSERT can't be
// used in a function that returns a value, so a refusal is recorded with ADD_FAILURE and a default
// configuration is returned; the test goes on but is marked as failed. A help request counts as a
// failure too, since it is not a run's configuration.
sim::SimConfig Parse(const std::vector<std::string>& args) {
  const core::Result<sim::SimConfig> result = sim::ParseOptions(args);
  if (!result) {
    ADD_FAILURE() << "options refused: " << result.GetError().message;
    return {};
  }
  if (result->help) {
    ADD_FAILURE() << "options taken as a help request";
    return {};
  }
  return *result;
}

// Builds the device list for a configuration that should be valid. On refusal it records a failure
// and returns an empty list, so a test has to assert the size before it indexes a device.
std::vector<sim::Device> Devices(const sim::SimConfig& config) {
  auto built = sim::BuildDevices(config);
  if (!built) {
    ADD_FAILURE() << "devices refused: " << built.GetError().message;
    return {};
  }
  return std::move(built).Value();
}

// Goes the whole way from arguments through SimConfig and the device list to a Simulator. The
// tests then hand datagrams to Handle directly and look at the returned Outcome, so no socket is
// opened.
sim::Simulator MakeSimulator(const std::vector<std::string>& args) {
  sim::SimConfig config = Parse(args);
  return sim::Simulator(config, Devices(config));
}

const sim::Endpoint kTool{0x0A4D0001, 9876};  // 10.77.0.1:9876

// ---- probe recognition -------------------------------------------------------------

struct ProbeCase {
  // Bytes of one datagram, held in a std::string so that NUL bytes count, and whether they are a
  // probe.
  const char* name;
  std::string bytes;
  bool probe;
};

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, RecognisesExactlyTheProbe) {
  EXPECT_EQ(sim::IsProbe(GetParam().bytes), GetParam().probe);
}

// The match is on exact bytes, with one allowance: a single NUL after the 17 characters, as when a
// sender includes the string's terminator. A second NUL, a space or a newline makes it something
// else. The s suffix is what keeps the NUL bytes in these literals.
INSTANTIATE_TEST_SUITE_P(Sim, ProbeTest,
                         ::testing::Values(ProbeCase{"Exact17Bytes", "hello gateway all", true},
                                           ProbeCase{"WithOneTrailingNul", "hello gateway all\0"s, true},
                                           ProbeCase{"WithTwoTrailingNuls", "hello gateway all\0\0"s, false},
                                           ProbeCase{"NulInside", "hello\0gateway all"s, false},
                                           ProbeCase{"TrailingSpace", "hello gateway all ", false},
                                           ProbeCase{"TrailingNewline", "hello gateway all\n", false},
                                           ProbeCase{"Cut", "hello gateway al", false},
                                           ProbeCase{"UpperCase", "HELLO GATEWAY ALL", false},
                                           ProbeCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- set-address commands ----------------------------------------------------------

// ---- devices and replies -----------------------------------------------------------

TEST(SimDevices, DefaultsNumberSerialsAndAddresses) {
  const auto devices = Devices(Parse({}));
  ASSERT_EQ(devices.size(), 8u);
  EXPECT_EQ(devices[0].serial, "SN0001");
  EXPECT_EQ(devices[7].serial, "SN0008");
  EXPECT_EQ(devices[0].addresses, (sim::Addresses{"10.77.0.101", "255.255.255.0", "10.77.0.1", "10.77.0.1"}));
  EXPECT_EQ(devices[7].addresses.ip, "10.77.0.108");
  EXPECT_EQ(devices[7].mac, "02-54-56-00-00-08");
}

TEST(SimDevices, OptionsSetNumberingAndAddresses) {
  const auto devices = Devices(Parse({"--devices", "3", "--serial-prefix", "CAM-", "--serial-start", "98",
                                      "--serial-width", "3", "--first-ip", "192.168.1.254", "--mask",
                                      "255.255.0.0", "--gateway", "192.168.0.1", "--dns", "8.8.4.4"}));
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].serial, "CAM-098");
  EXPECT_EQ(devices[2].serial, "CAM-100");
  // Counting up carries into the next byte.
  EXPECT_EQ(devices[1].addresses.ip, "192.168.1.255");
  EXPECT_EQ(devices[2].addresses, (sim::Addresses{"192.168.2.0", "255.255.0.0", "192.168.0.1", "8.8.4.4"}));
}

// The raw serial takes the place of the first device's numbered one and does not shift the
// numbering, so the second device is still SN0002. Hex digits are accepted in either case.
TEST(SimDevices, SerialHexGivesDeviceOneRawBytes) {
  const auto devices = Devices(Parse({"--devices", "2", "--serial-hex", "C9e8b1b8"}));
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].serial, "\xC9\xE8\xB1\xB8");
  EXPECT_EQ(devices[1].serial, "SN0002");
}

// Options that parse one by one but give devices that cannot be built, with the full message
// expected.
struct DeviceErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;
};

class DeviceErrorTest : public ::testing::TestWithParam<DeviceErrorCase> {};

// Parse has to succeed first, which shows that these checks belong to BuildDevices: they depend on
// several options together or on the finished serial and reply.
TEST_P(DeviceErrorTest, RefusedAtStartUp) {
  const auto built = sim::BuildDevices(Parse(GetParam().args));
  ASSERT_FALSE(built.Ok());
  EXPECT_EQ(built.GetError().message, GetParam().error);
}

// The prefix of SerialOver19 has 16 letters and the four-digit number makes it 20. SerialTwice
// spells SN0002 in hex and so meets the second default device. In PastLastAddress the third
// address would pass the end of the 32-bit range. ReplyOver127 has 71 characters before the model,
// then 60 of model and a closing colon, 132 in all. A colon or NUL in a serial would shift or end
// the fields of the reply, so both are refused.
INSTANTIATE_TEST_SUITE_P(
    Sim, DeviceErrorTest,
    ::testing::Values(
        DeviceErrorCase{"SerialOver19",
                        {"--serial-prefix", "ABCDEFGHIJKLMNOP"},
                        "device 1: serial number of 20 characters; at most 19 fit a field"},
        DeviceErrorCase{"SerialHexOver19",
                        {"--serial-hex", "4142434445464748494a4b4c4d4e4f5051525354"},
                        "device 1: serial number of 20 characters; at most 19 fit a field"},
        DeviceErrorCase{"ColonInSerial",
                        {"--serial-hex", "41423a43"},
                        "device 1: a serial number cannot hold ':' or a NUL byte"},
        DeviceErrorCase{"NulInSerial",
                        {"--serial-hex", "410042"},
                        "device 1: a serial number cannot hold ':' or a NUL byte"},
        DeviceErrorCase{"ColonInPrefix",
                        {"--serial-prefix", "S:N"},
                        "device 1: a serial number cannot hold ':' or a NUL byte"},
        DeviceErrorCase{"SerialTwice",
                        {"--serial-hex", "534e30303032"},
                        "device 2: serial number SN0002 is taken by another device"},
        DeviceErrorCase{"PastLastAddress",
                        {"--devices", "3", "--first-ip", "255.255.255.254"},
                        "--devices 3 from --first-ip 255.255.255.254 runs past 255.255.255.255"},
        DeviceErrorCase{"ReplyOver127",
                        {"--model", std::string(60, 'M')},
                        "device 1: reply of 132 characters; it must be 61 to 127 (shorten --model)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimReply, FieldsMacAndModelEachClosedByColon) {
  const sim::Device device{
      "SN0001", {"10.77.0.101", "255.255.255.0", "10.77.0.1", "10.77.0.1"}, "02-54-56-00-00-01"};
  // This reply has 79 characters, above the minimum of 61, so no dots are added.
  EXPECT_EQ(sim::BuildReply(device, "TVK-SIM"),
            "SN0001:"             // serial
            "10.77.0.101:"        // ip
            "255.255.255.0:"      // mask
            "10.77.0.1:"          // gateway
            "10.77.0.1:"          // dns
            "02-54-56-00-00-01:"  // further text: MAC
            "TVK-SIM:");          // and model
}

TEST(SimReply, ShortFieldsArePaddedToTheShortestReply) {
  // The four addresses and the serial take 34 characters with their colons and the MAC brings that
  // to 52. Eight dots and the closing colon make 61. The empty model adds no field of its own, and
  // the fill lands in the further text, where the record's five fields are not affected.
  const sim::Device device{"A", {"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4"}, "02-54-56-00-00-01"};
  const std::string reply = sim::BuildReply(device, "");
  EXPECT_EQ(reply.size(), protocol::kMinReplyLength);
  EXPECT_EQ(reply, "A:1.1.1.1:2.2.2.2:3.3.3.3:4.4.4.4:02-54-56-00-00-01:........:");
  ASSERT_TRUE(protocol::AcceptReplyDatagram(reply.data(), reply.size()).has_value());
  const auto record = protocol::ParseReply(reply);
  ASSERT_TRUE(record.has_value());
  EXPECT_STREQ(record->serial, "A");
  EXPECT_STREQ(record->dns, "4.4.4.4");
}

TEST(SimReply, LongestFieldsStillParse) {
  // 19-byte serial and 15-character addresses: the longest device the options allow.
  const auto devices = Devices(
      Parse({"--devices", "1", "--serial-prefix", "ABCDEFGHIJKLMNO", "--first-ip", "255.255.255.200",
             "--mask", "255.255.255.255", "--gateway", "255.255.255.254", "--dns", "255.255.255.253"}));
  ASSERT_EQ(devices.size(), 1u);
  // The length adds up as 20 for the serial, 4 times 16 for the addresses, 18 for the MAC and 8
  // for the model, each with its colon: 110, which leaves 17 characters up to the limit of 127.
  const std::string reply = sim::BuildReply(devices[0], "TVK-SIM");
  EXPECT_EQ(reply.size(), 110u);
  const auto record = protocol::ParseReply(reply);
  ASSERT_TRUE(record.has_value());
  EXPECT_STREQ(record->serial, "ABCDEFGHIJKLMNO0001");
  EXPECT_STREQ(record->dns, "255.255.255.253");
}

// ---- handling datagrams ------------------------------------------------------------

TEST(SimHandle, ProbeGivesOneReplyPerDeviceInOrderToTheSource) {
  // Handle returns what should be sent and leaves the sending to its caller. Device numbers in the
  // outcome count from 1 while Devices() is indexed from 0, hence the + 1. An empty fault marks an
  // ordinary reply, and without delay options it is due at once.
  sim::Simulator simulator = MakeSimulator({"--devices", "3"});
  const sim::Outcome outcome = simulator.Handle("hello gateway all", kTool);
  EXPECT_EQ(outcome.kind, sim::Kind::Probe);
  ASSERT_EQ(outcome.sends.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const sim::Outgoing& reply = outcome.sends[i];
    EXPECT_EQ(reply.device, static_cast<int>(i) + 1);
    EXPECT_EQ(reply.to, kTool);
    EXPECT_FALSE(reply.fault.has_value());
    EXPECT_EQ(reply.delayMs, 0);
    EXPECT_EQ(reply.bytes, sim::BuildReply(simulator.Devices()[i], "TVK-SIM"));
  }
  // Compares serial and address with their colons: 6 + 1 + 11 + 1 is 19 characters.
  EXPECT_EQ(outcome.sends[2].bytes.substr(0, 19), "SN0003:10.77.0.103:");
}

TEST(SimHandle, BroadcastRepliesGoToTheProbesPort) {
  sim::Simulator simulator = MakeSimulator({"--devices", "2", "--reply-to", "broadcast"});
  const sim::Outcome outcome = simulator.Handle("hello gateway all", kTool);
  ASSERT_EQ(outcome.sends.size(), 2u);
  EXPECT_EQ(outcome.sends[0].to, (sim::Endpoint{0xFFFFFFFF, 9876}));
  EXPECT_EQ(outcome.sends[1].to, (sim::Endpoint{0xFFFFFFFF, 9876}));
}

// A command is not answered. Its effect shows in the change record, which holds the addresses
// before and after, and in later replies.
TEST(SimHandle, CommandForKnownSerialChangesItsNextReplies) {
  sim::Simulator simulator = MakeSimulator({"--devices", "3"});
  const sim::Outcome outcome = simulator.Handle("SN0002:10.0.0.9:255.255.0.0:10.0.0.1:8.8.8.8", kTool);
  EXPECT_EQ(outcome.kind, sim::Kind::Command);
  EXPECT_TRUE(outcome.sends.empty());
  ASSERT_TRUE(outcome.change.has_value());
  EXPECT_EQ(outcome.change->device, 2);
  EXPECT_EQ(outcome.change->serial, "SN0002");
  EXPECT_EQ(outcome.change->before,
            (sim::Addresses{"10.77.0.102", "255.255.255.0", "10.77.0.1", "10.77.0.1"}));
  EXPECT_EQ(outcome.change->after, (sim::Addresses{"10.0.0.9", "255.255.0.0", "10.0.0.1", "8.8.8.8"}));

  // The same simulator is probed again, because Handle keeps the new addresses in its own device
  // list. The first device's reply shows that its neighbour was not touched.
  const sim::Outcome next = simulator.Handle("hello gateway all", kTool);
  ASSERT_EQ(next.sends.size(), 3u);
  EXPECT_EQ(next.sends[1].bytes, "SN0002:10.0.0.9:255.255.0.0:10.0.0.1:8.8.8.8:02-54-56-00-00-02:TVK-SIM:");
  EXPECT_EQ(next.sends[0].bytes.substr(0, 19), "SN0001:10.77.0.101:");
}

// The command carries four addresses, but in partial mode the mask, gateway and DNS server keep
// their old values. The last check makes sure the reported change matches the state that was
// stored.
TEST(SimHandle, PartialApplyTakesOnlyTheIp) {
  sim::Simulator simulator = MakeSimulator({"--devices", "1", "--apply", "partial"});
  const sim::Outcome outcome = simulator.Handle("SN0001:10.0.0.9:255.255.0.0:10.0.0.1:8.8.8.8", kTool);
  ASSERT_TRUE(outcome.change.has_value());
  EXPECT_EQ(outcome.change->after, (sim::Addresses{"10.0.0.9", "255.255.255.0", "10.77.0.1", "10.77.0.1"}));
  EXPECT_EQ(simulator.Devices()[0].addresses, outcome.change->after);
}

// The device's serial is four GBK bytes, and the same two characters typed in UTF-8 are six. The
// second datagram is therefore a well-formed command, which is why its kind is Command, but it
// finds no device and carries no change.
TEST(SimHandle, GbkSerialIsMatchedByteForByte) {
  sim::Simulator simulator = MakeSimulator({"--devices", "2", "--serial-hex", "c9e8b1b8"});
  const sim::Outcome outcome =
      simulator.Handle("\xC9\xE8\xB1\xB8:10.0.0.9:255.255.0.0:10.0.0.1:8.8.8.8", kTool);
  ASSERT_TRUE(outcome.change.has_value());
  EXPECT_EQ(outcome.change->device, 1);
  // The same text in UTF-8 is other bytes and names no device.
  const sim::Outcome utf8 = simulator.Handle("设备:10.0.0.7:255.255.0.0:10.0.0.1:8.8.8.8", kTool);
  EXPECT_EQ(utf8.kind, sim::Kind::Command);
  EXPECT_FALSE(utf8.change.has_value());
}

// A datagram that must have no effect, and the kind it is still expected to be reported as.
struct IgnoredCase {
  const char* name;
  std::string bytes;
  sim::Kind kind;
};

class IgnoredTest : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredTest, ChangesNothingAndSendsNothing) {
  sim::Simulator simulator = MakeSimulator({"--devices", "2"});
  // Plain auto makes a copy here, so the later comparison is against the earlier state and not
  // against the list that Handle works on.
  const auto before = simulator.Devices();
  const sim::Outcome outcome = simulator.Handle(GetParam().bytes, kTool);
  EXPECT_EQ(outcome.kind, GetParam().kind);
  EXPECT_TRUE(outcome.sends.empty());
  EXPECT_FALSE(outcome.change.has_value());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(simulator.Devices()[i].addresses, before[i].addresses);
  }
}

// Kind tells the form of a datagram and not its success: a valid command for a serial nobody has
// is a Command, while one with a bad address or a trailing colon is Other. A serial must match in
// full, so neither the shorter SN000 nor a serial with a space after it reaches SN0001. A reply
// has more than five fields and is Other, so a reply that reaches the simulator changes no
// addresses.
INSTANTIATE_TEST_SUITE_P(
    Sim, IgnoredTest,
    ::testing::Values(
        IgnoredCase{"UnknownSerial", "SN0009:10.0.0.9:255.255.0.0:10.0.0.1:8.8.8.8", sim::Kind::Command},
        IgnoredCase{"SerialPrefixOnly", "SN000:10.0.0.9:255.255.0.0:10.0.0.1:8.8.8.8", sim::Kind::Command},
        IgnoredCase{"SerialWithSpace", "SN0001 :10.0.0.9:255.255.0.0:10.0.0.1:8.8.8.8", sim::Kind::Command},
        IgnoredCase{"TrailingSeparator", "SN0001:10.0.0.9:255.255.0.0:10.0.0.1:8.8.8.8:", sim::Kind::Other},
        IgnoredCase{"BadAddress", "SN0001:10.0.0.300:255.255.0.0:10.0.0.1:8.8.8.8", sim::Kind::Other},
        IgnoredCase{"AReply",
                    "SN0001:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1:02-54-56-00-00-01:TVK-SIM:",
                    sim::Kind::Other},
        IgnoredCase{"Text", "hello", sim::Kind::Other}, IgnoredCase{"Empty", "", sim::Kind::Other}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimHandle, DelayAndJitterBoundEachReply) {
  // With a delay of 100 and a jitter of 40, delays lie from 100 to 140 with both ends allowed. The
  // fixed seed makes the draws repeatable, so the check that they vary does not depend on luck.
  // Fifty replies and one fault datagram give 51 sends.
  sim::Simulator simulator = MakeSimulator(
      {"--devices", "50", "--delay-ms", "100", "--jitter-ms", "40", "--seed", "7", "--also-send", "short"});
  const sim::Outcome outcome = simulator.Handle("hello gateway all", kTool);
  ASSERT_EQ(outcome.sends.size(), 51u);
  int latest = 0;
  bool varied = false;
  for (std::size_t i = 0; i < 50; ++i) {
    EXPECT_GE(outcome.sends[i].delayMs, 100);
    EXPECT_LE(outcome.sends[i].delayMs, 140);
    latest = std::max(latest, outcome.sends[i].delayMs);
    varied = varied || outcome.sends[i].delayMs != outcome.sends[0].delayMs;
  }
  EXPECT_TRUE(varied);
  // The extra datagram comes after every reply.
  EXPECT_EQ(outcome.sends[50].delayMs, latest);
}

// ---- fault datagrams ---------------------------------------------------------------

TEST(SimFault, ShortIsSixtyCharactersOfReplyLookingText) {
  // The five fields with their colons take 57 characters and three dashes bring it to 60, one
  // below the minimum. The fields themselves are sound, so a receiver that skips the length rule
  // would list the device, and its serial shows which fault got through.
  std::mt19937 random(1);
  const std::string bytes = sim::FaultDatagram(sim::Fault::Short, random);
  EXPECT_EQ(bytes, "FAULTSHORT:10.77.0.250:255.255.255.0:10.77.0.1:10.77.0.1:---");
  EXPECT_EQ(bytes.size(), 60u);
  EXPECT_FALSE(protocol::AcceptReplyDatagram(bytes.data(), bytes.size()).has_value());
  EXPECT_TRUE(protocol::ParseReply(bytes).has_value());  // only its length makes it no reply
}

TEST(SimFault, OversizeIs300BytesThatWouldParseIfCut) {
  // The text holds no NUL, so nothing shortens it and its size alone makes it invalid. The checks
  // on the first 256 bytes show that cutting the datagram to the buffer size, instead of refusing
  // it, would produce a believable device.
  std::mt19937 random(1);
  const std::string bytes = sim::FaultDatagram(sim::Fault::Oversize, random);
  EXPECT_EQ(bytes.size(), 300u);
  EXPECT_EQ(bytes.find('\0'), std::string::npos);
  EXPECT_EQ(bytes.substr(0, 26), "FAULTOVERSIZE:10.77.0.251:");
  // A receiver that kept the first 256 bytes would list it.
  EXPECT_TRUE(protocol::AcceptReplyDatagram(bytes.data(), protocol::kMaxDatagram).has_value());
  EXPECT_TRUE(protocol::ParseReply(bytes.substr(0, protocol::kMaxDatagram)).has_value());
}

TEST(SimFault, NulEndsTheTextBeforeSixtyOneCharacters) {
  std::mt19937 random(1);
  const std::string bytes = sim::FaultDatagram(sim::Fault::Nul, random);
  // The adjacent literals form one std::string because the s suffix on one applies to the whole.
  // The NUL has a literal to itself so that the digits after it are not read as part of an octal
  // escape.
  EXPECT_EQ(bytes,
            "FAULTNUL:10.77.0.252:255.255.255.0:10.77.0.1:10.77.0.1:"  // five fields, 55 bytes
            "\0"s                                                      // the NUL at byte 55
            "02-54-56-FF-FF-FC:TVK-SIM:");                             // further text
  EXPECT_EQ(bytes.find('\0'), 55u);
  // The datagram as a whole is long enough, so a receiver that measured the bytes and not the text
  // before the NUL would take it.
  EXPECT_GE(bytes.size(), protocol::kMinReplyLength);
  EXPECT_FALSE(protocol::AcceptReplyDatagram(bytes.data(), bytes.size()).has_value());
}

TEST(SimFault, GarbageIsRandomBytesWithoutSeparator) {
  // One engine is used for all 200 datagrams, so each call carries on from the state the last one
  // left; a size from 32 to 256 and different bytes are expected each time. Many of these sizes
  // reach the minimum length, so the missing colon is what makes sure that ParseReply refuses
  // them.
  std::mt19937 random(42);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string bytes = sim::FaultDatagram(sim::Fault::Garbage, random);
    EXPECT_GE(bytes.size(), 32u);
    EXPECT_LE(bytes.size(), 256u);
    EXPECT_EQ(bytes.find(':'), std::string::npos);
    EXPECT_FALSE(protocol::ParseReply(bytes).has_value());
    seen.insert(bytes);
  }
  EXPECT_EQ(seen.size(), 200u);
  // Two engines with the same seed must give the same bytes, so a run can be repeated from its
  // seed.
  std::mt19937 again(42);
  std::mt19937 first(42);
  EXPECT_EQ(sim::FaultDatagram(sim::Fault::Garbage, again), sim::FaultDatagram(sim::Fault::Garbage, first));
}

TEST(SimFault, FaultsFollowTheRepliesInTheGivenOrder) {
  // The option may be repeated, and the faults are sent in the order given, not in the order of
  // the enum or sorted. The two replies take the first places, so the faults start at index 2, and
  // they go to the same endpoint as the replies.
  sim::Simulator simulator = MakeSimulator({"--devices", "2", "--also-send", "nul", "--also-send", "short",
                                            "--also-send", "garbage", "--seed", "3"});
  const sim::Outcome outcome = simulator.Handle("hello gateway all", kTool);
  ASSERT_EQ(outcome.sends.size(), 5u);
  EXPECT_EQ(outcome.sends[1].device, 2);
  EXPECT_EQ(outcome.sends[2].fault, sim::Fault::Nul);
  EXPECT_EQ(outcome.sends[3].fault, sim::Fault::Short);
  EXPECT_EQ(outcome.sends[4].fault, sim::Fault::Garbage);
  EXPECT_EQ(outcome.sends[4].to, kTool);
}

// ---- options -----------------------------------------------------------------------

TEST(SimOptions, DefaultsAndBothValueForms) {
  // An empty argument list is valid and leaves the defaults. The absent exit time is an empty
  // optional, which keeps "no limit" apart from a limit of 0 seconds.
  const sim::SimConfig defaults = Parse({});
  EXPECT_EQ(defaults.devices, 8);
  EXPECT_EQ(defaults.port, 8181);
  EXPECT_EQ(defaults.bind, "0.0.0.0");
  EXPECT_FALSE(defaults.events);
  EXPECT_FALSE(defaults.exitAfterSeconds.has_value());

  // Mixes --name=value with --name value to show that both forms work in one command line, next to
  // the bare flag --events.
  const sim::SimConfig config =
      Parse({"--devices=3", "--port", "9000", "--bind=10.77.0.1", "--events", "--exit-after", "0.5",
             "--reply-to=broadcast", "--apply", "partial", "--also-send", "garbage", "--also-send=short"});
  EXPECT_EQ(config.devices, 3);
  EXPECT_EQ(config.port, 9000);
  EXPECT_EQ(config.bind, "10.77.0.1");
  EXPECT_TRUE(config.events);
  // 0.5 has an exact binary form, so plain equality is enough here.
  EXPECT_EQ(config.exitAfterSeconds, 0.5);
  EXPECT_EQ(config.replyTo, sim::ReplyTo::Broadcast);
  EXPECT_EQ(config.apply, sim::ApplyMode::Partial);
  EXPECT_EQ(config.faults, (std::vector<sim::Fault>{sim::Fault::Garbage, sim::Fault::Short}));
}

// Help is a successful parse with a flag set and not an error, so a caller must look at help
// before it uses the configuration.
TEST(SimOptions, HelpIsARequest) {
  const auto parsed = sim::ParseOptions({"--devices", "2", "--help"});
  ASSERT_TRUE(parsed.Ok());
  EXPECT_TRUE(parsed->help);
  EXPECT_NE(sim::HelpText().find("tests/lan/run"), std::string::npos);
  EXPECT_NE(sim::HelpText().find("real bench network"), std::string::npos);
}

// Arguments that must be refused and the exact message, which is what the user gets to read.
struct OptionErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;
};

class OptionErrorTest : public ::testing::TestWithParam<OptionErrorCase> {};

TEST_P(OptionErrorTest, SaysWhatIsWrong) {
  const core::Result<sim::SimConfig> result = sim::ParseOptions(GetParam().args);
  ASSERT_FALSE(result.Ok());
  EXPECT_EQ(result.GetError().message, GetParam().error);
}

// Messages name the option and repeat the value in quotes as it was given, so that the trailing
// space in BadMask can be seen. The word after an option is taken as its value even if it starts
// with a dash: -5 is refused for its range and not as an unknown option. Whole numbers must fill
// the value, so 8x is refused and not read as 8. PortZero and PortTooBig lie one step outside the
// range at either end.
INSTANTIATE_TEST_SUITE_P(
    Sim, OptionErrorTest,
    ::testing::Values(
        OptionErrorCase{"Unknown", {"--colour", "red"}, "unknown option '--colour'"},
        OptionErrorCase{"Positional", {"8"}, "unknown option '8'"},
        OptionErrorCase{"MissingValue", {"--devices"}, "--devices needs a value"},
        OptionErrorCase{
            "ZeroDevices", {"--devices", "0"}, "--devices must be a whole number from 1 to 10000, not '0'"},
        OptionErrorCase{"DevicesNotANumber",
                        {"--devices", "8x"},
                        "--devices must be a whole number from 1 to 10000, not '8x'"},
        OptionErrorCase{"PortZero", {"--port=0"}, "--port must be a whole number from 1 to 65535, not '0'"},
        OptionErrorCase{
            "PortTooBig", {"--port", "65536"}, "--port must be a whole number from 1 to 65535, not '65536'"},
        OptionErrorCase{"NegativeDelay",
                        {"--delay-ms", "-5"},
                        "--delay-ms must be a whole number from 0 to 600000, not '-5'"},
        OptionErrorCase{"BadIp",
                        {"--first-ip", "10.77.0"},
                        "--first-ip must be a dotted decimal IPv4 address, not '10.77.0'"},
        OptionErrorCase{"BadMask",
                        {"--mask", "255.255.255.0 "},
                        "--mask must be a dotted decimal IPv4 address, not '255.255.255.0 '"},
        OptionErrorCase{"BadBind",
                        {"--bind", "localhost"},
                        "--bind must be a dotted decimal IPv4 address, not 'localhost'"},
        OptionErrorCase{"OddHex",
                        {"--serial-hex", "abc"},
                        "--serial-hex must be an even number of hex digits, not 'abc'"},
        OptionErrorCase{
            "NotHex", {"--serial-hex", "zz"}, "--serial-hex must be an even number of hex digits, not 'zz'"},
        OptionErrorCase{"UnknownFault",
                        {"--also-send", "huge"},
                        "--also-send takes short, oversize, nul or garbage, not 'huge'"},
        OptionErrorCase{"UnknownApply", {"--apply", "half"}, "--apply takes full or partial, not 'half'"},
        OptionErrorCase{
            "UnknownReplyTo", {"--reply-to", "all"}, "--reply-to takes source or broadcast, not 'all'"},
        OptionErrorCase{"NegativeExitAfter",
                        {"--exit-after", "-1"},
                        "--exit-after must be a number of seconds from 0 to 86400, not '-1'"},
        OptionErrorCase{"EventsWithValue", {"--events=yes"}, "--events takes no value"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- event lines -------------------------------------------------------------------

TEST(SimEvents, TextOnlyWhenPrintableAndEscaped) {
  // The function returns a finished JSON value: a quoted string with quotes and backslashes
  // escaped, or the bare word null. A tab or bytes outside ASCII turn the whole text into null, so
  // such content has to be read from the hex field beside it.
  EXPECT_EQ(sim::TextOrNull("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(sim::TextOrNull("tab\there"), "null");
  EXPECT_EQ(sim::TextOrNull("\xC9\xE8"), "null");
}

// A GBK serial is used so that the fallback shows: text and serial are null, while hex and
// serial_hex still carry the exact bytes. The length of 42 counts raw bytes, 4 of serial and 38 of
// colons and addresses. The line reports the command as applied, in keeping with the change that
// the outcome carries.
TEST(SimEvents, LinesCarryWhatHappened) {
  sim::Simulator simulator = MakeSimulator({"--devices", "1", "--serial-hex", "c9e8b1b8"});
  const std::string command = "\xC9\xE8\xB1\xB8:10.0.0.9:255.255.0.0:10.0.0.1:8.8.8.8";
  const sim::Outcome outcome = simulator.Handle(command, kTool);
  EXPECT_EQ(sim::ReceivedEvent(outcome, command, kTool),
            R"({"event":"received","kind":"command","from":"10.77.0.1","port":9876,"length":42,"hex":")" +
                core::HexOf(command) +
                R"(","text":null,"serial":null,"serial_hex":"c9e8b1b8","applied":true})");
  ASSERT_TRUE(outcome.change.has_value());
  EXPECT_EQ(sim::StateEvent(*outcome.change),
            R"({"event":"state","device":1,"serial":null,"serial_hex":"c9e8b1b8",)"
            R"("old":{"ip":"10.77.0.101","mask":"255.255.255.0","gateway":"10.77.0.1","dns":"10.77.0.1"},)"
            R"("new":{"ip":"10.0.0.9","mask":"255.255.0.0","gateway":"10.0.0.1","dns":"8.8.8.8"}})");
  EXPECT_EQ(sim::ReadyEvent(8181, "0.0.0.0", 8, 42),
            R"({"event":"ready","port":8181,"bind":"0.0.0.0","devices":8,"pid":42})");

  // Filled in by hand, because a failed send can't come out of Handle, which does not send. The
  // three bytes x, quote and y count as length 3 and give hex 782279, while the text field shows
  // the quote escaped. With a fault set, the event is named fault, and the error text is added at
  // the end of the line.
  sim::Outgoing fault;
  fault.bytes = "x\"y";
  fault.to = {0xFFFFFFFF, 9876};
  fault.fault = sim::Fault::Garbage;
  EXPECT_EQ(sim::SentEvent(fault, "", "Network is unreachable"),
            R"({"event":"fault","fault":"garbage","to":"255.255.255.255","port":9876,"length":3,)"
            R"("hex":"782279","text":"x\"y","error":"Network is unreachable"})");
}

}  // namespace
