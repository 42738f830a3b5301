/*
 * Implements windows on top of Qt widgets: a CWnd refers to its widget through its Impl, and its
 * calls work on that widget or give an empty result when there is none. Attach joins the two, and
 * Detach takes them apart along with the timers, the handle and the temporary control objects that
 * belong to the attachment. A message enters at WindowProc, is offered to the handlers of the
 * window and the application, and otherwise ends in DefWindowProc. Texts are stored as bytes next
 * to the decoded text the widget shows, so they can be read back unchanged.
 */
#include "platform/ui/CWnd.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/CDialog.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CPaintDC.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Internal.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/controls/IpAddressControl.h"
#include "platform/ui/controls/ListViewControl.h"
#include "platform/ui/controls/TextCodec.h"

namespace ui::detail {

namespace {

// Static texts take '&' as the marker of an access key unless SS_NOPREFIX: "&&" shows as
// one '&', a single '&' not at all.
QString StripPrefix(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // "Save && &Exit" becomes "Save & Exit". A lone '&' at the very end is dropped too.
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

QString ShownText(const QWidget* widget) {
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
    return edit->text();
  }
  if (auto* button = qobject_cast<const QPushButton*>(widget)) {
    return button->text();
  }
  if (auto* label = qobject_cast<const QLabel*>(widget)) {
    return label->text();
  }
  if (widget->isWindow()) {
    return widget->windowTitle();
  }
  return QString();
}

}  // namespace

QByteArray GetWidgetText(const QWidget* widget) {
  if (widget == nullptr) {
    return QByteArray();
  }
  if (auto* ip = qobject_cast<const ui::IpAddressControl*>(widget)) {
    return ip->GetText();
  }
  const QString shown = ShownText(widget);
  const QVariant bytes = widget->property(kPropBytes);
  // The stored bytes count only while the widget still shows what SetWidgetText put there. Once
  // the user or other code has changed the text, the bytes are stale and the shown text is encoded
  // instead. For a label this also brings back the '&' marks that were stripped for display.
  if (bytes.isValid() && widget->property(kPropShown).toString() == shown) {
    return bytes.toByteArray();
  }
  return ui::EncodeText(shown);
}

void SetWidgetText(QWidget* widget, const QByteArray& bytes) {
  if (widget == nullptr) {
    return;
  }
  if (auto* ip = qobject_cast<ui::IpAddressControl*>(widget)) {
    ip->SetText(bytes);
    return;
  }
  QString shown = ui::DecodeText(bytes);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(shown);
    // The line edit may change what it is given, for example by cutting it to its maximum length.
    // The text is read back because GetWidgetText later compares with what the edit really shows.
    shown = edit->text();
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(shown);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if ((widget->property(kPropStyle).toUInt() & SS_NOPREFIX) == 0) {
      shown = StripPrefix(shown);
    }
    label->setText(shown);
  } else if (widget->isWindow()) {
    widget->setWindowTitle(shown);
  } else {
    return;  // the list view has no text of its own
  }
  widget->setProperty(kPropBytes, bytes);
  widget->setProperty(kPropShown, shown);
}

}  // namespace ui::detail

using ui::detail::GetWidgetText;
using ui::detail::SetWidgetText;

// ---- CWnd -------------------------------------------------------------------------------

void CWnd::Impl::Attach(QWidget* w, bool permanentWrapper) {
  // An earlier attachment is undone first, so that its timers and handle do not carry over to the
  // new widget.
  Detach();
  widget = w;
  permanent = permanentWrapper;
  // Only a permanent wrapper is recorded on the widget, where GetDlgItem finds it. A temporary one
  // leaves no mark, so it does not pass for an object the program attached itself.
  if (permanent) {
    w->setProperty(ui::detail::kPropWnd, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(self)));
  }
  // The receiver supplies the window's handle and is the parent of its timers.
  receiver = new ui::detail::PostReceiver(self, w);
  handle.store(receiver->Handle());
  systemMenu.reset();
  bigIcon = nullptr;
  smallIcon = nullptr;
}

