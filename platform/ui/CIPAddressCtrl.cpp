/*
 * Forwards the calls of a four-field address control to the Qt widget attached to the same CWnd.
 * The widget is looked up again on each call, so an object with no widget, or with a widget of
 * another kind, reads as blank and ignores writes. The DWORD overloads pack and unpack the number
 * and leave the rest to the byte overloads.
 */
#include "platform/ui/CIPAddressCtrl.h"

#include <array>

#include "platform/ui/QtBridge.h"
#include "platform/ui/controls/IpAddressControl.h"

namespace {

ui::IpAddressControl* IpOf(const CWnd* wnd) {
  return qobject_cast<ui::IpAddressControl*>(ui::WidgetOf(wnd));
}

}  // namespace

CIPAddressCtrl::CIPAddressCtrl() = default;
CIPAddressCtrl::~CIPAddressCtrl() = default;

int CIPAddressCtrl::GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const {
  std::array<quint8, 4> fields{};
  ui::IpAddressControl* ip = IpOf(this);
  const int filled = ip != nullptr ? ip->GetAddress(fields) : 0;
  field0 = fields[0];
  field1 = fields[1];
  field2 = fields[2];
  field3 = fields[3];
  return filled;
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
  BYTE f[4];
  const int filled = GetAddress(f[0], f[1], f[2], f[3]);
  address = (DWORD{f[0]} << 24) | (DWORD{f[1]} << 16) | (DWORD{f[2]} << 8) | DWORD{f[3]};
  return filled;
}

void CIPAddressCtrl::SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3) {
  if (ui::IpAddressControl* ip = IpOf(this)) {
    ip->SetAddress({field0, field1, field2, field3});
  }
}

void CIPAddressCtrl::SetAddress(DWORD address) {
  SetAddress(static_cast<BYTE>(address >> 24), static_cast<BYTE>(address >> 16),
             static_cast<BYTE>(address >> 8), static_cast<BYTE>(address));
}

void CIPAddressCtrl::ClearAddress() {
  if (ui::IpAddressControl* ip = IpOf(this)) {
    ip->ClearAddress();
  }
}

BOOL CIPAddressCtrl::IsBlank() const {
  ui::IpAddressControl* ip = IpOf(this);
  return ip == nullptr || ip->IsBlank() ? TRUE : FALSE;
}
