// CWnd on the Win32 API: the window behind a CWnd is a real HWND. A dialog the layer
// created gets its messages through DialogProc, which hands them to the object's message
// map; a control is the common control itself, and its messages go to its own window
// procedure. Text goes in and out as bytes and is shown through the wide-character API.

#include "platform/ui/CWnd.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/AddressText.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CPaintDC.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/win32/Internal.h"
#include "platform/ui/win32/TextCodec.h"

namespace ui::detail {

// Connects CWnd objects to native windows and carries text and messages between them. Two tables
// hold the shared state: ControlData by window, used on the user-interface thread, and posted
// messages by window, guarded by g_postMutex. A system message to a dialog enters DialogProc, goes
// to the object through Impl::Dispatch, and ends either in a handler's result or in DefWindowProc,
// which marks it as deferred so that the dialog manager does its default. WM_INITDIALOG sets up
// the links between window, object and tables, and WM_DESTROY drops the table entries.
HINSTANCE Instance() {
  return ::GetModuleHandleW(nullptr);
}

void InitControls() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX init{};
    init.dwSize = sizeof init;
    init.dwICC = ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES;
    return ::InitCommonControlsEx(&init) != FALSE;
  }();
  (void)done;
}

namespace {

// The layer's control data by window (user-interface thread only).
std::unordered_map<HWND, ControlData>& Controls() {
  static std::unordered_map<HWND, ControlData> controls;
  return controls;
}

std::wstring WindowTextW(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  if (length <= 0) {
    return std::wstring();
  }
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int n = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return text;
}

// The layer's record says what a control is; a window it did not create, its class.
bool IsControlOf(HWND window, res::ControlKind kind, const wchar_t* className) {
  const ControlData* data = FindControlData(window);
  if (data != nullptr) {
    return data->kind == kind;
  }
  wchar_t name[64];
  return ::GetClassNameW(window, name, 64) > 0 && std::wcscmp(name, className) == 0;
}

bool IsIpAddress(HWND window) {
  return IsControlOf(window, res::ControlKind::IpAddress, WC_IPADDRESSW);
}

bool IsListView(HWND window) {
  return IsControlOf(window, res::ControlKind::ListView, WC_LISTVIEWW);
}

}  // namespace

ControlData* FindControlData(HWND control) {
  auto& controls = Controls();
  const auto it = controls.find(control);
  return it != controls.end() ? &it->second : nullptr;
}

ControlData& AddControlData(HWND control, res::ControlKind kind) {
  // A handle value can be reused by the system, so a record left from an earlier window is reset
  // before use. The reference stays valid until the entry is erased, as unordered_map does not
  // move its elements.
  ControlData& data = Controls()[control];
  data = ControlData{};
  data.kind = kind;
  return data;
}

void ForgetControls(HWND dialog) {
  auto& controls = Controls();
  for (auto it = controls.begin(); it != controls.end();) {
    // Takes the dialog, its direct children and windows that no longer exist. DialogProc calls
    // this at WM_DESTROY, which reaches a parent before its children are destroyed, so GetParent
    // still finds them.
    if (it->first == dialog || ::GetParent(it->first) == dialog || !::IsWindow(it->first)) {
      // Detach writes to the record through FindControlData, so it has to come before the erase;
      // it adds and removes no entries, so the iterator stays valid.
      if (it->second.attached != nullptr) {
        it->second.attached->GetImpl()->Detach();
      }
      it = controls.erase(it);
    } else {
      ++it;
    }
  }
}

std::string GetWindowBytes(HWND window) {
  if (window == nullptr) {
    return std::string();
  }
  if (IsIpAddress(window)) {
    DWORD address = 0;
    ::SendMessageW(window, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    // Room for four three-digit fields, three dots and the terminator: 12 + 3 + 1 = 16.
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(FIRST_IPADDRESS(address)),
                  static_cast<unsigned>(SECOND_IPADDRESS(address)),
                  static_cast<unsigned>(THIRD_IPADDRESS(address)),
                  static_cast<unsigned>(FOURTH_IPADDRESS(address)));
    return text;
  }
  const std::wstring shown = WindowTextW(window);
  if (const ControlData* data = FindControlData(window); data != nullptr && data->hasText) {
    // The kept bytes are good only while the window still shows the text they produced; after the
    // user edits it, the shown text is encoded instead.
    if (data->text.shown == shown) {
      return data->text.bytes;
    }
  }
  return ui::EncodeText(shown);
}

