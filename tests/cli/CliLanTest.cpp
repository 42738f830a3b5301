/*
 * Tests the command-line program from outside: each test runs the real binary and checks its exit
 * code, its output or the datagrams it sends. The device side is either the simulator, which
 * answers by itself, or a Peer on port 8181 whose replies the test writes. With a Peer the order
 * matters: it opens before the program starts, receives the probe, and answers to the port the
 * probe came from while the program still waits. The tests use fixed ports, so two of them cannot
 * run at once in one network namespace.
 */
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "tests/cli/CliHarness.h"
#include "tests/common/DisplayTextCases.h"
#include "tests/common/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using clitest::CliResult;
using clitest::Record;
using clitest::RunCli;

// A Peer bound here receives both probes and commands, and its replies carry this number as their
// source port.
constexpr std::uint16_t kDevicePort = 8181;

// Every failure must end with exactly one line on stderr, from the program, and no other.
void ExpectOneErrorLine(const CliResult& r, const std::string& part) {
  // The assertion guards the indexing below. When it fails it leaves only this helper, and the
  // calling test goes on.
  ASSERT_EQ(r.errLines.size(), 1u) << r.err;
  // rfind with position 0 can match only at the very start, so this is a prefix test; the same
  // form is used throughout these tests.
  EXPECT_EQ(r.errLines[0].rfind("tovrask-cli: ", 0), 0u) << r.errLines[0];
  EXPECT_NE(r.errLines[0].find(part), std::string::npos) << r.errLines[0];
}

// Output that does not parse records a failure and gives an empty list, so the callers' assertions
// on the size stop the test before they index into it.
std::vector<Record> JsonOf(const CliResult& r) {
  std::string error;
  auto records = clitest::ParseJson(r.out, error);
  EXPECT_TRUE(records.has_value()) << error << "\n" << r.out;
  return records.value_or(std::vector<Record>{});
}

// The exact keys of a JSON record whose serial is ASCII. Whole sets are compared, so an added
// field fails a test just as a missing one does.
const std::set<std::string> kAsciiFields = {"serial",    "ip",       "mask",           "gateway",
                                            "dns",       "received", "source_address", "source_port",
                                            "interface", "extra"};

// Milliseconds and a numeric offset are both required: UTC has to appear as +00:00, because a
// final Z does not match.
const std::regex kIsoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");

std::set<std::string> KeysOf(const Record& r) {
  std::set<std::string> keys;
  for (const auto& [k, v] : r) {
    keys.insert(k);
  }
  return keys;
}

// Returns the path of a new file holding the text. The file belongs to the caller, who unlinks it
// once the program has read it.
std::string WritePlan(const std::string& text) {
  char path[] = "/tmp/tovrask-plan-XXXXXX";
  const int fd = ::mkstemp(path);
  (void)::write(fd, text.data(), text.size());
  ::close(fd);
  return path;
}

class CliLan : public ::testing::Test {
 protected:
  // The parameterised suites below derive from this fixture, so they get the same requirement
  // before any of their sockets opens.
  void SetUp() override { TOVRASK_REQUIRE_LAN(); }
};

// --- scan output ---------------------------------------------------------------------------

