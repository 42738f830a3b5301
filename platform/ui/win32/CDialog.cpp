// CDialog on the Win32 API: the template from res/ becomes an in-memory DLGTEMPLATE, and
// DialogBoxIndirectParamW runs it with the dialog manager's own modal loop and keyboard
// handling. The dialog procedure (CWnd.cpp) hands the messages to the message map.

#include "platform/ui/CDialog.h"

#include <set>
#include <string>
#include <vector>

#include "platform/ui/CIPAddressCtrl.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/win32/Internal.h"
#include "platform/ui/win32/TextCodec.h"

namespace ui::detail {
namespace {

// A DLGTEMPLATE is a sequence of WORDs: the header, then each item aligned to a DWORD.
class TemplateWriter {
 public:
  void Word(WORD value) { m_words.push_back(value); }
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  // Writes one WORD per UTF-16 unit and a closing zero, so an empty string still takes one WORD.
  void Text(const std::wstring& text) {
    for (wchar_t c : text) {
      Word(static_cast<WORD>(c));
    }
    Word(0);
  }
  // Pads relative to the start of the buffer: after 11 words one zero is added, after 12 none.
  void AlignDword() {
    if (m_words.size() % 2 != 0) {
      Word(0);
    }
  }
  [[nodiscard]] const DLGTEMPLATE* Data() const {
    return reinterpret_cast<const DLGTEMPLATE*>(m_words.data());
  }

