#pragma once

// The simulator's command line: what devices to simulate and how they behave.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sim {

/// Extra datagrams sent after the replies to a probe, to exercise a receiver's rules.
enum class Fault {
  Short,     // a reply-looking text of 60 characters: one short of a reply
  Oversize,  // a reply-looking datagram of 300 bytes: over the 256-byte limit
  Nul,       // a reply-looking datagram with a NUL at byte 55, inside the first 61
  Garbage,   // 32 to 256 random bytes, never containing ':' (so never a reply)
};

enum class ApplyMode {
  Full,     // a set-address command takes all four addresses
  Partial,  // only the IP address; mask, gateway and DNS stay (a faulty device)
};

enum class ReplyTo {
  Source,     // the probe's source address and port
  Broadcast,  // 255.255.255.255 at the probe's source port
};

struct SimConfig {
  int devices = 8;
  std::string serialPrefix = "SN";
  unsigned serialStart = 1;
  int serialWidth = 4;                     // digits, zero-padded
  std::optional<std::string> firstSerial;  // device 1's serial as raw bytes (--serial-hex)
  std::uint32_t firstIp = 0x0A4D0065;      // 10.77.0.101, host order
  std::string mask = "255.255.255.0";
  std::string gateway = "10.77.0.1";
  std::string dns = "10.77.0.1";
  std::string model = "TVK-SIM";
  int delayMs = 0;
  int jitterMs = 0;
  std::uint32_t seed = 0;
  bool seedGiven = false;
  std::vector<Fault> faults;
  ApplyMode apply = ApplyMode::Full;
  ReplyTo replyTo = ReplyTo::Source;
  bool events = false;
  std::optional<double> exitAfterSeconds;
  std::uint16_t port = 8181;
  std::string bind = "0.0.0.0";
};

struct HelpRequest {};

/// The parsed options, a request for the help text, or the one-line reason they are bad.
using ParseResult = std::variant<SimConfig, HelpRequest, std::string>;

/// Parses the arguments after the program name. Options take "--name value" or
/// "--name=value".
[[nodiscard]] ParseResult ParseOptions(const std::vector<std::string>& args);

/// The text --help prints.
[[nodiscard]] std::string HelpText();

/// The name of a fault as --also-send takes it.
[[nodiscard]] const char* FaultName(Fault fault);

/// Parses strict dotted decimal: four parts of 1 to 3 digits, each 0 to 255, no leading
/// zeros (the form "%u.%u.%u.%u" writes). Host byte order.
[[nodiscard]] std::optional<std::uint32_t> ParseAddress(const std::string& text);

/// Writes a host-order address as "%u.%u.%u.%u".
[[nodiscard]] std::string AddressText(std::uint32_t address);

}  // namespace sim