void CWnd::Impl::Detach() {
  temporaries.clear();
  timers.clear();
  if (receiver) {
    // Deleting the receiver also deletes the QTimer objects, which are its children; clearing the
    // map above drops just the references to them.
    delete receiver.data();
  }
  handle.store(0);
  // The entry is removed only if it still names this object, so a wrapper that has attached to the
  // same widget since then keeps its own.
  if (widget && permanent &&
      widget->property(ui::detail::kPropWnd).value<quintptr>() == reinterpret_cast<quintptr>(self)) {
    widget->setProperty(ui::detail::kPropWnd, QVariant());
  }
  widget = nullptr;
  permanent = false;
}

CWnd::CWnd() : m_impl(std::make_unique<Impl>(this)) {}

CWnd::~CWnd() {
  // Without this the widget could keep the address of a destroyed object, which GetDlgItem would
  // hand out.
  m_impl->Detach();
}

HWND CWnd::GetSafeHwnd() const {
  // The widget is tested first, so a window without one gives null whatever handle value is still
  // stored.
  if (!m_impl->widget) {
    return nullptr;
  }
  return reinterpret_cast<HWND>(m_impl->handle.load());  // NOLINT(performance-no-int-to-ptr)
}

namespace {

// A dialog finds the control through its own lookup. For other widgets only direct children are
// searched, and the first one with the id wins.
QWidget* FindControl(const QWidget* parent, int id) {
  if (parent == nullptr) {
    return nullptr;
  }
  if (auto* dialog = dynamic_cast<const ui::detail::DialogWidget*>(parent)) {
    return dialog->Control(id);
  }
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // A property that was never set would read as 0, so without the validity test a search for id
    // 0 would find widgets that have no id.
    if (w != nullptr && w->property(ui::detail::kPropId).isValid() &&
        w->property(ui::detail::kPropId).toInt() == id) {
      return w;
    }
  }
  return nullptr;
}

}  // namespace

// Returns the object the program attached to the control or, failing that, a temporary one owned
// by this window. The caller must not delete the result. A temporary object lasts until this
// window is attached anew or detached, or until the control is taken over by SubclassDlgItem.
CWnd* CWnd::GetDlgItem(int id) const {
  QWidget* control = FindControl(m_impl->widget, id);
  if (control == nullptr) {
    return nullptr;
  }
  const QVariant attached = control->property(ui::detail::kPropWnd);
  if (attached.isValid()) {
    return reinterpret_cast<CWnd*>(attached.value<quintptr>());  // NOLINT(performance-no-int-to-ptr)
  }
  auto& temporary = m_impl->temporaries[id];
  // A control with the same id may have been replaced by another widget; the old temporary object
  // is then destroyed and a new one made.
  if (!temporary || temporary->m_impl->Widget() != control) {
    temporary = std::make_unique<CWnd>();
    temporary->m_impl->Attach(control, false);
  }
  return temporary.get();
}

int CWnd::GetDlgCtrlID() const {
  if (!m_impl->widget) {
    return 0;
  }
  const QVariant id = m_impl->widget->property(ui::detail::kPropId);
  return id.isValid() ? id.toInt() : 0;
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  text = GetWidgetText(FindControl(m_impl->widget, id)).toStdString();
  return text.GetLength();
}

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
  SetWidgetText(FindControl(m_impl->widget, id), QByteArray(text != nullptr ? text : ""));
}

void CWnd::SetWindowText(LPCTSTR text) {
  SetWidgetText(m_impl->widget, QByteArray(text != nullptr ? text : ""));
}

void CWnd::GetWindowText(CString& text) const {
  text = GetWidgetText(m_impl->widget).toStdString();
}