TEST_F(CliLan, ScanJsonParsesAndCarriesEveryField) {
  // Device 1 has the GBK bytes of "设备" as serial: not UTF-8, so JSON shows it decoded and
  // adds the exact bytes as hex.
  auto sim = testutil::StartSimulator({"--devices", "3", "--serial-hex", "c9e8b1b8", "--dns", "10.77.0.53"});
  ASSERT_TRUE(sim);
  const CliResult r = RunCli({"scan", "--wait", "1", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::vector<Record> devices = JsonOf(r);
  ASSERT_EQ(devices.size(), 3u) << r.out;

  // Only the first device was given the GBK serial, so it alone must show one key more than the
  // others.
  std::set<std::string> withHex = kAsciiFields;
  withHex.insert("serial_hex");
  EXPECT_EQ(KeysOf(devices[0]), withHex);
  EXPECT_EQ(devices[0].at("serial"), "设备");
  EXPECT_EQ(devices[0].at("serial_hex"), "c9e8b1b8");
  const char* ips[] = {"10.77.0.101", "10.77.0.102", "10.77.0.103"};
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const Record& d = devices[i];
    if (i > 0) {
      EXPECT_EQ(KeysOf(d), kAsciiFields) << "ASCII serials carry no serial_hex";
      EXPECT_EQ(d.at("serial"), "SN000" + std::to_string(i + 1));
    }
    EXPECT_EQ(d.at("ip"), ips[i]);
    EXPECT_EQ(d.at("mask"), "255.255.255.0");
    EXPECT_EQ(d.at("gateway"), "10.77.0.1");
    EXPECT_EQ(d.at("dns"), "10.77.0.53");
    EXPECT_TRUE(std::regex_match(d.at("received"), kIsoTime)) << d.at("received");
    // The address in a reply's text and the address it came from are separate facts: the devices
    // claim .101 to .103, yet all the datagrams come from the simulator's host at 10.77.0.1.
    EXPECT_EQ(d.at("source_address"), "10.77.0.1");
    EXPECT_EQ(d.at("source_port"), "8181");
    EXPECT_EQ(d.at("interface"), "va");
    // The simulator's further fields: its MAC address and its model.
    EXPECT_TRUE(std::regex_match(d.at("extra"), std::regex(R"(\["02(-[0-9A-F]{2}){5}", "TVK-SIM"\])")))
        << d.at("extra");
  }
}

TEST_F(CliLan, ScanCsvParsesWithAHeaderAndTheSameFields) {
  // The model holds a comma and quotes, so its cell survives the strict CSV reader only if the
  // writer quotes it and doubles the inner quotes.
  auto sim = testutil::StartSimulator({"--devices", "2", "--serial-hex", "c9e8b1b8", "--model", "A,\"B\""});
  ASSERT_TRUE(sim);
  const CliResult r = RunCli({"scan", "--wait", "1", "--format", "csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_FALSE(r.outLines.empty());
  // Rows end in CR LF. Reading by lines removes the LF alone, so the CR belongs to the expected
  // text.
  EXPECT_EQ(r.outLines[0],
            "serial,serial_hex,ip,mask,gateway,dns,received,source_address,source_port,interface,extra\r");
  std::string error;
  const auto rows = clitest::ParseCsv(r.out, error);
  ASSERT_TRUE(rows) << error;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].at("serial"), "设备");
  EXPECT_EQ((*rows)[0].at("serial_hex"), "c9e8b1b8");
  EXPECT_EQ((*rows)[1].at("serial"), "SN0002");
  // CSV has the same columns in each row, so an ASCII serial leaves this cell empty, where JSON
  // leaves the key out.
  EXPECT_EQ((*rows)[1].at("serial_hex"), "");
  EXPECT_EQ((*rows)[1].at("ip"), "10.77.0.102");
  EXPECT_TRUE(std::regex_match((*rows)[1].at("received"), kIsoTime));
  EXPECT_EQ((*rows)[1].at("source_port"), "8181");
  // The further fields in one cell, joined by ':' as on the wire.
  EXPECT_TRUE(std::regex_match((*rows)[1].at("extra"), std::regex(R"(02(-[0-9A-F]{2}){5}:A,"B")")))
      << (*rows)[1].at("extra");
}

// The receiver's rules, against datagrams written byte for byte: only the real reply is a
// device; the probe is the 17 bytes from the first free port.
TEST_F(CliLan, ScanKeepsOnlyRepliesByTheReceiversRules) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  net::UdpSocket held = testutil::HoldPort(9876);  // the scan moves on to 9877
  ASSERT_TRUE(held.IsOpen());
  // No --format: stdout is a pipe here, so the output is JSON.
  testutil::Process cli = clitest::StartCli({"scan", "--wait", "1.5"});
  // The probe's arrival shows that the program's socket is open, and its source port is where the
  // replies have to go; a reply sent earlier would be lost.
  const auto probe = device.Receive(5s);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->bytes, "hello gateway all");
  EXPECT_EQ(ntohs(probe->from.sin_port), 9877);

  const std::uint16_t to = ntohs(probe->from.sin_port);
  // The literal is split after \xfe because a hex escape takes in every hex digit that follows,
  // and A and B are hex digits. The length 4 covers the two raw bytes and the two letters.
  const std::string good = testutil::MakeReply(std::string("\xff\xfe"
                                                           "AB",
                                                           4),
                                               "10.77.0.9");
  std::string nulInside =
      testutil::MakeReply("SN-NUL", "10.77.0.10", "255.255.255.0", "10.77.0.254", "10.77.0.53", 80);
  // Index 40 leaves 40 characters in front of the NUL, fewer than the 61 a reply needs, so the
  // datagram is refused for its text even though more bytes follow.
  nulInside[40] = '\0';
  // Each of the first five breaks a rule: 60 characters where 61 are needed, 257 bytes where 256
  // is the limit, a NUL inside, no separators, and a serial of 21 characters. The good reply goes
  // last, so its appearance in the output shows that the scan was still receiving after the
  // refused ones were sent.
  const std::string datagrams[] = {
      testutil::MakeReply("SN-SHORT", "10.77.0.11").substr(0, 60),  // one short of a reply
      std::string(257, 'X').replace(0, 60, testutil::MakeReply("SN-LONG", "10.77.0.12").substr(0, 60)),
      nulInside,
      std::string(70, 'A'),                             // long enough, but no fields
      "ABCDEFGHIJKLMNOPQRSTU:" + std::string(60, 'B'),  // a serial over 19 characters
      good,
  };
  for (const std::string& d : datagrams) {
    ASSERT_TRUE(device.SendTo(d, to));
  }
  const CliResult r = clitest::Finish(cli);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Record> devices = JsonOf(r);
  ASSERT_EQ(devices.size(), 1u) << r.out;
  // 0xFF starts no GB18030 character: U+FFFD; 0xFE 0x41 is one GB18030 character.
  EXPECT_EQ(devices[0].at("serial_hex"), "fffe4142");
  EXPECT_EQ(devices[0].at("serial").rfind("\xEF\xBF\xBD", 0), 0u) << devices[0].at("serial");
  EXPECT_EQ(devices[0].at("ip"), "10.77.0.9");
  EXPECT_EQ(devices[0].at("source_port"), std::to_string(kDevicePort));
}

TEST_F(CliLan, ScanTableGrowsAsRepliesArrive) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  testutil::Process cli = clitest::StartCli({"scan", "--wait", "3", "--format", "table"});
  const auto probe = device.Receive(5s);
  ASSERT_TRUE(probe);
  ASSERT_TRUE(device.SendTo(testutil::MakeReply("SN-T1", "10.77.0.21"), ntohs(probe->from.sin_port)));
  // The row is there long before the wait of 3 s is over.
  const auto header = cli.ReadLine(2s);
  const auto row = cli.ReadLine(2s);
  // Both reads may come back empty on timeout, so this has to hold before either line is used.
  ASSERT_TRUE(header && row);
  EXPECT_EQ(header->rfind("#   SERIAL", 0), 0u) << *header;
  EXPECT_EQ(row->rfind("1   SN-T1 ", 0), 0u) << *row;
  EXPECT_NE(row->find("10.77.0.21"), std::string::npos);
  const CliResult r = clitest::Finish(cli);
  EXPECT_EQ(r.code, 0);
}

TEST_F(CliLan, ScanJsonIsWrittenAsRepliesArriveAndStaysOneArray) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  testutil::Process cli = clitest::StartCli({"scan", "--wait", "3", "--format", "json"});
  const auto probe = device.Receive(5s);
  ASSERT_TRUE(probe);
  ASSERT_TRUE(device.SendTo(testutil::MakeReply("SN-J1", "10.77.0.21"), ntohs(probe->from.sin_port)));
  // The element is out long before the wait of 3 s is over.
  const auto open = cli.ReadLine(2s);
  const auto element = cli.ReadLine(2s);
  ASSERT_TRUE(open && element);
  EXPECT_EQ(*open, "[");
  EXPECT_EQ(element->rfind("  {\"serial\": \"SN-J1\"", 0), 0u) << *element;
  ASSERT_TRUE(device.SendTo(testutil::MakeReply("SN-J2", "10.77.0.22"), ntohs(probe->from.sin_port)));
  const CliResult r = clitest::Finish(cli);
  EXPECT_EQ(r.code, 0);
  std::string error;
  // The opening bracket and the first element were already read from the pipe, so r.out holds only
  // the rest. Putting them back in front gives the complete array, which must parse as one
  // document.
  const auto records = clitest::ParseJson("[\n" + *element + "\n" + r.out, error);
  ASSERT_TRUE(records) << error << r.out;
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ(records->back().at("serial"), "SN-J2");
}

