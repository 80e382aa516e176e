// The developer view: the menu's input record from pad 0, the paging chords of button 7, the
// pad taken from the game while a page uses the input, the load histories and the heap page.
#include <gtest/gtest.h>

#include "source/Core/Debug/DeveMenu.h"
#include "source/DeveView/DeveView.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Input/Pad.h"
#include "tests/source/Gra/GraFixture.h"

namespace {

using namespace Dovk::Framework::DeveView;
using Dovk::Core::Debug::CDeveMenu;
using Dovk::Core::Debug::CDeveMenuMgr;
using Dovk::Core::Debug::SDeveInput;
using Dovk::Input::CPad;

constexpr std::uint32_t bit(int b) { return 1u << b; }

// A page that takes every input it sees.
class CGreedyPage : public Dovk::Core::Debug::CDeveTextMenu {
 public:
  bool update(SDeveInput* input) override {
    ++updates;
    for (auto& button : input->buttons) button = 0;
    input->consumed = true;
    return false;
  }
  void draw() override {}
  int updates = 0;
};

struct DeveViewTest : gratest::GraFixture {
  DeveViewTest() {
    start();
    initialize();
    // Entries: 0 empty, 1 profiler, 2 "GraTex Info", 3 "Gmem Heap Info", 4 the greedy page.
    greedy = new CGreedyPage;
    CDeveMenuMgr::s_singleton->addPage(greedy);
  }
  ~DeveViewTest() override { terminate(); }
  CDeveView& view() { return *CDeveView::s_singleton; }
  // One frame of pad 0 with these words.
  CPad frame(std::uint32_t held, std::uint32_t pressed, std::uint32_t repeat = 0) {
    CPad pad;
    pad.m_held = held;
    pad.m_pressed = pressed;
    pad.m_repeat = repeat;
    view().update(pad);
    return pad;
  }
  std::int32_t entries() const { return static_cast<std::int32_t>(CDeveMenuMgr::s_singleton->pages().size()); }
  CGreedyPage* greedy = nullptr;
};

TEST_F(DeveViewTest, InputRecordTakesRepeatHeldAndPressedInTheMenusButtonOrder) {
  // Byte k of a group is pad bit 2, 3, 0, 1, 14, 13, 12, 15, 8, 9, 10, 11, 6, 7, 4, 5.
  frame(bit(2) | bit(15), bit(5), bit(14));
  const SDeveInput& input = view().lastInput();
  std::vector<int> set;
  for (int i = 0; i < 64; ++i) {
    if (input.buttons[i] != 0) set.push_back(i);
  }
  EXPECT_EQ(set, (std::vector<int>{16 + 4, 32 + 0, 32 + 7, 48 + 15}));
}

TEST_F(DeveViewTest, WithNoPageSelectedThePadPassesToTheGameUntouched) {
  const CPad pad = frame(bit(0) | bit(3), bit(3), bit(3));
  EXPECT_EQ(pad.m_held, bit(0) | bit(3));
  EXPECT_EQ(pad.m_pressed, bit(3));
  EXPECT_EQ(pad.m_repeat, bit(3));
  EXPECT_EQ(CDeveMenuMgr::s_singleton->currentPage(), nullptr);
  EXPECT_EQ(greedy->updates, 0);
}

TEST_F(DeveViewTest, ChordsPageThroughTheMenuAndAConsumingPageHidesThePadUntilPagedBack) {
  CPad pad = frame(bit(7), bit(0));
  EXPECT_EQ(view().menuPosition(), 1) << "the first registered page";
  EXPECT_EQ(CDeveMenuMgr::s_singleton->currentPage(), CDeveMenuMgr::s_singleton->pages()[1]);
  EXPECT_TRUE(view().menuShown());
  EXPECT_EQ(pad.m_held, bit(7)) << "the profiler takes nothing";
  for (int step = 2; step <= 4; ++step) pad = frame(bit(7), bit(0));
  ASSERT_EQ(CDeveMenuMgr::s_singleton->currentPage(), greedy);
  EXPECT_EQ(pad.m_held | pad.m_pressed | pad.m_repeat, 0u);
  pad = frame(bit(1) | bit(4), bit(4), bit(4));  // the game would see these without the page
  EXPECT_EQ(pad.m_held | pad.m_pressed | pad.m_repeat, 0u);
  EXPECT_EQ(greedy->updates, 2);
  for (int step = 3; step >= 0; --step) pad = frame(bit(7), bit(1));
  EXPECT_EQ(view().menuPosition(), 0);
  EXPECT_EQ(CDeveMenuMgr::s_singleton->currentPage(), nullptr);
  EXPECT_FALSE(view().menuShown());
  pad = frame(bit(4), bit(4));
  EXPECT_EQ(pad.m_held, bit(4)) << "paged back to the empty entry: the game has the pad again";
  frame(bit(7), bit(1));
  EXPECT_EQ(view().menuPosition(), entries() - 1) << "back from the empty entry wraps to the last";
  frame(bit(7), bit(0));
  EXPECT_EQ(view().menuPosition(), 0) << "on from the last wraps to the empty entry";
  frame(bit(7), bit(6));
  EXPECT_EQ(view().menuPosition(), 1) << "button 6 shows the menu from its first page";
  EXPECT_TRUE(view().menuShown());
}

TEST_F(DeveViewTest, HistoriesAdvanceEveryIntervalAndWrapAtTheirLength) {
  for (auto& history : view().histories_) history.assign(3, 0.0f);
  view().interval_ = 2;
  view().countdown_ = 2;
  const std::int32_t expected[] = {0, 1, 1, 2, 2, 0};
  for (std::int32_t position : expected) {
    frame(0, 0);
    EXPECT_EQ(view().historyPosition_, position);
    EXPECT_EQ(view().memoryHistoryPosition_, position);
  }
}

TEST_F(DeveViewTest, WithoutATextContextDrawRecordsNothing) {
  for (auto& area : view().graphs_) area = {true, 10, 10, 100, 50};
  view().readOut_ = 1;
  backend.clearLog();
  view().draw();
  EXPECT_TRUE(backend.draws().empty());
  EXPECT_TRUE(view().renderer_->commandList().commands.empty());
}

TEST_F(DeveViewTest, HeapPageListsThePoolsAndReportsOnlyWithButtonFourHeld) {
  CDeveMenu* page = CDeveMenuMgr::s_singleton->pages()[3];
  page->beginFrame();
  page->draw();
  std::vector<std::string> texts;
  for (const auto& item : page->drawItems()) texts.push_back(item.text);
  ASSERT_GE(texts.size(), 9u);
  EXPECT_EQ(texts[0], "Gmem Heap Info");
  EXPECT_EQ(texts[5], "Graphics Heap");
  EXPECT_EQ(texts[6].rfind("GpuLocal:  300000", 0), 0u) << texts[6];  // one 3 MiB unit
  EXPECT_EQ(page->drawItems()[0].colour, 0xfff020d0u);

  SDeveInput input;
  input.buttons[53] = 1;
  page->update(&input);
  EXPECT_FALSE(input.consumed) << "button 4 not held";
  input.buttons[46] = 1;
  capture.clear();
  page->update(&input);
  EXPECT_TRUE(input.consumed);
  EXPECT_EQ(input.buttons[46], 0);
  EXPECT_EQ(capture.text().rfind("Heap\n", 0), 0u);
}

}  // namespace
