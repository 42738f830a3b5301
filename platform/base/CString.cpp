/*
 * Keeps text as a byte string and treats a null pointer as empty text when building, assigning,
 * appending or comparing. Formatting and resource loading both replace the content, but a failed
 * format leaves it empty while a failed load keeps the old text. The + operators copy the left
 * side and append through +=, so they share its null handling.
 */
#include "platform/base/CString.h"

#include <cstdio>
#include <cstring>

#include "platform/base/Resources.h"

CString::CString(const char* text) : m_bytes(text != nullptr ? text : "") {}

// Copies exactly length bytes, zero bytes included, so text needs no terminator.
CString::CString(const char* text, int length) {
  if (text != nullptr && length > 0) {
    m_bytes.assign(text, static_cast<std::size_t>(length));
  }
}

// A negative repeat must become 0 before the cast, which would otherwise wrap to a huge size.
CString::CString(char ch, int repeat) : m_bytes(repeat > 0 ? static_cast<std::size_t>(repeat) : 0, ch) {}

CString& CString::operator=(const char* text) {
  m_bytes = text != nullptr ? text : "";
  return *this;
}

CString& CString::operator=(const std::string& text) {
  m_bytes = text;
  return *this;
}

CString& CString::operator+=(const CString& other) {
  m_bytes += other.m_bytes;
  return *this;
}

CString& CString::operator+=(const char* text) {
  if (text != nullptr) {
    m_bytes += text;
  }
  return *this;
}

CString& CString::operator+=(char ch) {
  m_bytes += ch;
  return *this;
}

char CString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) {
    return 0;
  }
  return m_bytes[static_cast<std::size_t>(index)];
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
  if (format == nullptr) {
    m_bytes.clear();
    return;
  }
  char small[256];
  va_list copy;
  // The first pass uses up its argument list, so it gets a copy and args stays fresh for the
  // second.
  va_copy(copy, args);
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) {
    m_bytes.clear();
    return;
  }
  // 255 characters plus the terminator fit; 256 take the second pass.
  if (static_cast<std::size_t>(needed) < sizeof small) {
    m_bytes.assign(small, static_cast<std::size_t>(needed));
    return;
  }
  std::string out(static_cast<std::size_t>(needed) + 1, '\0');
  if (std::vsnprintf(out.data(), out.size(), format, args) != needed) {
    m_bytes.clear();
    return;
  }
  out.resize(static_cast<std::size_t>(needed));
  m_bytes = std::move(out);
}

BOOL CString::LoadString(UINT id) {
  const char* text = res::FindString(id);
  if (text == nullptr) {
    return FALSE;
  }
  m_bytes = text;
  return TRUE;
}

int CString::Compare(const char* text) const {
  // Comparison stops at the first zero byte, even if more bytes follow.
  return std::strcmp(m_bytes.c_str(), text != nullptr ? text : "");
}

CString operator+(const CString& a, const CString& b) {
  CString out(a);
  out += b;
  return out;
}

CString operator+(const CString& a, const char* b) {
  CString out(a);
  out += b;
  return out;
}

CString operator+(const char* a, const CString& b) {
  CString out(a);
  out += b;
  return out;
}
