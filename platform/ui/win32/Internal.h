#pragma once

// The Win32 backend's own state behind the public classes. Only platform/ui/win32
// includes this.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Resources.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CPaintDC.h"
#include "platform/ui/CWnd.h"

class CDialog;

namespace ui::detail {

/// Reports a programming error (a wrong id in a template or DDX): stderr, and in debug
/// builds an abort.
void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The module the windows belong to.
HINSTANCE Instance();

/// Registers the common control classes (list view, IP address control) once.
void InitControls();

/// What a control of a template is on screen, kept beside its window: the bytes it was
/// given and what they showed as, so that text put in reads back unchanged.
struct ShownText {
  std::string bytes;
  std::wstring shown;
};

struct ControlData {
  res::ControlKind kind = res::ControlKind::Static;
  bool hasText = false;
  ShownText text;
  std::vector<std::vector<ShownText>> cells;  // list views: row by row, column by column
  CWnd* attached = nullptr;                   // the CWnd attached for good (DDX_Control)
};

/// The data of a control window of one of the layer's dialogs; null for other windows.
ControlData* FindControlData(HWND control);
/// Creates the data of a control as its dialog is made.
ControlData& AddControlData(HWND control, res::ControlKind kind);
/// Forgets the data of the dialog and its controls (the dialog is being destroyed).
void ForgetControls(HWND dialog);

/// Text of a window or control as bytes, and setting it (see CWnd::SetWindowText).
std::string GetWindowBytes(HWND window);
void SetWindowBytes(HWND window, std::string_view bytes);

/// The dialog's window procedure; `dialog` comes with WM_INITDIALOG.
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/// The owner of a new modal window: the given one, else the active modal window, else the
/// main window; null when none of them has a visible window. `self` is never its own owner.
HWND OwnerWindow(const CWnd* parent, const CWnd* self);

/// A modal message box owned by `owner` (see CWnd::MessageBox).
int ShowMessageBox(const CWnd* owner, LPCTSTR text, LPCTSTR caption, UINT type);

/// The icon for a resource id, built from the resource data once and kept for the process.
HICON LoadIconObject(UINT id);

/// The dialogs running modally, innermost last (user-interface thread).
std::vector<CDialog*>& ModalStack();

/// The modal test hook, if one is set: called for a shown window (dialog or message box).
struct ModalHookInfo {
  CDialog* dialog = nullptr;
  std::string caption;
  std::string text;
  UINT type = 0;
};
void RunModalHook(const ModalHookInfo& info);
bool HasModalHook();

/// Drops the messages still posted to a window that goes (their discard functions run).
void DiscardPosts(HWND window);
/// The private message a posted message travels in, and its delivery.
UINT PostedMessageId();
void DeliverPost(CWnd* window, HWND hwnd, LPARAM record);

}  // namespace ui::detail

struct CWnd::Impl {
  explicit Impl(CWnd* self) : self(self) {}

  /// Makes `window` this object's window. `own`: a dialog the layer created (its messages
  /// come through the layer's dialog procedure); `permanent`: the CWnd is the control's
  /// wrapper for good (GetDlgItem returns it).
  void Attach(HWND window, bool own, bool permanent);
  /// Lets the window go (it lives on).
  void Detach();

  static LRESULT Dispatch(CWnd* window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window->WindowProc(message, wParam, lParam);
  }

  /// The system's default processing of a message for this window, now.
  LRESULT NativeDefault(UINT message, WPARAM wParam, LPARAM lParam);

  CWnd* self;
  HWND hwnd = nullptr;
  bool own = false;
  bool permanent = false;

  // Wrappers GetDlgItem hands out for controls without one of their own.
  std::map<int, std::unique_ptr<CWnd>> temporaries;
  // The wrapper of the system menu.
  std::unique_ptr<CMenu> systemMenu;

  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool native;    // came from the system through the dialog procedure
    bool deferred;  // its default processing goes back to the dialog manager
    bool entered;   // WindowProc has taken it (a native entry is pushed before)
  };
  std::vector<Message> current;  // messages being handled, innermost last

  // The message DefDlgProc is handed for default processing comes back to the dialog
  // procedure once; that call is passed straight back.
  struct Skip {
    bool active = false;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  } skip;

  // CDialog state.
  int modalResult = -1;
  bool ended = false;
  bool running = false;
  const res::DialogTemplate* dialogTemplate = nullptr;
  HWND placeOwner = nullptr;  // the window the dialog opens centred over
};

struct CDC::Impl {
  HDC dc = nullptr;
  HWND window = nullptr;
  bool painting = false;
  PAINTSTRUCT paint{};
};