void SetWindowBytes(HWND window, std::string_view bytes) {
  if (window == nullptr) {
    return;
  }
  if (IsIpAddress(window)) {
    // The address control takes its fields by message, not as window text.
    // The first field in the high byte, as MAKEIPADDRESS puts it.
    if (const std::optional<std::uint32_t> address = protocol::ParseAddress(bytes)) {
      ::SendMessageW(window, IPM_SETADDRESS, 0, static_cast<LPARAM>(*address));
    } else {
      ::SendMessageW(window, IPM_CLEARADDRESS, 0, 0);
    }
    return;
  }
  if (IsListView(window)) {
    return;  // the list view has no text of its own
  }
  const std::wstring shown = ui::DecodeText(bytes);
  ::SetWindowTextW(window, shown.c_str());
  // The layer's dialogs and their controls keep the bytes; other windows only show them.
  if (ControlData* data = FindControlData(window); data != nullptr) {
    data->hasText = true;
    data->text.bytes = std::string(bytes);
    // Read back because the window may hold a different text than it was given, and GetWindowBytes
    // compares with what it holds.
    data->text.shown = WindowTextW(window);
  }
}

// ---- Posted messages --------------------------------------------------------------------

namespace {

// One posted message, allocated by Post. Its address travels as the lParam of the queued message,
// and whoever takes it out of g_posts has to free it.
struct PostRecord {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  PostDiscardFn discard;
};

// Messages posted to the layer's dialogs and not yet delivered, by window. A post records
// its message here and queues it under the lock; a window leaves the table under the same
// lock as it goes, so every message is either delivered or discarded, exactly once.
std::mutex g_postMutex;
std::unordered_map<HWND, std::unordered_set<PostRecord*>> g_posts;
std::unordered_set<HWND> g_liveDialogs;

void Discard(PostRecord* record) {
  if (record->discard != nullptr) {
    record->discard(record->wParam, record->lParam);
  }
  delete record;
}

// Takes over the payload in every case: TRUE means it is queued, FALSE means that discard, if
// given, has already run. A live dialog gets a record under PostedMessageId; another window gets
// the raw message, but only without a discard function, since nothing would call it there.
BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, PostDiscardFn discard) {
  auto* record = new PostRecord{message, wParam, lParam, discard};
  {
    std::lock_guard<std::mutex> lock(g_postMutex);
    if (window != nullptr && g_liveDialogs.count(window) != 0) {
      // Queued and recorded under one lock: the window cannot leave g_liveDialogs in between, and
      // DeliverPost on another thread waits until the record is in the set.
      if (::PostMessageW(window, PostedMessageId(), 0, reinterpret_cast<LPARAM>(record)) != FALSE) {
        g_posts[window].insert(record);
        return TRUE;
      }
    } else if (window != nullptr && ::IsWindow(window) && discard == nullptr) {
      // A control: the message goes to its own window procedure.
      delete record;
      return ::PostMessageW(window, message, wParam, lParam);
    }
  }
  Discard(record);  // never queued: discarded here, on the posting thread
  return FALSE;
}

}  // namespace

UINT PostedMessageId() {
  static const UINT id = ::RegisterWindowMessageW(L"Tovrask.PostedMessage");
  return id;
}

void DeliverPost(CWnd* window, HWND hwnd, LPARAM value) {
  auto* record = reinterpret_cast<PostRecord*>(value);
  {
    std::lock_guard<std::mutex> lock(g_postMutex);
    auto it = g_posts.find(hwnd);
    // The pointer is only compared here, not followed, because DiscardPosts may already have freed
    // the record.
    if (it == g_posts.end() || it->second.erase(record) == 0) {
      return;  // already discarded
    }
  }
  // Copied and freed before dispatch, and outside the lock, so the handler can post again or
  // destroy the window without meeting this record or a held mutex.
  const PostRecord copy = *record;
  delete record;
  (void)CWnd::Impl::Dispatch(window, copy.message, copy.wParam, copy.lParam);
}

void DiscardPosts(HWND window) {
  std::unordered_set<PostRecord*> records;
  {
    std::lock_guard<std::mutex> lock(g_postMutex);
    g_liveDialogs.erase(window);
    auto it = g_posts.find(window);
    if (it != g_posts.end()) {
      // The records are moved out so that discard functions run without the lock; one that posts
      // again would otherwise block on the mutex its own thread holds.
      records.swap(it->second);
      g_posts.erase(it);
    }
  }
  for (PostRecord* record : records) {
    Discard(record);
  }
}