int CWnd::GetWindowText(LPTSTR buffer, int max) const {
  if (buffer == nullptr || max <= 0) {
    return 0;
  }
  const QByteArray bytes = GetWidgetText(m_impl->widget);
  // One byte is kept for the terminating zero: with max 5, "abcdef" gives "abcd" and 4. The cut
  // counts bytes, so it can fall inside a multibyte character.
  const int n = std::min<int>(static_cast<int>(bytes.size()), max - 1);
  std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

int CWnd::GetWindowTextLength() const {
  return static_cast<int>(GetWidgetText(m_impl->widget).size());
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) {
  // Id 0 is refused because 0 is the return value for failure.
  if (id == 0 || !m_impl->widget || !m_impl->receiver) {
    return 0;
  }
  // Calling again with the same id restarts the existing timer with the new interval instead of
  // adding a second one.
  QPointer<QTimer>& timer = m_impl->timers[id];
  if (!timer) {
    timer = new QTimer(m_impl->receiver.data());
    timer->setTimerType(Qt::PreciseTimer);
    // The callback holds a bare pointer to this window. That works because the timer belongs to
    // the receiver, which Detach deletes before the window is gone.
    QObject::connect(timer.data(), &QTimer::timeout, timer.data(),
                     [this, id] { (void)Impl::Dispatch(this, WM_TIMER, id, 0); });
  }
  // QTimer takes an int, so longer intervals are capped at INT32_MAX milliseconds.
  timer->start(static_cast<int>(std::min<UINT>(elapse, INT32_MAX)));
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  // Stopped, not deleted: the call may come from the timer's own WM_TIMER.
  const auto it = m_impl->timers.find(id);
  if (it == m_impl->timers.end() || !it->second || !it->second->isActive()) {
    return FALSE;
  }
  it->second->stop();
  return TRUE;
}

BOOL CWnd::IsIconic() const {
  return m_impl->widget && m_impl->widget->window()->isMinimized() ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
  return m_impl->widget && m_impl->widget->isVisible() ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const {
  return m_impl->widget && m_impl->widget->isEnabled() ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!m_impl->widget) {
    return FALSE;
  }
  // The result tells whether the window was disabled before the call, not whether the call worked.
  // Qt also reports a widget as disabled while its parent is.
  const BOOL wasDisabled = m_impl->widget->isEnabled() ? FALSE : TRUE;
  m_impl->widget->setEnabled(enable != FALSE);
  return wasDisabled;
}

void CWnd::SetFocus() {
  if (m_impl->widget) {
    m_impl->widget->setFocus(Qt::OtherFocusReason);
  }
}

void CWnd::GetClientRect(LPRECT rect) const {
  if (rect == nullptr) {
    return;
  }
  *rect = RECT{};
  if (m_impl->widget) {
    QRect client = m_impl->widget->rect();
    if (auto* dialog = dynamic_cast<const ui::detail::DialogWidget*>(m_impl->widget.data());
        dialog != nullptr) {
      // A dialog's client area need not fill its widget. The result starts at 0, 0 in any case,
      // matching CPaintDC, which moves its origin to the client area.
      client = dialog->ClientRect();
    }
    rect->right = client.width();
    rect->bottom = client.height();
  }
}

void CWnd::GetWindowRect(LPRECT rect) const {
  if (rect == nullptr) {
    return;
  }
  *rect = RECT{};
  if (!m_impl->widget) {
    return;
  }
  // A top-level window is measured with its frame; a control is placed by mapping its corner to
  // the screen.
  QRect r = m_impl->widget->isWindow()
                ? m_impl->widget->frameGeometry()
                : QRect(m_impl->widget->mapToGlobal(QPoint(0, 0)), m_impl->widget->size());
  rect->left = r.left();
  rect->top = r.top();
  // RECT's right edge lies one past the last pixel, while QRect::right() is the last pixel itself:
  // left 10 and width 100 must give 110, not 109.
  rect->right = r.left() + r.width();
  rect->bottom = r.top() + r.height();
}

void CWnd::Invalidate(BOOL /*erase*/) {
  if (m_impl->widget) {
    m_impl->widget->update();
  }
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
  if (!m_impl->widget || !m_impl->hasSystemMenu) {
    return nullptr;
  }
  // Reverting throws away the entries the program added and returns null; the next call without
  // revert builds the standard menu again.
  if (revert != FALSE) {
    m_impl->systemMenu.reset();
    return nullptr;
  }
  // The menu is built once and then kept, so entries the program appends are still there on later
  // calls.
  if (!m_impl->systemMenu) {
    m_impl->systemMenu = std::make_unique<CMenu>();
    // Full-screen platforms without a window manager have no moving of windows.
    const QString platform = QGuiApplication::platformName();
    const bool movable = platform != QLatin1String("eglfs") && platform != QLatin1String("linuxfb") &&
                         platform != QLatin1String("minimal");
    m_impl->systemMenu->AppendMenu(MF_STRING | (movable ? 0 : MF_GRAYED), SC_MOVE, "移动(&M)");
    m_impl->systemMenu->AppendMenu(MF_STRING, SC_CLOSE, "关闭(&C)\tAlt+F4");
  }
  return m_impl->systemMenu.get();
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  // The icon goes through WM_SETICON, so a handler in the window can see it. The default handling
  // returns the previous icon, which becomes the result here.
  return reinterpret_cast<HICON>(  // NOLINT(performance-no-int-to-ptr)
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
  return bigIcon ? m_impl->bigIcon : m_impl->smallIcon;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  // An object that already has a widget is refused and must be detached first.
  if (parent == nullptr || m_impl->widget) {
    return FALSE;
  }
  QWidget* control = FindControl(parent->m_impl->widget, static_cast<int>(id));
  if (control == nullptr) {
    return FALSE;
  }
  // Pointers that GetDlgItem gave out earlier for this id end here; from now on it returns this
  // object.
  parent->m_impl->temporaries.erase(static_cast<int>(id));
  m_impl->Attach(control, true);
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A handler may send further messages before it returns, so the messages in progress form a
  // stack. Default reads the top one.
  m_impl->current.push_back({message, wParam, lParam});
  // Popping in a destructor covers both return paths below and a handler that throws.
  struct Pop {
    Impl* impl;
    ~Pop() { impl->current.pop_back(); }
  } pop{m_impl.get()};

  // Commands nobody in the window handles go on to the application (ID_HELP).
  LRESULT result = 0;
  if (ui::detail::DispatchWithApplication(*this, message, wParam, lParam, &result)) {
    return result;
  }
  return DefWindowProc(message, wParam, lParam);
}

namespace {

void ApplyWindowIcon(CWnd::Impl& impl) {
  if (!impl.widget) {
    return;
  }
  QIcon icon;
  if (impl.bigIcon != nullptr && !impl.bigIcon->big.isNull()) {
    icon = impl.bigIcon->WindowIcon();  // with its larger drawings, for scaled screens
  }
  if (impl.smallIcon != nullptr && !impl.smallIcon->small.isNull()) {
    icon.addPixmap(QPixmap::fromImage(impl.smallIcon->small));
  }
  // With neither icon set this assigns an empty QIcon, which takes the window's own icon away.
  impl.widget->setWindowIcon(icon);
}

}  // namespace

// The default handling: messages any window understands come first, then those of a list view.
// Everything else returns 0.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* widget = m_impl->widget;
  switch (message) {
    case WM_SETTEXT:
      SetWindowText(reinterpret_cast<LPCTSTR>(lParam));  // NOLINT(performance-no-int-to-ptr)
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPTSTR>(lParam);  // NOLINT(performance-no-int-to-ptr)
      return GetWindowText(buffer, static_cast<int>(wParam));
    }
    case WM_GETTEXTLENGTH:
      return GetWindowTextLength();
    case WM_SETICON: {
      HICON icon = reinterpret_cast<HICON>(lParam);  // NOLINT(performance-no-int-to-ptr)
      HICON& slot = wParam == ICON_BIG ? m_impl->bigIcon : m_impl->smallIcon;
      HICON previous = slot;
      slot = icon;
      ApplyWindowIcon(*m_impl);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? m_impl->bigIcon : m_impl->smallIcon);
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system and masked off, so
      // 0xF012 is still recognised as SC_MOVE (0xF010).
      switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_CLOSE:
          // Closing goes through WM_CLOSE, so the window's own handler can decide what happens.
          SendMessage(WM_CLOSE);
          break;
        case SC_MOVE:
          if (auto* dialog =
                  widget != nullptr ? dynamic_cast<ui::detail::DialogWidget*>(widget->window()) : nullptr;
              dialog != nullptr) {
            dialog->BeginMove();
          } else if (widget != nullptr && widget->window()->windowHandle() != nullptr) {
            // For a window that is not a DialogWidget, the move is handed to the window system.
            widget->window()->windowHandle()->startSystemMove();
          }
          break;
        default:
          break;
      }
      return 0;
    case WM_CLOSE:
      if (widget != nullptr) {
        // By default closing hides the top-level window, even if the message went to a control in
        // it. Neither the widget nor the CWnd is destroyed.
        widget->window()->hide();
      }
      return 0;
    case WM_ICONERASEBKGND:
      // wParam must be a handle from GetSafeHdc, as it is turned straight back into a CDC pointer.
      // Null means nothing was erased.
      if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)); dc != nullptr) {  // NOLINT(*-int-to-ptr)
        RECT client;
        GetClientRect(&client);
        dc->FillBackground(client);
        return TRUE;
      }
      return FALSE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(m_impl->bigIcon);
    default:
      break;
  }
  if (auto* list = qobject_cast<ui::ListViewControl*>(widget); list != nullptr) {
    switch (message) {
      case LVM_GETITEMCOUNT:
        return list->GetItemCount();
      case LVM_DELETEALLITEMS:
        return list->DeleteAllItems() ? TRUE : FALSE;
      case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return static_cast<LRESULT>(list->GetExtendedStyle());
      case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const quint32 old = list->GetExtendedStyle();
        // The mask names the bits to change, and 0 stands for all of them. With old style 0x21,
        // mask 0x20 and lParam 0 the new style is 0x01.
        const quint32 mask = wParam == 0 ? 0xFFFFFFFFu : static_cast<quint32>(wParam);
        list->SetExtendedStyle((old & ~mask) | (static_cast<quint32>(lParam) & mask));
        return static_cast<LRESULT>(old);
      }
      default:
        break;
    }
  }
  return 0;
}

