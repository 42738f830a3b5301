#pragma once

#include "platform/ui/CWinApp.h"

/// The application object of the window tests: no name of its own (so its title is the
/// executable's base name), and the help command bound in its message map.
class CTestApp : public CWinApp {
 public:
  int m_helpCalls = 0;

  afx_msg void OnHelp() { ++m_helpCalls; }

  DECLARE_MESSAGE_MAP()
};

extern CTestApp theApp;
