#pragma once

// Resource ids and colours of the platform tests' example resources.

#include <cstdint>

#include "platform/base/WinTypes.h"

namespace uitest {

// Resource ids of the example dialogs.
inline constexpr UINT kExampleDialog = 200;  // OK, Cancel (default), edit, address, list, Apply
inline constexpr UINT kPlainDialog = 201;    // a main window: Scan button, list, no default button
inline constexpr UINT kAboutString = 300;
inline constexpr UINT kIcon = 128;
inline constexpr int kEditName = 1101;
inline constexpr int kAddress = 1102;
inline constexpr int kList = 1103;
inline constexpr int kApply = 1104;
inline constexpr int kSerial = 1105;
inline constexpr int kScan = 1000;
inline constexpr int kMainList = 1002;
inline constexpr int kMainEdit = 1003;
inline constexpr UINT IDM_ABOUT = 0x0010;

// Colours of the example icon: a red square with a blue centre on a transparent ground.
inline constexpr std::uint32_t kIconRed = 0xFFFF0000;
inline constexpr std::uint32_t kIconBlue = 0xFF0000FF;

}  // namespace uitest
