#include "app/DeviceToolApp.h"

#include "mainwnd/DeviceListDlg.h"

// clang-format off
BEGIN_MESSAGE_MAP(CDeviceToolApp, CWinApp)
  ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()
// clang-format on

BOOL CDeviceToolApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControls();

  CDeviceListDlg dlg;
  m_pMainWnd = &dlg;
  (void)dlg.DoModal();
  // The window object goes with this scope; nothing may reach it as the main window.
  m_pMainWnd = nullptr;
  return FALSE;
}
