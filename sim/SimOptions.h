#pragma once

// The simulator's command line: what devices to simulate and how they behave.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"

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
  bool help = false;  // --help: print HelpText and nothing else
};

/// Parses the arguments after the program name (options take "--name value" or
/// "--name=value"): the options, with `help` set for --help, or the one-line reason they
/// are bad.
[[nodiscard]] core::Result<SimConfig> ParseOptions(const std::vector<std::string>& args);

/// The text --help prints.
[[nodiscard]] std::string HelpText();

/// The name of a fault as --also-send takes it.
[[nodiscard]] const char* FaultName(Fault fault);

}  // namespace sim
