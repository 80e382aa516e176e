#pragma once
// Tests that need a real X server. SDL's video driver is chosen once per process, and the other
// tests run with the offscreen one, so such a test starts a virtual X server (Xvfb) and runs itself
// again in a child process on it:
//
//   TEST(Suite, Name) {
//     if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
//     ... the test, with SDL on the X server ...
//   }
//
// Where Xvfb is missing or does not start, the test is skipped with the reason. The child's output
// is shown when it fails; a skip in the child is a skip here.
//
// A test of what a desktop does to windows (frames with title bars, where a framed window is put)
// asks for a window manager as well; the test is skipped when none is installed (openbox).

namespace testsupport {

struct XServerOptions {
  bool windowManager = false;
};

bool inXServerChild();
void runInChildOnXServer(XServerOptions options = {});

}  // namespace testsupport
