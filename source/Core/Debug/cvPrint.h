#pragma once
// The levelled log. Level 0 plain, 1 "[TRACE] ", 2 "[WARNING] ", 3 "[ERROR] "; a level-3 line
// ends the program with exit code 1 after its outputs.
#include <cstdint>

#include "platform/ui/Window.h"

namespace cv::base {

// Output bits of a level's switch word.
constexpr std::uint32_t kOutputStdout = 1;
constexpr std::uint32_t kOutputStderr = 2;
constexpr std::uint32_t kOutputDebug = 4;
constexpr std::uint32_t kOutputMessageBox = 8;
constexpr std::uint32_t kOutputLogFile = 16;

void print(int level, const char* sourceFile, int line, const char* functionName, const char* text, bool newLine);

// The log's configuration: all switches are 0 unless a program sets them.
void setOutputSwitches(int level, std::uint32_t bits);
std::uint32_t outputSwitches(int level);
void setMessageBoxOwner(platform::WindowHandle owner);
// Closes the log file so that the next file line opens it again (tests).
void closeLogFile();

}  // namespace cv::base
