/*
 * Formats replies as table rows, JSON elements or CSV rows and writes them to the given stream.
 * The caller passes replies to ReplyPrinter::Add one by one and then calls Finish once. The
 * running count ties the two together: it decides whether a header or opening bracket is due, and
 * how the output is closed. Device text is decoded for JSON and CSV but shown with escapes in the
 * table.
 */
#include "cli/Output.h"

#include <ctime>

#include "cli/System.h"
#include "cli/Text.h"
#include "core/DeviceText.h"
#include "core/Hex.h"
#include "protocol/AddressText.h"
#include "protocol/DeviceProtocol.h"

namespace cli {
namespace {

// The socket address is in network byte order, so it is converted to a host-order number before
// formatting.
std::string Address(const sockaddr_in& from) {
  return protocol::FormatAddress(ntohl(from.sin_addr.s_addr));
}

std::string Pad(const std::string& text, std::size_t width) {
  const std::size_t length = DisplayLength(text);
  return length >= width ? text + " " : text + std::string(width - length, ' ');
}

struct Column {
  const char* title;
  std::size_t width;
};
constexpr Column kColumns[] = {{"#", 4},          {"SERIAL", 20}, {"IP", 16},       {"MASK", 16},
                               {"GATEWAY", 16},   {"DNS", 16},    {"RECEIVED", 30}, {"FROM", 22},
                               {"INTERFACE", 12}, {"EXTRA", 0}};

constexpr const char* kCsvHeader =
    "serial,serial_hex,ip,mask,gateway,dns,received,source_address,source_port,interface,extra\r\n";

// The reply's fields after the fifth, as the device sent them, in order. For one cell they
// are joined by ':', as on the wire; no field holds one.
std::string JoinedExtra(const Reply& r) {
  std::string joined;
  // A flag rather than a test for an empty result, because a field may be empty: "" and "b" must
  // give ":b", not "b".
  bool first = true;
  for (const std::string_view field : protocol::ReplyExtraFields(r.text)) {
    joined += (first ? "" : ":") + std::string(field);
    first = false;
  }
  return joined;
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  const std::tm local = LocalTime(seconds);
  char base[32] = {};
  (void)std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string zone = UtcOffset(seconds);  // +hhmm
  // strftime has no milliseconds, and the offset comes without a colon, so both are put together
  // here. From "+0100" the format takes "+01", a colon and then "00" from position 3. A shorter
  // offset gets "00" as minutes, which avoids reading past its end.
  char text[48] = {};
  (void)std::snprintf(text, sizeof text, "%s.%03d%.3s:%.2s", base, static_cast<int>(millis), zone.c_str(),
                      zone.size() >= 5 ? zone.c_str() + 3 : "00");
  return text;
}

std::string ReplyJson(const Reply& r) {
  const std::string serial = r.record.serial;
  std::string json = "{\"serial\": " + JsonString(core::DecodeDeviceText(serial));
  // Decoded text need not show the exact bytes of such a serial; the hex form does, and set takes
  // it back with --serial-hex.
  if (!core::IsAscii(serial)) {
    json += ", \"serial_hex\": " + JsonString(core::HexOf(serial));
  }
  json += ", \"ip\": " + JsonString(core::DecodeDeviceText(r.record.ip));
  json += ", \"mask\": " + JsonString(core::DecodeDeviceText(r.record.mask));
  json += ", \"gateway\": " + JsonString(core::DecodeDeviceText(r.record.gateway));
  json += ", \"dns\": " + JsonString(core::DecodeDeviceText(r.record.dns));
  json += ", \"received\": " + JsonString(IsoTime(r.received));
  json += ", \"source_address\": " + JsonString(Address(r.from));
  json += ", \"source_port\": " + std::to_string(ntohs(r.from.sin_port));
  json += ", \"interface\": " + JsonString(r.interfaceName);
  json += ", \"extra\": [";
  bool first = true;
  for (const std::string_view field : protocol::ReplyExtraFields(r.text)) {
    json += (first ? "" : ", ") + JsonString(core::DecodeDeviceText(field));
    first = false;
  }
  json += "]}";
  return json;
}

void ReplyPrinter::Add(const Reply& r) {
  // Counted before formatting, so the first reply sees 1, which triggers the header or bracket and
  // is also its row number in the table.
  ++m_count;
  std::string out;
  if (m_format == Format::Json) {
    // Each element ends its line, so a reader has it whole at once; the comma that joins
    // it to the one before opens the line.
    out = (m_count == 1 ? "[\n  " : ", ") + ReplyJson(r) + "\n";
  } else if (m_format == Format::Csv) {
    if (m_count == 1) {
      out = kCsvHeader;
    }
    const std::string serial = r.record.serial;
    // These eleven cells follow the order of kCsvHeader. An ASCII serial leaves serial_hex empty
    // instead of dropping it, so later cells stay in their columns.
    const std::string cells[] = {core::DecodeDeviceText(serial),
                                 core::IsAscii(serial) ? std::string() : core::HexOf(serial),
                                 core::DecodeDeviceText(r.record.ip),
                                 core::DecodeDeviceText(r.record.mask),
                                 core::DecodeDeviceText(r.record.gateway),
                                 core::DecodeDeviceText(r.record.dns),
                                 IsoTime(r.received),
                                 Address(r.from),
                                 std::to_string(ntohs(r.from.sin_port)),
                                 r.interfaceName,
                                 core::DecodeDeviceText(JoinedExtra(r))};
    for (std::size_t i = 0; i < std::size(cells); ++i) {
      // The formula mark is added before CSV quoting, so that it ends up inside the quotes as part
      // of the cell.
      out += (i == 0 ? "" : ",") +
             CsvField(m_formulas == Formulas::Neutralise ? NeutraliseFormula(cells[i]) : cells[i]);
    }
    out += "\r\n";
  } else {
    if (m_count == 1) {
      for (const Column& c : kColumns) {
        out += c.width == 0 ? std::string(c.title) : Pad(c.title, c.width);
      }
      out += "\n";
    }
    // Device text as the desktop program shows it: controls and invisible characters as
    // escapes, so a row never looks like another device's.
    const std::string cells[] = {std::to_string(m_count),
                                 core::DisplayText(r.record.serial),
                                 core::DisplayText(r.record.ip),
                                 core::DisplayText(r.record.mask),
                                 core::DisplayText(r.record.gateway),
                                 core::DisplayText(r.record.dns),
                                 IsoTime(r.received),
                                 Address(r.from) + ":" + std::to_string(ntohs(r.from.sin_port)),
                                 TerminalSafe(r.interfaceName),
                                 core::DisplayText(JoinedExtra(r))};
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
      out += kColumns[i].width == 0 ? cells[i] : Pad(cells[i], kColumns[i].width);
    }
    out += "\n";
  }
  // Flushed at once, so whoever reads the output sees each reply as it arrives.
  (void)std::fputs(out.c_str(), m_out);
  (void)std::fflush(m_out);
}

// Without replies JSON is "[]" and CSV is the header alone, so both remain parseable; a table
// prints nothing. A second call would write the JSON ending twice.
void ReplyPrinter::Finish() {
  if (m_format == Format::Json) {
    (void)std::fputs(m_count == 0 ? "[]\n" : "]\n", m_out);
  } else if (m_format == Format::Csv && m_count == 0) {
    (void)std::fputs(kCsvHeader, m_out);
  }
  (void)std::fflush(m_out);
}

}  // namespace cli