// --- listen --------------------------------------------------------------------------------

TEST_F(CliLan, ListenPrintsUnsolicitedRepliesUntilInterruptedAndSendsNoProbe) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  testutil::Process cli = clitest::StartCli({"listen", "--format", "json"});
  // listen sends no probe that could announce it, so the taken port is the sign that it is ready.
  // Datagrams sent before that would be lost.
  ASSERT_TRUE(clitest::WaitUntilPortTaken(9876));
  ASSERT_TRUE(device.SendTo(testutil::MakeReply("SN-L1", "10.77.0.31"), 9876));
  ASSERT_TRUE(device.SendTo(testutil::MakeReply("SN-L2", "10.77.0.32"), 9876, "10.77.0.1"));
  // Gives the program time to take both datagrams off its socket before the signal ends it.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(cli.Signal(SIGINT));
  const CliResult r = clitest::Finish(cli, 5s);
  ASSERT_TRUE(r.finished);
  // An interrupt is the normal way to end listen: the status is 0, and the array must have been
  // closed, or the parse below would fail.
  EXPECT_EQ(r.code, 0) << r.err;
  const std::vector<Record> devices = JsonOf(r);
  ASSERT_EQ(devices.size(), 2u) << r.out;
  EXPECT_EQ(devices[0].at("serial"), "SN-L1");
  EXPECT_EQ(devices[1].at("ip"), "10.77.0.32");
  // The peer was open before the program started, so a probe sent at any moment would be waiting
  // in its queue now.
  EXPECT_FALSE(device.Receive(100ms)) << "listen must not probe";
}

// --- set -----------------------------------------------------------------------------------

TEST_F(CliLan, SetBroadcastsTheCommandExactlyAndWarnsWithoutRefusing) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  const CliResult r = RunCli({"set", "SN0001", "--ip", "10.77.0.50", "--mask", "255.255.0.0", "--gateway",
                              "10.78.0.1", "--dns", "8.8.8.8"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The program has already ended here; its command waited in the peer's socket buffer in the
  // meantime.
  const auto command = device.Receive(2s);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->bytes, "SN0001:10.77.0.50:255.255.0.0:10.78.0.1:8.8.8.8");
  EXPECT_EQ(ntohs(command->from.sin_port), 9876);
  EXPECT_EQ(r.err,
            "tovrask-cli: warning: SN0001: gateway 10.78.0.1 is outside the subnet 10.77.0.0/255.255.0.0\n");
  EXPECT_FALSE(device.Receive(100ms)) << "no probe: all four settings were given";
}

TEST_F(CliLan, SetTakesLeftOutSettingsFromTheDevicesReply) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  testutil::Process cli = clitest::StartCli({"set", "SN7", "--ip", "10.77.0.60"});
  const auto probe = device.Receive(5s);
  ASSERT_TRUE(probe);
  ASSERT_EQ(probe->bytes, "hello gateway all");
  // SN77 answers first and begins with the wanted serial SN7. Its mask, gateway and DNS all differ
  // from those of SN7, so matching by prefix, or taking the first reply, would show in the
  // command.
  ASSERT_TRUE(
      device.SendTo(testutil::MakeReply("SN77", "10.77.0.77", "255.255.255.0", "10.77.0.1", "10.77.0.2"),
                    ntohs(probe->from.sin_port)));
  ASSERT_TRUE(
      device.SendTo(testutil::MakeReply("SN7", "10.77.0.7", "255.255.0.0", "10.77.0.254", "10.77.0.53"),
                    ntohs(probe->from.sin_port)));
  const auto command = device.Receive(5s);
  ASSERT_TRUE(command);
  // The address is the one from the command line; the mask, gateway and DNS come from the reply of
  // SN7.
  EXPECT_EQ(command->bytes, "SN7:10.77.0.60:255.255.0.0:10.77.0.254:10.77.0.53");
  const CliResult r = clitest::Finish(cli);
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(CliLan, SetDryRunPrintsTheBytesAndSendsNothing) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  const CliResult r = RunCli({"set", "--serial-hex", "c9e8b1b8", "--ip", "10.77.0.50", "--mask",
                              "255.255.255.0", "--gateway", "10.77.0.1", "--dns", "10.77.0.1", "--dry-run"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.outLines.size(), 2u);
  // The first line is the command itself, with the serial in its original GBK bytes and not
  // converted to UTF-8. The second line gives the same bytes in hex, where 3a is the colon after
  // the serial.
  EXPECT_EQ(r.outLines[0], "\xc9\xe8\xb1\xb8:10.77.0.50:255.255.255.0:10.77.0.1:10.77.0.1");
  EXPECT_EQ(r.outLines[1],
            "c9e8b1b8" + std::string("3a31302e37372e302e35303a3235352e3235352e3235352e303a31302e37372e"
                                     "302e313a31302e37372e302e31"));
  EXPECT_FALSE(device.Receive(300ms));
}

// One outcome of set --verify. The field out is the whole of stdout line by line, while error is
// only a part of the single stderr line and is not looked at when the code is 0.
struct VerifyCase {
  const char* name;
  std::vector<std::string> sim;  // empty: no simulator, nothing answers
  int code;
  std::vector<std::string> out;
  std::string error;
};

