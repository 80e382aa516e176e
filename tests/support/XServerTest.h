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

namespace testsupport {

bool inXServerChild();
void runInChildOnXServer();

}  // namespace testsupport
