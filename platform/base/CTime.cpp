/*
 * Reads the clock and formats a stored time as local-time text, with an empty string for a failed
 * conversion.
 */
#include "platform/base/CTime.h"

CTime CTime::GetCurrentTime() {
  return CTime(std::time(nullptr));
}

CString CTime::Format(const char* format) const {
  if (format == nullptr || *format == '\0') {
    return CString();
  }
  std::tm local{};
#ifdef _WIN32
  if (::localtime_s(&local, &m_time) != 0) {
    return CString();
  }
#else
  if (::localtime_r(&m_time, &local) == nullptr) {
    return CString();
  }
#endif
  char buffer[256];
  // strftime returns 0 when the text does not fit, giving an empty string.
  const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
  return CString(buffer, static_cast<int>(length));
}