// Repeats the default handling for the message now being processed, with its original parameters.
// Outside a message it does nothing and returns 0.
LRESULT CWnd::Default() {
  if (m_impl->current.empty()) {
    return 0;
  }
  // The message is copied because DefWindowProc can send others, and the growing stack could move
  // its elements.
  const Impl::Message m = m_impl->current.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

// ---- Qt access --------------------------------------------------------------------------

namespace ui {

QWidget* WidgetOf(const CWnd* window) {
  return window != nullptr ? window->GetImpl()->Widget() : nullptr;
}

QWidget* ControlWidget(const CWnd* dialog, int id) {
  return FindControl(WidgetOf(dialog), id);
}

// Converts dialog units to pixels within the dialog's widget, including the offset of its client
// area. A window that is not a DialogWidget is measured with the application font and gets no
// offset.
QRect MapDialogRect(const CWnd* dialog, const QRect& dialogUnits) {
  auto* widget = dynamic_cast<const detail::DialogWidget*>(WidgetOf(dialog));
  detail::BaseUnits units = widget != nullptr ? widget->Units() : detail::BaseUnitsOf(QApplication::font());
  return detail::DialogUnitsToPixels(units, dialogUnits)
      .translated(widget != nullptr ? widget->ClientOrigin() : QPoint());
}

}  // namespace ui
