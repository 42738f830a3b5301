// The dialog window: a template's controls built as widgets, the dialog manager's keys,
// the system menu, and the modal run with its placement over the owner.

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include "platform/ui/CDialog.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Internal.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/Testing.h"
#include "platform/ui/controls/IpAddressControl.h"
#include "platform/ui/controls/ListViewControl.h"
#include "platform/ui/controls/TextCodec.h"

namespace ui::detail {

QWidget* OwnerWidget(const CWnd* parent, const CWnd* self) {
  auto usable = [self](QWidget* w) -> QWidget* {
    if (w == nullptr) {
      return nullptr;
    }
    w = w->window();
    if (!w->isVisible() || (self != nullptr && ui::WidgetOf(self) == w)) {
      return nullptr;
    }
    return w;
  };
  if (parent != nullptr) {
    if (QWidget* w = usable(ui::WidgetOf(parent))) {
      return w;
    }
  }
  if (QWidget* w = usable(QApplication::activeModalWidget())) {
    return w;
  }
  const CWnd* main = AfxGetMainWnd();
  return main != self ? usable(ui::WidgetOf(main)) : nullptr;
}

namespace {

QMargins FrameMargins(const QWidget* window) {
  return window != nullptr && window->windowHandle() != nullptr ? window->windowHandle()->frameMargins()
                                                                : QMargins();
}

// The top left corner of the frame of `dialog`, with these frame margins, centred over the
// owner's frame (or the screen), kept on the screen.
QPoint CentredFrame(const QWidget* dialog, const QWidget* owner, const QMargins& frame) {
  const QSize size = dialog->size().grownBy(frame);
  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  QRect area;
  if (owner != nullptr) {
    area = owner->frameGeometry();
  } else if (screen != nullptr) {
    area = screen->availableGeometry();
  }
  QPoint topLeft(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2);
  if (screen != nullptr) {
    const QRect avail = screen->availableGeometry();
    topLeft.setX(std::max(avail.left(), std::min(topLeft.x(), avail.right() + 1 - size.width())));
    topLeft.setY(std::max(avail.top(), std::min(topLeft.y(), avail.bottom() + 1 - size.height())));
  }
  return topLeft;
}

// A window manager tells a window its frame only once it has framed it, after the window
// was placed. Until then the owner's frame (a frame of the same manager) stands in for it;
// once the real one is known and differs, a window still where it was put is put again.
void CentreOnceFramed(QDialog* dialog, QWidget* owner, QMargins assumed, QPoint client) {
  auto* timer = new QTimer(dialog);
  timer->setInterval(20);
  QPointer<QWidget> ownerGuard(owner);
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, dialog, [=] {
    const QMargins real = FrameMargins(dialog);
    const bool framed = dialog->isVisible() && !real.isNull();
    if (framed && real != assumed && (dialog->geometry().topLeft() - client).manhattanLength() <= 1) {
      dialog->move(CentredFrame(dialog, ownerGuard.data(), real));
    }
    if (framed || ++*ticks > 50) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

Q_LOGGING_CATEGORY(WindowLog, "tovrask.window", QtWarningMsg)

// One line per window: its caption, its size, who draws its frame and which boxes it has,
// and its owner.
void LogWindow(const char* what, const QDialog* dialog, const QWidget* owner) {
  QStringList boxes;
  const OwnCaption* caption = nullptr;
  for (QObject* child : dialog->children()) {
    if (auto* c = dynamic_cast<const OwnCaption*>(child); c != nullptr) {
      caption = c;
    }
  }
  if (caption != nullptr) {
    if (caption->HasCloseBox()) {
      boxes << QStringLiteral("close");
    }
  } else {
    const Qt::WindowFlags flags = dialog->windowFlags();
    if ((flags & Qt::WindowMinimizeButtonHint) != 0) {
      boxes << QStringLiteral("minimise");
    }
    if ((flags & Qt::WindowMaximizeButtonHint) != 0) {
      boxes << QStringLiteral("maximise");
    }
    if ((flags & Qt::WindowCloseButtonHint) != 0) {
      boxes << QStringLiteral("close");
    }
  }
  const QWindow* window = dialog->windowHandle();
  const QWindow* parent = window != nullptr ? window->transientParent() : nullptr;
  qCDebug(WindowLog).noquote()
      << what << QStringLiteral("\"%1\"").arg(dialog->windowTitle())
      << QStringLiteral("size=%1x%2").arg(dialog->width()).arg(dialog->height())
      << QStringLiteral("client=+0+%1").arg(caption != nullptr ? caption->Height() : 0)
      << QStringLiteral("caption=%1")
             .arg(caption != nullptr ? QStringLiteral("own") : QStringLiteral("platform"))
      << QStringLiteral("boxes=%1").arg(boxes.join(u','))
      << QStringLiteral("owner=\"%1\"").arg(owner != nullptr ? owner->windowTitle() : QString())
      << QStringLiteral("transient=%1")
             .arg(parent != nullptr && owner != nullptr && parent == owner->windowHandle()
                      ? QStringLiteral("yes")
                      : QStringLiteral("no"));
}

}  // namespace

int RunModal(QDialog* dialog, QWidget* owner, bool centre, const ModalHookInfo& info) {
  // Place the window: its frame centred over its owner's, or on the screen for a window
  // without one.
  dialog->winId();
  if (centre) {
    QMargins frame = FrameMargins(dialog);
    if (frame.isNull()) {
      frame = FrameMargins(owner);
    }
    // move() places the frame by the margins the window knows so far, none before it is
    // framed; the client goes where the assumed frame puts it.
    const QMargins known = FrameMargins(dialog);
    const QPoint topLeft = CentredFrame(dialog, owner, frame);
    dialog->move(topLeft + QPoint(frame.left() - known.left(), frame.top() - known.top()));
    CentreOnceFramed(dialog, owner, frame, topLeft + QPoint(frame.left(), frame.top()));
  }
  if (owner != nullptr) {
    // Transient for its owner: window managers keep it above the owner, and a Wayland
    // compositor, where a program cannot place its windows, centres it over the owner.
    if (dialog->windowHandle() != nullptr && owner->windowHandle() != nullptr) {
      dialog->windowHandle()->setTransientParent(owner->windowHandle());
    }
    // A window without an icon of its own carries its owner's.
    if (!dialog->testAttribute(Qt::WA_SetWindowIcon) && owner->testAttribute(Qt::WA_SetWindowIcon)) {
      dialog->setWindowIcon(owner->windowIcon());
    }
  }
  dialog->setWindowModality(Qt::ApplicationModal);

  // The owner stays disabled while the window is open, and gets its focus back after.
  QPointer<QWidget> ownerGuard(owner);
  QPointer<QWidget> ownerFocus(owner != nullptr ? owner->focusWidget() : nullptr);
  const bool ownerWasEnabled = owner != nullptr && owner->isEnabled();
  if (ownerWasEnabled) {
    owner->setEnabled(false);
  }

  // A modal window opens active, with the keyboard focus, as the native one does. Asked for
  // once it shows: a window opened from inside another window's mouse event is not always
  // activated by the platform, and QWidget::activateWindow() would not even ask, since Qt
  // counts a window whose transient parent is active as active too.
  QTimer::singleShot(0, dialog, [dialog] {
    QWindow* window = dialog->windowHandle();
    if (window == nullptr || QGuiApplication::focusWindow() == window || !dialog->isVisible()) {
      return;
    }
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QApplication::setActiveWindow(dialog);  // neither offscreen nor xcb grants it here by itself
#endif
    window->requestActivate();
  });
  if (const ui::testing::ModalHook& hook = ModalHookSlot(); hook) {
    ui::testing::ModalInfo hookInfo;
    hookInfo.dialog = info.dialog;
    hookInfo.caption = info.caption.toStdString();
    hookInfo.text = info.text.toStdString();
    hookInfo.type = info.type;
    QTimer::singleShot(0, dialog, [hook, hookInfo] { hook(hookInfo); });
  }
  // QT_LOGGING_RULES="tovrask.window.debug=true" reports each modal window as it opens and
  // closes: what an end-to-end run checks where it cannot list windows (Wayland).
  if (WindowLog().isDebugEnabled()) {
    QTimer::singleShot(0, dialog, [dialog, owner] { LogWindow("opened", dialog, owner); });
  }
  const int result = dialog->exec();
  if (WindowLog().isDebugEnabled()) {
    LogWindow("closed", dialog, owner);
  }

  if (ownerGuard && ownerWasEnabled) {
    ownerGuard->setEnabled(true);
    if (ownerFocus) {
      ownerFocus->setFocus(Qt::ActiveWindowFocusReason);
    }
    ownerGuard->activateWindow();
  }
  return result;
}

bool PlacesItsWindows() {
  return QGuiApplication::platformName() != QLatin1String("wayland");
}

// ---- the dialog window --------------------------------------------------------------------

DialogWidget::DialogWidget(CDialog* dialog, const res::DialogTemplate& tmpl, bool mainWindow)
    : QDialog(nullptr), m_dialog(dialog), m_template(tmpl) {
  setFont(DialogFont(tmpl));
  m_units = BaseUnitsOf(font());

  Qt::WindowFlags flags =
      (mainWindow ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if ((tmpl.style & WS_SYSMENU) != 0) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  if ((tmpl.style & WS_MINIMIZEBOX) != 0) {
    flags |= Qt::WindowMinimizeButtonHint;
  }
  if ((tmpl.style & WS_MAXIMIZEBOX) != 0) {
    flags |= Qt::WindowMaximizeButtonHint;
  }
  if (DrawsOwnCaption(tmpl)) {
    // The compositor draws no frame, and the toolkit's own frame under Wayland has
    // minimise and maximise buttons on every window, which no template here asks for.
    // (Qt drops the frameless hint from flags that ask for a title.)
    flags = (mainWindow ? Qt::Window : Qt::Dialog) | Qt::FramelessWindowHint;
    OwnCaption::Actions actions;
    if ((tmpl.style & WS_SYSMENU) != 0) {
      actions.close = [this] { CWnd::Impl::Dispatch(m_dialog, WM_SYSCOMMAND, SC_CLOSE, 0); };
      actions.menu = [this](const QPoint& at) { ShowSystemMenu(at); };
    }
    // A child of this window, which deletes it.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
    const auto* caption = new OwnCaption(this, std::move(actions));
    m_captionHeight = caption->Height();
  }
  setWindowFlags(flags);
  setSizeGripEnabled(false);

  const QRect client = DialogUnitsToPixels(m_units, QRect(0, 0, tmpl.cx, tmpl.cy));
  const QSize size = client.size() + QSize(0, m_captionHeight);
  if ((tmpl.style & WS_THICKFRAME) != 0) {
    resize(size);
  } else {
    setFixedSize(size);
  }
  SetWidgetText(this, QByteArray(tmpl.caption != nullptr ? tmpl.caption : ""));

  BuildControls();

  if ((tmpl.style & WS_SYSMENU) != 0) {
    // Alt+Space opens it at the window's corner, as the native one does. A window manager
    // takes Alt+Space for its own menu, so the keys a context menu opens with on Linux
    // desktops, the Menu key and Shift+F10, open it too, at the focused control.
    auto* altSpace = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    altSpace->setContext(Qt::WindowShortcut);
    connect(altSpace, &QShortcut::activated, this, [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
      auto* shortcut = new QShortcut(keys, this);
      shortcut->setContext(Qt::WindowShortcut);
      connect(shortcut, &QShortcut::activated, this, [this] { ShowSystemMenu(AtFocusedControl()); });
    }
  }
}

bool DialogWidget::DrawsOwnCaption(const res::DialogTemplate& tmpl) {
  return (tmpl.style & WS_CAPTION) == WS_CAPTION && (tmpl.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0 &&
         OwnCaption::Wanted();
}

void DialogWidget::changeEvent(QEvent* event) {
  // A dialog without a minimise box that a window manager minimised anyway (openbox offers
  // the box on every window, and takes the owner along) comes back at once: hidden, it
  // would leave the program without a window to use.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && windowType() == Qt::Dialog &&
      (m_template.style & WS_MINIMIZEBOX) == 0) {
    QTimer::singleShot(0, this, [this] {
      showNormal();
      raise();
      activateWindow();
    });
  }
  QDialog::changeEvent(event);
}

QPoint DialogWidget::AtFocusedControl() const {
  const QWidget* focus = focusWidget();
  if (focus == nullptr || focus->window() != this) {
    return mapToGlobal(QPoint(0, 0));
  }
  // Below the control's left part, the way a context menu opens from the keyboard.
  return focus->mapToGlobal(QPoint(std::min(focus->width() / 2, 16), focus->height()));
}

QWidget* DialogWidget::Control(int id) const {
  auto it = m_controls.find(id);
  return it != m_controls.end() ? it->second.data() : nullptr;
}

QWidget* DialogWidget::FirstTabStop() const {
  for (const QPointer<QWidget>& w : m_tabStops) {
    if (w && w->isEnabled() && !w->isHidden()) {
      return w;
    }
  }
  return nullptr;
}

void DialogWidget::BuildControls() {
  for (const res::ControlTemplate& control : m_template.controls) {
    QWidget* w = CreateControl(control);
    if (w == nullptr) {
      continue;
    }
    if (control.id != -1) {
      if (m_controls.count(control.id) != 0) {
        Fail("dialog %u has two controls with id %d", m_template.id, control.id);
      }
      m_controls[control.id] = w;
    }
    if ((control.style & WS_TABSTOP) != 0) {
      m_tabStops.emplace_back(w);
    }
  }
  NameFromLabels();
}

QWidget* DialogWidget::CreateControl(const res::ControlTemplate& control) {
  const QRect geometry = DialogUnitsToPixels(m_units, QRect(control.x, control.y, control.cx, control.cy))
                             .translated(ClientOrigin());
  const QByteArray text(control.text != nullptr ? control.text : "");
  const bool tabStop = (control.style & WS_TABSTOP) != 0;
  QWidget* w = nullptr;
  switch (control.kind) {
    case res::ControlKind::PushButton: {
      auto* button = new QPushButton(this);
      // The dialog decides what Enter does; Qt's default-button logic must stay out.
      button->setAutoDefault(false);
      button->setDefault(false);
      button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      if ((control.style & 0x0F) == BS_DEFPUSHBUTTON && m_defaultId == 0) {
        m_defaultId = control.id;
      }
      const int id = control.id;
      connect(button, &QPushButton::clicked, this, [this, id] { SendCommand(id, BN_CLICKED); });
      w = button;
      break;
    }
    case res::ControlKind::Static: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      label->setFocusPolicy(Qt::NoFocus);
      w = label;
      break;
    }
    case res::ControlKind::Icon: {
      auto* label = new QLabel(this);
      label->setFocusPolicy(Qt::NoFocus);
      if (IconObject* icon = LoadIconObject(control.iconId); icon != nullptr) {
        label->setPixmap(icon->Pixmap(32, devicePixelRatioF()));
      } else {
        Fail("dialog %u: no icon resource %u", m_template.id, control.iconId);
      }
      w = label;
      break;
    }
    case res::ControlKind::Edit: {
      auto* edit = new QLineEdit(this);
      edit->setFrame((control.style & WS_BORDER) != 0 || (control.exStyle & WS_EX_CLIENTEDGE) != 0);
      edit->setReadOnly((control.style & ES_READONLY) != 0);
      edit->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      w = edit;
      break;
    }
    case res::ControlKind::ListView: {
      auto* list = new ui::ListViewControl(this);
      list->setFrameShape((control.style & WS_BORDER) != 0 || (control.exStyle & WS_EX_CLIENTEDGE) != 0
                              ? QFrame::StyledPanel
                              : QFrame::NoFrame);
      if ((control.style & LVS_SINGLESEL) != 0) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
      }
      list->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
      list->viewport()->installEventFilter(this);
      const int id = control.id;
      connect(list, &ui::ListViewControl::ItemDoubleClicked, this, [this, list, id](int item) {
        NMITEMACTIVATE notify;
        CWnd* wrapper = m_dialog->GetDlgItem(id);
        notify.hdr.hwndFrom = wrapper != nullptr ? wrapper->GetSafeHwnd() : nullptr;
        notify.hdr.idFrom = static_cast<UINT_PTR>(id);
        notify.hdr.code = NM_DBLCLK;
        notify.iItem = item;
        const QPoint at =
            m_lastDoubleClick.count(list->viewport()) != 0 ? m_lastDoubleClick[list->viewport()] : QPoint();
        notify.iSubItem = std::max(0, list->columnAt(at.x()));
        const QPoint inList = list->viewport()->mapTo(list, at);
        notify.ptAction.x = inList.x();
        notify.ptAction.y = inList.y();
        CWnd::Impl::Dispatch(m_dialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&notify));
      });
      w = list;
      break;
    }
    case res::ControlKind::IpAddress: {
      auto* ip = new ui::IpAddressControl(this);
      w = ip;
      break;
    }
  }
  if (w == nullptr) {
    return nullptr;
  }
  w->setProperty(kPropId, control.id);
  w->setProperty(kPropStyle, static_cast<uint>(control.style));
  if (control.kind == res::ControlKind::Icon) {
    w->setGeometry(QRect(geometry.topLeft(), QSize(32, 32)));  // icons show at their own size
  } else {
    w->setGeometry(geometry);
  }
  if ((control.style & WS_DISABLED) != 0) {
    w->setEnabled(false);
  }
  if (control.kind != res::ControlKind::Icon && control.kind != res::ControlKind::ListView) {
    SetWidgetText(w, text);
  }
  return w;
}

// Edits, lists and address controls take their accessible name from the label in front of
// them: the static on the same line nearest to their left.
void DialogWidget::NameFromLabels() {
  std::vector<QLabel*> labels;
  for (QObject* child : children()) {
    auto* label = qobject_cast<QLabel*>(child);
    if (label != nullptr && label->pixmap().isNull() && !label->text().isEmpty()) {
      labels.push_back(label);
    }
  }
  for (QObject* child : children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == nullptr || !(qobject_cast<QLineEdit*>(w) || qobject_cast<ui::ListViewControl*>(w) ||
                          qobject_cast<ui::IpAddressControl*>(w))) {
      continue;
    }
    QLabel* best = nullptr;
    for (QLabel* label : labels) {
      const QRect lg = label->geometry();
      const bool sameLine = lg.top() <= w->geometry().bottom() && lg.bottom() >= w->geometry().top();
      if (!sameLine || lg.left() >= w->geometry().left()) {
        continue;
      }
      if (best == nullptr || lg.left() > best->geometry().left()) {
        best = label;
      }
    }
    if (best != nullptr) {
      QString name = best->text();
      while (name.endsWith(u'：') || name.endsWith(u':')) {
        name.chop(1);
      }
      w->setAccessibleName(name.trimmed());
      if (!best->text().contains(u'&')) {
        best->setBuddy(w);
      }
    }
  }
}

void DialogWidget::SendCommand(int id, UINT code) {
  CWnd::Impl::Dispatch(m_dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), code), 0);
}

