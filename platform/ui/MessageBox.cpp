#include "platform/ui/MessageBox.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/DebugOutput.h"

namespace platform {

namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}
MessageBoxSink& sink() {
  static MessageBoxSink installed;
  return installed;
}

std::vector<int> answersOf(MessageBoxButtons buttons) {
  switch (buttons) {
    case MessageBoxButtons::Ok: return {kAnswerOk};
    case MessageBoxButtons::OkCancel: return {kAnswerOk, kAnswerCancel};
    case MessageBoxButtons::YesNo: return {kAnswerYes, kAnswerNo};
    case MessageBoxButtons::RetryCancel: return {kAnswerRetry, kAnswerCancel};
  }
  return {kAnswerOk};
}

const char* labelOf(int answer) {
  switch (answer) {
    case kAnswerOk: return "OK";
    case kAnswerCancel: return "Cancel";
    case kAnswerRetry: return "Retry";
    case kAnswerYes: return "Yes";
    case kAnswerNo: return "No";
    default: return "?";
  }
}

bool displayAvailable() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) return false;
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

int showWithSdl(const MessageBoxRequest& request) {
  const std::vector<int> answers = answersOf(request.buttons);
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    Uint32 flags = 0;
    if (static_cast<int>(i) == request.defaultButton) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (answers[i] == kAnswerCancel || answers[i] == kAnswerNo) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back({flags, answers[i], labelOf(answers[i])});
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  if (request.icon == MessageBoxIcon::Error) flags = SDL_MESSAGEBOX_ERROR;
  if (request.icon == MessageBoxIcon::Warning) flags = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.window = static_cast<SDL_Window*>(nativeWindow(request.owner));
  data.title = request.caption.c_str();
  data.message = request.text.c_str();
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  int answer = 0;
  if (SDL_ShowMessageBox(&data, &answer) != 0) return defaultAnswer(request);
  // No button: the box was closed (its close button, or the desktop closing it), which takes
  // it back as Escape would; the default button may be the one that acts.
  if (answer <= 0) return closedAnswer(request);
  return answer;
}

}  // namespace

int closedAnswer(const MessageBoxRequest& request) {
  const std::vector<int> answers = answersOf(request.buttons);
  for (const int answer : answers) {
    if (answer == kAnswerCancel || answer == kAnswerNo) return answer;
  }
  return answers.front();
}

int defaultAnswer(const MessageBoxRequest& request) {
  const std::vector<int> answers = answersOf(request.buttons);
  const auto index = static_cast<std::size_t>(request.defaultButton);
  return index < answers.size() ? answers[index] : answers.front();
}

int unattendedAnswer(const MessageBoxRequest& request) {
  return request.unattendedAnswer != 0 ? request.unattendedAnswer : defaultAnswer(request);
}

int showMessageBox(const MessageBoxRequest& request) {
  // The window thread keeps answering the desktop while the box waits for its answer.
  return runModal(request.owner, [&request] {
    {
      std::lock_guard lock(sinkMutex());
      if (sink()) return sink()(request);
    }
    if (displayAvailable()) return showWithSdl(request);
    const int answer = unattendedAnswer(request);
    outputDebugString("[" + request.caption + "] " + request.text + "\n(answered " + labelOf(answer) + ")\n");
    return answer;
  });
}

void setMessageBoxSink(MessageBoxSink newSink) {
  std::lock_guard lock(sinkMutex());
  sink() = std::move(newSink);
}

}  // namespace platform
