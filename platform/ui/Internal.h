#pragma once

// The layer's own state behind the public classes. Only platform/ui includes this.

#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/base/Resources.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CPaintDC.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Common.h"

class CDialog;
class QMouseEvent;
class QPainter;

struct IconObject {
  QImage big;    // 32 x 32
  QImage small;  // 16 x 16
  // Larger drawings of the same icon for scaled screens, largest last: the program's Qt
  // resources under :/tovrask/icons/<id>/ (PNG files), when it has any.
  std::vector<QImage> larger;

  /// Every size, for a window's icon.
  [[nodiscard]] QIcon WindowIcon() const;
  /// The icon `size` pixels wide on a screen of this pixel ratio: the 16-colour image where
  /// it fits pixel for pixel, else a larger drawing scaled down.
  [[nodiscard]] QPixmap Pixmap(int size, qreal devicePixelRatio) const;
};

namespace ui::detail {

// Dynamic properties on the layer's widgets.
inline constexpr const char* kPropId = "tovrask.id";        // int control id
inline constexpr const char* kPropStyle = "tovrask.style";  // DWORD template style
inline constexpr const char* kPropWnd = "tovrask.wnd";      // quintptr: the CWnd attached for good
inline constexpr const char* kPropBytes = "tovrask.bytes";  // QByteArray: the text as given
inline constexpr const char* kPropShown = "tovrask.shown";  // QString: what those bytes showed as

/// The event a posted message travels in. A message that is destroyed undelivered (its
/// window went first) calls its discard function.
class PostedMessage : public QEvent {
 public:
  static QEvent::Type EventType();
  PostedMessage(UINT message, WPARAM wParam, LPARAM lParam, PostDiscardFn discard)
      : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam), m_discard(discard) {}
  ~PostedMessage() override;

  UINT m_message;
  WPARAM m_wParam;
  LPARAM m_lParam;
  PostDiscardFn m_discard;
  bool m_delivered = false;
};

/// Receives a window's posted messages; a child of the window's widget, so it goes with
/// the widget. Registered under the window's handle while it exists.
class PostReceiver : public QObject {
 public:
  PostReceiver(CWnd* window, QWidget* widget);
  ~PostReceiver() override;
  [[nodiscard]] std::uintptr_t Handle() const { return m_handle; }
  bool event(QEvent* event) override;

 private:
  CWnd* m_window;
  std::uintptr_t m_handle;
};

/// Queues a message for the window registered under `handle`; see ::PostMessage.
BOOL Post(std::uintptr_t handle, UINT message, WPARAM wParam, LPARAM lParam, PostDiscardFn discard);

/// Dialog base units of a font.
struct BaseUnits {
  int x = 8;
  int y = 16;
};
BaseUnits BaseUnitsOf(const QFont& font);
QRect DialogUnitsToPixels(const BaseUnits& units, const QRect& dialogUnits);
/// The font a template asks for ("宋体" as the CJK Song face).
QFont DialogFont(const res::DialogTemplate& dialog);

/// Text of a widget as bytes, and setting it (see CWnd::SetWindowText).
QByteArray GetWidgetText(const QWidget* widget);
void SetWidgetText(QWidget* widget, const QByteArray& bytes);

/// What the test hook learns of a modal window.
struct ModalHookInfo {
  CDialog* dialog = nullptr;
  QByteArray caption;
  QByteArray text;
  UINT type = 0;
};

/// Runs `dialog` modally over `owner` (null: centred on the screen): places it, disables
/// the owner meanwhile, calls the test hook once the loop runs. Returns exec()'s result.
int RunModal(QDialog* dialog, QWidget* owner, bool centre, const ModalHookInfo& info);

/// The owner of a new modal window: the given one, else the active modal window, else the
/// main window; null when none of them has a visible widget. `self` is never its own owner.
QWidget* OwnerWidget(const CWnd* parent, const CWnd* self);

/// The caption, close box and border a window draws itself where the platform would frame
/// it otherwise than the program asks (Wayland; see OwnCaption.cpp). It paints over the
/// top `Height()` pixels of the window, which the window leaves free.
class OwnCaption : public QObject {
 public:
  struct Actions {
    std::function<void()> close;                 // the close box; none without it
    std::function<void(const QPoint& at)> menu;  // the system menu; none without it
  };
  OwnCaption(QWidget* window, Actions actions);
  /// Whether windows draw their own caption on this platform.
  static bool Wanted();
  /// The caption's height for the window's font.
  static int HeightFor(const QWidget* window);
  [[nodiscard]] int Height() const { return m_height; }
  [[nodiscard]] bool HasCloseBox() const { return static_cast<bool>(m_actions.close); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] QRect CloseBox() const;
  [[nodiscard]] QRect Icon() const;
  void Paint();
  bool Press(QMouseEvent* event);

