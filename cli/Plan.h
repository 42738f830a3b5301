#pragma once

// Plans for `apply`: CSV rows of serial, ip, mask, gateway, dns, where an empty address
// cell keeps the device's current value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// Why a serial number cannot name a device in a set-address command, or nothing when it
/// can: it must have 1 to 19 bytes and hold no ':' (the field separator) and no NUL.
[[nodiscard]] std::optional<std::string> SerialProblem(std::string_view serial);

struct PlanRow {
  int line = 0;                                         // line number in the file, from 1
  std::string serial;                                   // the exact bytes
  std::optional<std::uint32_t> ip, mask, gateway, dns;  // nothing: keep the current value

  [[nodiscard]] bool KeepsAny() const { return !ip || !mask || !gateway || !dns; }
};

struct Plan {
  std::vector<PlanRow> rows;
  std::vector<std::string> problems;  // "line 3: ...", one per invalid row
};

/// Reads the CSV (RFC 4180 quoting, CRLF or LF). Blank lines and lines starting with '#'
/// are skipped. A first row whose first cell is "serial" is a header; "serial_hex" there
/// means the first column gives each serial number as hex. Rows have up to five cells.
[[nodiscard]] Plan ParsePlan(std::string_view csv);

}  // namespace cli
