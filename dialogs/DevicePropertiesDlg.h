#pragma once

// CDevicePropertiesDlg: a device's serial number and its four IP settings, the addresses
// editable. The caller fills the strings before DoModal and reads them after IDOK.

#include "platform/ui/Afx.h"

class CDevicePropertiesDlg : public CDialog {
 public:
  explicit CDevicePropertiesDlg(CWnd* parent = nullptr);

  CIPAddressCtrl m_dnsCtrl;
  CIPAddressCtrl m_gatewayCtrl;
  CIPAddressCtrl m_maskCtrl;
  CIPAddressCtrl m_ipCtrl;
  CString m_strIp;
  CString m_strMask;
  CString m_strGateway;
  CString m_strDns;
  CString m_strSerial;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  DECLARE_MESSAGE_MAP()
};
