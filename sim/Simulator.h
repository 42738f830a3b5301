#pragma once

// The simulated devices and what they do with a datagram: answer a probe with one reply
// each, take new addresses from a set-address command naming them, ignore the rest.
// Window-free and socket-free: the caller receives, waits and sends.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "protocol/DeviceProtocol.h"
#include "sim/SimOptions.h"

namespace sim {

/// The four addresses a device holds, as dotted decimal text.
struct Addresses {
  std::string ip;
  std::string mask;
  std::string gateway;
  std::string dns;
  friend bool operator==(const Addresses&, const Addresses&) = default;
};

struct Device {
  std::string serial;  // raw bytes, exactly as replies carry it and commands must name it
  Addresses addresses;
  std::string mac;  // "02-54-56-00-00-01", further text in the reply
};

/// An IPv4 address and port, host byte order.
struct Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

inline constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFu;

enum class Kind { Probe, Command, Other };

[[nodiscard]] const char* KindName(Kind kind);

/// One datagram to send some time after the datagram that caused it.
struct Outgoing {
  std::string bytes;
  Endpoint to;
  int device = 0;              // 1-based number of the replying device; 0 for a fault
  std::optional<Fault> fault;  // set for the extra datagrams of --also-send
  int delayMs = 0;             // after the arrival of the probe
};

struct StateChange {
  int device = 0;  // 1-based
  std::string serial;
  Addresses before;
  Addresses after;
};

/// What one received datagram led to.
struct Outcome {
  Kind kind = Kind::Other;
  std::optional<protocol::SetCommand> command;  // for Kind::Command
  std::optional<StateChange> change;            // a command for a known serial
  std::vector<Outgoing> sends;                  // replies and faults for a probe, in sending order
};

/// True for exactly the 17 bytes "hello gateway all", or those and one trailing NUL
/// (a tool that sent its C string's terminator too).
[[nodiscard]] bool IsProbe(std::string_view datagram);

/// The reply text of a device: "serial:ip:mask:gateway:dns:MAC:MODEL:", padded with '.'
/// before the last ':' to 61 characters when shorter.
[[nodiscard]] std::string BuildReply(const Device& device, const std::string& model);

/// The extra datagram of a fault mode. Garbage takes its bytes from `random`.
[[nodiscard]] std::string FaultDatagram(Fault fault, std::mt19937& random);

/// The devices the options describe, or a one-line reason they cannot be simulated:
/// a field over 19 characters, a ':' or NUL in a serial, two devices with one serial,
/// addresses past 255.255.255.255, a reply over 127 characters.
[[nodiscard]] core::Result<std::vector<Device>> BuildDevices(const SimConfig& config);

class Simulator {
 public:
  Simulator(SimConfig config, std::vector<Device> devices);

  /// Handles one received datagram from `from`.
  [[nodiscard]] Outcome Handle(std::string_view datagram, const Endpoint& from);

  [[nodiscard]] const std::vector<Device>& Devices() const { return m_devices; }
  [[nodiscard]] const SimConfig& Config() const { return m_config; }

 private:
  SimConfig m_config;
  std::vector<Device> m_devices;
  std::mt19937 m_random;
};

}  // namespace sim
