/*
 * Checks which answer a message box gives when no person can click it: one queued in a recorder,
 * or the request's default button.
 */
#include <gtest/gtest.h>

#include "platform/ui/MessageBox.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(PlatformMessageBox, SinkSeesTheBoxAndGivesTheAnswer) {
  testsupport::MessageBoxRecorder recorder;
  recorder.queueAnswer(platform::kAnswerNo);
  platform::MessageBoxRequest box;
  box.text = "Do you want to exit the game?";
  box.caption = "Quit";
  box.buttons = platform::MessageBoxButtons::YesNo;
  EXPECT_EQ(platform::showMessageBox(box), platform::kAnswerNo);
  EXPECT_EQ(platform::showMessageBox(box), platform::kAnswerYes);  // default button when nothing is queued
  // Stops the test here on a wrong count, since the next line indexes the first entry.
  ASSERT_EQ(recorder.shown().size(), 2u);
  EXPECT_EQ(recorder.shown()[0].caption, "Quit");
}

TEST(PlatformMessageBox, WithoutDisplayTheDefaultButtonAnswers) {
  // Tests run with the offscreen video driver: no box can be shown.
  platform::MessageBoxRequest box;
  box.text = "text";
  box.caption = "caption";
  box.buttons = platform::MessageBoxButtons::RetryCancel;
  // Counted from zero: 1 in Retry, Cancel picks Cancel.
  box.defaultButton = 1;
  EXPECT_EQ(platform::showMessageBox(box), platform::kAnswerCancel);
  box.buttons = platform::MessageBoxButtons::Ok;
  // The request is reused, and Ok has one button, so the index returns to 0.
  box.defaultButton = 0;
  EXPECT_EQ(platform::showMessageBox(box), platform::kAnswerOk);
}

}  // namespace
