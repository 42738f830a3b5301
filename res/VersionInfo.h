#pragma once

// The executable's version record. res/CMakeLists.txt reads kFileVersion from this file
// and stops the configuration when the project's version says otherwise, so the number
// lives here once. The About box states its own text ("Tovrask 1.1 版"), as it always has.

#include <array>
#include <cstdint>

namespace res {

inline constexpr std::array<std::uint16_t, 4> kFileVersion{1, 0, 0, 1};
inline constexpr std::array<std::uint16_t, 4> kProductVersion{1, 0, 0, 1};

// Translation: Chinese (PRC), Unicode.
inline constexpr std::uint16_t kVersionLanguage = 0x0804;
inline constexpr std::uint16_t kVersionCodePage = 0x04B0;

struct VersionString {
  const char* name;
  const char* value;
};

inline constexpr std::array<VersionString, 9> kVersionStrings{{
    {"CompanyName", ""},
    {"FileDescription", "Tovrask Microsoft 基础类应用程序"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "Tovrask"},
    {"LegalCopyright", "版权所有 (C) 2026 Tovrask 开发者"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "Tovrask.EXE"},
    {"ProductName", "Tovrask 应用程序"},
    {"ProductVersion", "1, 0, 0, 1"},
}};

}  // namespace res
