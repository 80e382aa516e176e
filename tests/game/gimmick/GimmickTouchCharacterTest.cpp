// Touch triggers meeting the real player character: a gimmick slab built by the gimmick module
// from its record, the girl standing on it, moved by the pad; the trigger reads what the player
// character shows (facing, turn, height, input), not what a stand-in would write.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "game/gimmick/GimmickAction.h"
#include "game/gimmick/GimmickInvoker.h"
#include "game/gimmick/GimmickShape.h"
#include "tests/game/character/CharacterTestSupport.h"
#include "tools/lib/GimmickRecordWriter.h"

namespace Tavrin {
namespace {

constexpr int kSlab = 1010030;

class GimmickTouchCharacterTest : public chartest::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    g_mapGimmickFactory = chartest::buildStageOrShapeGimmick;
  }
  void TearDown() override {
    holdStick(0);
    Dovk::Input::g_pads[0].m_leftY = 0;
    holdButton(BUTTON_UP, false);
    CharacterFixture::TearDown();
  }

  // A static slab 400 wide and 20 high on the floor whose Touching trigger has the arguments;
  // every firing queues one request of an action that waits longer than any test.
  void buildSlab(const std::vector<std::pair<int, int>>& args) {
    stcMapGimmick slab = tools::gimmickRecord(101, kSlab % 10000, MAP_GIMMICK_KIND_SHAPE, -200, 0);
    slab.shapeType = SHAPE_TYPE_BOX;
    tools::setPoint(slab, 1, 400, 20);
    slab.bodyType = 0;
    slab.invokers[0] = tools::invokerSlot(INVOKER_TOUCHING);
    for (const auto& [index, value] : args) slab.invokers[0].args[index] = value;
    slab.actions[0] = tools::actionSlot(0, {0});
    slab.actions[0].delay = 100000;
    buildStage({slab});
  }
  clsGimmick* slab() const { return dynamic_cast<clsGimmick*>(map.findGimmick(kSlab)); }
  std::size_t firings() const { return slab()->actions()[0]->queuedCount(); }
};

TEST_F(GimmickTouchCharacterTest, TouchConditionsOnThePlayerCharacter) {
  // The girl stands on the slab facing +1 when each case begins; the height arguments are counted
  // from where she stands (a whole number of pixels above the slab's place).
  struct Case {
    const char* name;
    std::function<std::vector<std::pair<int, int>>(int height)> args;
    std::function<void()> input;  // on the pad
    int frames;
    int fires;
  };
  const auto none = [] {};
  const Case cases[] = {
      {"facing +1 asked, facing +1",
       [](int) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_FACING, 1}};
       },
       none, 5, 5},
      {"facing -1 asked, facing +1",
       [](int) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_FACING, -1}};
       },
       none, 5, 0},
      {"facing -1 asked, the turn toward -1 begins",
       [](int) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_FACING, -1}};
       },
       [] { Dovk::Input::g_pads[0].m_leftX = 125; }, 1, 1},
      {"at least her height",
       [](int h) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_LOWEST, h}};
       },
       none, 5, 5},
      {"at least one above her",
       [](int h) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_LOWEST, h + 1}};
       },
       none, 5, 0},
      {"at most her height",
       [](int h) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_HIGHEST, h}};
       },
       none, 5, 5},
      {"at most one below her",
       [](int h) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_HIGHEST, h - 1}};
       },
       none, 5, 0},
      {"Up asked, Up held",
       [](int) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_UP_DOWN, 1}};
       },
       [] { Dovk::Input::g_pads[0].m_held |= 1u << BUTTON_UP; }, 5, 5},
      {"Up asked, the stick up",
       [](int) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_UP_DOWN, 1}};
       },
       [] { Dovk::Input::g_pads[0].m_leftY = -125; }, 5, 5},
      {"Up asked, nothing held",
       [](int) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_UP_DOWN, 1}};
       },
       none, 5, 0},
      {"Down asked, the stick down",
       [](int) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_UP_DOWN, 0}};
       },
       [] { Dovk::Input::g_pads[0].m_leftY = 125; }, 5, 5},
      {"Down asked, Up held",
       [](int) {
         return std::vector<std::pair<int, int>>{{TOUCH_ARG_UP_DOWN, -1}};
       },
       [] { Dovk::Input::g_pads[0].m_held |= 1u << BUTTON_UP; }, 5, 0},
  };
  // Where she stands on the slab, as the trigger measures it.
  buildSlab({});
  place(girl, CHARA_TYPE_GIRL, 0.0f, 25.0f, true);
  frames(40);
  const int height = static_cast<int>(std::trunc(girl.getPosition().y - slab()->getPosition().y));
  girl.release();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    buildSlab(c.args(height));
    place(girl, CHARA_TYPE_GIRL, 0.0f, 25.0f, true);
    girl.setFacing(false);
    frames(40);
    ASSERT_EQ(girl.state_, CHARA_STATE_STANDING);
    ASSERT_EQ(getCharacterFacing(&girl), 1);
    const std::size_t before = firings();
    c.input();
    frames(c.frames);
    EXPECT_EQ(firings() - before, static_cast<std::size_t>(c.fires));
    holdStick(0);
    Dovk::Input::g_pads[0].m_leftY = 0;
    holdButton(BUTTON_UP, false);
    girl.release();
  }
}

// The girl's turn: while her turn motion plays, the facing asked of her does not count, in either
// half of the turn.
TEST_F(GimmickTouchCharacterTest, TheTurningGirlPassesEveryFacingTest) {
  for (const int asked : {1, -1}) {
    SCOPED_TRACE(asked);
    map.release();
    buildSlab({{TOUCH_ARG_FACING, asked}});
    place(girl, CHARA_TYPE_GIRL, 0.0f, 25.0f, true);
    girl.setFacing(false);
    frames(40);
    ASSERT_EQ(getCharacterFacing(&girl), 1);
    holdStick(125);
    int turning = 0;
    for (int i = 0; i < 40 && (turning == 0 || girl.state_ == CHARA_STATE_TURNING); ++i) {
      const std::size_t before = firings();
      frame();
      if (std::abs(girl.getAnimeMotion()) != 30) continue;
      ++turning;
      EXPECT_EQ(firings() - before, 1u) << "turn frame " << turning << ", facing " << getCharacterFacing(&girl);
    }
    EXPECT_GE(turning, 8);
    holdStick(0);
    girl.release();
  }
}

}  // namespace
}  // namespace Tavrin