namespace {

void RegisterDialog(HWND window) {
  std::lock_guard<std::mutex> lock(g_postMutex);
  g_liveDialogs.insert(window);
}

}  // namespace

// ---- The dialog procedure ---------------------------------------------------------------

namespace {

// Messages whose result the dialog procedure returns itself instead of through
// DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message) {
  // For these the dialog manager takes the procedure's return value as the result, for example the
  // brush for WM_CTLCOLORDLG.
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return true;
    default:
      return false;
  }
}

UINT ShownMessageId() {
  static const UINT id = ::RegisterWindowMessageW(L"Tovrask.ModalShown");
  return id;
}

}  // namespace

void InitDialogWindow(CDialog* dialog, HWND window);         // CDialog.cpp
void DialogShown(CDialog* dialog);                           // CDialog.cpp
void PlaceDialog(CDialog* dialog, HWND window, HWND owner);  // CDialog.cpp

// Handles the messages of the layer's dialogs. After initialisation, TRUE means handled, with the
// result usually in DWLP_MSGRESULT, and FALSE leaves the message to the dialog manager.
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    dialog->GetImpl()->Attach(window, true, false);
    // Registered before OnInitDialog, so that messages it posts to the dialog are already carried
    // as records.
    RegisterDialog(window);
    InitDialogWindow(dialog, window);
    const BOOL focus = dialog->OnInitDialog();
    if (!dialog->GetImpl()->ended) {
      PlaceDialog(dialog, window, dialog->GetImpl()->placeOwner);
    }
    // Posted and not called directly, so DialogShown runs from a message loop after initialisation
    // has returned.
    if (!dialog->GetImpl()->ended && HasModalHook()) {
      ::PostMessageW(window, ShownMessageId(), 0, 0);
    }
    if (focus != FALSE && !dialog->GetImpl()->ended) {
      // The first tab stop gets the focus the way Tab gives it, so that a push button that
      // has it is the default button for Enter from the start.
      if (HWND first = ::GetNextDlgTabItem(window, nullptr, FALSE); first != nullptr) {
        ::SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
        // FALSE tells the dialog manager that the focus is already set; TRUE would make it set its
        // own choice.
        return FALSE;
      }
    }
    return focus;
  }
  auto* self = reinterpret_cast<CWnd*>(::GetWindowLongPtrW(window, DWLP_USER));
  // Messages before WM_INITDIALOG and after WM_NCDESTROY find no object, as DWLP_USER is 0 then.
  if (self == nullptr) {
    return FALSE;
  }
  CWnd::Impl& impl = *self->GetImpl();
  // This is the call that NativeDefault expects from DefDlgProcW. It is turned away once, with
  // FALSE, so that the default action follows instead of a second dispatch.
  if (impl.skip.active && impl.skip.message == message && impl.skip.wParam == wParam &&
      impl.skip.lParam == lParam) {
    impl.skip.active = false;
    return FALSE;
  }
  if (message == PostedMessageId()) {
    DeliverPost(self, window, lParam);
    return TRUE;
  }
  if (message == ShownMessageId()) {
    if (auto* dialog = dynamic_cast<CDialog*>(self); dialog != nullptr && !impl.ended) {
      DialogShown(dialog);
    }
    return TRUE;
  }
  // The posts go first, so no record is delivered any more; then the control records and the
  // wrappers that refer to child windows are dropped. The message is not dispatched to the object.
  if (message == WM_DESTROY) {
    DiscardPosts(window);
    ForgetControls(window);
    impl.temporaries.clear();
    impl.systemMenu.reset();
    return FALSE;
  }
  if (message == WM_HELP) {
    // F1: the system's help request becomes the framework's help command, which goes on to
    // the application's message map when the window has no handler of its own.
    (void)CWnd::Impl::Dispatch(self, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    ::SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, DWLP_USER, 0);
    return FALSE;
  }

  // Entry for this message, marked native and not yet entered. WindowProc recognises it by that,
  // and DefWindowProc sets deferred on it when the object wants the default.
  impl.current.push_back({message, wParam, lParam, true, false, false});
  const std::size_t depth = impl.current.size();
  const LRESULT result = self->GetImpl() != nullptr ? CWnd::Impl::Dispatch(self, message, wParam, lParam) : 0;
  // Found by position and not with back(), in case the stack has changed: with one message already
  // in progress, depth is 2 and the entry is at index 1.
  const bool deferred = impl.current.size() >= depth && impl.current[depth - 1].deferred;
  // WindowProc popped its own entry; this one is the dialog procedure's.
  if (impl.current.size() >= depth) {
    impl.current.resize(depth - 1);
  }
  if (deferred) {
    return FALSE;
  }
  if (ReturnsDirectly(message)) {
    return static_cast<INT_PTR>(result);
  }
  ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  return TRUE;
}