void DialogWidget::EndModal(int result) {
  m_ended = true;
  if (isVisible()) {
    done(result);
  }
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
    // The focused push button, else the template's default button, else IDOK.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget());
        button != nullptr && button->window() == this) {
      if (button->isEnabled()) {
        SendCommand(button->property(kPropId).toInt(), BN_CLICKED);
      }
      return;
    }
    if (m_defaultId != 0) {
      QWidget* button = Control(m_defaultId);
      if (button != nullptr && button->isEnabled()) {
        SendCommand(m_defaultId, BN_CLICKED);
      } else {
        QApplication::beep();
      }
      return;
    }
    SendCommand(IDOK, BN_CLICKED);
    return;
  }
  if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
    SendCommand(IDCANCEL, BN_CLICKED);
    return;
  }
  if (key == Qt::Key_F1 && mods == Qt::NoModifier) {
    SendCommand(static_cast<int>(ID_HELP), 0);
    return;
  }
  // Not QDialog's: its Enter and Esc handling is what the code above replaces.
  QWidget::keyPressEvent(event);  // NOLINT(bugprone-parent-virtual-call)
}

void DialogWidget::closeEvent(QCloseEvent* event) {
  if (m_ended) {
    event->accept();
    return;
  }
  // The close box is the system menu's Close: the program's OnSysCommand sees it first.
  event->ignore();
  CWnd::Impl::Dispatch(m_dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard && (m_template.style & WS_SYSMENU) != 0) {
    ShowSystemMenu(AtFocusedControl());
    event->accept();
    return;
  }
  if (event->reason() == QContextMenuEvent::Mouse && (m_template.style & WS_SYSMENU) != 0) {
    ShowSystemMenu(event->globalPos());
    event->accept();
    return;
  }
  QDialog::contextMenuEvent(event);
}

