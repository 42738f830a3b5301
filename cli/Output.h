#pragma once

// Printing replies: a table that grows line by line, a JSON array, or CSV.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Scanner.h"

namespace cli {

enum class Format { Table, Json, Csv };

/// Local time in ISO 8601 with milliseconds and the UTC offset: 2026-12-18T10:06:09.123+01:00.
[[nodiscard]] std::string IsoTime(std::chrono::system_clock::time_point when);

/// The reply as one JSON object: serial, serial_hex (only when the serial is not ASCII),
/// ip, mask, gateway, dns, received, source_address, source_port, interface.
[[nodiscard]] std::string ReplyJson(const Reply& reply);

class ReplyPrinter {
 public:
  ReplyPrinter(Format format, std::FILE* out) : m_format(format), m_out(out) {}
  /// Table rows are printed at once; JSON and CSV are printed by Finish.
  void Add(const Reply& reply);
  void Finish();
  [[nodiscard]] std::size_t Count() const { return m_replies.size(); }

 private:
  Format m_format;
  std::FILE* m_out;
  std::vector<Reply> m_replies;
};

}  // namespace cli
