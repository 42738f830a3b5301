// AfxWinMain: registers the program's resources (res::ProgramResources, from its res/),
// starts Qt, lets SIGTERM and SIGINT close the windows, and runs the application object.

#include <QApplication>

#include "platform/base/Resources.h"
#include "platform/ui/CWinApp.h"

int AfxWinMain(int argc, char** argv) {
  res::RegisterResources(res::ProgramResources());
  QApplication application(argc, argv);
  ui::InstallQuitSignals();
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    return 1;
  }
  if (app->InitInstance() == FALSE) {
    return app->ExitInstance();
  }
  return app->Run();
}
