#include "dialogs/DevicePropertiesDlg.h"

#include "core/AddressText.h"
#include "protocol/AddressText.h"
#include "res/resource.h"

namespace {

// Shows an address as inet_addr reads it, written back by inet_ntoa: other forms come out
// as dotted decimal (a part with a leading zero is octal), and text inet_addr rejects
// shows as 255.255.255.255.
void ShowAddress(CIPAddressCtrl& control, const CString& text) {
  control.SetWindowText(core::InetAddrThenNtoa(text.GetString()).c_str());
}

void ReadAddress(const CIPAddressCtrl& control, CString& text) {
  BYTE field0 = 0;
  BYTE field1 = 0;
  BYTE field2 = 0;
  BYTE field3 = 0;
  (void)control.GetAddress(field0, field1, field2, field3);
  text = protocol::FormatAddress({field0, field1, field2, field3});
}

}  // namespace

CDevicePropertiesDlg::CDevicePropertiesDlg(CWnd* parent) : CDialog(IDD_DEVICE_PROPERTIES, parent) {
  m_strSerial = "";
}

void CDevicePropertiesDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DEVICE_DNS, m_dnsCtrl);
  DDX_Control(pDX, IDC_DEVICE_GATEWAY, m_gatewayCtrl);
  DDX_Control(pDX, IDC_DEVICE_MASK, m_maskCtrl);
  DDX_Control(pDX, IDC_DEVICE_IP, m_ipCtrl);
  DDX_Text(pDX, IDC_DEVICE_SERIAL, m_strSerial);
}

// clang-format off
BEGIN_MESSAGE_MAP(CDevicePropertiesDlg, CDialog)
END_MESSAGE_MAP()
// clang-format on

BOOL CDevicePropertiesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ShowAddress(m_ipCtrl, m_strIp);
  ShowAddress(m_maskCtrl, m_strMask);
  ShowAddress(m_gatewayCtrl, m_strGateway);
  ShowAddress(m_dnsCtrl, m_strDns);
  return TRUE;
}

void CDevicePropertiesDlg::OnOK() {
  ReadAddress(m_ipCtrl, m_strIp);
  ReadAddress(m_maskCtrl, m_strMask);
  ReadAddress(m_gatewayCtrl, m_strGateway);
  ReadAddress(m_dnsCtrl, m_strDns);
  CDialog::OnOK();
}
