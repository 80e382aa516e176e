// The developer view: the menu's input record from pad 0, the paging chords of button 7, the
// pad taken from the game while a page uses the input, the load histories and the heap page.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <tuple>

#include "source/Core/Debug/DeveMenu.h"
#include "source/Core/system/VirtualVBlank.h"
#include "source/DeveView/DeveView.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/GraUtil/GraUtil.h"
#include "source/GraUtil/font/MojiFont.h"
#include "source/GraUtil/font/MojiFontDraw.h"
#include "source/Input/Pad.h"
#include "tests/source/Gra/GraFixture.h"
#include "tools/lib/MojiFontWriter.h"
#include "tools/lib/TgaWriter.h"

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

// A page that shows one text item.
class CTextPage : public Dovk::Core::Debug::CDeveTextMenu {
 public:
  bool update(SDeveInput*) override { return false; }
  void draw() override { print(10, 20, 0xFF00FF00u, "Ab"); }
};

// The view's draw pass with a text context, on the recording device: what reaches the device.
struct DeveViewDrawTest : DeveViewTest {
  DeveViewDrawTest() {
    Dovk::Framework::GraUtil::initialize();
    tools::MojiFontFile file;
    file.imageWidth = 64;
    file.imageHeight = 32;
    file.cellWidth = 8;
    file.cellHeight = 16;
    file.glyphs = {{0, ' ', 0, 3}, {1, 'A', 1, 5}, {2, 'b', 0, 4}};
    tools::TgaImage image;
    image.width = 64;
    image.height = 32;
    image.rows.assign(64 * 32 * 4, 0xFF);
    file.image = tools::writeTga(image);
    const std::vector<std::uint8_t> bytes = tools::writeMojiFont(file);
    EXPECT_TRUE(font.setFontData(bytes.data(), bytes.size()));
    view().text_ = new Dovk::Framework::GraUtil::CMojiFontDraw(&font);
    page = new CTextPage;
    CDeveMenuMgr::s_singleton->addPage(page);
    CDeveMenuMgr::s_singleton->setCurrentPage(page);
  }
  ~DeveViewDrawTest() override {
    // The context goes before the font it draws with.
    delete view().text_;
    view().text_ = nullptr;
    Dovk::Framework::GraUtil::terminate();
  }
  struct SPrimitive {
    platform::gfx::Topology topology;
    std::vector<Dovk::Framework::GraUtil::SVertexVC> vertices;
  };
  // Every draw of coloured vertices (16 bytes a vertex). Draws go through the shared index
  // buffer of identity indices: the vertices start at the base vertex plus the first index.
  std::vector<SPrimitive> colouredDraws() const {
    using Dovk::Framework::GraUtil::SVertexVC;
    std::vector<SPrimitive> out;
    for (const auto& draw : backend.draws()) {
      if (draw.stride != sizeof(SVertexVC)) continue;
      const std::size_t first = draw.indexed ? static_cast<std::size_t>(draw.baseVertex) + draw.start : draw.start;
      if ((first + draw.count) * sizeof(SVertexVC) > draw.vertexBytes.size()) {
        ADD_FAILURE() << "a draw past its vertex data";
        continue;
      }
      SPrimitive primitive{draw.topology, std::vector<SVertexVC>(draw.count)};
      std::memcpy(primitive.vertices.data(), draw.vertexBytes.data() + first * sizeof(SVertexVC),
                  draw.count * sizeof(SVertexVC));
      out.push_back(std::move(primitive));
    }
    return out;
  }
  // Line segments of one colour as (x0, y0, x1, y1).
  std::set<std::tuple<float, float, float, float>> lines(std::uint32_t colour) const {
    std::set<std::tuple<float, float, float, float>> out;
    for (const SPrimitive& p : colouredDraws()) {
      if (p.topology != platform::gfx::Topology::LineList) continue;
      for (std::size_t i = 0; i + 1 < p.vertices.size(); i += 2) {
        if (p.vertices[i].colour != colour) continue;
        out.insert({p.vertices[i].x, p.vertices[i].y, p.vertices[i + 1].x, p.vertices[i + 1].y});
      }
    }
    return out;
  }
  // Filled boxes of one colour as (left, top, right, bottom): a strip of four, or six vertices of
  // a list that quads sharing their state were joined into (0 1 2, 2 1 3 of the strip).
  std::set<std::tuple<float, float, float, float>> boxes(std::uint32_t colour) const {
    std::set<std::tuple<float, float, float, float>> out;
    for (const SPrimitive& p : colouredDraws()) {
      const auto& v = p.vertices;
      if (p.topology == platform::gfx::Topology::TriangleStrip && v.size() == 4) {
        if (v[0].colour == colour) out.insert({v[0].x, v[0].y, v[3].x, v[3].y});
        continue;
      }
      if (p.topology != platform::gfx::Topology::TriangleList) continue;
      for (std::size_t i = 0; i + 6 <= v.size(); i += 6) {
        if (v[i].colour == colour) out.insert({v[i].x, v[i].y, v[i + 5].x, v[i + 5].y});
      }
    }
    return out;
  }
  Dovk::Framework::GraUtil::CMojiFont font;
  CTextPage* page = nullptr;
};

