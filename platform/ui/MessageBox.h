#pragma once
// Message boxes. A box is shown by SDL when a display exists; otherwise nobody can answer it: its
// text goes to the debug output (so a bound on what the calling thread writes holds for it too) and
// the box gives its unattended answer. Tests install a sink that sees every box and gives the
// answer.
#include <functional>
#include <string>

#include "platform/ui/Window.h"

namespace platform {

enum class MessageBoxButtons { Ok, OkCancel, YesNo, RetryCancel };
enum class MessageBoxIcon { None, Error, Warning, Information };

// Answers, numbered as the game's code expects them.
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerRetry = 4;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

struct MessageBoxRequest {
  std::string text;     // UTF-8
  std::string caption;  // UTF-8
  MessageBoxButtons buttons = MessageBoxButtons::Ok;
  MessageBoxIcon icon = MessageBoxIcon::None;
  int defaultButton = 0;  // index into the buttons, 0 = first
  bool topmost = false;
  WindowHandle owner = nullptr;
  // The answer when nobody can answer (no display, no sink); 0: the default button's. A box whose
  // default answer would ask it again at once (a retry) gives the answer that ends the asking,
  // else a run without anybody at the screen asks for ever.
  int unattendedAnswer = 0;
};

// Shows the box and waits for the answer. On the window thread the window's events go on being
// read meanwhile, and a box owned by the window drops its close requests (runModal).
int showMessageBox(const MessageBoxRequest& request);
// The answer the default button gives.
int defaultAnswer(const MessageBoxRequest& request);
// The answer of a box nobody can answer: its unattended answer when it has one, else the default.
int unattendedAnswer(const MessageBoxRequest& request);
// The answer of a box closed without a button: Cancel or No where the box has one, else OK.
int closedAnswer(const MessageBoxRequest& request);

using MessageBoxSink = std::function<int(const MessageBoxRequest&)>;
// Takes every following box (any thread); an empty sink brings back the normal boxes.
void setMessageBoxSink(MessageBoxSink sink);

}  // namespace platform
