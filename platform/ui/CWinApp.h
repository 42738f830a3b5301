#pragma once

// The application object and program start. The program defines one global object of a
// class derived from CWinApp; constructing it registers it. The layer owns main(): it
// registers the program's resources (res::ProgramResources), starts Qt, calls the
// object's InitInstance and ends the process when that returns FALSE (after
// ExitInstance); when it returns TRUE, Run() runs the event loop until the last window
// closes.

#include <string>

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"
#include "platform/ui/MessageMap.h"

class CWnd;

class CWinApp : public CCmdTarget {
 public:
  /// `appName` is the application's title (message-box captions); null means the
  /// executable's base name without its extension ("Tovrask").
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  /// The event loop; returns ExitInstance's result.
  virtual int Run();
  virtual int ExitInstance();

  /// The icon resource `id` (null when there is none). Icons live as long as the process.
  [[nodiscard]] HICON LoadIcon(UINT id) const;

  /// Accepted for the program's start-up; there is nothing to do here.
  BOOL Enable3dControls();

  /// The standard help command (ID_HELP). The program ships no help content, so there is
  /// nothing to show; the layer gives the user an audible hint (beep) instead.
  afx_msg void OnHelp();

  /// The main window: dialogs without a parent are owned by it.
  CWnd* m_pMainWnd = nullptr;
  /// The application's title.
  LPCTSTR m_pszAppName = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  std::string m_appName;
};

/// The registered application object, null when none is alive.
CWinApp* AfxGetApp();
/// The application's main window, null when there is none.
CWnd* AfxGetMainWnd();
/// Accepted for the program's start-up; there is nothing to do here. Returns TRUE.
BOOL AfxEnableControlContainer();
/// A modal message box captioned with the application's title, owned by the active
/// window (or the main window). Returns IDOK (IDCANCEL for a cancelled MB_OKCANCEL box).
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
/// The same with string `promptId` of the string table.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));

/// What the layer's main() does, for programs that want their own main(). It installs
/// the quit signals (below) before InitInstance.
int AfxWinMain(int argc, char** argv);

#ifndef _WIN32  // POSIX signals; a Windows session ends its programs through its own messages
namespace ui {
/// From now on SIGTERM and SIGINT close the program's open windows, the innermost modal
/// window first, as their close boxes do (a message box as its Esc does), so the program
/// ends through its own closing code. A second signal, before the first was handled to
/// the end, takes the signal's default action. Needs the application to exist; safe to
/// call again (it arms the signals once more).
void InstallQuitSignals();
}  // namespace ui
#endif
