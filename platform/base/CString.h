#pragma once

// CString: the program's string, a sequence of bytes (UI texts are code page 936 or
// UTF-8, wire texts single-byte), compared and measured byte for byte. Always NUL-terminated
// for the C-string conversion; embedded NULs are kept but end the C-string view.

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

class CString {
 public:
  CString() = default;
  CString(const char* text);  // NOLINT: converts like the framework string; null is empty
  CString(const char* text, int length);
  CString(const std::string& text) : m_bytes(text) {}  // NOLINT
  CString(std::string_view text) : m_bytes(text) {}    // NOLINT
  explicit CString(char ch, int repeat = 1);

  CString& operator=(const char* text);
  CString& operator=(const std::string& text);
  CString& operator+=(const CString& other);
  CString& operator+=(const char* text);
  CString& operator+=(char ch);

  /// Length in bytes.
  [[nodiscard]] int GetLength() const { return static_cast<int>(m_bytes.size()); }
  [[nodiscard]] BOOL IsEmpty() const { return m_bytes.empty() ? TRUE : FALSE; }
  void Empty() { m_bytes.clear(); }
  /// The byte at an index; 0 outside the string.
  [[nodiscard]] char GetAt(int index) const;

  /// printf-style formatting into this string (any length).
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  /// Replaces the text with string `id` of the registered string table. FALSE (text
  /// unchanged) when there is no such string.
  BOOL LoadString(UINT id);

  /// Byte-wise comparison like strcmp: negative, 0 or positive.
  [[nodiscard]] int Compare(const char* text) const;

  operator const char*() const { return m_bytes.c_str(); }  // NOLINT: the framework converts implicitly
  [[nodiscard]] const char* GetString() const { return m_bytes.c_str(); }
  [[nodiscard]] const std::string& Bytes() const { return m_bytes; }

  friend bool operator==(const CString& a, const CString& b) { return a.m_bytes == b.m_bytes; }
  friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
  friend bool operator<(const CString& a, const CString& b) { return a.m_bytes < b.m_bytes; }
  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, const char* b);
  friend CString operator+(const char* a, const CString& b);

 private:
  std::string m_bytes;
};
