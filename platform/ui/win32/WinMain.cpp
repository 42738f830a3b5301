// The program entry of the Windows program (GUI subsystem), compiled into the desktop
// program only (platform_ui_main): registers the program's resources
// (res::ProgramResources, from its res/) and runs the application object.

#include "platform/base/Resources.h"
#include "platform/ui/CWinApp.h"

int AfxWinMain(int /*argc*/, char** /*argv*/) {
  res::RegisterResources(res::ProgramResources());
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    return 1;
  }
  if (app->InitInstance() == FALSE) {
    return app->ExitInstance();
  }
  return app->Run();
}

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/) {
  return AfxWinMain(0, nullptr);
}
