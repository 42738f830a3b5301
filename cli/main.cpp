/*
 * Hands the arguments to cli::Run; on Windows a wrapper supplies them as UTF-8 instead.
 */
#include "cli/Cli.h"

#if defined(_WIN32)
#include "platform/base/win32/Utf8Main.h"
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
  (void)argc;
  (void)argv;
  return platform::RunWithUtf8Arguments(&cli::Run);
#else
  return cli::Run(argc, argv);
#endif
}
