#pragma once

// Device text that could pass for other text, with what every view shows of it: the list
// of the desktop program, its settings dialog and the CLI's table. The desktop and CLI
// tests go through the same cases. Each reply carries the mask 255.255.255.0 and gateway
// and DNS 10.77.0.1; `command` is what OK in the settings dialog sends unedited.

#include <string>
#include <vector>

namespace testutil {

struct DisplayTextCase {
  const char* name;
  std::string serial;  // reply bytes
  std::string ip;
  std::string shownSerial;  // list cell, static 1010 and CLI table cell (UTF-8)
  std::string shownIp;      // list cell and CLI table cell
  std::string dialogIp;     // the IP control: the text as inet_addr reads it
  std::string command;      // bytes on the wire
};

inline const std::vector<DisplayTextCase>& DisplayTextCases() {
  static const std::vector<DisplayTextCase> cases = {
      {"ZeroWidthSpace", "SN\u200b0001", "10.77.0.101", "SN\\u200B0001", "10.77.0.101", "10.77.0.101",
       "SN\u200b0001:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1"},
      {"RightToLeftOverride", "SN\u202e1000", "10.77.0.101", "SN\\u202E1000", "10.77.0.101", "10.77.0.101",
       "SN\u202e1000:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1"},
      {"OverrideInTheIp", "SN0001", "\u202e101.0.77.01", "SN0001", "\\u202E101.0.77.01", "255.255.255.255",
       "SN0001:255.255.255.255:255.255.255.0:10.77.0.1:10.77.0.1"},
      {"CrLf", "A\r\nB", "10.77.0.101", "A\\u000D\\u000AB", "10.77.0.101", "10.77.0.101",
       "A\r\nB:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1"},
      {"LineSeparator", "A\u2028B", "10.77.0.101", "A\\u2028B", "10.77.0.101", "10.77.0.101",
       "A\u2028B:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1"},
      {"BackslashSpellsAnEscape", "SN\\u200B0001", "10.77.0.101", "SN\\\\u200B0001", "10.77.0.101",
       "10.77.0.101", "SN\\u200B0001:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1"},
      {"TrailingSpace", "SN0001 ", "10.77.0.101", "SN0001\\u0020", "10.77.0.101", "10.77.0.101",
       "SN0001 :10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1"},
      {"TabInside", "SN\t0001", "10.77.0.101", "SN\\u00090001", "10.77.0.101", "10.77.0.101",
       "SN\t0001:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1"},
      // 19 bytes: six characters of three bytes and the first byte of a seventh.
      {"Utf8CutInsideACharacter", "设备设备设备\xe8", "10.77.0.101", "设备设备设备\xEF\xBF\xBD",
       "10.77.0.101", "10.77.0.101", "设备设备设备\xe8:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1"},
      {"Gbk", "\xc9\xe8\xb1\xb8", "10.77.0.101", "设备", "10.77.0.101", "10.77.0.101",
       "\xc9\xe8\xb1\xb8:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1"},
      {"Latin1", "Caf\xe9", "10.77.0.101", "Caf\xEF\xBF\xBD", "10.77.0.101", "10.77.0.101",
       "Caf\xe9:10.77.0.101:255.255.255.0:10.77.0.1:10.77.0.1"},
  };
  return cases;
}

}  // namespace testutil
