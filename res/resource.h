#pragma once

// Resource ids of the desktop program: dialog templates, the string table, the icon and
// the controls the windows address.

#include "platform/base/WinTypes.h"

// Dialog templates.
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_DEVICE_LIST_DIALOG = 102;
inline constexpr UINT IDD_DEVICE_PROPERTIES = 129;

// String table.
inline constexpr UINT IDS_ABOUTBOX = 101;

// The program's icon (32 x 32 and 16 x 16, 16 colours).
inline constexpr UINT IDR_MAINFRAME = 128;

// System-menu command of the About entry (the low four bits are the system's own).
inline constexpr UINT IDM_ABOUTBOX = 0x0010;

// Main window controls.
inline constexpr int IDC_SCAN = 1000;
inline constexpr int IDC_DEVICE_LIST = 1002;
inline constexpr int IDC_LOCAL_IP = 1003;
inline constexpr int IDC_PORT = 1004;

// Device settings dialog controls.
inline constexpr int IDC_DEVICE_IP = 1006;
inline constexpr int IDC_DEVICE_MASK = 1007;
inline constexpr int IDC_DEVICE_GATEWAY = 1008;
inline constexpr int IDC_DEVICE_DNS = 1009;
inline constexpr int IDC_DEVICE_SERIAL = 1010;