void DialogWidget::ShowSystemMenu(const QPoint& globalPos) {
  CMenu* menu = m_dialog->GetSystemMenu(FALSE);
  if (menu == nullptr) {
    return;
  }
  auto* popup = new QMenu(this);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setObjectName(QStringLiteral("systemMenu"));
  for (const CMenu::Item& item : menu->Items()) {
    if ((item.flags & MF_SEPARATOR) != 0) {
      popup->addSeparator();
      continue;
    }
    const QString text =
        ui::DecodeText(QByteArray(item.text.GetString(), item.text.GetLength()), core::Tabs::Keep);
    QAction* action = popup->addAction(text.section(u'\t', 0, 0));
    action->setEnabled((item.flags & MF_GRAYED) == 0);
    if (text.contains(u'\t')) {
      action->setShortcut(QKeySequence(text.section(u'\t', 1), QKeySequence::PortableText));
      action->setShortcutContext(Qt::WidgetShortcut);  // shown only; Alt+F4 is the window manager's
    }
    const UINT id = item.id;
    const QPoint at = globalPos;
    connect(action, &QAction::triggered, this, [this, id, at] {
      // After the menu has closed, as the native system menu reports its choice.
      QPointer<DialogWidget> self(this);
      QTimer::singleShot(0, this, [self, id, at] {
        if (self) {
          CWnd::Impl::Dispatch(self->m_dialog, WM_SYSCOMMAND, id,
                               MAKELPARAM(static_cast<unsigned>(at.x()), static_cast<unsigned>(at.y())));
        }
      });
    });
  }
  popup->popup(FitPopup(globalPos, popup->sizeHint()));
  qCDebug(WindowLog).noquote() << "menu" << QStringLiteral("\"%1\"").arg(windowTitle());
}

