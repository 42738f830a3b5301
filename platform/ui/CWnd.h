#pragma once

// CWnd: a window or a control. The layer creates the windows (dialogs from their
// templates, controls inside them); a CWnd object either owns its window (a dialog while it
// runs) or is attached to a control of a dialog (DDX_Control, SubclassDlgItem). Every
// call is for the user-interface thread, except PostMessage, which any thread may call.
// Calls on a CWnd without a window do nothing and return 0/FALSE/empty.

#include <memory>

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"
#include "platform/ui/MessageMap.h"

class CDataExchange;
class CMenu;

// The framework's own names, kept as the program is written against them.
// NOLINTBEGIN(readability-identifier-naming)
#ifndef _WIN32
/// The header of a WM_NOTIFY notification.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};
using LPNMHDR = NMHDR*;

/// The record a list view's NM_DBLCLK carries: iItem is the row under the cursor, -1 when
/// the double-click hit no row; iSubItem the column; ptAction the point in the list's
/// client coordinates.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
  UINT uKeyFlags = 0;
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;
#endif  // NMHDR and NMITEMACTIVATE are the system's own on Windows

/// Called for a posted message that is dropped instead of delivered (its window was gone
/// when it was posted, or went before the message's turn came), so that whatever the post
/// carries in wParam/lParam can be freed. It runs on the posting thread or on the
/// user-interface thread.
using PostDiscardFn = void (*)(WPARAM wParam, LPARAM lParam);
// NOLINTEND(readability-identifier-naming)

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;

  /// The window's handle, null while there is no window. Handles are never reused within
  /// a run, so a stale handle names no window.
  [[nodiscard]] HWND GetSafeHwnd() const;

  /// The control with this id in this window: the CWnd attached to it if there is one,
  /// else a wrapper the window keeps until it is destroyed. Null when there is no such
  /// control.
  [[nodiscard]] CWnd* GetDlgItem(int id) const;
  [[nodiscard]] int GetDlgCtrlID() const;

  /// Control texts as bytes. A control returns exactly the bytes it was given unless the
  /// user has edited it (then the UTF-8 of what it shows). GetDlgItemText returns the
  /// length in bytes.
  int GetDlgItemText(int id, CString& text) const;
  void SetDlgItemText(int id, LPCTSTR text);
  void SetWindowText(LPCTSTR text);
  void GetWindowText(CString& text) const;
  /// Copies at most max - 1 bytes and a NUL; returns the bytes copied.
  int GetWindowText(LPTSTR buffer, int max) const;
  [[nodiscard]] int GetWindowTextLength() const;

  /// A modal message box owned by this window. A null caption means the application's
  /// title. Returns IDOK (or IDCANCEL for a cancelled MB_OKCANCEL box).
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

  /// Sends a message to this window (user-interface thread only): the message map first,
  /// then default processing, which handles WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH,
  /// WM_SETICON/WM_GETICON, WM_SYSCOMMAND (SC_MOVE, SC_CLOSE), WM_CLOSE,
  /// WM_ICONERASEBKGND, and for list views LVM_GETITEMCOUNT, LVM_DELETEALLITEMS,
  /// LVM_GETEXTENDEDLISTVIEWSTYLE and LVM_SETEXTENDEDLISTVIEWSTYLE (wParam is the mask of
  /// bits to change, 0 for all; lParam the new bits; returns the old style).
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  /// Queues a message for this window from any thread. Messages are delivered on the
  /// user-interface thread in the order they were posted (from one thread), through the
  /// window's message map. Returns FALSE, and drops the message, when the window does not
  /// exist; a window destroyed with messages still queued drops them. `discard`, when
  /// given, is called for a dropped message (exactly once, and never for a delivered one).
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, PostDiscardFn discard = nullptr);

  /// Starts the window's timer `id`, or restarts it with the new interval: WM_TIMER with
  /// wParam `id` arrives through the message map every `elapse` milliseconds, on the
  /// user-interface thread, until KillTimer or the window's end. There is no timer
  /// procedure. Returns `id`, or 0 when the window does not exist or `id` is 0.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
  /// Stops the timer; FALSE when the window has no such timer.
  BOOL KillTimer(UINT_PTR id);

  [[nodiscard]] BOOL IsIconic() const;
  [[nodiscard]] BOOL IsWindowVisible() const;
  [[nodiscard]] BOOL IsWindowEnabled() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  /// Gives the keyboard focus to this window or control.
  void SetFocus();
  /// The client area: left and top 0, right and bottom the size in pixels.
  void GetClientRect(LPRECT rect) const;
  /// The window's outer rectangle in screen coordinates.
  void GetWindowRect(LPRECT rect) const;
  /// Asks for the window to be painted again (WM_PAINT comes later).
  void Invalidate(BOOL erase = TRUE);

  /// The window's system menu: the standard Move and Close entries and whatever the program
  /// appended. It opens on Alt+Space and on a right click on the window's background; a
  /// choice arrives as WM_SYSCOMMAND with the entry's id. `revert` TRUE restores the
  /// standard menu and returns null. Null for a window without system menu.
  CMenu* GetSystemMenu(BOOL revert);

  /// WM_SETICON: the big (32 x 32, task switcher) or small (16 x 16, caption) icon; returns
  /// the previous one.
  HICON SetIcon(HICON icon, BOOL bigIcon);
  [[nodiscard]] HICON GetIcon(BOOL bigIcon) const;

  /// Attaches this object to the control `id` of `parent`'s window (what DDX_Control does).
  /// FALSE when there is no such control or this object already has a window.
  BOOL SubclassDlgItem(UINT id, CWnd* parent);

  /// The layer's own state; not for use outside platform/ui.
  struct Impl;
  [[nodiscard]] Impl* GetImpl() const { return m_impl.get(); }

 protected:
  /// Dispatches a message: message map, then (for unhandled WM_COMMAND) the application's
  /// message map, then DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  /// Default processing (see SendMessage).
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  /// Default processing of the message being handled.
  LRESULT Default();

  /// Exchanges data between the window's controls and members; see CDialog.
  virtual void DoDataExchange(CDataExchange* pDX);

  // Default handlers, for handlers in derived classes to pass messages on.
  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnClose();

  DECLARE_MESSAGE_MAP()

 private:
  friend struct Impl;
  friend class CDialog;
  std::unique_ptr<Impl> m_impl;
};

/// Posts to a window by handle (see CWnd::PostMessage); safe from any thread, even when the
/// CWnd object may already be gone.
#ifdef _WIN32
// The four-argument form is the system's own PostMessage (the message reaches the window's
// message map all the same); these add the shorter forms and the one with `discard`.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam = 0);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, PostDiscardFn discard);
#else
BOOL PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                 PostDiscardFn discard = nullptr);
#endif