class SetVerify : public CliLan, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(SetVerify, SaysConfirmedMismatchOrTimeout) {
  const VerifyCase& c = GetParam();
  // Declared outside the block so that the simulator's process object lives until the test ends;
  // it stays empty in the case where nothing may answer.
  std::optional<testutil::Process> sim;
  if (!c.sim.empty()) {
    sim = testutil::StartSimulator(c.sim);
    ASSERT_TRUE(sim);
  }
  const CliResult r = RunCli({"set", "SN0002", "--ip", "10.77.0.60", "--mask", "255.255.0.0", "--gateway",
                              "10.77.0.1", "--dns", "10.77.0.9", "--verify", "--wait", "1.5"});
  EXPECT_EQ(r.code, c.code) << r.out << r.err;
  EXPECT_EQ(r.outLines, c.out);
  if (c.code == 0) {
    EXPECT_TRUE(r.err.empty()) << r.err;
  } else {
    ExpectOneErrorLine(r, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetVerify,
    ::testing::Values(
        VerifyCase{
            "Confirmed",
            {"--devices", "3"},
            0,
            {"Confirmed: SN0002 reports ip 10.77.0.60 mask 255.255.0.0 gateway 10.77.0.1 dns 10.77.0.9"},
            ""},
        VerifyCase{"MismatchWhenOnlyTheIpIsTaken",
                   {"--devices", "3", "--apply", "partial"},
                   4,
                   {"Mismatch: SN0002", "  mask: sent 255.255.0.0, device reports 255.255.255.0",
                    "  dns: sent 10.77.0.9, device reports 10.77.0.1"},
                   "Mismatch: SN0002 reports other settings than were sent (mask, dns)"},
        VerifyCase{"TimeoutWhenNothingAnswers",
                   {},
                   5,
                   {"Timeout: SN0002"},
                   "Timeout: SN0002 did not answer within 1.5 s after the command"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliLan, SerialHexFromScanReachesADeviceWhoseSerialIsNotUtf8) {
  auto sim = testutil::StartSimulator({"--devices", "1", "--serial-hex", "c9e8b1b8"});
  ASSERT_TRUE(sim);
  const CliResult scan = RunCli({"scan", "--wait", "1", "--format", "json"});
  const std::vector<Record> devices = JsonOf(scan);
  ASSERT_EQ(devices.size(), 1u);
  // The hex goes back just as scan printed it. The decoded serial would be UTF-8 on this command
  // line and so not the bytes the device holds. Only the address is given, so the other three
  // settings have to come from the device's reply.
  const CliResult set = RunCli(
      {"set", "--serial-hex", devices[0].at("serial_hex"), "--ip", "10.77.0.66", "--verify", "--wait", "3"});
  EXPECT_EQ(set.code, 0) << set.err;
  ASSERT_EQ(set.outLines.size(), 1u);
  EXPECT_EQ(set.outLines[0],
            "Confirmed: 设备 reports ip 10.77.0.66 mask 255.255.255.0 gateway 10.77.0.1 dns 10.77.0.1");
}

// --- apply ---------------------------------------------------------------------------------

TEST_F(CliLan, ApplySendsNothingWhenAnyRowIsInvalid) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  const std::string plan = WritePlan(
      "serial,ip,mask,gateway,dns\n"
      "SN0001,10.77.0.50,255.255.255.0,10.77.0.1,10.77.0.1\n"
      "SN0002,10.77.0.51,255.255.255.0,10.77.0.1,10.77.0.1\n"
      "SN0003,10.77.0.052,,,\n");
  const CliResult r = RunCli({"apply", plan});
  ::unlink(plan.c_str());
  EXPECT_EQ(r.code, 2);
  ExpectOneErrorLine(
      r, ": nothing sent, 1 invalid row: line 4: ip '10.77.0.052' is not a dotted-decimal IPv4 address");
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_FALSE(device.Receive(300ms)) << "neither probe nor command may leave";
}

TEST_F(CliLan, ApplyGivesAResultLinePerRowAndTheFirstFailuresCode) {
  auto sim = testutil::StartSimulator({"--devices", "3"});
  ASSERT_TRUE(sim);
  const std::string plan = WritePlan(
      "SN0001,10.77.0.51,255.255.255.0,10.77.0.1,10.77.0.1\n"
      "SN0002,10.77.0.52,,,10.77.0.9\n"
      "SN0099,10.77.0.59\n"
      "SN0003,10.77.0.53\n");
  const CliResult r = RunCli({"apply", plan, "--verify", "--wait", "2"});
  ::unlink(plan.c_str());
  // The status comes from the third row, the only failure. The fourth row is still carried out, as
  // its result line shows.
  EXPECT_EQ(r.code, 1);
  const std::vector<std::string> expected = {
      "line 1 SN0001: Confirmed: SN0001 reports ip 10.77.0.51 mask 255.255.255.0 gateway 10.77.0.1 dns "
      "10.77.0.1",
      "line 2 SN0002: Confirmed: SN0002 reports ip 10.77.0.52 mask 255.255.255.0 gateway 10.77.0.1 dns "
      "10.77.0.9",
      "line 3 SN0099: not found: did not answer within 2 s, nothing sent",
      "line 4 SN0003: Confirmed: SN0003 reports ip 10.77.0.53 mask 255.255.255.0 gateway 10.77.0.1 dns "
      "10.77.0.1"};
  EXPECT_EQ(r.outLines, expected);
  ExpectOneErrorLine(r, "1 of 4 rows failed; first: device SN0099 did not answer");
}

// --- errors and help -----------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  std::string error;
};

class CliErrors : public CliLan, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CliErrors, OneClearLineAndTheDocumentedCode) {
  const ErrorCase& c = GetParam();
  const CliResult r = RunCli(c.args);
  EXPECT_EQ(r.code, c.code) << r.err;
  ExpectOneErrorLine(r, c.error);
}

// The port limit follows from the range that is tried: eleven ports from the given one, so 65525 +
// 10 = 65535 still fits and 65530 + 10 does not. The serial ABCDEFGHIJKLMNOPQRST has 20 letters,
// one over the limit, and c9e has an odd number of hex digits. The cases that expect silence wait
// only 0.3 s, since they always run to the end of their wait.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliErrors,
    ::testing::Values(
        ErrorCase{"NoCommand", {}, 2, "no command given; try 'tovrask-cli --help'"},
        ErrorCase{"UnknownCommand", {"probe"}, 2, "unknown command 'probe'"},
        ErrorCase{"UnknownOption", {"scan", "--bogus"}, 2, "unknown option '--bogus'"},
        ErrorCase{
            "BadFormat", {"scan", "--format", "xml"}, 2, "--format: 'xml' is not one of table, json, csv"},
        ErrorCase{"NegativeWait", {"scan", "--wait", "-1"}, 2, "--wait: '-1' is not a number of seconds"},
        ErrorCase{"WordAsWait", {"listen", "--wait", "soon"}, 2, "--wait: 'soon' is not a number of seconds"},
        ErrorCase{"PortOutOfRange",
                  {"scan", "--port", "65530"},
                  2,
                  "--port: '65530' is not a port from 1 to 65525"},
        ErrorCase{"NoSuchInterface",
                  {"scan", "--interface", "eth9"},
                  2,
                  "no interface named eth9 with an IPv4 address"},
        ErrorCase{"LoopbackInterface",
                  {"scan", "--interface", "lo"},
                  2,
                  "interface lo is down, loopback or cannot broadcast"},
        ErrorCase{"BothInterfaceOptions",
                  {"scan", "--interface", "va", "--all-interfaces"},
                  2,
                  "--interface and --all-interfaces exclude each other"},
        ErrorCase{"InterfaceAndDefaultRoute",
                  {"set", "SN1", "--interface", "va", "--default-route"},
                  2,
                  "--interface and --default-route exclude each other"},
        ErrorCase{"ListenOnNoSuchInterface", {"listen", "--interface", "eth9"}, 2, "no interface named eth9"},
        ErrorCase{"SetWithoutSerial", {"set", "--ip", "10.77.0.5"}, 2, "set needs the SERIAL of the device"},
        ErrorCase{"SetAddressOver255",
                  {"set", "SN1", "--ip", "10.77.0.256"},
                  2,
                  "--ip: '10.77.0.256' is not a dotted-decimal IPv4 address"},
        ErrorCase{"SetShortMask",
                  {"set", "SN1", "--mask", "255.255.255"},
                  2,
                  "--mask: '255.255.255' is not a dotted-decimal IPv4 address"},
        ErrorCase{
            "SetSerialWithColon", {"set", "SN:1", "--ip", "10.77.0.5"}, 2, "holds ':', the field separator"},
        ErrorCase{"SetSerialTooLong", {"set", "ABCDEFGHIJKLMNOPQRST"}, 2, "has 20 bytes, more than the 19"},
        ErrorCase{"SetBadHex", {"set", "--serial-hex", "c9e"}, 2, "--serial-hex: 'c9e' is not hex"},
        ErrorCase{"ApplyWithoutPlan", {"apply"}, 2, "apply needs the PLAN.csv file"},
        ErrorCase{"ApplyMissingPlan",
                  {"apply", "/nonexistent/plan.csv"},
                  2,
                  "cannot read /nonexistent/plan.csv: No such file or directory"},
        ErrorCase{
            "ScanFindsNothing", {"scan", "--wait", "0.3"}, 1, "no device answered within 0.3 s on port 9876"},
        ErrorCase{"ListenHearsNothing",
                  {"listen", "--wait", "0.3"},
                  1,
                  "no reply arrived within 0.3 s on port 9876"},
        ErrorCase{"SetDeviceAbsent",
                  {"set", "SN9", "--ip", "10.77.0.5", "--wait", "0.3"},
                  1,
                  "device SN9 did not answer within 0.3 s; give all of --ip, --mask, --gateway and --dns"},
        ErrorCase{"DoctorHearsNothing", {"doctor", "--wait", "0.3"}, 1, "no device answered the probe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliLan, NoFreePortIsASocketError) {
  // The sockets stay in the vector to the end of the test, so all eleven ports are taken during
  // both commands.
  std::vector<net::UdpSocket> held;
  for (int port = 9876; port <= 9886; ++port) {
    held.push_back(testutil::HoldPort(static_cast<std::uint16_t>(port)));
    ASSERT_TRUE(held.back().IsOpen());
  }
  for (const std::string command : {"scan", "listen"}) {
    const CliResult r = RunCli({command, "--wait", "0.2"});
    EXPECT_EQ(r.code, 3);
    ExpectOneErrorLine(r, "cannot open a UDP port from 9876 to 9886 (Address already in use)");
  }
}

TEST_F(CliLan, EveryHelpAndTheManPageDocumentEveryOptionAndExitCode) {
  std::ifstream manFile(std::string(TOVRASK_SOURCE_DIR) + "/cli/tovrask-cli.1");
  const std::string man((std::istreambuf_iterator<char>(manFile)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(man.empty());
  // For 4 and 5 the word on the next line of the man page is checked too, which ties each number
  // to its meaning.
  for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n", ".B 3\n", ".B 4\nMismatch", ".B 5\nTimeout"}) {
    EXPECT_NE(man.find(status), std::string::npos) << "man page lacks exit status " << status;
  }
  const std::regex option(R"(--[a-z][a-z-]+)");
  for (const std::string command : {"scan", "listen", "set", "apply", "doctor"}) {
    const CliResult r = RunCli({command, "--help"});
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_TRUE(r.err.empty()) << command;
    EXPECT_EQ(r.out.rfind("usage: tovrask-cli " + command, 0), 0u) << r.out;
    for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  Mismatch", "  5  Timeout"}) {
      EXPECT_NE(r.out.find(code), std::string::npos) << command << " --help lacks '" << code << "'";
    }
    EXPECT_NE(man.find(".B tovrask-cli " + command), std::string::npos) << command;
    // The options are collected from the help text itself, so one added to a command's help must
    // also be in the man page, with no list to maintain here.
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), option); it != std::sregex_iterator();
         ++it) {
      std::string roff = it->str();
      std::string escaped;
      // The man page source writes each hyphen as \-, so --dry-run has to be looked up as
      // \-\-dry\-run.
      for (char c : roff) {
        escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      }
      EXPECT_NE(man.find(escaped), std::string::npos) << "man page lacks " << roff << " of " << command;
    }
  }
}

