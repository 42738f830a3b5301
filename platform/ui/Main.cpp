// The program entry, linked into the desktop program only (platform_ui_main). A program
// with a main() of its own calls AfxWinMain itself and gets this file's main() not at all.

#include "platform/ui/CWinApp.h"

int main(int argc, char** argv) {
  return AfxWinMain(argc, argv);
}
