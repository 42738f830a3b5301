#pragma once

// A console program's main on Windows with the command line as UTF-8, whatever the ANSI
// code page: the arguments come from the wide command line, and a console shows the
// program's UTF-8 output as such.

namespace platform {

/// Converts the wide command line to UTF-8, starts Winsock, sets the console's output
/// code page to UTF-8 when there is a console, and returns run(argc, argv).
int RunWithUtf8Arguments(int (*run)(int argc, char** argv));

}  // namespace platform