// --- doctor --------------------------------------------------------------------------------

TEST_F(CliLan, DoctorNamesTheHolderOfAPortAndCountsRepliesPerInterface) {
  // The two extra kinds of datagram are malformed on purpose: they must be counted under their own
  // reasons and not raise the count of two replies.
  auto sim = testutil::StartSimulator({"--devices", "2", "--also-send", "short", "--also-send", "oversize"});
  ASSERT_TRUE(sim);
  net::UdpSocket held = testutil::HoldPort(9878);
  ASSERT_TRUE(held.IsOpen());
  // The port is held by this test process, so doctor should print the test's own name. The kernel
  // keeps at most 15 characters of it, so it is read from /proc and not taken from the program's
  // path.
  std::ifstream commFile("/proc/self/comm");
  std::string comm;
  std::getline(commFile, comm);
  const CliResult r = RunCli({"doctor", "--wait", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string& out = r.out;
  EXPECT_NE(out.find("  va           10.77.0.1/24"), std::string::npos) << out;
  EXPECT_NE(out.find("  local address as the desktop program shows it: 10.77.0.1\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("routed from 10.77.0.1 (va)"), std::string::npos) << out;
  EXPECT_NE(out.find("  9878 held by " + comm + " (pid " + std::to_string(::getpid()) + ") on 0.0.0.0"),
            std::string::npos)
      << out;
  // The range 9876 to 9886 has eleven ports, and only 9878 is held.
  EXPECT_NE(out.find("  10 of 11 free"), std::string::npos) << out;
  // The number after "granted" is left open, since the kernel decides how much of the request it
  // grants.
  EXPECT_NE(out.find("asked for 8388608 bytes, granted"), std::string::npos) << out;
  EXPECT_NE(out.find("  va: 2 replies from 2 devices\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  ! va: 1 datagram that is no reply: text shorter than 61 characters\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  ! va: 1 datagram that is no reply: longer than 256 bytes\n"), std::string::npos)
      << out;
}

TEST_F(CliLan, DoctorReportsTakenPortsAsAFindingAndExitsZero) {
  std::vector<net::UdpSocket> held;
  for (int port = 9876; port <= 9886; ++port) {
    held.push_back(testutil::HoldPort(static_cast<std::uint16_t>(port)));
    ASSERT_TRUE(held.back().IsOpen());
  }
  const CliResult r = RunCli({"doctor", "--wait", "0.2"});
  // The same taken ports make scan and listen exit with 3; for doctor they are a result to report,
  // so it ends with 0 and writes nothing to stderr.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_NE(r.out.find("  0 of 11 free"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Probe: not sent, no reply port from 9876 to 9886 is free\n"), std::string::npos)
      << r.out;
}

// A process may name itself anything, escape sequences too; doctor shows the name, never
// obeys it.
TEST_F(CliLan, DoctorShowsAHoldersNameWithoutItsControlCharacters) {
  // Carries one byte from the child to the parent: 1 when the child holds the port, 0 when it
  // could not bind it.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  // The child must never return into the test framework, or the remaining tests would run twice.
  // It sleeps with the socket open until the parent kills it.
  if (holder == 0) {
    ::prctl(PR_SET_NAME, "\x1b]0;owned\x07x", 0, 0, 0);
    net::UdpSocket held = testutil::HoldPort(9876);
    (void)!::write(ready[1], held.IsOpen() ? "1" : "0", 1);
    ::pause();
    ::_exit(0);
  }
  char ok = '0';
  // Blocks until the child has renamed itself and tried the port; without this doctor could look
  // too early and find the port free.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  const CliResult r = RunCli({"doctor", "--wait", "0.2"});
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // Checked only after the child has been killed and reaped, so a failure here leaves no process
  // holding the port for later tests.
  ASSERT_EQ(ok, '1');
  // How the rest of the name is displayed is left open; the checks below only demand that the
  // escape and bell characters are gone.
  EXPECT_NE(r.out.find("  9876 held by "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
}

// --- hostile replies -----------------------------------------------------------------------

TEST_F(CliLan, SetRefusesSettingsFromRepliesThatDisagree) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  testutil::Process cli = clitest::StartCli({"set", "SN0001", "--ip", "10.77.0.60", "--wait", "2"});
  const auto probe = device.Receive(5s);
  ASSERT_TRUE(probe);
  const std::uint16_t port = ntohs(probe->from.sin_port);
  // The real device and a row that looks the same but carries another gateway and DNS.
  ASSERT_TRUE(device.SendTo(
      testutil::MakeReply("SN0001", "10.77.0.101", "255.255.255.0", "10.77.0.1", "10.77.0.1"), port));
  // Serial, address and mask equal those of the first reply. Gateway and DNS were both left out of
  // the command and both differ; the error is expected to name the gateway.
  ASSERT_TRUE(device.SendTo(
      testutil::MakeReply("SN0001", "10.77.0.101", "255.255.255.0", "10.77.0.66", "10.77.0.66"), port));
  const CliResult r = clitest::Finish(cli);
  EXPECT_EQ(r.code, 2);
  ExpectOneErrorLine(r, "replies for SN0001 disagree on gateway (10.77.0.1 and 10.77.0.66)");
  EXPECT_NE(r.errLines.front().find("give --gateway"), std::string::npos) << r.err;
  EXPECT_FALSE(device.Receive(300ms)) << "no command may leave";
}

// In a plan the setting to choose is a cell of the row, not an option.
TEST_F(CliLan, ApplyRefusesARowWhoseRepliesDisagreeAndSaysWhichCellToFill) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  const std::string plan = WritePlan("serial,ip\nSN0001,10.77.0.60\n");
  testutil::Process cli = clitest::StartCli({"apply", plan, "--wait", "2"});
  const auto probe = device.Receive(5s);
  ASSERT_TRUE(probe);
  const std::uint16_t port = ntohs(probe->from.sin_port);
  ASSERT_TRUE(device.SendTo(
      testutil::MakeReply("SN0001", "10.77.0.101", "255.255.255.0", "10.77.0.1", "10.77.0.1"), port));
  ASSERT_TRUE(device.SendTo(
      testutil::MakeReply("SN0001", "10.77.0.101", "255.255.255.0", "10.77.0.66", "10.77.0.1"), port));
  const CliResult r = clitest::Finish(cli);
  EXPECT_EQ(r.code, 2);
  // The refusal belongs to a row, so it also appears as that row's result on stdout, where set
  // reports the same conflict on stderr.
  ASSERT_EQ(r.outLines.size(), 1u) << r.out;
  EXPECT_EQ(
      r.outLines[0],
      "line 2 SN0001: replies for SN0001 disagree on gateway (10.77.0.1 and 10.77.0.66); give the gateway "
      "in the row to choose, nothing sent");
  EXPECT_FALSE(device.Receive(300ms)) << "no command may leave";
}

TEST_F(CliLan, SetTakesSettingsFromRepliesThatAgree) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  testutil::Process cli =
      clitest::StartCli({"set", "SN0001", "--ip", "10.77.0.60", "--gateway", "10.77.0.1"});
  const auto probe = device.Receive(5s);
  ASSERT_TRUE(probe);
  const std::uint16_t port = ntohs(probe->from.sin_port);
  // The replies differ only in what the command line gives.
  ASSERT_TRUE(device.SendTo(
      testutil::MakeReply("SN0001", "10.77.0.101", "255.255.255.0", "10.77.0.1", "10.77.0.9"), port));
  ASSERT_TRUE(device.SendTo(
      testutil::MakeReply("SN0001", "10.77.0.102", "255.255.255.0", "10.77.0.66", "10.77.0.9"), port));
  const auto command = device.Receive(5s);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->bytes, "SN0001:10.77.0.60:255.255.255.0:10.77.0.1:10.77.0.9");
  EXPECT_EQ(clitest::Finish(cli).code, 0);
}

TEST_F(CliLan, CsvNeutralisesFormulasUnlessAskedNotTo) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  // The same serial is sent in both rounds, so the option alone explains the difference in the
  // output.
  for (const bool keep : {false, true}) {
    std::vector<std::string> args = {"scan", "--wait", "1", "--format", "csv"};
    if (keep) {
      args.push_back("--csv-formulas");
    }
    testutil::Process cli = clitest::StartCli(args);
    const auto probe = device.Receive(5s);
    ASSERT_TRUE(probe);
    ASSERT_TRUE(
        device.SendTo(testutil::MakeReply("=cmd|'/c calc'!A1", "10.77.0.9"), ntohs(probe->from.sin_port)));
    const CliResult r = clitest::Finish(cli);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string error;
    const auto rows = clitest::ParseCsv(r.out, error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 1u);
    // A spreadsheet would evaluate a cell that begins with an equals sign; the apostrophe in front
    // makes it plain text. With --csv-formulas the serial comes out unchanged.
    EXPECT_EQ(rows->front().at("serial"), keep ? "=cmd|'/c calc'!A1" : "'=cmd|'/c calc'!A1");
    EXPECT_EQ(rows->front().at("ip"), "10.77.0.9");
  }
}

TEST_F(CliLan, TableShowsInvisibleAndBidirectionalCharactersAsEscapes) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  testutil::Process cli = clitest::StartCli({"scan", "--wait", "1", "--format", "table"});
  const auto probe = device.Receive(5s);
  ASSERT_TRUE(probe);
  // U+202E reverses the direction of the text after it and U+200B has no width, so printed as they
  // are, the row could show a serial or address other than the one received.
  ASSERT_TRUE(
      device.SendTo(testutil::MakeReply("SN\u202e1000", "\u200b10.77.0.9"), ntohs(probe->from.sin_port)));
  const CliResult r = clitest::Finish(cli);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.outLines.size(), 2u) << r.out;
  EXPECT_EQ(r.outLines[1].rfind("1   SN\\u202E1000 ", 0), 0u) << r.outLines[1];
  EXPECT_NE(r.outLines[1].find(" \\u200B10.77.0.9 "), std::string::npos) << r.outLines[1];
}

