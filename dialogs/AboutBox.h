#pragma once

// CAboutBox: the program's name, version and rights notice. Its OK button, Esc and the
// close box end it through the inherited handling.

#include "platform/ui/Afx.h"

class CAboutBox : public CDialog {
 public:
  CAboutBox();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  DECLARE_MESSAGE_MAP()
};
