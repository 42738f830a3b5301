// The program entry of the Windows program (GUI subsystem), linked into the desktop
// program only (platform_ui_main).

#include "platform/ui/CWinApp.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/) {
  return AfxWinMain(0, nullptr);
}