// ---- Modal test hook --------------------------------------------------------------------

}  // namespace ui::detail

namespace ui::detail {

bool HasModalHook() {
  return static_cast<bool>(ModalHookSlot());
}

void RunModalHook(const ModalHookInfo& info) {
  // A copy, so the hook can replace or clear the slot while it runs.
  const ui::testing::ModalHook hook = ModalHookSlot();
  if (!hook) {
    return;
  }
  ui::testing::ModalInfo hookInfo;
  hookInfo.dialog = info.dialog;
  hookInfo.caption = info.caption;
  hookInfo.text = info.text;
  hookInfo.type = info.type;
  hook(hookInfo);
}

std::vector<CDialog*>& ModalStack() {
  static std::vector<CDialog*> stack;
  return stack;
}

// Looks for an owner in order: the given parent, then the modal dialogs from the last one in the
// stack back, then the main window. Null, when none qualifies, means the new window has no owner.
HWND OwnerWindow(const CWnd* parent, const CWnd* self) {
  auto usable = [self](HWND w) -> HWND {
    if (w == nullptr) {
      return nullptr;
    }
    // A control stands for its top-level window; one that is hidden, or that belongs to self, is
    // refused.
    w = ::GetAncestor(w, GA_ROOT);
    if (w == nullptr || !::IsWindowVisible(w) || (self != nullptr && self->GetSafeHwnd() == w)) {
      return nullptr;
    }
    return w;
  };
  if (parent != nullptr) {
    if (HWND w = usable(parent->GetSafeHwnd())) {
      return w;
    }
  }
  for (auto it = ModalStack().rbegin(); it != ModalStack().rend(); ++it) {
    if (HWND w = usable((*it)->GetSafeHwnd())) {
      return w;
    }
  }
  const CWnd* main = AfxGetMainWnd();
  return main != nullptr && main != self ? usable(main->GetSafeHwnd()) : nullptr;
}

}  // namespace ui::detail

// ---- CWnd -------------------------------------------------------------------------------

void CWnd::Impl::Attach(HWND window, bool ownWindow, bool permanentWrapper) {
  // Lets go of any earlier window first. Only a permanent wrapper is written into the control's
  // record, which is how GetDlgItem finds it; own makes NativeDefault go through DefDlgProcW
  // instead of sending to the window.
  Detach();
  hwnd = window;
  own = ownWindow;
  permanent = permanentWrapper;
  if (permanent) {
    if (ui::detail::ControlData* data = ui::detail::FindControlData(window); data != nullptr) {
      data->attached = self;
    }
  }
}

void CWnd::Impl::Detach() {
  temporaries.clear();
  systemMenu.reset();
  if (hwnd != nullptr && permanent) {
    // Cleared only if it still names this object, since another wrapper may have attached to the
    // same control.
    if (ui::detail::ControlData* data = ui::detail::FindControlData(hwnd);
        data != nullptr && data->attached == self) {
      data->attached = nullptr;
    }
  }
  hwnd = nullptr;
  own = false;
  permanent = false;
}

LRESULT CWnd::Impl::NativeDefault(UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == nullptr) {
    return 0;
  }
  if (!own) {
    return ::SendMessageW(hwnd, message, wParam, lParam);
  }
  // DefDlgProc asks the dialog procedure first; that one call is passed back at once.
  const Skip saved = skip;
  // The old value is put back afterwards, so a default call nested in another does not lose the
  // outer one's mark.
  skip = Skip{true, message, wParam, lParam};
  const LRESULT result = ::DefDlgProcW(hwnd, message, wParam, lParam);
  skip = saved;
  return result;
}

CWnd::CWnd() : m_impl(std::make_unique<Impl>(this)) {}

// Detaches without destroying the window; the control's record must not keep a pointer to a dead
// object.
CWnd::~CWnd() {
  m_impl->Detach();
}

