// FIXME: placeholder bodies so the headers can be built against; replaced next.
#include "platform/ui/Afx.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/Testing.h"

// Gives the windowing classes and free functions bodies that open no window, queue no message and
// call no handler, so a program linked with them runs straight through. Results are fixed: null
// handles and pointers, zero counts, -1 or FALSE for most operations, and IDOK or TRUE where a
// caller would otherwise take a failure path. Output arguments are left unwritten, so callers must
// initialise them first. The message maps are real but empty. PostMessage.cpp defines
// CWnd::PostMessage and ::PostMessage too, so the two files cannot be linked into one program.
struct CWnd::Impl {};
struct CDC::Impl {};

// Leaves *result untouched, as for a message that no table handles.
BOOL CCmdTarget::DispatchToMessageMap(UINT, WPARAM, LPARAM, LRESULT*) {
  return FALSE;
}
// Null marks the root: a walk from CDialog's table through CWnd's calls this function last and
// ends here.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  return nullptr;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
  return nullptr;
}

// With no entries between the macros, the table holds just the terminator whose thunk is null.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()
CWnd::CWnd() = default;
CWnd::~CWnd() = default;
HWND CWnd::GetSafeHwnd() const {
  return nullptr;
}
CWnd* CWnd::GetDlgItem(int) const {
  return nullptr;
}
int CWnd::GetDlgCtrlID() const {
  return 0;
}
int CWnd::GetDlgItemText(int, CString&) const {
  return 0;
}
void CWnd::SetDlgItemText(int, LPCTSTR) {}
void CWnd::SetWindowText(LPCTSTR) {}
void CWnd::GetWindowText(CString&) const {}
// Nothing is written to the buffer, not even a terminating null, so its contents must not be read
// on the strength of the 0 returned.
int CWnd::GetWindowText(LPTSTR, int) const {
  return 0;
}
int CWnd::GetWindowTextLength() const {
  return 0;
}
// Returns at once whatever buttons the type asks for, so a Yes/No question gets IDOK, which is
// neither answer.
int CWnd::MessageBox(LPCTSTR, LPCTSTR, UINT) {
  return IDOK;
}
LRESULT CWnd::SendMessage(UINT, WPARAM, LPARAM) {
  return 0;
}
LRESULT CWnd::SendDlgItemMessage(int, UINT, WPARAM, LPARAM) {
  return 0;
}
// Nothing is queued and the discard function is not called, so whatever the parameters carry stays
// with the caller.
BOOL CWnd::PostMessage(UINT, WPARAM, LPARAM, PostDiscardFn) {
  return FALSE;
}
BOOL CWnd::IsIconic() const {
  return FALSE;
}
BOOL CWnd::IsWindowVisible() const {
  return FALSE;
}
BOOL CWnd::IsWindowEnabled() const {
  return FALSE;
}
BOOL CWnd::EnableWindow(BOOL) {
  return FALSE;
}
void CWnd::SetFocus() {}
void CWnd::GetClientRect(LPRECT) const {}
void CWnd::GetWindowRect(LPRECT) const {}
void CWnd::Invalidate(BOOL) {}
CMenu* CWnd::GetSystemMenu(BOOL) {
  return nullptr;
}
HICON CWnd::SetIcon(HICON, BOOL) {
  return nullptr;
}
HICON CWnd::GetIcon(BOOL) const {
  return nullptr;
}
BOOL CWnd::SubclassDlgItem(UINT, CWnd*) {
  return FALSE;
}
LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM) {
  return 0;
}
LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) {
  return 0;
}
LRESULT CWnd::Default() {
  return 0;
}
void CWnd::DoDataExchange(CDataExchange*) {}
void CWnd::OnSysCommand(UINT, LPARAM) {}
void CWnd::OnPaint() {}
HCURSOR CWnd::OnQueryDragIcon() {
  return nullptr;
}
void CWnd::OnClose() {}
BOOL PostMessage(HWND, UINT, WPARAM, LPARAM, PostDiscardFn) {
  return FALSE;
}

void DDX_Control(CDataExchange*, int, CWnd&) {}
void DDX_Text(CDataExchange*, int, CString&) {}
BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()
CDialog::CDialog(UINT id, CWnd* parent) : m_nIDTemplate(id), m_pParentWnd(parent) {}
CDialog::~CDialog() = default;
// -1 keeps this apart from a dialog ended with IDOK or IDCANCEL; OnInitDialog is not called.
INT_PTR CDialog::DoModal() {
  return -1;
}
void CDialog::EndDialog(int) {}
// Does not reach DoDataExchange, so member variables keep their values in both directions.
BOOL CDialog::UpdateData(BOOL) {
  return FALSE;
}
BOOL CDialog::OnInitDialog() {
  return TRUE;
}
void CDialog::OnOK() {}
void CDialog::OnCancel() {}
LRESULT CDialog::DefWindowProc(UINT, WPARAM, LPARAM) {
  return 0;
}

