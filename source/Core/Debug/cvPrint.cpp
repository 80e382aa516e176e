/*
 * Sends one log message to the outputs chosen by the switch word of its level, and ends the
 * process after an error. Configuration is held in atomics, so it may change while other threads
 * print; the log file has its own mutex, opens on first use and is flushed after each message.
 */
#include "source/Core/Debug/cvPrint.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/kernel/DebugOutput.h"
#include "platform/kernel/Process.h"
#include "platform/ui/MessageBox.h"

namespace cv::base {

namespace {
std::atomic<std::uint32_t> g_switches[4] = {0, 0, 0, 0};
std::atomic<platform::WindowHandle> g_messageBoxOwner{nullptr};
// The allocator reports its failures from any thread: the file is opened, written and closed
// under this mutex, so two reports never open it twice or write into a closed file.
std::mutex g_logFileMutex;
std::FILE* g_logFile = nullptr;
const char* const kLogFileName = "log.txt";

const char* prefixOf(int level) {
  switch (level) {
    case 1: return "[TRACE] ";
    case 2: return "[WARNING] ";
    case 3: return "[ERROR] ";
    default: return "";
  }
}
}  // namespace

void setOutputSwitches(int level, std::uint32_t bits) {
  // A level outside 0 to 3 is ignored here and reads back as 0 below, which protects the
  // four-element array.
  if (level >= 0 && level < 4) g_switches[level] = bits;
}

std::uint32_t outputSwitches(int level) { return level >= 0 && level < 4 ? g_switches[level].load() : 0; }

void setMessageBoxOwner(platform::WindowHandle owner) { g_messageBoxOwner = owner; }

void closeLogFile() {
  std::lock_guard lock(g_logFileMutex);
  if (g_logFile != nullptr) std::fclose(g_logFile);
  // The null makes the next file message reopen the log, and mode "w" then discards what it held.
  g_logFile = nullptr;
}

void print(int level, const char* sourceFile, int line, const char* functionName, const char* text, bool newLine) {
  if (level < 0 || level > 3) {
    const std::string wrong = "Wrong type " + std::to_string(level);
    // The recursion goes one step deep, because 3 is a valid level.
    print(3, sourceFile, line, functionName, wrong.c_str(), true);
    return;  // not reached: level 3 ends the program
  }
  std::string message = prefixOf(level);
  message += text != nullptr ? text : "";
  if (newLine) message += '\n';

  // The word is read once, so a change made meanwhile does not split one message between two
  // settings.
  const std::uint32_t bits = g_switches[level].load();
  if ((bits & kOutputStdout) != 0) {
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
  }
  if ((bits & kOutputStderr) != 0) std::fputs(message.c_str(), stderr);
  if ((bits & kOutputDebug) != 0) platform::outputDebugString(message);
  if ((bits & kOutputLogFile) != 0) {
    // The lock ends with this block, so a message box waiting for the user does not hold up other
    // threads' file output.
    std::lock_guard lock(g_logFileMutex);
    if (g_logFile == nullptr) g_logFile = std::fopen(kLogFileName, "w");
    // If the file cannot be opened, the message skips it and the next one tries again.
    if (g_logFile != nullptr) {
      std::fputs(message.c_str(), g_logFile);
      std::fflush(g_logFile);
    }
  }
  if ((bits & kOutputMessageBox) != 0) {
    platform::MessageBoxRequest box;
    box.text = message;
    box.caption = "Fatal Error";
    box.icon = platform::MessageBoxIcon::Error;
    box.owner = g_messageBoxOwner;
    platform::showMessageBox(box);
  }
  // The exit comes last so that the error has reached its outputs first.
  if (level == 3) platform::exitProcess(1);
}

}  // namespace cv::base