HWND CWnd::GetSafeHwnd() const {
  return m_impl->hwnd;
}

CWnd* CWnd::GetDlgItem(int id) const {
  if (m_impl->hwnd == nullptr) {
    return nullptr;
  }
  HWND control = ::GetDlgItem(m_impl->hwnd, id);
  if (control == nullptr) {
    return nullptr;
  }
  if (ui::detail::ControlData* data = ui::detail::FindControlData(control);
      data != nullptr && data->attached != nullptr) {
    return data->attached;
  }
  // Without a permanent wrapper, a temporary one is kept per id and replaced when the id now
  // belongs to another window. The caller does not own it: it goes when this object detaches, the
  // dialog is destroyed or the id is subclassed.
  auto& temporary = m_impl->temporaries[id];
  if (!temporary || temporary->m_impl->hwnd != control) {
    temporary = std::make_unique<CWnd>();
    temporary->m_impl->Attach(control, false, false);
  }
  return temporary.get();
}

int CWnd::GetDlgCtrlID() const {
  return m_impl->hwnd != nullptr ? ::GetDlgCtrlID(m_impl->hwnd) : 0;
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  HWND control = m_impl->hwnd != nullptr ? ::GetDlgItem(m_impl->hwnd, id) : nullptr;
  text = ui::detail::GetWindowBytes(control);
  return text.GetLength();
}

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
  HWND control = m_impl->hwnd != nullptr ? ::GetDlgItem(m_impl->hwnd, id) : nullptr;
  ui::detail::SetWindowBytes(control, text != nullptr ? text : "");
}

void CWnd::SetWindowText(LPCTSTR text) {
  ui::detail::SetWindowBytes(m_impl->hwnd, text != nullptr ? text : "");
}

void CWnd::GetWindowText(CString& text) const {
  text = ui::detail::GetWindowBytes(m_impl->hwnd);
}

