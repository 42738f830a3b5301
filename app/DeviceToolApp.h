#pragma once

// CDeviceToolApp: the application object. Its one global instance (theApp) is constructed
// at program start without a name of its own, so the application's title, and with it the
// caption of every message box, is the executable's base name "Tovrask".

#include "platform/ui/Afx.h"

class CDeviceToolApp : public CWinApp {
 public:
  CDeviceToolApp() = default;

  /// Runs the main window modally and returns FALSE, which ends the program.
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CDeviceToolApp theApp;
