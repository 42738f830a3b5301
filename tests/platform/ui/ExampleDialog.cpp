/*
 * Turns messages, clicks and notifications into entries that a test can read back after the event.
 * The message maps route each event to a handler, which appends its name, and where useful its
 * arguments, to m_calls; timer ids go to m_timers instead. OnOK and OnCancel record themselves
 * before calling the base, which ends the dialog, so the record is complete when DoModal returns.
 */
#include "tests/platform/ui/ExampleDialog.h"

#include <cstdio>

BEGIN_MESSAGE_MAP(CExampleDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(uitest::kApply, OnApply)
ON_NOTIFY(NM_DBLCLK, uitest::kList, OnDblclkList)
ON_MESSAGE(WM_EXAMPLE_POSTED, OnPosted)
ON_WM_TIMER()
END_MESSAGE_MAP()

void CExampleDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, uitest::kList, m_list);
  DDX_Control(pDX, uitest::kAddress, m_address);
  DDX_Text(pDX, uitest::kEditName, m_strName);
  DDX_Text(pDX, uitest::kSerial, m_strSerial);
}

BOOL CExampleDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_calls.push_back("OnInitDialog");
  // The base call above has to come first. FALSE tells the dialog code that the focus is already
  // placed; TRUE would let it move the focus to the first tab stop.
  if (m_focusEdit) {
    GetDlgItem(uitest::kEditName)->SetFocus();
    return FALSE;
  }
  return TRUE;
}

void CExampleDlg::OnOK() {
  m_calls.push_back("OnOK");
  CDialog::OnOK();
}

void CExampleDlg::OnCancel() {
  m_calls.push_back("OnCancel");
  CDialog::OnCancel();
}

void CExampleDlg::OnSysCommand(UINT id, LPARAM lParam) {
  char text[64];
  std::snprintf(text, sizeof text, "OnSysCommand 0x%X", id);
  m_calls.push_back(text);
  // The low four bits of a system command are reserved for the system, so they are masked off
  // before comparing: 0x0012 would still match IDM_ABOUT, 0x0010.
  if ((id & 0xFFF0) == uitest::IDM_ABOUT || !m_passSysCommand) {
    return;
  }
  CDialog::OnSysCommand(id, lParam);
}

void CExampleDlg::OnPaint() {
  m_calls.push_back("OnPaint");
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  const int cxIcon = GetSystemMetrics(SM_CXICON);
  const int cyIcon = GetSystemMetrics(SM_CYICON);
  RECT rect;
  GetClientRect(&rect);
  // Centres the icon, rounding the spare space up: a client width of 200 and an icon of 32 give
  // (200 - 32 + 1) / 2 = 84.
  const int x = (rect.right - rect.left - cxIcon + 1) / 2;
  const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CExampleDlg::OnQueryDragIcon() {
  m_calls.push_back("OnQueryDragIcon");
  return static_cast<HCURSOR>(m_hIcon);
}

void CExampleDlg::OnApply() {
  m_calls.push_back("OnApply");
}

void CExampleDlg::OnDblclkList(NMHDR* header, LRESULT* result) {
  // A list view's NM_DBLCLK carries an NMITEMACTIVATE that begins with the NMHDR, hence the cast.
  auto* item = reinterpret_cast<NMITEMACTIVATE*>(header);
  m_dblclkItems.push_back(item->iItem);
  char text[64];
  std::snprintf(text, sizeof text, "OnDblclk %d %d", item->iItem, item->iSubItem);
  m_calls.push_back(text);
  *result = 0;
}

LRESULT CExampleDlg::OnPosted(WPARAM wParam, LPARAM lParam) {
  m_posted.push_back(wParam);
  char text[64];
  std::snprintf(text, sizeof text, "OnPosted %lu %ld", static_cast<unsigned long>(wParam),
                static_cast<long>(lParam));
  m_calls.push_back(text);
  return 0;
}

BEGIN_MESSAGE_MAP(CPlainDlg, CDialog)
ON_BN_CLICKED(uitest::kScan, OnScan)
END_MESSAGE_MAP()

void CPlainDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, uitest::kMainList, m_list);
}

void CPlainDlg::OnOK() {
  m_calls.push_back("OnOK");
  CDialog::OnOK();
}

void CPlainDlg::OnCancel() {
  m_calls.push_back("OnCancel");
  CDialog::OnCancel();
}

void CPlainDlg::OnScan() {
  m_calls.push_back("OnScan");
}

void CExampleDlg::OnTimer(UINT_PTR id) {
  m_timers.push_back(id);
  if (id == m_killOnTimer) {
    m_killedInOwnMessage.push_back(KillTimer(id));
  }
}