  QWidget* m_window;
  Actions m_actions;
  int m_height;
};

/// Whether the program can place its windows on the screen and knows where they are
/// (not under Wayland, where the compositor places them).
bool PlacesItsWindows();

/// The dialog window of a CDialog.
class DialogWidget : public QDialog {
 public:
  DialogWidget(CDialog* dialog, const res::DialogTemplate& tmpl, bool mainWindow);

  [[nodiscard]] CDialog* Owner() const { return m_dialog; }
  [[nodiscard]] const res::DialogTemplate& Template() const { return m_template; }
  [[nodiscard]] const BaseUnits& Units() const { return m_units; }
  [[nodiscard]] int DefaultButtonId() const { return m_defaultId; }
  [[nodiscard]] QWidget* Control(int id) const;
  [[nodiscard]] QWidget* FirstTabStop() const;
  [[nodiscard]] bool Painting() const { return m_painting; }

  /// Ends the modal loop (EndDialog).
  void EndModal(int result);
  [[nodiscard]] bool Ended() const { return m_ended; }

  /// Pops up the system menu at a global position (or beside it, where it fits).
  void ShowSystemMenu(const QPoint& globalPos);
  /// Where the system menu opens from the keyboard: at the focused control.
  [[nodiscard]] QPoint AtFocusedControl() const;
  /// Where a pop-up of `size` asked for at `at` opens so that it shows whole.
  [[nodiscard]] QPoint FitPopup(const QPoint& at, const QSize& size) const;

  /// Where the client area begins: below the caption the window draws itself (under
  /// Wayland), else at the widget's corner.
  [[nodiscard]] QPoint ClientOrigin() const { return QPoint(0, m_captionHeight); }
  [[nodiscard]] QRect ClientRect() const { return rect().adjusted(0, m_captionHeight, 0, 0); }
  /// Whether a window of this template draws its own caption and border.
  static bool DrawsOwnCaption(const res::DialogTemplate& tmpl);

  /// SC_MOVE: moves the window with the pointer or the arrow keys until Enter or Esc.
  void BeginMove();
  [[nodiscard]] bool Moving() const { return m_moving; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QWidget* CreateControl(const res::ControlTemplate& control);
  void NameFromLabels();
  void SendCommand(int id, UINT code);
  void EndMove(bool keep);
  bool MoveEvent(QObject* watched, QEvent* event);

  CDialog* m_dialog;
  const res::DialogTemplate& m_template;
  BaseUnits m_units;
  int m_defaultId = 0;
  bool m_ended = false;
  bool m_painting = false;
  std::map<int, QPointer<QWidget>> m_controls;
  std::vector<QPointer<QWidget>> m_tabStops;
  std::map<QObject*, QPoint> m_lastDoubleClick;  // list viewport -> position
  int m_captionHeight = 0;                       // 0: the platform frames the window
  bool m_moving = false;
  bool m_dragging = false;
  QPoint m_moveStart;
  QPoint m_dragOffset;
};

}  // namespace ui::detail

struct CWnd::Impl {
  explicit Impl(CWnd* self) : self(self) {}

  /// Makes `widget` this window. `permanent`: the CWnd is the control's wrapper for good
  /// (GetDlgItem returns it); temporaries are not.
  void Attach(QWidget* widget, bool permanent);
  /// Lets the widget go (it lives on).
  void Detach();
  [[nodiscard]] QWidget* Widget() const { return widget.data(); }

  static LRESULT Dispatch(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window->WindowProc(message, wParam, lParam);
  }

  CWnd* self;
  QPointer<QWidget> widget;
  bool permanent = false;
  QPointer<ui::detail::PostReceiver> receiver;
  // Timers by id, running or stopped; they are children of the receiver and end with it.
  std::map<UINT_PTR, QPointer<QTimer>> timers;
  std::atomic<std::uintptr_t> handle{0};

  // Wrappers GetDlgItem hands out for controls without one of their own.
  std::map<int, std::unique_ptr<CWnd>> temporaries;
  // The system menu, made on first use for each window.
  std::unique_ptr<CMenu> systemMenu;
  bool hasSystemMenu = false;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;

  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> current;  // messages being handled, innermost last

  // CDialog state.
  int modalResult = -1;
  bool running = false;
};

struct CDC::Impl {
  QWidget* widget = nullptr;
  std::unique_ptr<QPainter> painter;
};
