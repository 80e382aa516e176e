/*
 * Tests the on-screen profiler, the text pages it draws with and the manager that runs debug
 * pages. Sections are timed through static begin and end calls that reach the one live profiler;
 * update then turns the running sections into the displayed ones, and draw lists those as text
 * items after beginFrame. A fake counter stands in for the clock, so each tick count is exact. The
 * text pages share the rule that printed strings live in a fixed pool until the next beginFrame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "source/Core/Debug/DeveMenu.h"
#include "source/Core/Debug/DeveProfiler.h"
#include "source/Core/system/VirtualVBlank.h"
#include "tests/support/TestSupport.h"

namespace {

using Dovk::Core::Debug::CDeveMenu;
using Dovk::Core::Debug::CDeveMenuMgr;
using Dovk::Core::Debug::CDeveProfiler;
using Dovk::Core::Debug::CDeveTextMenu;

// The clock is declared before the profiler, so it is in place when the profiler is built and
// outlasts it. The vblank rate is global and fixes the period that the percentages refer to.
struct ProfilerFixture : testing::Test {
  testsupport::FakeCounter clock{0};
  CDeveProfiler profiler;
  ProfilerFixture() { g_vblankRate = 60; }
  void timeSection(const char* name, std::uint64_t ticks, bool printOnce = false) {
    CDeveProfiler::begin(name, printOnce);
    clock.advance(ticks);
    CDeveProfiler::end(name);
  }
  std::vector<std::string> screenTexts() {
    std::vector<std::string> texts;
    for (const auto& item : profiler.drawItems()) texts.push_back(item.text != nullptr ? item.text : "(null)");
    return texts;
  }
};

TEST_F(ProfilerFixture, SectionBegunThreeTimesShowsTheCountAndTheSum) {
  timeSection("FileMgr", 1000);
  timeSection("FileMgr", 2000);
  timeSection("FileMgr", 3000);
  profiler.update(nullptr);
  ASSERT_EQ(profiler.displayCount(), 1);
  EXPECT_EQ(profiler.displaySection(0).count(), 3u);
  EXPECT_EQ(profiler.displaySection(0).accumulated, 6000u);
}

// All 48 places are taken before the clock moves, so the first section measures exactly 10 ticks,
// while the name that found no place has nothing to end and gives 0.
TEST_F(ProfilerFixture, FortyNinthSectionIsIgnoredAndItsEndGivesZero) {
  static char names[49][16];
  for (int i = 0; i < 49; ++i) {
    std::snprintf(names[i], sizeof names[i], "S%02d", i);
    CDeveProfiler::begin(names[i], false);
  }
  EXPECT_EQ(profiler.runningCount(), 48);
  clock.advance(10);
  EXPECT_EQ(CDeveProfiler::end(names[48]), 0u);
  EXPECT_EQ(CDeveProfiler::end(names[0]), 10u);
}

// The expected numbers imply 10 ticks per microsecond: at a rate of 60 a period is about 166,666
// ticks, and 166,666 / 10 gives 16666 with the fraction dropped.
TEST_F(ProfilerFixture, WholePeriodShowsAHundredPercentAndItsMicroseconds) {
  timeSection("ANM_CALC", 166'666);
  profiler.update(nullptr);
  profiler.beginFrame();
  profiler.draw();
  const auto texts = screenTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "PROFILER");
  // The name is padded to 12 characters, so the 8 of ANM_CALC are followed by four spaces.
  EXPECT_EQ(texts[1], " 0 100.0% 16666 [ 1] ANM_CALC    \n");
  EXPECT_EQ(profiler.drawItems()[0].colour, 0xFFFF00FFu);
  EXPECT_EQ(profiler.drawItems()[1].x, 120);
  EXPECT_EQ(profiler.drawItems()[1].size, 20);
}

// The sections are begun in reverse alphabetical order, so the order on screen cannot come from
// the order of the calls. Item 0 is the title, which is why the lines start at item 1.
TEST_F(ProfilerFixture, DisplayIsSortedByNameWithLinesTwentyFivePixelsApart) {
  timeSection("ZZZ", 100);
  timeSection("AAA", 100);
  profiler.update(nullptr);
  profiler.beginFrame();
  profiler.draw();
  const auto& items = profiler.drawItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NE(std::string(items[1].text).find("AAA"), std::string::npos);
  EXPECT_EQ(items[1].y, 0);
  EXPECT_NE(std::string(items[2].text).find("ZZZ"), std::string::npos);
  EXPECT_EQ(items[2].y, 25);
}

TEST_F(ProfilerFixture, PrintOnceSectionGoesToTheDebugOutputOnceAndNotOnScreen) {
  testsupport::DebugCapture capture;
  timeSection("FileMgr", 166'666, true);
  profiler.update(nullptr);
  profiler.beginFrame();
  profiler.draw();
  // The exact comparison covers both update and draw, so a second copy of the line from either
  // would fail it.
  EXPECT_EQ(capture.text(), "FileMgr      : 100.0%  16666usec [ 1]\n");
  EXPECT_EQ(screenTexts(), std::vector<std::string>{"PROFILER"});
}

TEST_F(ProfilerFixture, DisabledProfilerMeasuresNothing) {
  profiler.setEnabled(false);
  CDeveProfiler::begin("x", false);
  EXPECT_EQ(profiler.runningCount(), 0);
  EXPECT_EQ(CDeveProfiler::end("x"), 0u);
}

TEST(DeveProfilerSingle, SecondProfilerFailsTheAssertion) {
  CDeveProfiler first;
  // The capture starts after the first profiler exists, so the report found in it comes from
  // building the second. The assertion reports and lets the program go on.
  testsupport::DebugCapture capture;
  { CDeveProfiler second; }
  EXPECT_NE(capture.text().find("s_pOwn_ == NULL"), std::string::npos);
}

// The smallest page that can be created: the tests call print and copyText on it directly, without
// update or draw.
struct TextPage : CDeveTextMenu {
  bool update(Dovk::Core::Debug::SDeveInput*) override { return false; }
  void draw() override {}
};

// Four texts of 1000 characters fit with their terminators, the fifth gets what is left, and from
// then on print still adds an item but with a null text. Code that reads the items must therefore
// expect null.
TEST(DeveTextMenu, FullPoolGivesNullTextsUntilTheNextFrame) {
  TextPage page;
  const std::string line(1000, 'x');
  for (int i = 0; i < 4; ++i) page.print(0, i, 0xFFFFFFFF, "%s", line.c_str());
  page.print(0, 4, 0xFFFFFFFF, "%s", line.c_str());  // cut at the pool's end
  page.print(0, 5, 0xFFFFFFFF, "late");
  const auto& items = page.drawItems();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(std::string(items[0].text), line);
  EXPECT_NE(items[4].text, nullptr);
  EXPECT_LT(std::strlen(items[4].text), 1000u);
  EXPECT_EQ(items[5].text, nullptr);
  EXPECT_EQ(page.copyText("x"), nullptr);
  page.beginFrame();
  page.print(0, 0, 0xFFFFFFFF, "again");
  EXPECT_STREQ(page.drawItems()[0].text, "again");
  // "again" takes 6 bytes with its terminator, so the next text starts on a multiple of 4 only
  // because the position is rounded up.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(page.copyText("abc")) % 4, 0u);
}

TEST(DeveTextMenu, CopyTextNeedsOneSpareByte) {
  TextPage page;
  const std::string almost(CDeveTextMenu::kPoolSize - 2, 'y');  // text + terminator + one spare byte
  EXPECT_NE(page.copyText(almost.c_str()), nullptr);
  page.beginFrame();
  // With its terminator this text would fill the pool to the last byte, which is refused. The
  // beginFrame before it empties the pool, so the length alone decides.
  const std::string exact(CDeveTextMenu::kPoolSize - 1, 'y');
  EXPECT_EQ(page.copyText(exact.c_str()), nullptr);
}

// Counts its calls and prints one item per draw, so the manager's item count equals the number of
// pages drawn.
struct StatePage : CDeveTextMenu {
  int updates = 0;
  int draws = 0;
  bool update(Dovk::Core::Debug::SDeveInput* input) override {
    ++updates;
    // The test passes null to the manager's update, yet a page must still receive an input object.
    EXPECT_NE(input, nullptr);
    return false;
  }
  void draw() override {
    ++draws;
    print(0, 0, 0xFFFFFFFF, "page");
  }
};

// The hidden and the current page both keep the state they were created with, so the difference
// between them comes only from setCurrentPage. The pages are made with new because the manager
// takes them over and deletes them in release.
TEST(DeveMenuMgr, UpdatesRunningAndShownPagesAndDrawsShownAndCurrentOnes) {
  CDeveMenuMgr::create();
  CDeveMenuMgr& mgr = *CDeveMenuMgr::s_singleton;
  auto* hidden = new StatePage;
  auto* running = new StatePage;
  auto* shown = new StatePage;
  auto* current = new StatePage;
  running->setState(CDeveMenu::STATE_RUNNING);
  shown->setState(CDeveMenu::STATE_SHOWN);
  for (auto* page : {hidden, running, shown, current}) mgr.addPage(page);
  mgr.setCurrentPage(current);
  mgr.update(nullptr);
  mgr.collectDrawItems();
  EXPECT_EQ(hidden->updates, 0);
  EXPECT_EQ(running->updates, 1);
  EXPECT_EQ(shown->updates, 1);
  EXPECT_EQ(current->updates, 1);
  EXPECT_EQ(running->draws, 0);
  EXPECT_EQ(shown->draws, 1);
  EXPECT_EQ(current->draws, 1);
  EXPECT_EQ(mgr.drawItems().size(), 2u);
  EXPECT_EQ(mgr.pages().front(), nullptr);  // the empty first entry
  CDeveMenuMgr::release();                  // deletes the pages
}

}  // namespace
