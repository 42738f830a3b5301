#pragma once

// The help texts of tovrask-cli, one per command; cli/tovrask-cli.1 says the same.

namespace cli {

extern const char* const kMainHelp;
extern const char* const kScanHelp;
extern const char* const kListenHelp;
extern const char* const kSetHelp;
extern const char* const kApplyHelp;
extern const char* const kDoctorHelp;
extern const char* const kExitCodesHelp;

/// Prints the text and the exit codes on stdout.
void PrintHelp(const char* text);

}  // namespace cli
