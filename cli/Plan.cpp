#include "cli/Plan.h"

#include <algorithm>

#include "cli/Address.h"
#include "cli/Text.h"
#include "core/DeviceText.h"
#include "core/Hex.h"
#include "protocol/AddressText.h"

namespace cli {
namespace {

struct CsvRecord {
  int line = 0;
  std::vector<std::string> cells;
};

// Splits CSV text into records. An unterminated quote is reported through `problem`.
std::vector<CsvRecord> SplitCsv(std::string_view text, std::string& problem) {
  std::vector<CsvRecord> records;
  CsvRecord current;
  std::string cell;
  bool quoted = false;
  bool cellWasQuoted = false;
  int line = 1;
  current.line = line;
  auto endRecord = [&] {
    current.cells.push_back(cell);
    const bool blank = current.cells.size() == 1 && current.cells[0].empty() && !cellWasQuoted;
    if (!blank) {
      records.push_back(std::move(current));
    }
    current = CsvRecord{};
    cell.clear();
    cellWasQuoted = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') {
          ++line;
        }
        cell += c;
      }
      continue;
    }
    if (c == '"' && cell.empty()) {
      quoted = true;
      cellWasQuoted = true;
    } else if (c == ',') {
      current.cells.push_back(cell);
      cell.clear();
      cellWasQuoted = false;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // the LF ends the record
    } else if (c == '\n') {
      endRecord();
      ++line;
      current.line = line;
    } else {
      cell += c;
    }
  }
  if (quoted) {
    problem = "line " + std::to_string(current.line) + ": a quoted cell is not closed";
    return {};
  }
  if (!cell.empty() || !current.cells.empty() || cellWasQuoted) {
    endRecord();
  }
  return records;
}

}  // namespace

std::optional<std::string> SerialProblem(std::string_view serial) {
  if (serial.empty()) {
    return std::string("the serial number is empty");
  }
  if (serial.size() > 19) {
    return "the serial number has " + std::to_string(serial.size()) +
           " bytes, more than the 19 a device reports";
  }
  if (serial.find(':') != std::string_view::npos) {
    return std::string("the serial number holds ':', the field separator of the command");
  }
  if (serial.find('\0') != std::string_view::npos) {
    return std::string("the serial number holds a NUL byte");
  }
  return std::nullopt;
}

Plan ParsePlan(std::string_view csv) {
  Plan plan;
  std::string problem;
  std::vector<CsvRecord> records = SplitCsv(csv, problem);
  if (!problem.empty()) {
    plan.problems.push_back(problem);
    return plan;
  }
  records.erase(
      std::remove_if(records.begin(), records.end(),
                     [](const CsvRecord& r) { return !r.cells[0].empty() && r.cells[0][0] == '#'; }),
      records.end());
  bool hex = false;
  if (!records.empty()) {
    std::string first = records.front().cells[0];
    std::transform(first.begin(), first.end(), first.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (first == "serial" || first == "serial_hex") {
      hex = first == "serial_hex";
      records.erase(records.begin());
    }
  }
  static constexpr const char* kFieldNames[] = {"ip", "mask", "gateway", "dns"};
  for (const CsvRecord& record : records) {
    const std::string where = "line " + std::to_string(record.line) + ": ";
    if (record.cells.size() > 5) {
      plan.problems.push_back(where + "more than five cells (serial, ip, mask, gateway, dns)");
      continue;
    }
    PlanRow row;
    row.line = record.line;
    if (hex) {
      const auto bytes = core::BytesFromHex(record.cells[0]);
      if (!bytes) {
        plan.problems.push_back(where + "serial_hex '" + record.cells[0] + "' is not hex");
        continue;
      }
      row.serial = *bytes;
    } else {
      row.serial = record.cells[0];
    }
    if (const auto serialProblem = SerialProblem(row.serial)) {
      plan.problems.push_back(where + *serialProblem);
      continue;
    }
    std::optional<std::uint32_t>* fields[] = {&row.ip, &row.mask, &row.gateway, &row.dns};
    bool valid = true;
    for (std::size_t i = 1; i < record.cells.size() && valid; ++i) {
      const std::string& cell = record.cells[i];
      if (cell.empty()) {
        continue;
      }
      *fields[i - 1] = protocol::ParseAddress(cell);
      if (!*fields[i - 1]) {
        std::string problem = where;
        problem += kFieldNames[i - 1];
        problem += " '";
        problem += cell;
        problem += "' is not a dotted-decimal IPv4 address";
        plan.problems.push_back(std::move(problem));
        valid = false;
      }
    }
    if (!valid) {
      continue;
    }
    const bool duplicate = std::any_of(plan.rows.begin(), plan.rows.end(),
                                       [&](const PlanRow& r) { return r.serial == row.serial; });
    if (duplicate) {
      plan.problems.push_back(where + "serial number '" + core::DecodeDeviceText(row.serial) +
                              "' appears twice");
      continue;
    }
    plan.rows.push_back(std::move(row));
  }
  return plan;
}

}  // namespace cli
