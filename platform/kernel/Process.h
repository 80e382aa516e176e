#pragma once
// Process-wide services: the user's locale, ending the process, the current directory.
#include <string>

namespace platform {

constexpr int kLocaleJapanese = 1041;
constexpr int kLocaleEnglishUs = 1033;

// 1041 when LC_ALL, LC_MESSAGES or LANG (the first one set and not empty) starts with "ja",
// else 1033.
int getUserDefaultLocale();

// Flushes the standard streams and ends the process at once with the code; no destructors run,
// so threads still working cannot touch objects being torn down.
[[noreturn]] void exitProcess(int code);

std::string currentDirectory();

// Called once at start: under a file-size limit a write past it then fails with EFBIG and is
// reported like any failed write, instead of the signal ending the process in the middle of
// writing a user file.
void ignoreFileSizeLimitSignal();

}  // namespace platform