TEST_F(DeveViewDrawTest, ItemsBackgroundBarsAndLineGraphsReachTheDevice) {
  for (auto& history : view().histories_) history.assign(4, 0.0f);
  view().historyPosition_ = 1;
  view().memoryHistoryPosition_ = 1;
  view().histories_[CDeveView::HISTORY_CPU] = {10.0f, 50.0f, 20.0f, 30.0f};
  view().histories_[CDeveView::HISTORY_GPU] = {0.0f, 125.0f, 0.0f, 0.0f};
  view().graphs_[CDeveView::GRAPH_LOAD_BARS] = {true, 10.0f, 100.0f, 20.0f, 40.0f};
  view().graphs_[CDeveView::GRAPH_LOAD_LINES] = {true, 100.0f, 100.0f, 120.0f, 40.0f};
  // The engine's frame clock stands still at 1234 frames: the ticks sit 34 pixels in from 50.
  Dovk::Core::System::closeVirtualVBlank();
  Dovk::Core::System::g_virtualVBlank.m_vblankCount[0] = 1234;
  backend.clearLog();
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    backend.clearLog();
    view().draw();
    // The text's background: the screen's width, down to the text's bottom (y 20 + size 16).
    EXPECT_EQ(boxes(0x80202020u), (std::set<std::tuple<float, float, float, float>>{{0.0f, 0.0f, 320.0f, 36.0f}}));
    // Bars from the bottom (y 140): processor 50 % in its colour, graphics 125 % in the colour of a
    // full bar, kept inside the area.
    EXPECT_EQ(boxes(0x80800000u), (std::set<std::tuple<float, float, float, float>>{{10.0f, 120.0f, 30.0f, 140.0f}}));
    EXPECT_EQ(boxes(0x800000FFu), (std::set<std::tuple<float, float, float, float>>{{33.0f, 100.0f, 53.0f, 140.0f}}));
    // Vertical ticks every 50 pixels from the right edge (220), shifted by the frame clock.
    EXPECT_EQ(lines(0x80808080u), (std::set<std::tuple<float, float, float, float>>{{186.0f, 100.0f, 186.0f, 140.0f},
                                                                                    {136.0f, 100.0f, 136.0f, 140.0f}}));
    // The processor history from its oldest sample (after position 1), one pixel a sample.
    EXPECT_EQ(lines(0x80800000u), (std::set<std::tuple<float, float, float, float>>{{100.0f, 132.0f, 101.0f, 128.0f},
                                                                                    {101.0f, 128.0f, 102.0f, 136.0f},
                                                                                    {102.0f, 136.0f, 103.0f, 120.0f},
                                                                                    {10.0f, 120.0f, 30.0f, 120.0f}}));
  }
  // The text item: its two glyphs in its colour (the texture draws of the font).
  std::size_t textured = 0;
  for (const auto& draw : backend.draws()) textured += draw.resources[0] != nullptr ? 1 : 0;
  EXPECT_GE(textured, 1u);
}

}  // namespace