 private:
  std::vector<WORD> m_words;
};

// Gives a predefined class as a number in atom with a null return; the list view and the IP
// address control are known by name, so they return it and leave atom at 0.
const wchar_t* ClassName(res::ControlKind kind, WORD& atom) {
  atom = 0;
  switch (kind) {
    case res::ControlKind::PushButton:
      atom = 0x0080;
      return nullptr;
    case res::ControlKind::Edit:
      atom = 0x0081;
      return nullptr;
    case res::ControlKind::Static:
    case res::ControlKind::Icon:
      atom = 0x0082;
      return nullptr;
    case res::ControlKind::ListView:
      return WC_LISTVIEWW;
    case res::ControlKind::IpAddress:
      return WC_IPADDRESSW;
  }
  return nullptr;
}

void WriteTemplate(const res::DialogTemplate& dialog, TemplateWriter& out) {
  // DS_SETFONT is forced because the point size and font name are always written after the
  // caption; without the flag the dialog manager would read them as the start of the first item.
  DWORD style = dialog.style | DS_SETFONT;
  out.Dword(style);
  out.Dword(dialog.exStyle);
  out.Word(static_cast<WORD>(dialog.controls.size()));
  out.Word(static_cast<WORD>(dialog.x));
  out.Word(static_cast<WORD>(dialog.y));
  out.Word(static_cast<WORD>(dialog.cx));
  out.Word(static_cast<WORD>(dialog.cy));
  out.Word(0);  // no menu
  out.Word(0);  // the dialog class
  out.Text(ui::DecodeText(dialog.caption != nullptr ? dialog.caption : ""));
  out.Word(static_cast<WORD>(dialog.pointSize));
  out.Text(ui::DecodeText(dialog.fontName != nullptr && *dialog.fontName != '\0' ? dialog.fontName : "宋体"));
  for (const res::ControlTemplate& control : dialog.controls) {
    out.AlignDword();
    // The layer's templates make every control visible, whether or not they say so.
    DWORD controlStyle = control.style | WS_CHILD | WS_VISIBLE;
    if (control.kind == res::ControlKind::Icon) {
      controlStyle |= SS_ICON;
    }
    out.Dword(controlStyle);
    out.Dword(control.exStyle);
    out.Word(static_cast<WORD>(control.x));
    out.Word(static_cast<WORD>(control.y));
    out.Word(static_cast<WORD>(control.cx));
    out.Word(static_cast<WORD>(control.cy));
    out.Word(static_cast<WORD>(control.id));  // -1 is 0xFFFF, the id of unnamed controls
    WORD atom = 0;
    if (const wchar_t* name = ClassName(control.kind, atom); name != nullptr) {
      out.Text(name);
    } else {
      // 0xFFFF in place of a name's first character announces that a class number follows.
      out.Word(0xFFFF);
      out.Word(atom);
    }
    // An icon control's text would be taken as the name of an icon resource, so it stays empty
    // here and InitDialogWindow sets the icon once the window exists.
    const bool hasText = control.kind != res::ControlKind::Icon &&
                         control.kind != res::ControlKind::ListView &&
                         control.kind != res::ControlKind::IpAddress;
    out.Text(hasText ? ui::DecodeText(control.text != nullptr ? control.text : "") : std::wstring());
    out.Word(0);  // no creation data
  }
}

}  // namespace

// Called from the dialog procedure's WM_INITDIALOG, before OnInitDialog: the layer's data
// of each control (the template's bytes), and the icons of icon controls.
void InitDialogWindow(CDialog* dialog, HWND window) {
  const res::DialogTemplate* tmpl = dialog->GetImpl()->dialogTemplate;
  if (tmpl == nullptr) {
    return;
  }
  // The controls come in template order, the first child first.
  HWND child = ::GetWindow(window, GW_CHILD);
  // Controls and child windows are paired by position, not by id, because several controls may
  // share the id -1. If the children run out first, the rest of the template is skipped.
  for (const res::ControlTemplate& control : tmpl->controls) {
    if (child == nullptr) {
      break;
    }
    ControlData& data = AddControlData(child, control.kind);
    if (control.kind == res::ControlKind::Icon) {
      if (HICON icon = LoadIconObject(control.iconId); icon != nullptr) {
        ::SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
      } else {
        Fail("dialog %u: no icon resource %u", tmpl->id, control.iconId);
      }
    } else if (control.kind != res::ControlKind::ListView && control.kind != res::ControlKind::IpAddress) {
      data.hasText = true;
      data.text.bytes = control.text != nullptr ? control.text : "";
      // The length leaves out the terminating zero, so the buffer is one longer: for 5 characters
      // it holds 6, and the resize to the count copied brings it back to 5. A failed call gives an
      // empty string.
      const int length = ::GetWindowTextLengthW(child);
      std::wstring shown(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
      shown.resize(static_cast<std::size_t>(std::max(::GetWindowTextW(child, shown.data(), length + 1), 0)));
      data.text.shown = shown;
    }
    child = ::GetWindow(child, GW_HWNDNEXT);
  }
  // The caption's bytes, so that it reads back as given.
  ControlData& self = AddControlData(window, res::ControlKind::Static);
  self.hasText = true;
  self.text.bytes = tmpl->caption != nullptr ? tmpl->caption : "";
  self.text.shown = ui::DecodeText(self.text.bytes);
}

namespace {

// Centres `window` over `owner`, or on the work area of its screen without one, kept on
// the screen.
void Centre(HWND window, HWND owner) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HMONITOR monitor = ::MonitorFromWindow(owner != nullptr ? owner : window, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(monitor, &info);
  RECT area = info.rcWork;
  if (owner != nullptr) {
    ::GetWindowRect(owner, &area);
  }
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  // The right and bottom limits are applied before the left and top ones, so a window too big for
  // the work area keeps its top left corner in sight. With a work area from 0 to 1000 and a width
  // of 1200, x starts at -100, becomes -200 and ends at 0.
  x = std::max<int>(info.rcWork.left, std::min<int>(x, info.rcWork.right - width));
  y = std::max<int>(info.rcWork.top, std::min<int>(y, info.rcWork.bottom - height));
  ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Called when the modal loop has picked up the message posted at WM_INITDIALOG: the window
// shows, and the test hook may drive it.
void DialogShown(CDialog* dialog) {
  HWND window = dialog->GetSafeHwnd();
  if (window == nullptr) {
    return;
  }
  if (!::IsWindowVisible(window)) {
    ::ShowWindow(window, SW_SHOW);
  }
  ModalHookInfo info;
  info.dialog = dialog;
  const res::DialogTemplate* tmpl = dialog->GetImpl()->dialogTemplate;
  info.caption = tmpl != nullptr && tmpl->caption != nullptr ? tmpl->caption : "";
  RunModalHook(info);
}

void PlaceDialog(CDialog* dialog, HWND window, HWND owner) {
  const res::DialogTemplate* tmpl = dialog->GetImpl()->dialogTemplate;
  // A template position of 0, 0 counts as none given and centres the dialog as DS_CENTER does; one
  // such as 0, 10 is left as the dialog manager placed it.
  if (tmpl != nullptr && ((tmpl->style & DS_CENTER) != 0 || (tmpl->x == 0 && tmpl->y == 0))) {
    Centre(window, owner);
  }
}

}  // namespace ui::detail

using ui::detail::Fail;

namespace {

// What a template control is, for DDX_Control's check of the wrapper.
bool KindMatches(const CWnd& control, HWND window) {
  const ui::detail::ControlData* data = ui::detail::FindControlData(window);
  // A window without control data counts as Static, so the list and IP address wrappers refuse it.
  const res::ControlKind kind = data != nullptr ? data->kind : res::ControlKind::Static;
  if (dynamic_cast<const CListCtrl*>(&control) != nullptr) {
    return kind == res::ControlKind::ListView;
  }
  if (dynamic_cast<const CIPAddressCtrl*>(&control) != nullptr) {
    return kind == res::ControlKind::IpAddress;
  }
  return true;
}

// One null result covers a missing dialog, a dialog without a window and an unknown id, so callers
// need a single test.
HWND ControlWindow(CWnd* dialog, int id) {
  HWND window = dialog != nullptr ? dialog->GetSafeHwnd() : nullptr;
  return window != nullptr ? ::GetDlgItem(window, id) : nullptr;
}

}  // namespace

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  HWND window = ControlWindow(pDX->m_pDlgWnd, id);
  auto* dialog = dynamic_cast<CDialog*>(pDX->m_pDlgWnd);
  const UINT dialogId = dialog != nullptr ? dialog->GetTemplateId() : 0;
  if (window == nullptr) {
    Fail("DDX_Control: dialog %u has no control %d", dialogId, id);
    pDX->Fail();
    return;
  }
  if (!KindMatches(control, window)) {
    Fail("DDX_Control: control %d of dialog %u is not of the wrapper's kind", id, dialogId);
    pDX->Fail();
    return;
  }
  // Already attached, so the exchange can run again without subclassing the window twice.
  if (control.GetSafeHwnd() == window) {
    return;
  }
  control.GetImpl()->Detach();
  if (control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd) == FALSE) {
    pDX->Fail();
  }
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  HWND window = ControlWindow(pDX->m_pDlgWnd, id);
  if (window == nullptr) {
    auto* dialog = dynamic_cast<CDialog*>(pDX->m_pDlgWnd);
    Fail("DDX_Text: dialog %u has no control %d", dialog != nullptr ? dialog->GetTemplateId() : 0, id);
    pDX->Fail();
    return;
  }
  // When saving, the window's bytes go to the value; otherwise the value goes to the window, with
  // its length passed along so that a zero byte inside does not cut the view short.
  if (pDX->m_bSaveAndValidate) {
    value = ui::detail::GetWindowBytes(window);
  } else {
    ui::detail::SetWindowBytes(
        window, std::string_view(value.GetString(), static_cast<std::size_t>(value.GetLength())));
  }
}

namespace ui::detail {
void PlaceDialog(CDialog* dialog, HWND window, HWND owner);
}

// Builds the template in memory, runs the modal loop inside DialogBoxIndirectParamW and returns
// only when that call does. -1 comes back at once when this object is already running or its
// template is not found.
INT_PTR CDialog::DoModal() {
  Impl& impl = *m_impl;
  if (impl.running) {
    return -1;
  }
  const res::DialogTemplate* tmpl = ui::detail::DialogTemplateOf(m_nIDTemplate);
  if (tmpl == nullptr) {
    return -1;
  }
  {
    std::set<int> ids;
    // Unnamed controls may share -1; any other repeated id is reported, since GetDlgItem reaches
    // just one of the controls.
    for (const res::ControlTemplate& control : tmpl->controls) {
      if (control.id != -1 && !ids.insert(control.id).second) {
        Fail("dialog %u has two controls with id %d", tmpl->id, control.id);
      }
    }
  }
  ui::detail::InitControls();
  // The writer has to live through the DialogBoxIndirectParamW call, which reads its buffer.
  ui::detail::TemplateWriter writer;
  ui::detail::WriteTemplate(*tmpl, writer);

  HWND owner = ui::detail::OwnerWindow(m_pParentWnd, this);
  // This state is set before the window is created, since the dialog procedure runs inside the
  // call: InitDialogWindow, for one, reads dialogTemplate on WM_INITDIALOG. The flag and result of
  // an earlier run are cleared here too.
  impl.running = true;
  impl.ended = false;
  impl.modalResult = -1;
  impl.dialogTemplate = tmpl;
  impl.placeOwner = owner;
  ui::detail::ModalStack().push_back(this);
  const INT_PTR result = ::DialogBoxIndirectParamW(ui::detail::Instance(), writer.Data(), owner,
                                                   &ui::detail::DialogProc, reinterpret_cast<LPARAM>(this));
  ui::detail::ModalStack().pop_back();
  // -1 is also a value EndDialog may be given, so ended tells a closed dialog from one that was
  // never created.
  if (result == -1 && !impl.ended) {
    Fail("dialog %u could not be created (error %lu)", m_nIDTemplate, ::GetLastError());
  }
  impl.Detach();
  impl.dialogTemplate = nullptr;
  impl.running = false;
  return impl.ended ? impl.modalResult : result;
}

// Records the result before closing the window, so DoModal can return it in preference to the
// API's own value. Without a window the result is only recorded.
void CDialog::EndDialog(int result) {
  m_impl->modalResult = result;
  m_impl->ended = true;
  if (m_impl->hwnd != nullptr) {
    ::EndDialog(m_impl->hwnd, result);
  }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::DefWindowProc(message, wParam, lParam);
}
