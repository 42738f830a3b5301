#pragma once

// CDialog: a modal dialog built from a dialog template (res::DialogTemplate), with the
// keyboard handling of the native dialog manager:
// - the controls are created in template order, which is the tab order (Tab / Shift+Tab
//   move between tab stops: WS_TABSTOP controls that are enabled);
// - when OnInitDialog returns TRUE the focus goes to the first tab stop;
// - Enter sends WM_COMMAND for the focused push button, else for the template's default
//   push button (BS_DEFPUSHBUTTON), else for IDOK; Esc sends IDCANCEL; the close box and
//   the system menu's Close send WM_SYSCOMMAND SC_CLOSE, whose default processing is
//   WM_CLOSE, whose default processing is IDCANCEL; IDOK calls OnOK, IDCANCEL OnCancel;
//   F1 sends ID_HELP, which reaches the application's message map;
// - a dialog without a parent is owned by the main window (AfxGetMainWnd) when that has a
//   window: it opens centred over it and the owner is disabled while it is open. A dialog
//   with neither (the main window itself) opens centred on the screen and shows in the task
//   bar. Dialogs are of fixed size; they have a minimise/maximise box only when the
//   template asks for it.
// Sizes convert from dialog units with the dialog font's base units: baseX is the average
// width of the 52 letters A-Z a-z, baseY the font's height; x pixels = x * baseX / 4 and
// y pixels = y * baseY / 8, rounded to nearest.

#include "platform/base/CString.h"
#include "platform/ui/CWnd.h"

/// The direction and target of one data exchange; DoDataExchange gets it.
class CDataExchange {
 public:
  CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}

  /// TRUE: controls to members (saving); FALSE: members to controls.
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;

  /// Marks the exchange as failed: UpdateData returns FALSE and OnOK keeps the dialog open.
  void Fail() { m_failed = true; }
  [[nodiscard]] bool Failed() const { return m_failed; }

 private:
  bool m_failed = false;
};

// The framework's own names, kept as the program is written against them.
// NOLINTBEGIN(readability-identifier-naming)
/// Attaches `control` to the dialog's control `id` (both directions; once per window, later
/// exchanges leave it attached). A dialog without that control, or a control of another
/// kind than the wrapper (a CListCtrl on an edit), is a programming error: it is reported
/// on stderr, stops debug builds and fails the exchange.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

/// Saving: `value` gets the text of control `id`; loading: the control shows `value`.
/// The bytes go through unchanged. A missing control is handled as by DDX_Control.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// NOLINTEND(readability-identifier-naming)

class CDialog : public CWnd {
 public:
  /// The dialog built from template `templateId`; `parent` is its owner (null: the main
  /// window, if there is one).
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  /// Creates the window, runs OnInitDialog, shows it and runs its modal loop until
  /// EndDialog. Returns EndDialog's result (IDOK, IDCANCEL, ...), or -1 when the template
  /// does not exist or the dialog is already running. The window is destroyed before
  /// DoModal returns; attached controls are detached.
  virtual INT_PTR DoModal();

  /// Ends the modal loop with `result` (also from within OnInitDialog: the dialog then
  /// never shows).
  void EndDialog(int result);

  /// Runs DoDataExchange in one direction (TRUE: controls to members). FALSE when an
  /// exchange failed.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  /// WM_INITDIALOG: the window and its controls exist, not yet shown. The base loads the
  /// controls from the members (UpdateData(FALSE)) and returns TRUE, which puts the focus
  /// on the first tab stop; return FALSE after setting the focus yourself.
  virtual BOOL OnInitDialog();
  /// IDOK: the base saves the controls into the members (UpdateData(TRUE)) and, when that
  /// succeeded, ends the dialog with IDOK.
  virtual void OnOK();
  /// IDCANCEL: the base ends the dialog with IDCANCEL; the members keep their values.
  virtual void OnCancel();

  [[nodiscard]] UINT GetTemplateId() const { return m_nIDTemplate; }

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

  DECLARE_MESSAGE_MAP()
};
