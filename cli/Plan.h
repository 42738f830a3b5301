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
  /// Problems listed by name; more are only counted, so that a plan of a million bad rows
  /// gives a message of a screenful.
  static constexpr std::size_t kListedProblems = 20;

  std::vector<PlanRow> rows;
  std::vector<std::string> problems;  // "line 3: ...", one per invalid row, at most 20
  std::size_t unlisted = 0;           // invalid rows beyond those
};

/// Reads the CSV strictly as RFC 4180 has it: quotes only around a whole cell, with the
/// quotes inside doubled; CRLF, LF or CR line ends; a UTF-8 byte order mark at the start is
/// no part of the first cell. Blank lines and lines starting with '#' are skipped. A first
/// row whose first cell is "serial" is a header; "serial_hex" there means the first column
/// gives each serial number as hex. Rows have up to five cells. Every row is checked,
/// duplicates in linear time.
[[nodiscard]] Plan ParsePlan(std::string_view csv);

/// "3 invalid rows: line 1: ...; line 4: ...; and 1 more".
[[nodiscard]] std::string ProblemSummary(const Plan& plan);

}  // namespace cli
