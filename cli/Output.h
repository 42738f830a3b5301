#pragma once

// Printing replies as they arrive: a table line by line, a JSON array written element by
// element (one per line), or CSV row by row. Nothing is kept, so a flood of replies costs no memory.

#include <cstdio>
#include <string>

#include "cli/Scanner.h"

namespace cli {

enum class Format { Table, Json, Csv };

/// Whether CSV cells that a spreadsheet would take for a formula get a leading '.
enum class Formulas { Neutralise, Keep };

/// Local time in ISO 8601 with milliseconds and the UTC offset: 2026-12-18T10:06:09.123+01:00.
[[nodiscard]] std::string IsoTime(std::chrono::system_clock::time_point when);

/// The reply as one JSON object: serial, serial_hex (only when the serial is not ASCII),
/// ip, mask, gateway, dns, received, source_address, source_port, interface (the one the
/// reply came in on), extra (the reply's fields after the fifth, in order).
[[nodiscard]] std::string ReplyJson(const Reply& reply);

class ReplyPrinter {
 public:
  ReplyPrinter(Format format, std::FILE* out, Formulas formulas = Formulas::Neutralise)
      : m_format(format), m_out(out), m_formulas(formulas) {}
  /// Prints the reply at once (the table's header or the CSV header before the first).
  void Add(const Reply& reply);
  /// Closes the output: the JSON array's end, or the CSV header when no reply came.
  void Finish();
  [[nodiscard]] std::size_t Count() const { return m_count; }

 private:
  Format m_format;
  std::FILE* m_out;
  Formulas m_formulas;
  std::size_t m_count = 0;
};

}  // namespace cli
