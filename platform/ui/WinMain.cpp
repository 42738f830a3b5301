// AfxWinMain: registers the program's resources (res::ProgramResources, from its res/),
// starts Qt, lets SIGTERM and SIGINT close the windows, and runs the application object.

#include <QApplication>

#include "platform/base/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Internal.h"

int AfxWinMain(int argc, char** argv) {
  res::RegisterResources(res::ProgramResources());
  QApplication application(argc, argv);
  ui::InstallQuitSignals();
  // The first icon resource is the program's, as a shell takes it: every window without
  // an icon of its own carries it.
  if (const auto& icons = res::ProgramResources().icons; !icons.empty()) {
    if (const IconObject* icon = ui::detail::LoadIconObject(icons.front().id); icon != nullptr) {
      QApplication::setWindowIcon(icon->WindowIcon());
    }
  }
  return ui::detail::RunApplication();
}