CListCtrl::CListCtrl() = default;
CListCtrl::~CListCtrl() = default;
// -1 signals failure, since 0 would be a valid column index.
int CListCtrl::InsertColumn(int, LPCTSTR, int, int, int) {
  return -1;
}
int CListCtrl::GetColumnCount() const {
  return 0;
}
int CListCtrl::GetItemCount() const {
  return 0;
}
int CListCtrl::InsertItem(int, LPCTSTR) {
  return -1;
}
int CListCtrl::InsertItem(UINT, int, LPCTSTR, UINT, UINT, int, LPARAM) {
  return -1;
}
int CListCtrl::InsertItem(const LVITEM*) {
  return -1;
}
BOOL CListCtrl::SetItemText(int, int, LPCTSTR) {
  return FALSE;
}
CString CListCtrl::GetItemText(int, int) const {
  return CString();
}
BOOL CListCtrl::DeleteAllItems() {
  return FALSE;
}
DWORD CListCtrl::GetExtendedStyle() const {
  return 0;
}
DWORD CListCtrl::SetExtendedStyle(DWORD) {
  return 0;
}
void CListCtrl::BeginBatch() {}
void CListCtrl::EndBatch() {}

CIPAddressCtrl::CIPAddressCtrl() = default;
CIPAddressCtrl::~CIPAddressCtrl() = default;
// Zero filled fields agrees with IsBlank returning TRUE; the four bytes are not set.
int CIPAddressCtrl::GetAddress(BYTE&, BYTE&, BYTE&, BYTE&) const {
  return 0;
}
int CIPAddressCtrl::GetAddress(DWORD&) const {
  return 0;
}
void CIPAddressCtrl::SetAddress(BYTE, BYTE, BYTE, BYTE) {}
void CIPAddressCtrl::SetAddress(DWORD) {}
void CIPAddressCtrl::ClearAddress() {}
BOOL CIPAddressCtrl::IsBlank() const {
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT, UINT_PTR, LPCTSTR) {
  return FALSE;
}
UINT CMenu::GetMenuItemID(int) const {
  return 0;
}
int CMenu::GetMenuString(UINT, CString&, UINT) const {
  return 0;
}

CDC::CDC() = default;
CDC::~CDC() = default;
HDC CDC::GetSafeHdc() const {
  return nullptr;
}
CDC* CDC::FromHandle(HDC) {
  return nullptr;
}
BOOL CDC::DrawIcon(int, int, HICON) {
  return FALSE;
}
void CDC::FillBackground(const RECT&) {}
CPaintDC::CPaintDC(CWnd*) {}
CPaintDC::~CPaintDC() = default;
int GetSystemMetrics(int) {
  return 0;
}
BOOL DrawIcon(HDC, int, int, HICON) {
  return FALSE;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()
CWinApp::CWinApp(LPCTSTR) {}
CWinApp::~CWinApp() = default;
BOOL CWinApp::InitInstance() {
  return FALSE;
}
int CWinApp::Run() {
  return 0;
}
int CWinApp::ExitInstance() {
  return 0;
}
HICON CWinApp::LoadIcon(UINT) const {
  return nullptr;
}
BOOL CWinApp::Enable3dControls() {
  return TRUE;
}
void CWinApp::OnHelp() {}
CWinApp* AfxGetApp() {
  return nullptr;
}
CWnd* AfxGetMainWnd() {
  return nullptr;
}
BOOL AfxEnableControlContainer() {
  return TRUE;
}
int AfxMessageBox(LPCTSTR, UINT, UINT) {
  return IDOK;
}
int AfxMessageBox(UINT, UINT, UINT) {
  return IDOK;
}
// Neither InitInstance nor Run is called; main() in Main.cpp returns this 0 as the exit status.
int AfxWinMain(int, char**) {
  return 0;
}

namespace ui::testing {
// The hook is dropped, not stored, so it is never called.
void SetModalHook(ModalHook) {}
}  // namespace ui::testing
namespace ui {
QWidget* WidgetOf(const CWnd*) {
  return nullptr;
}
QWidget* ControlWidget(const CWnd*, int) {
  return nullptr;
}
// Treats one dialog unit as one pixel, as if the base units were 4 by 8: a 50 by 14 rectangle
// stays 50 by 14, where base units of 8 by 16 would make it 100 by 28.
QRect MapDialogRect(const CWnd*, const QRect& r) {
  return r;
}
}  // namespace ui
