#pragma once

// On Windows the program's Windows names are the system's own, from <windows.h> and the
// common controls' header; only the framework's additions are defined here.

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <commctrl.h>

#include <cstddef>
#include <cstdint>

// The framework's own names, kept as the program is written against them.
// NOLINTBEGIN(readability-identifier-naming)
/// Marks message handlers in class declarations; nothing to the compiler.
#define afx_msg

inline constexpr UINT ID_HELP = 0xE146;  // 57670, the framework's standard help command
// NOLINTEND(readability-identifier-naming)
