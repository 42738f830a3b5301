// The program entry, linked into the desktop program only (platform_ui_main): the
// program's res/ supplies res::ProgramResources().

#include <QApplication>

#include "platform/base/Resources.h"
#include "platform/ui/CWinApp.h"

int AfxWinMain(int argc, char** argv) {
  res::RegisterResources(res::ProgramResources());
  QApplication application(argc, argv);
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    return 1;
  }
  if (app->InitInstance() == FALSE) {
    return app->ExitInstance();
  }
  return app->Run();
}

int main(int argc, char** argv) {
  return AfxWinMain(argc, argv);
}
