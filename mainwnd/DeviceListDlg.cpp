// The main window itself: its initialisation, the Scan button, the settings dialog on a
// double-click, the About entry of the system menu and the icon of the minimised window.

#include "mainwnd/DeviceListDlg.h"

#include <cstdint>
#include <string>

#include "dialogs/AboutBox.h"
#include "dialogs/DevicePropertiesDlg.h"
#include "net/UdpSocket.h"

namespace {

constexpr DWORD kExtendedListStyle = LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT;

struct Column {
  const char* heading;
  int width;
};
constexpr Column kColumns[] = {
    {"设备编号", 60},
    {"设备IP地址", 100},
    {"设备序列号", 110},
    {"时间戳", 130},
};

constexpr const char* kBasePort = "9876";
constexpr const char* kNoItemMessage = "你没有点击任何项目";

}  // namespace

CDeviceListDlg::CDeviceListDlg(CWnd* parent) : CDialog(IDD_DEVICE_LIST_DIALOG, parent) {
  CWinApp* app = AfxGetApp();
  m_hIcon = app != nullptr ? app->LoadIcon(IDR_MAINFRAME) : nullptr;
}

CDeviceListDlg::~CDeviceListDlg() {
  StopReceiver();
  if (m_sock != INVALID_SOCKET) {
    (void)closesocket(m_sock);
    m_sock = INVALID_SOCKET;
  }
}

INT_PTR CDeviceListDlg::DoModal() {
  const INT_PTR result = CDialog::DoModal();
  // The window is gone; the receiver must be too before this object's state goes.
  StopReceiver();
  return result;
}

void CDeviceListDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DEVICE_LIST, m_list);
}

// clang-format off
BEGIN_MESSAGE_MAP(CDeviceListDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_SCAN, OnScan)
  ON_NOTIFY(NM_DBLCLK, IDC_DEVICE_LIST, OnDblclkDeviceList)
  ON_MESSAGE(kRepliesArrived, OnRepliesArrived)
  ON_WM_TIMER()
END_MESSAGE_MAP()
// clang-format on

BOOL CDeviceListDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  // The About entry, after a separator, at the end of the system menu.
  CMenu* systemMenu = GetSystemMenu(FALSE);
  if (systemMenu != nullptr) {
    CString aboutText;
    aboutText.LoadString(IDS_ABOUTBOX);
    if (!aboutText.IsEmpty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutText);
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  const auto style = static_cast<DWORD>(m_list.SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
  m_list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style | kExtendedListStyle));

  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    m_list.InsertColumn(i, kColumns[i].heading, LVCFMT_LEFT, kColumns[i].width);
  }

  WSADATA wsaData;
  (void)WSAStartup(MAKEWORD(2, 2), &wsaData);
  const CString localAddress = LookupLocalAddress();

  SetDlgItemText(IDC_PORT, kBasePort);
  SetDlgItemText(IDC_LOCAL_IP, localAddress);

  if (OpenSocket() == 0) {
    StartReceiver();
  }
  return TRUE;
}

void CDeviceListDlg::OnScan() {
  // Replies accepted before this press answer an earlier probe: they go with the old
  // list. Those handed over while this handler runs (a message box below runs a nested
  // loop) wait and are added after the clear.
  m_inScan = true;
  DrainReplies(SIZE_MAX);
  SendProbe();
  ClearDevices();
  m_inScan = false;
  DrainReplies(kMaxBatch);
}

void CDeviceListDlg::OnDblclkDeviceList(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
  if (activate->iItem == -1) {
    AfxMessageBox(kNoItemMessage, MB_OK);
    return;
  }

  CDevicePropertiesDlg dialog;
  const DeviceRecord device = GetDevice(activate->iItem);
  dialog.m_strSerial = device.serial;
  dialog.m_strIp = device.ip;
  dialog.m_strMask = device.mask;
  dialog.m_strGateway = device.gateway;
  dialog.m_strDns = device.dns;
  if (dialog.DoModal() != IDOK) {
    return;
  }
  const std::string command = protocol::FormatSetCommand(dialog.m_strSerial, dialog.m_strIp, dialog.m_strMask,
                                                         dialog.m_strGateway, dialog.m_strDns);
  SendSetCommand(CString(command));
}

void CDeviceListDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutBox about;
    about.DoModal();
  } else {
    CDialog::OnSysCommand(id, lParam);
  }
}

void CDeviceListDlg::OnPaint() {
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
  const int x = (rect.right - rect.left - cxIcon + 1) / 2;
  const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CDeviceListDlg::OnQueryDragIcon() {
  return static_cast<HCURSOR>(m_hIcon);
}
