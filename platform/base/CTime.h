#pragma once

// CTime: a point in time to the second, formatted on local time.

#include <ctime>

#include "platform/base/CString.h"

class CTime {
 public:
  CTime() = default;
  explicit CTime(std::time_t time) : m_time(time) {}

  /// The current time.
  [[nodiscard]] static CTime GetCurrentTime();

  [[nodiscard]] std::time_t GetTime() const { return m_time; }

  /// The time as local time through strftime (e.g. "%Y-%m-%d %H:%M:%S"). Safe to call from
  /// any thread (localtime_r). Empty when the result would not fit 256 bytes.
  [[nodiscard]] CString Format(const char* format) const;

 private:
  std::time_t m_time = 0;
};