class CliDisplayText : public CliLan, public ::testing::WithParamInterface<testutil::DisplayTextCase> {};

TEST_P(CliDisplayText, TableShowsTheTextAsTheDesktopProgramDoes) {
  const testutil::DisplayTextCase& c = GetParam();
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  testutil::Process cli = clitest::StartCli({"scan", "--wait", "1", "--format", "table"});
  const auto probe = device.Receive(5s);
  ASSERT_TRUE(probe);
  ASSERT_TRUE(device.SendTo(testutil::MakeReply(c.serial, c.ip), ntohs(probe->from.sin_port)));
  const CliResult r = clitest::Finish(cli);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.outLines.size(), 2u) << r.out;
  // The space after the serial fixes where it ends, so further characters behind the expected text
  // would fail. The address below is enclosed in spaces for the same reason.
  EXPECT_EQ(r.outLines[1].rfind("1   " + c.shownSerial + " ", 0), 0u) << r.outLines[1];
  EXPECT_NE(r.outLines[1].find(" " + c.shownIp + " "), std::string::npos) << r.outLines[1];
}

// The texts and their expected display come from a shared list in the test support, so a case
// added there is run here as well.
INSTANTIATE_TEST_SUITE_P(Texts, CliDisplayText, ::testing::ValuesIn(testutil::DisplayTextCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A plan that must be refused: csv is the whole file, and error is a part of the single stderr
// line.
struct BadPlanCase {
  const char* name;
  std::string csv;
  std::string error;
};

class CliBadPlan : public CliLan, public ::testing::WithParamInterface<BadPlanCase> {};

TEST_P(CliBadPlan, NothingSentAndOneClearLine) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  const std::string plan = WritePlan(GetParam().csv);
  const CliResult r = RunCli({"apply", plan});
  ::unlink(plan.c_str());
  EXPECT_EQ(r.code, 2);
  ExpectOneErrorLine(r, GetParam().error);
  EXPECT_TRUE(r.out.empty()) << r.out;
  // The peer was open before the program ran, so even a probe sent ahead of the plan's check would
  // be found here.
  EXPECT_FALSE(device.Receive(300ms)) << "neither probe nor command may leave";
}

std::string ManyBadRows() {
  std::string csv;
  // Each row gets its own serial, so the bad address is the only reason for refusal and no
  // duplicate is reported.
  for (int i = 0; i < 100000; ++i) {
    csv += "SN" + std::to_string(i) + ",not-an-address\n";
  }
  return csv;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadPlan,
    ::testing::Values(
        BadPlanCase{"QuoteInsideACell", "SN\"0001\",10.77.0.5,255.255.255.0,10.77.0.1,10.77.0.1\n",
                    "nothing sent, 1 invalid row: line 1: a quote inside an unquoted cell"},
        BadPlanCase{"TextAfterQuotes", "\"SN0001\"x,10.77.0.5,255.255.255.0,10.77.0.1,10.77.0.1\n",
                    "nothing sent, 1 invalid row: line 1: text after the closing quote of a cell"},
        BadPlanCase{
            "Duplicate",
            "SN1,10.77.0.5,255.0.0.0,10.0.0.1,10.0.0.1\r\nSN1,10.77.0.6,255.0.0.0,10.0.0.1,10.0.0.1\r\n",
            "nothing sent, 1 invalid row: line 2: serial number 'SN1' appears twice"},
        BadPlanCase{"CrOnlyLineEndsWithABadRow",
                    "SN1,10.77.0.5,255.0.0.0,10.0.0.1,10.0.0.1\rSN2,10.77.0.300\r",
                    "nothing sent, 1 invalid row: line 2: ip '10.77.0.300' is not"},
        BadPlanCase{"ManyBadRowsGiveAScreenful", ManyBadRows(),
                    "nothing sent, 100000 invalid rows: line 1: ip 'not-an-address'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliLan, ApplyReadsAPlanWithAByteOrderMarkAndCrLineEnds) {
  testutil::Peer device(kDevicePort);
  ASSERT_TRUE(device.IsOpen());
  // The three bytes of the UTF-8 mark stand directly before the header's first name and must be
  // skipped for it to be recognised. Lines end in a carriage return alone, so a reader that splits
  // only at newlines would see one long row.
  const std::string plan = WritePlan(
      "\xEF\xBB\xBFserial,ip,mask,gateway,dns\rSN0001,10.77.0.50,255.255.255.0,10.77.0.1,10.77.0.1\r");
  const CliResult r = RunCli({"apply", plan});
  ::unlink(plan.c_str());
  EXPECT_EQ(r.code, 0) << r.err;
  const auto command = device.Receive(2s);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->bytes, "SN0001:10.77.0.50:255.255.255.0:10.77.0.1:10.77.0.1");
}

}  // namespace

namespace {

// Firewall tools are read through PATH; stand-ins print a ruleset as the real ones would.
TEST_F(CliLan, DoctorShowsTheFirewallRulesThatDropReplies) {
  char dir[] = "/tmp/tovrask-fw-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string nft = std::string(dir) + "/nft";
  // The heredoc's delimiter is quoted, so the shell prints the rules untouched, tabs included. The
  // stream is a temporary that closes at the end of this statement, so the script is complete and
  // no longer open for writing when it is run.
  std::ofstream(nft) << "#!/bin/sh\n"
                        "cat <<'RULES'\n"
                        "table inet filter {\n"
                        "\tchain input {\n"
                        "\t\ttcp dport 22 accept\n"
                        "\t\tudp dport 53 drop\n"
                        "\t\tudp dport 9870-9879 drop\n"
                        "\t}\n"
                        "}\n"
                        "RULES\n";
  const std::string iptables = std::string(dir) + "/iptables-save";
  // Fails as the tool does without the rights to read the rules: a message on stderr and a
  // non-zero status.
  std::ofstream(iptables) << "#!/bin/sh\necho 'iptables-save: permission denied' >&2\nexit 4\n";
  ASSERT_EQ(::chmod(nft.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(iptables.c_str(), 0755), 0);
  // The directory comes first, so these scripts are found before any installed tools. The rest of
  // PATH stays because the nft script needs cat. Only the child started through env sees the
  // change.
  const std::string path = "PATH=" + std::string(dir) + ":" + std::getenv("PATH");
  testutil::Process doctor({"env", path, clitest::CliPath(), "doctor", "--wait", "0.2"});
  const CliResult r = clitest::Finish(doctor);
  ::unlink(nft.c_str());
  ::unlink(iptables.c_str());
  ::rmdir(dir);
  // The status is 1 because no device answers in this test.
  EXPECT_EQ(r.code, 1);
  // The blocked range 9870-9879 overlaps the reply ports 9876 to 9886 and is shown; the rule for
  // port 53 does not touch them and must not appear.
  EXPECT_NE(r.out.find("  ! nft: \t\tudp dport 9870-9879 drop\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("dport 53"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  iptables-save: cannot read the rules (root may be needed)\n"), std::string::npos)
      << r.out;
}

}  // namespace

namespace {

// On a terminal (a pseudo-terminal from script(1)) the default is the table.
TEST_F(CliLan, ScanOnATerminalDefaultsToTheTable) {
  auto sim = testutil::StartSimulator({"--devices", "2"});
  ASSERT_TRUE(sim);
  // With -e, script passes on the exit status of the command it runs, which the check below relies
  // on; its own recording goes to /dev/null.
  testutil::Process script({"script", "-qec", clitest::CliPath() + " scan --wait 0.5", "/dev/null"});
  const CliResult r = clitest::Finish(script);
  ASSERT_TRUE(r.finished) << r.err;
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_EQ(r.outLines.size(), 3u) << r.out;
  // A terminal turns each newline into CR LF, so the lines may end in a carriage return; comparing
  // only their beginnings is not affected by it.
  EXPECT_EQ(r.outLines[0].rfind("#   SERIAL              IP              MASK", 0), 0u) << r.outLines[0];
  EXPECT_EQ(r.outLines[1].rfind("1   SN0001              10.77.0.101     255.255.255.0", 0), 0u)
      << r.outLines[1];
  EXPECT_EQ(r.outLines[2].rfind("2   SN0002              10.77.0.102", 0), 0u) << r.outLines[2];
}

}  // namespace