// Where a pop-up of `size` opening at `at` fits: to the left of the point near the right
// edge, above it near the bottom, pressed against the edge when neither side has room. The
// edges are the screen's where the program knows where its window lies; under Wayland it
// does not (the compositor places windows, and global positions are the window's own), so
// the pop-up is kept within the window, which the compositor keeps on the screen.
QPoint DialogWidget::FitPopup(const QPoint& at, const QSize& size) const {
  QRect bounds;
  if (PlacesItsWindows()) {
    const QScreen* place = QGuiApplication::screenAt(at);
    if (place == nullptr) {
      place = screen();
    }
    if (place != nullptr) {
      bounds = place->availableGeometry();
    }
  } else {
    bounds = QRect(mapToGlobal(QPoint(0, 0)), this->size());
  }
  if (bounds.isEmpty()) {
    return at;
  }
  QPoint p = at;
  if (p.x() + size.width() > bounds.right() + 1 && at.x() - size.width() >= bounds.left()) {
    p.setX(at.x() - size.width());
  }
  if (p.y() + size.height() > bounds.bottom() + 1 && at.y() - size.height() >= bounds.top()) {
    p.setY(at.y() - size.height());
  }
  p.setX(std::max(bounds.left(), std::min(p.x(), bounds.right() + 1 - size.width())));
  p.setY(std::max(bounds.top(), std::min(p.y(), bounds.bottom() + 1 - size.height())));
  return p;
}

