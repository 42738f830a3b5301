/*
 * Builds the simulated devices from the options and decides what each datagram leads to.
 * BuildDevices refuses a set whose serials clash or whose starting replies have a bad length or do
 * not parse. Handle then answers from that set: a probe yields replies and any fault datagrams
 * with their delays, a command changes one device's addresses, and later probes report the new
 * ones. Jitter and garbage draw from one shared generator, so with a fixed seed their values
 * depend on the order in which datagrams are handled.
 */
#include "sim/Simulator.h"

#include <algorithm>
#include <cstdio>

#include "protocol/AddressText.h"
#include "protocol/DeviceProtocol.h"

namespace sim {

namespace {

// The fault datagrams carry serials of their own, so a receiver that wrongly lists one
// shows which rule it broke.
constexpr std::string_view kShortFields = "FAULTSHORT:10.77.0.250:255.255.255.0:10.77.0.1:10.77.0.1:";
// These are 86 characters, so padding adds 214 dashes to reach 300.
constexpr std::string_view kOversizeFields =
    "FAULTOVERSIZE:10.77.0.251:255.255.255.0:10.77.0.1:10.77.0.1:02-54-56-FF-FF-FB:TVK-SIM:";
// The text is 55 characters long, which is what puts the NUL at byte 55. With the tail the
// datagram has 82 bytes, so it isn't too short as well.
constexpr std::string_view kNulFields = "FAULTNUL:10.77.0.252:255.255.255.0:10.77.0.1:10.77.0.1:";
constexpr std::string_view kNulTail = "02-54-56-FF-FF-FC:TVK-SIM:";
constexpr std::size_t kShortLength = protocol::kMinReplyLength - 1;  // 60
constexpr std::size_t kOversizeLength = 300;
constexpr std::size_t kGarbageMin = 32;
constexpr std::size_t kGarbageMax = protocol::kMaxDatagram;

// Only ever lengthens: a text already longer than `length` comes back whole.
std::string PadTo(std::string_view text, std::size_t length) {
  std::string padded(text);
  padded.resize(std::max(length, padded.size()), '-');
  return padded;
}

// The index counts from 0. With the defaults, index 0 gives SN0001 and index 11 gives SN0012. The
// width is a minimum, so number 10000 at width 4 gives SN10000.
std::string Serial(const SimConfig& config, int index) {
  if (index == 0 && config.firstSerial) {
    return *config.firstSerial;
  }
  // The options cap the width at 19 digits, which fits with the terminator.
  char number[32] = {};
  std::snprintf(number, sizeof number, "%0*u", config.serialWidth,
                config.serialStart + static_cast<unsigned>(index));
  return config.serialPrefix + number;
}

// Spreads the low 24 bits of the number over the last three bytes: 300 is 0x12C and gives
// 02-54-56-00-01-2C. The leading 02 marks a locally administered address.
std::string Mac(int number) {
  char text[24] = {};
  std::snprintf(text, sizeof text, "02-54-56-%02X-%02X-%02X", (number >> 16) & 0xFF, (number >> 8) & 0xFF,
                number & 0xFF);
  return text;
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Probe:
      return "probe";
    case Kind::Command:
      return "command";
    case Kind::Other:
      return "other";
  }
  return "?";
}

bool IsProbe(std::string_view datagram) {
  // The size test comes first, so back() is never called on an empty view. Just one NUL is
  // dropped; a datagram with two is no probe.
  if (datagram.size() == protocol::kProbe.size() + 1 && datagram.back() == '\0') {
    datagram.remove_suffix(1);
  }
  return datagram == protocol::kProbe;
}

std::string BuildReply(const Device& device, const std::string& model) {
  const Addresses& a = device.addresses;
  return protocol::BuildReply({device.serial, a.ip, a.mask, a.gateway, a.dns}, device.mac + ':' + model);
}

// Only Garbage advances the generator; the other faults are the same bytes each time.
std::string FaultDatagram(Fault fault, std::mt19937& random) {
  switch (fault) {
    case Fault::Short:
      return PadTo(kShortFields, kShortLength);
    case Fault::Oversize:
      return PadTo(kOversizeFields, kOversizeLength);
    case Fault::Nul: {
      std::string bytes(kNulFields);
      bytes += '\0';
      bytes += kNulTail;
      return bytes;
    }
    case Fault::Garbage: {
      std::uniform_int_distribution<std::size_t> length(kGarbageMin, kGarbageMax);
      // The distribution runs over int because the standard does not allow character types here.
      std::uniform_int_distribution<int> byte(0, 255);
      std::string bytes(length(random), '\0');
      for (char& c : bytes) {
        c = static_cast<char>(byte(random));
        // Without a separator it can never be parsed as a reply.
        if (c == protocol::kSeparator) {
          c = ';';
        }
      }
      return bytes;
    }
  }
  return {};
}

core::Result<std::vector<Device>> BuildDevices(const SimConfig& config) {
  // Has to precede the range check: with 0 devices the subtraction there would give -1 and the
  // unsigned sum would wrap.
  if (config.devices < 1) {
    return core::Error{"--devices must be at least 1"};
  }
  if (static_cast<std::uint64_t>(config.firstIp) + static_cast<std::uint64_t>(config.devices - 1) >
      0xFFFFFFFFull) {
    return core::Error{"--devices " + std::to_string(config.devices) + " from --first-ip " +
                       protocol::FormatAddress(config.firstIp) + " runs past 255.255.255.255"};
  }
  std::vector<Device> devices;
  devices.reserve(static_cast<std::size_t>(config.devices));
  for (int i = 0; i < config.devices; ++i) {
    Device device;
    device.serial = Serial(config, i);
    device.addresses = {protocol::FormatAddress(config.firstIp + static_cast<std::uint32_t>(i)), config.mask,
                        config.gateway, config.dns};
    device.mac = Mac(i + 1);
    const std::string number = "device " + std::to_string(i + 1);
    if (device.serial.empty()) {
      return core::Error{number + ": empty serial number"};
    }
    // A 16-character prefix with a 4-digit number makes 20 and is refused.
    if (device.serial.size() > protocol::kMaxFieldLength) {
      return core::Error{number + ": serial number of " + std::to_string(device.serial.size()) +
                         " characters; at most 19 fit a field"};
    }
    // The explicit length 2 keeps the NUL in the search set; built from the bare literal, the view
    // would hold only the colon.
    if (device.serial.find_first_of(std::string_view(":\0", 2)) != std::string::npos) {
      return core::Error{number + ": a serial number cannot hold ':' or a NUL byte"};
    }
    // Numbered serials differ by their number, so a clash comes from --serial-hex: 534e30303032 is
    // SN0002 and collides with device 2 under the defaults. Handle relies on serials being unique.
    for (const Device& other : devices) {
      if (other.serial == device.serial) {
        return core::Error{number + ": serial number " + device.serial + " is taken by another device"};
      }
    }
    const std::string reply = BuildReply(device, config.model);
    // The default options give a reply of 79 characters for device 1.
    if (reply.size() < protocol::kMinReplyLength || reply.size() > protocol::kMaxParsedLength) {
      return core::Error{number + ": reply of " + std::to_string(reply.size()) +
                         " characters; it must be 61 to 127 (shorten --model)"};
    }
    if (!protocol::ParseReply(reply)) {
      return core::Error{number + ": reply does not parse as five fields"};
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

// The seed is read from m_config because the parameter has been moved from by then. This needs
// m_config to stay declared before m_random.
Simulator::Simulator(SimConfig config, std::vector<Device> devices)
    : m_config(std::move(config)),
      m_devices(std::move(devices)),
      m_random(m_config.seedGiven ? m_config.seed : std::random_device{}()) {}

// The kind stays Other unless the datagram is a probe or parses as a command. A command for an
// unknown serial is still a Command, but carries no change.
Outcome Simulator::Handle(std::string_view datagram, const Endpoint& from) {
  Outcome outcome;
  if (IsProbe(datagram)) {
    outcome.kind = Kind::Probe;
    const Endpoint to =
        m_config.replyTo == ReplyTo::Broadcast ? Endpoint{kLimitedBroadcast, from.port} : from;
    std::uniform_int_distribution<int> jitter(0, m_config.jitterMs);
    int last = 0;
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
      Outgoing reply;
      reply.bytes = BuildReply(m_devices[i], m_config.model);
      reply.to = to;
      reply.device = static_cast<int>(i) + 1;
      // Nothing is drawn without jitter, so the garbage a seed gives does not then depend on the
      // number of devices.
      reply.delayMs = m_config.delayMs + (m_config.jitterMs > 0 ? jitter(m_random) : 0);
      last = std::max(last, reply.delayMs);
      outcome.sends.push_back(std::move(reply));
    }
    for (const Fault fault : m_config.faults) {
      Outgoing extra;
      extra.bytes = FaultDatagram(fault, m_random);
      extra.to = to;
      extra.fault = fault;
      // Faults are due with the slowest reply and queued behind it. With a delay of 100 and
      // jitters of 12, 47 and 3, `last` is 147.
      extra.delayMs = last;
      outcome.sends.push_back(std::move(extra));
    }
    return outcome;
  }
  outcome.command = protocol::ParseSetCommand(datagram);
  if (!outcome.command) {
    return outcome;
  }
  outcome.kind = Kind::Command;
  for (std::size_t i = 0; i < m_devices.size(); ++i) {
    Device& device = m_devices[i];
    if (device.serial != outcome.command->serial) {
      continue;
    }
    StateChange change;
    change.device = static_cast<int>(i) + 1;
    change.serial = device.serial;
    // Copied before the update below, so the event can show both states. A change is recorded even
    // if the command repeats the addresses already held.
    change.before = device.addresses;
    const protocol::SetCommand& command = *outcome.command;
    if (m_config.apply == ApplyMode::Partial) {
      device.addresses.ip = command.ip;
    } else {
      device.addresses = {command.ip, command.mask, command.gateway, command.dns};
    }
    change.after = device.addresses;
    outcome.change = std::move(change);
    break;
  }
  return outcome;
}

}  // namespace sim
