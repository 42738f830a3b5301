#include "cli/Output.h"

#include <ctime>

#include "cli/System.h"
#include "cli/Text.h"
#include "core/DeviceText.h"
#include "core/Hex.h"
#include "protocol/AddressText.h"

namespace cli {
namespace {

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
constexpr Column kColumns[] = {{"#", 4},    {"SERIAL", 20},   {"IP", 16},   {"MASK", 16},    {"GATEWAY", 16},
                               {"DNS", 16}, {"RECEIVED", 30}, {"FROM", 22}, {"INTERFACE", 0}};

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  const std::tm local = LocalTime(seconds);
  char base[32] = {};
  (void)std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string zone = UtcOffset(seconds);  // +hhmm
  char text[48] = {};
  (void)std::snprintf(text, sizeof text, "%s.%03d%.3s:%.2s", base, static_cast<int>(millis), zone.c_str(),
                      zone.size() >= 5 ? zone.c_str() + 3 : "00");
  return text;
}

std::string ReplyJson(const Reply& r) {
  const std::string serial = r.record.serial;
  std::string json = "{\"serial\": " + JsonString(core::DecodeDeviceText(serial));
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
  json += "}";
  return json;
}

void ReplyPrinter::Add(const Reply& r) {
  m_replies.push_back(r);
  if (m_format != Format::Table) {
    return;
  }
  std::string line;
  if (m_replies.size() == 1) {
    for (const Column& c : kColumns) {
      line += c.width == 0 ? std::string(c.title) : Pad(c.title, c.width);
    }
    line += "\n";
  }
  const std::string cells[] = {std::to_string(m_replies.size()),
                               core::DecodeDeviceText(r.record.serial),
                               core::DecodeDeviceText(r.record.ip),
                               core::DecodeDeviceText(r.record.mask),
                               core::DecodeDeviceText(r.record.gateway),
                               core::DecodeDeviceText(r.record.dns),
                               IsoTime(r.received),
                               Address(r.from) + ":" + std::to_string(ntohs(r.from.sin_port)),
                               r.interfaceName};
  for (std::size_t i = 0; i < std::size(kColumns); ++i) {
    const std::string cell = TerminalSafe(cells[i]);
    line += kColumns[i].width == 0 ? cell : Pad(cell, kColumns[i].width);
  }
  line += "\n";
  (void)std::fputs(line.c_str(), m_out);
  (void)std::fflush(m_out);
}

void ReplyPrinter::Finish() {
  if (m_format == Format::Json) {
    std::string out = "[";
    for (std::size_t i = 0; i < m_replies.size(); ++i) {
      out += (i == 0 ? "\n  " : ",\n  ") + ReplyJson(m_replies[i]);
    }
    out += m_replies.empty() ? "]\n" : "\n]\n";
    (void)std::fputs(out.c_str(), m_out);
  } else if (m_format == Format::Csv) {
    std::string out =
        "serial,serial_hex,ip,mask,gateway,dns,received,source_address,source_port,interface\r\n";
    for (const Reply& r : m_replies) {
      const std::string serial = r.record.serial;
      const std::string cells[] = {core::DecodeDeviceText(serial),
                                   core::IsAscii(serial) ? std::string() : core::HexOf(serial),
                                   core::DecodeDeviceText(r.record.ip),
                                   core::DecodeDeviceText(r.record.mask),
                                   core::DecodeDeviceText(r.record.gateway),
                                   core::DecodeDeviceText(r.record.dns),
                                   IsoTime(r.received),
                                   Address(r.from),
                                   std::to_string(ntohs(r.from.sin_port)),
                                   r.interfaceName};
      for (std::size_t i = 0; i < std::size(cells); ++i) {
        out += (i == 0 ? "" : ",") + CsvField(cells[i]);
      }
      out += "\r\n";
    }
    (void)std::fputs(out.c_str(), m_out);
  }
  (void)std::fflush(m_out);
}

}  // namespace cli
