/*
 * Runs the start and stop of the Core module and the life cycle of one singleton, and compares the
 * debug text with the expected log. The state is global: initialize creates the singletons and
 * terminate releases them, so each test that calls the first also calls the second before it ends.
 * Where a capture begins and is read decides which lines a test sees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "source/Core/Core.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Task.h"
#include "tests/support/TestSupport.h"

namespace {

// Pads value to width columns so that a banner line comes to 102 characters: 15 + 85 + 2 with the
// long labels, 2 + 98 + 2 with the short one. value must not be longer than width, because the
// unsigned difference would wrap to a huge count.
std::string framed(const std::string& label, const std::string& value, int width) {
  std::string line = label + value;
  line.append(static_cast<std::size_t>(width) - value.size(), ' ');
  return line + " *";
}

TEST(CoreModule, InitializePrintsTheBannerAndSingletonLinesInOrder) {
  testsupport::DebugCapture capture;
  Dovk::Core::initialize();
  // The text is read before terminate runs, or the stop banner would be part of it.
  const auto lines = testsupport::splitLines(capture.text());
  Dovk::Core::terminate();

  const std::vector<std::string> expected = {
      "** DovkLog " + std::string(91, '*'),
      framed("* Module     : ", "Core", 85),
      framed("* Build Date : ", "Mar 10 2017", 85),
      framed("* Build Time : ", "11:10:52", 85),
      framed("* Build Name : ", "Dovk", 85),
      framed("* Build Ver  : ", "", 85),
      framed("* ", "initialize", 98),
      "LargeHeap : (nil) - (nil)",
      "SmallHeap : (nil) - (nil)",
      "Create Singleton [CAsyncMemory] ",
      "Create Singleton [CTaskMgr] ",
      "Create Singleton [CDelayDeleteMgr] ",
      "Create Singleton [CDeveMenuMgr] ",
      framed("* ", "....", 98),
      std::string(102, '*'),
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(lines[0].size(), 102u);
}

TEST(CoreModule, TerminatePrintsTheStopBannerWithoutBuildLines) {
  Dovk::Core::initialize();
  // Begins after initialize, so the start banner stays out. The release order is not the reverse
  // of creation: CTaskMgr is created second but released last.
  testsupport::DebugCapture capture;
  Dovk::Core::terminate();
  const std::vector<std::string> expected = {
      "** DovkLog " + std::string(91, '*'),
      framed("* Module     : ", "DovkCore", 85),
      framed("* ", "terminate", 98),
      "Release Singleton [CAsyncMemory] ",
      "Release Singleton [CDelayDeleteMgr] ",
      "Release Singleton [CDeveMenuMgr] ",
      "Release Singleton [CTaskMgr] ",
      framed("* ", "....", 98),
      std::string(102, '*'),
  };
  EXPECT_EQ(testsupport::splitLines(capture.text()), expected);
}

TEST(CoreModule, InitializeClearsTheQuitFlagAndFillsTheTables) {
  g_engineQuitFlag = true;
  Dovk::Core::initialize();
  EXPECT_FALSE(g_engineQuitFlag.load());
  EXPECT_FLOAT_EQ(Dovk::Core::g_sinTable[90], 1.0f);
  // Index 900 is 90 degrees, so this table has steps of a tenth of a degree. A float cannot hold
  // pi / 2 exactly, which makes the cosine tiny but not zero; it is therefore compared with the
  // same expression and not with 0.
  EXPECT_FLOAT_EQ(Dovk::Core::g_cosTableFine[900], std::cos(90.0f * 0.017453292f));
  Dovk::Core::SMatrix44 identity{};
  Dovk::Core::getIdentityMatrix(identity);
  EXPECT_EQ(identity.m[2][2], 1.0f);
  EXPECT_EQ(identity.m[2][3], 0.0f);
  Dovk::Core::terminate();
}

TEST(CoreSingleton, SecondCreateReportsAndReplacesReleaseOfNothingOnlyReports) {
  testsupport::DebugCapture capture;
  Dovk::Core::CTaskMgr::create();
  Dovk::Core::CTaskMgr* first = Dovk::Core::CTaskMgr::s_singleton;
  capture.clear();
  Dovk::Core::CTaskMgr::create();
  EXPECT_NE(Dovk::Core::CTaskMgr::s_singleton, first);  // the second instance replaces the first
  // create replaces the pointer without destroying the old instance, so the test does it by hand
  // through the saved address: destructor first, then the memory.
  first->~CTaskMgr();
  cv::memory::free(first);
  const std::string second = capture.text();
  EXPECT_NE(second.find("Dovk::Core::CTaskMgr::create: assert >\ns_singleton==NULL\n... is false.\n"),
            std::string::npos)
      << second;
  EXPECT_NE(second.find("Create Singleton [CTaskMgr] \n"), std::string::npos);
  Dovk::Core::CTaskMgr::release();
  EXPECT_EQ(Dovk::Core::CTaskMgr::s_singleton, nullptr);

  capture.clear();
  Dovk::Core::CTaskMgr::release();
  const std::string nothing = capture.text();
  EXPECT_NE(nothing.find("Dovk::Core::CTaskMgr::release: assert >\ns_singleton!=NULL\n... is false.\n"),
            std::string::npos)
      << nothing;
  EXPECT_NE(nothing.find("Release Singleton [CTaskMgr] \n"), std::string::npos);
  EXPECT_EQ(Dovk::Core::CTaskMgr::s_singleton, nullptr);
}

}  // namespace