int CWnd::GetWindowText(LPTSTR buffer, int max) const {
  if (buffer == nullptr || max <= 0) {
    return 0;
  }
  const std::string bytes = ui::detail::GetWindowBytes(m_impl->hwnd);
  // Room is left for the terminator: with max = 10, at most 9 bytes are copied.
  const int n = std::min<int>(static_cast<int>(bytes.size()), max - 1);
  std::memcpy(buffer, bytes.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

int CWnd::GetWindowTextLength() const {
  return static_cast<int>(ui::detail::GetWindowBytes(m_impl->hwnd).size());
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam, PostDiscardFn discard) {
  return ui::detail::Post(m_impl->hwnd, message, wParam, lParam, discard);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam) {
  return ui::detail::Post(window, message, wParam, 0, nullptr);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, PostDiscardFn discard) {
  return ui::detail::Post(window, message, wParam, lParam, discard);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) {
  // Id 0 is refused because 0 is the failure result. With no callback given below, the timer
  // arrives as WM_TIMER.
  if (id == 0 || m_impl->hwnd == nullptr) {
    return 0;
  }
  return ::SetTimer(m_impl->hwnd, id, elapse, nullptr) != 0 ? id : 0;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  return m_impl->hwnd != nullptr ? ::KillTimer(m_impl->hwnd, id) : FALSE;
}

BOOL CWnd::IsIconic() const {
  // A control is not minimised itself, so its top-level window is asked.
  return m_impl->hwnd != nullptr && ::IsIconic(::GetAncestor(m_impl->hwnd, GA_ROOT)) ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
  return m_impl->hwnd != nullptr && ::IsWindowVisible(m_impl->hwnd) ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const {
  return m_impl->hwnd != nullptr && ::IsWindowEnabled(m_impl->hwnd) ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
  return m_impl->hwnd != nullptr ? ::EnableWindow(m_impl->hwnd, enable) : FALSE;
}

void CWnd::SetFocus() {
  if (m_impl->hwnd != nullptr) {
    ::SetFocus(m_impl->hwnd);
  }
}

void CWnd::GetClientRect(LPRECT rect) const {
  if (rect == nullptr) {
    return;
  }
  *rect = RECT{};
  if (m_impl->hwnd != nullptr) {
    ::GetClientRect(m_impl->hwnd, rect);
  }
}

void CWnd::GetWindowRect(LPRECT rect) const {
  if (rect == nullptr) {
    return;
  }
  *rect = RECT{};
  if (m_impl->hwnd != nullptr) {
    ::GetWindowRect(m_impl->hwnd, rect);
  }
}

void CWnd::Invalidate(BOOL erase) {
  if (m_impl->hwnd != nullptr) {
    ::InvalidateRect(m_impl->hwnd, nullptr, erase);
  }
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
  if (m_impl->hwnd == nullptr) {
    return nullptr;
  }
  HMENU menu = ::GetSystemMenu(m_impl->hwnd, revert);
  // With revert the system restores the standard menu and drops the modified copy, so the wrapper
  // for it goes too. The wrapper only borrows its handle, through Attach.
  if (revert != FALSE || menu == nullptr) {
    m_impl->systemMenu.reset();
    return nullptr;
  }
  if (!m_impl->systemMenu) {
    m_impl->systemMenu = std::make_unique<CMenu>();
  }
  m_impl->systemMenu->Attach(menu);
  return m_impl->systemMenu.get();
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
  if (m_impl->hwnd == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<HICON>(
      ::SendMessageW(m_impl->hwnd, WM_GETICON, bigIcon ? ICON_BIG : ICON_SMALL, 0));
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr || m_impl->hwnd != nullptr || parent->m_impl->hwnd == nullptr) {
    return FALSE;
  }
  HWND control = ::GetDlgItem(parent->m_impl->hwnd, static_cast<int>(id));
  if (control == nullptr) {
    return FALSE;
  }
  // A temporary wrapper that GetDlgItem gave out earlier for this id dies here; from now on
  // GetDlgItem returns this object.
  parent->m_impl->temporaries.erase(static_cast<int>(id));
  // Attach stores the permanent wrapper in the control's record, so one must exist first.
  if (ui::detail::FindControlData(control) == nullptr) {
    (void)ui::detail::AddControlData(control, res::ControlKind::Static);
  }
  m_impl->Attach(control, false, true);
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A message from the dialog procedure has its entry already; one sent by the program
  // gets one here.
  const bool fromSystem = !m_impl->current.empty() && m_impl->current.back().native &&
                          !m_impl->current.back().entered && m_impl->current.back().message == message;
  // An entry already entered is not reused: when a handler sends the same message to its own
  // window again, that call gets its own entry, and its default goes to NativeDefault.
  if (fromSystem) {
    m_impl->current.back().entered = true;
  } else {
    m_impl->current.push_back({message, wParam, lParam, false, false, true});
  }
  // Pops on every way out, exceptions included, but only the entry pushed here; the native one
  // belongs to DialogProc.
  struct Pop {
    Impl* impl;
    bool pop;
    ~Pop() {
      if (pop) {
        impl->current.pop_back();
      }
    }
  } pop{m_impl.get(), !fromSystem};
  // Commands nobody in the window handles go on to the application (ID_HELP).
  LRESULT result = 0;
  if (ui::detail::DispatchWithApplication(*this, message, wParam, lParam, &result)) {
    return result;
  }
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  Impl& impl = *m_impl;
  if (impl.hwnd == nullptr) {
    return 0;
  }
  // The default of a message the system sent goes back to the dialog manager.
  if (!impl.current.empty() && impl.current.back().native && impl.current.back().message == message) {
    // The 0 is a placeholder: DialogProc sees the mark and returns FALSE, and the dialog manager
    // then does the real default.
    impl.current.back().deferred = true;
    return 0;
  }
  // Sent by the program: text messages carry bytes.
  switch (message) {
    // Passed on as they are, these would make SendMessageW read or write the byte buffer as wide
    // text.
    case WM_SETTEXT:
      SetWindowText(reinterpret_cast<LPCTSTR>(lParam));
      return TRUE;
    case WM_GETTEXT:
      return GetWindowText(reinterpret_cast<LPTSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLength();
    case LVM_DELETEALLITEMS:
      // The kept bytes go with the items, as in CListCtrl::DeleteAllItems; the message itself
      // still reaches the control.
      if (ui::detail::ControlData* data = ui::detail::FindControlData(impl.hwnd); data != nullptr) {
        data->cells.clear();
      }
      break;
    default:
      break;
  }
  return impl.NativeDefault(message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Repeats the default for the innermost message in progress, with its original parameters;
  // outside any message there is none, and the result is 0.
  if (m_impl->current.empty()) {
    return 0;
  }
  const Impl::Message m = m_impl->current.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}