// ---- moving from the system menu ------------------------------------------------------------

// Move (SC_MOVE) from the menu or the keyboard: the window follows the pointer once a
// button is pressed on it (the compositor or window manager moves it, or the window moves
// itself where no one else does), the arrow keys move it where the program may place its
// windows, Enter ends the move and Esc ends it where it began; any other key ends it too.
void DialogWidget::BeginMove() {
  if (m_moving) {
    return;
  }
  if (QGuiApplication::mouseButtons() != Qt::NoButton && windowHandle() != nullptr &&
      windowHandle()->startSystemMove()) {
    return;  // a press is still held: the move goes on from it
  }
  m_moving = true;
  m_dragging = false;
  m_moveStart = pos();
  QApplication::setOverrideCursor(Qt::SizeAllCursor);
  qApp->installEventFilter(this);
}

void DialogWidget::EndMove(bool keep) {
  if (!m_moving) {
    return;
  }
  m_moving = false;
  m_dragging = false;
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
  if (!keep && PlacesItsWindows()) {
    move(m_moveStart);
  }
}

bool DialogWidget::MoveEvent(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (w == nullptr) {
    return false;  // the same input reaches the widgets next
  }
  const bool mine = w->window() == this;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      if (!mine) {
        EndMove(true);
        return false;
      }
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        EndMove(true);
      } else {
        m_dragging = true;
        m_dragOffset = mouse->globalPosition().toPoint() - pos();
      }
      return true;
    }
    case QEvent::MouseMove:
      if (m_dragging && mine) {
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
        return true;
      }
      return false;
    case QEvent::MouseButtonRelease:
      if (m_dragging) {
        EndMove(true);
        return true;
      }
      return false;
    case QEvent::KeyPress: {
      if (!mine) {
        return false;
      }
      const int key = static_cast<QKeyEvent*>(event)->key();
      constexpr int kStep = 8;
      const QPoint steps[] = {{-kStep, 0}, {0, -kStep}, {kStep, 0}, {0, kStep}};
      if (key >= Qt::Key_Left && key <= Qt::Key_Down) {
        if (PlacesItsWindows()) {
          move(pos() + steps[key - Qt::Key_Left]);
        }
      } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EndMove(true);
      } else if (key == Qt::Key_Escape) {
        EndMove(false);
      } else {
        EndMove(true);  // any other key ends the move and does its own work
        return false;
      }
      return true;
    }
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      if (watched == this) {
        EndMove(true);
      }
      return false;
    default:
      return false;
  }
}

void DialogWidget::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  m_painting = true;
  CWnd::Impl::Dispatch(m_dialog, WM_PAINT, 0, 0);
  m_painting = false;
}

bool DialogWidget::eventFilter(QObject* watched, QEvent* event) {
  if (m_moving && MoveEvent(watched, event)) {
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick) {
    m_lastDoubleClick[watched] = static_cast<QMouseEvent*>(event)->position().toPoint();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace ui::detail
