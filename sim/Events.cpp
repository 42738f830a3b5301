/*
 * Builds each event line by joining string pieces, without a JSON library. Texts mostly pass
 * through TextOrNull, which returns either a finished quoted string or the bare word null, so
 * callers put no quotes around its result. AddressJson yields a whole object, while BytesJson
 * yields bare members to be placed inside one.
 */
#include "sim/Events.h"

#include "core/Hex.h"
#include "protocol/AddressText.h"

namespace sim {

namespace {

// Escapes only the quote and the backslash, so a"b becomes "a\"b". Control characters would go
// through raw and break the JSON; the input has to be printable already.
std::string Quoted(std::string_view printable) {
  std::string out = "\"";
  for (const char c : printable) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + '"';
}

std::string AddressJson(const Addresses& a) {
  return "{\"ip\":" + TextOrNull(a.ip) + ",\"mask\":" + TextOrNull(a.mask) +
         ",\"gateway\":" + TextOrNull(a.gateway) + ",\"dns\":" + TextOrNull(a.dns) + "}";
}

// The caller supplies the comma before these members. The length counts all bytes, including any
// NUL.
std::string BytesJson(std::string_view bytes) {
  return "\"length\":" + std::to_string(bytes.size()) + ",\"hex\":\"" + core::HexOf(bytes) +
         "\",\"text\":" + TextOrNull(bytes);
}

}  // namespace

std::string TextOrNull(std::string_view bytes) {
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second. Empty input passes and gives "".
    if (c < 0x20 || c > 0x7E) {
      return "null";
    }
  }
  return Quoted(bytes);
}

std::string ReadyEvent(std::uint16_t port, const std::string& bind, int devices, long pid) {
  return "{\"event\":\"ready\",\"port\":" + std::to_string(port) + ",\"bind\":" + TextOrNull(bind) +
         ",\"devices\":" + std::to_string(devices) + ",\"pid\":" + std::to_string(pid) + "}";
}

std::string ReceivedEvent(const Outcome& outcome, std::string_view datagram, const Endpoint& from) {
  std::string line = std::string("{\"event\":\"received\",\"kind\":\"") + KindName(outcome.kind) +
                     "\",\"from\":\"" + protocol::FormatAddress(from.address) +
                     "\",\"port\":" + std::to_string(from.port) + "," + BytesJson(datagram);
  // A command that changed nothing is still reported, with "applied" false.
  if (outcome.command) {
    line += ",\"serial\":" + TextOrNull(outcome.command->serial) + ",\"serial_hex\":\"" +
            core::HexOf(outcome.command->serial) + "\",\"applied\":" + (outcome.change ? "true" : "false");
  }
  return line + "}";
}

std::string StateEvent(const StateChange& change) {
  return "{\"event\":\"state\",\"device\":" + std::to_string(change.device) +
         ",\"serial\":" + TextOrNull(change.serial) + ",\"serial_hex\":\"" + core::HexOf(change.serial) +
         "\",\"old\":" + AddressJson(change.before) + ",\"new\":" + AddressJson(change.after) + "}";
}

std::string SentEvent(const Outgoing& sent, const std::string& serial, const std::string& error) {
  std::string line;
  // A fault line names no device, so the serial argument goes unused in this branch.
  if (sent.fault) {
    line = std::string("{\"event\":\"fault\",\"fault\":\"") + FaultName(*sent.fault) + "\"";
  } else {
    line = "{\"event\":\"reply\",\"device\":" + std::to_string(sent.device) +
           ",\"serial\":" + TextOrNull(serial) + ",\"serial_hex\":\"" + core::HexOf(serial) + "\"";
  }
  line += ",\"to\":\"" + protocol::FormatAddress(sent.to.address) +
          "\",\"port\":" + std::to_string(sent.to.port) + "," + BytesJson(sent.bytes);
  // A reason with characters outside printable ASCII turns into null, but the member's presence
  // still marks the failed send.
  if (!error.empty()) {
    line += ",\"error\":" + TextOrNull(error);
  }
  return line + "}";
}

std::string ExitEvent(const std::string& reason) {
  // Quoted is called without the check in TextOrNull, so the reason must be printable ASCII.
  return "{\"event\":\"exit\",\"reason\":" + Quoted(reason) + ",\"status\":0}";
}

}  // namespace sim
