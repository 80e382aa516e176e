/*
 * Picks the locale from environment variables and wraps a few process calls of the C runtime and
 * POSIX.
 */
#include "platform/kernel/Process.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

int getUserDefaultLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable is passed over, but the first filled one decides: LC_ALL="C" gives English
    // even when LANG starts with "ja".
    if (value == nullptr || value[0] == '\0') continue;
    return std::strncmp(value, "ja", 2) == 0 ? kLocaleJapanese : kLocaleEnglishUs;
  }
  return kLocaleEnglishUs;
}

void exitProcess(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

std::string currentDirectory() {
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace platform
