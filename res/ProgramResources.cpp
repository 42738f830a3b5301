/*
 * Describes the program's dialogs, its About menu text and its icon as data built in code. Each
 * template function fills one DialogTemplate, and ProgramResources gathers them into a single set
 * that all callers share. Controls are known to the window code by their ids from resource.h;
 * labels that need no addressing carry -1.
 */
#include "platform/base/Resources.h"

#include "res/IconData.h"
#include "res/resource.h"

// The desktop program's dialog templates and string table. Positions and sizes are in
// dialog units; controls are listed in creation order, which is also the tab order.

namespace res {

namespace {

constexpr const char* kSongFont = "宋体";
// Child controls without WS_VISIBLE are created hidden, so each control style starts from this
// pair.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

DialogTemplate MainWindowTemplate() {
  DialogTemplate dialog;
  dialog.id = IDD_DEVICE_LIST_DIALOG;
  dialog.caption = "设备扫描工具";
  dialog.cx = 300;
  dialog.cy = 215;
  dialog.fontName = kSongFont;
  dialog.pointSize = 9;
  // DS_SETFONT announces that a font name and size belong to the template; without it the two
  // values set above would not count. WS_VISIBLE makes this dialog appear on creation, and the
  // other two templates leave it out.
  dialog.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  // WS_EX_APPWINDOW gives the window its own taskbar button.
  dialog.exStyle = WS_EX_APPWINDOW;
  // The list spans 15 to 285 of the 300 units across and ends at 202 of 215 down, so a change of
  // dialog size calls for new numbers here. Both edit fields are disabled and have no WS_TABSTOP,
  // which leaves the scan button and the list as the stops for Tab.
  dialog.controls = {
      {IDC_SCAN, ControlKind::PushButton, "扫描设备", 221, 14, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
      {IDC_DEVICE_LIST, ControlKind::ListView, "", 15, 33, 270, 169,
       kChild | WS_BORDER | WS_TABSTOP | LVS_REPORT},
      {IDC_LOCAL_IP, ControlKind::Edit, "", 66, 15, 60, 14,
       kChild | WS_DISABLED | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL},
      {-1, ControlKind::Static, "本机IP地址：", 16, 18, 49, 8, kChild | SS_LEFT},
      {-1, ControlKind::Static, "端口号：", 134, 17, 33, 8, kChild | SS_LEFT},
      {IDC_PORT, ControlKind::Edit, "", 168, 15, 40, 14,
       kChild | WS_DISABLED | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL},
  };
  return dialog;
}

DialogTemplate DevicePropertiesTemplate() {
  DialogTemplate dialog;
  dialog.id = IDD_DEVICE_PROPERTIES;
  dialog.caption = "设备Internet协议(TCP/IP)属性";
  dialog.cx = 163;
  dialog.cy = 142;
  dialog.fontName = kSongFont;
  dialog.pointSize = 9;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  // The address rows are 18 units apart (33, 51, 69, 87). Each label sits 3 units lower, which
  // centres its height of 8 on a field of 14. The fields and the Cancel button share the right
  // edge at 142: 70 + 72 and 104 + 38.
  dialog.controls = {
      {IDOK, ControlKind::PushButton, "确定", 61, 111, 38, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
      // Cancel is the default button: Enter in an address field must not send a command.
      {IDCANCEL, ControlKind::PushButton, "取消", 104, 111, 38, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
      {IDC_DEVICE_IP, ControlKind::IpAddress, "", 70, 33, 72, 14, kChild | WS_TABSTOP},
      {IDC_DEVICE_MASK, ControlKind::IpAddress, "", 70, 51, 72, 14, kChild | WS_TABSTOP},
      {IDC_DEVICE_GATEWAY, ControlKind::IpAddress, "", 70, 69, 72, 14, kChild | WS_TABSTOP},
      {IDC_DEVICE_DNS, ControlKind::IpAddress, "", 70, 87, 72, 14, kChild | WS_TABSTOP},
      {-1, ControlKind::Static, "设置序列号：", 14, 18, 54, 8, kChild | SS_LEFT},
      {-1, ControlKind::Static, "IP 地址：", 14, 36, 54, 8, kChild | SS_LEFT},
      {-1, ControlKind::Static, "子网掩码：", 14, 54, 54, 8, kChild | SS_LEFT},
      {-1, ControlKind::Static, "默认网关：", 14, 72, 54, 8, kChild | SS_LEFT},
      {-1, ControlKind::Static, "DNS服务器：", 14, 90, 54, 8, kChild | SS_LEFT},
      // The serial is the device's text: an '&' in it is a character, not an access key.
      {IDC_DEVICE_SERIAL, ControlKind::Static, "0000000000000000", 70, 18, 64, 8,
       kChild | SS_LEFT | SS_NOPREFIX},
  };
  return dialog;
}

DialogTemplate AboutBoxTemplate() {
  DialogTemplate dialog;
  dialog.id = IDD_ABOUTBOX;
  dialog.caption = "关于 Tovrask";
  dialog.cx = 235;
  dialog.cy = 55;
  dialog.fontName = kSongFont;
  dialog.pointSize = 9;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  // Built apart from the list because iconId is set by name after the initializer. An SS_ICON
  // control takes its size from the icon, so the 20 x 20 here does not scale it.
  ControlTemplate icon{-1, ControlKind::Icon, "", 11, 17, 20, 20, kChild | SS_ICON};
  icon.iconId = IDR_MAINFRAME;
  dialog.controls = {
      icon,
      {-1, ControlKind::Static, "Tovrask 1.1 版", 40, 10, 119, 8, kChild | SS_LEFT | SS_NOPREFIX},
      {-1, ControlKind::Static, "版权所有 (C) 2026 Tovrask 开发者", 40, 25, 119, 8, kChild | SS_LEFT},
      {IDOK, ControlKind::PushButton, "确定", 178, 7, 50, 14,
       kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
  };
  return dialog;
}

}  // namespace

const ResourceSet& ProgramResources() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The order is dialogs, strings, icons. In the menu text, "&A" makes A the access key.
  static const ResourceSet resources{
      {MainWindowTemplate(), DevicePropertiesTemplate(), AboutBoxTemplate()},
      {{IDS_ABOUTBOX, "关于 Tovrask(&A)..."}},
      {MainFrameIcon()},
  };
  return resources;
}

}  // namespace res
