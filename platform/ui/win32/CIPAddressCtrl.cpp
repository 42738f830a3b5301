// CIPAddressCtrl on the IP address common control (SysIPAddress32), through its own
// messages: the control takes no window text.

#include "platform/ui/CIPAddressCtrl.h"

// Reads and writes the four-field address of the control, with each operation done as one IPM_
// message to the window. The BYTE overloads are wrappers: they pack or unpack a DWORD and leave
// the message to the DWORD overloads. Without a window, reads give 0 and setters do nothing.
CIPAddressCtrl::CIPAddressCtrl() = default;
CIPAddressCtrl::~CIPAddressCtrl() = default;

int CIPAddressCtrl::GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const {
  DWORD address = 0;
  const int filled = GetAddress(address);
  // The first field is the high byte: 0x01020304 unpacks to 1, 2, 3 and 4.
  field0 = static_cast<BYTE>(FIRST_IPADDRESS(address));
  field1 = static_cast<BYTE>(SECOND_IPADDRESS(address));
  field2 = static_cast<BYTE>(THIRD_IPADDRESS(address));
  field3 = static_cast<BYTE>(FOURTH_IPADDRESS(address));
  return filled;
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
  address = 0;
  HWND window = GetSafeHwnd();
  if (window == nullptr) {
    return 0;
  }
  return static_cast<int>(::SendMessageW(window, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
}

void CIPAddressCtrl::SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3) {
  SetAddress(static_cast<DWORD>(MAKEIPADDRESS(field0, field1, field2, field3)));
}

void CIPAddressCtrl::SetAddress(DWORD address) {
  if (HWND window = GetSafeHwnd(); window != nullptr) {
    ::SendMessageW(window, IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
  }
}

void CIPAddressCtrl::ClearAddress() {
  if (HWND window = GetSafeHwnd(); window != nullptr) {
    ::SendMessageW(window, IPM_CLEARADDRESS, 0, 0);
  }
}

BOOL CIPAddressCtrl::IsBlank() const {
  HWND window = GetSafeHwnd();
  // The || binds tighter than ?:, so a missing window counts as blank and no message is sent.
  return window == nullptr || ::SendMessageW(window, IPM_ISBLANK, 0, 0) != FALSE ? TRUE : FALSE;
}
