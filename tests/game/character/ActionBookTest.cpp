// The book and bookshelf player actions on the girl standing on stage 101: when each may start,
// what the book action takes into her hands and which sound it makes, and how long she stays in
// bookshelf mode. The shelves here are small doubles with a substitute map and working zones; the
// shelf gimmick itself is tested with its actions in the gimmick tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/character/ActionBook.h"
#include "tests/game/character/CharacterTestSupport.h"

namespace Tavrin {
namespace {

using chartest::CharacterFixture;

constexpr int kShelfKind = 5;
constexpr int kBook = 20;
constexpr int kShelf = 30;

// A shelf: a sensor box 200 x 300 standing on its place, whose fixtures all have hitKind, and
// slots looked up as the gimmicks keep them (a missing one is kept empty).
class clsShelfDouble : public maptest::clsTestGimmick {
 public:
  int getFixtureHitKind(const b2Fixture*) const override { return hitKind; }
  clsMapGimmick* getSubstitute(int key) override { return slots[key]; }
  int hitKind = 5;
  std::map<int, clsMapGimmick*> slots;
};

clsMapGimmick* buildWithShelves(const stcMapGimmick* record, clsMap* map, void* memory) {
  if (record->kind != kShelfKind) return chartest::buildStageGimmick(record, map, memory);
  return maptest::placeTestGimmick<clsShelfDouble>(record, map, memory, b2_staticBody, [](clsShelfDouble*, b2Body* b) {
    objecttest::addBox(b, 200.0f, 300.0f, 0.0f, 150.0f, nullptr, true);
  });
}

stcMapGimmick placed(int localId, int kind, int x, int y) {
  stcMapGimmick r = maptest::makeGimmickRecord(101 * 10000 + localId, 101);
  r.kind = kind;
  r.layer = 3;
  r.posX = -x;
  r.posY = -y;
  return r;
}

class ActionBookTest : public CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    g_mapGimmickFactory = buildWithShelves;
    for (int id : {69, 139}) {
      stcSeString se{};
      se.id = id;
      std::snprintf(se.eventName, sizeof se.eventName, "se%d", id);
      g_dbTables.seStrings.push_back(se);
    }
  }
  // The girl standing at x 0 inside a shelf, with four books far to the side (local ids 20 to
  // 23, of sequences 1000, 1051, 1014 and 1052).
  void standAtShelf() {
    std::vector<stcMapGimmick> records;
    const int sequences[] = {1000, 1051, 1014, 1052};
    for (int i = 0; i < 4; ++i) {
      stcMapGimmick book = placed(kBook + i, 0, 1500 + 100 * i, 2000);
      book.animeSeq = sequences[i];
      records.push_back(book);
    }
    records.push_back(placed(kShelf, kShelfKind, 0, 0));
    buildStage(records);
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(30);
  }
  // A body put somewhere else is awake there, as one that went there is: its contacts follow.
  void moveGirl(float x, float y) {
    girl.setPosition(clsVector3{x, y, 0.0f, 1.0f}, false);
    girl.getBody()->SetAwake(true);
  }
  clsMapGimmick* gimmick(int localId) const { return map.findGimmick(101 * 10000 + localId); }
  clsShelfDouble& shelf() const { return dynamic_cast<clsShelfDouble&>(*gimmick(kShelf)); }
  std::vector<std::string> soundNames() const {
    std::vector<std::string> names;
    for (const chartest::stcSoundCall& call : sounds) names.push_back(call.what);
    return names;
  }
};

TEST_F(ActionBookTest, TheBookIsTakenInTheFirstUpdateWithTheSoundOfItsKind) {
  standAtShelf();
  struct Case {
    int localId;
    const char* sound;
  };
  for (const Case& c :
       {Case{kBook, "se69"}, Case{kBook + 1, "se139"}, Case{kBook + 2, "se139"}, Case{kBook + 3, "se139"}}) {
    SCOPED_TRACE(c.localId);
    clsMapGimmick* book = gimmick(c.localId);
    ASSERT_TRUE(girl.startAction(ACTION_BOOK, 0, book));
    EXPECT_EQ(girl.getActionFlags(), 2u) << "held in place";
    EXPECT_EQ(girl.heldItem_, nullptr) << "not before its update";
    sounds.clear();
    frame();
    EXPECT_EQ(girl.heldItem_, book);
    EXPECT_EQ(book->bookState, 1);
    EXPECT_TRUE(book->isDisabled());
    EXPECT_EQ(girl.currentActionId(), -1) << "finished in the update that took the book";
    const std::vector<std::string> names = soundNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string(c.sound)), 1);
    girl.dropItem();
    frames(5);
  }
}

TEST_F(ActionBookTest, TheBookRefusesFullHandsTheAirAndAnUncontrolledGirlAndAStepWaitsForEver) {
  standAtShelf();
  clsMapGimmick* book = gimmick(kBook);
  struct Case {
    const char* what;
    bool controllable;
    float lift;  // above the floor
    bool holding;
    bool starts;
  };
  // In the air last: she is still falling afterwards.
  const Case cases[] = {
      {"free", true, 0.0f, false, true},
      {"not controllable", false, 0.0f, false, false},
      {"hands full", true, 0.0f, true, false},
      {"in the air", true, 400.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    girl.controllable_ = c.controllable;
    moveGirl(0.0f, 1.0f + c.lift);
    girl.heldItem_ = c.holding ? gimmick(kBook + 1) : nullptr;
    frame();
    std::shared_ptr<clsAction> action = createAction(&girl, ACTION_BOOK, 0, book, nullptr);
    EXPECT_EQ(action != nullptr, c.starts);
    girl.heldItem_ = nullptr;
  }

  girl.controllable_ = true;
  frames(90);
  ASSERT_TRUE(girl.startAction(ACTION_BOOK, 1, book));
  frames(20);
  EXPECT_EQ(girl.currentActionId(), ACTION_BOOK) << "a step other than 0 never finishes by itself";
  EXPECT_EQ(girl.heldItem_, nullptr);
  EXPECT_FALSE(book->isDisabled());
}

TEST_F(ActionBookTest, TheBookshelfStartsOnlyWithASlotTheShelfDoesNotFillAndKeepsAnEmptyEntryOfItsLookUp) {
  standAtShelf();
  clsShelfDouble& s = shelf();
  for (int slot = 0; slot < 5; ++slot) s.slots[slot] = &s;
  EXPECT_FALSE(createAction(&girl, ACTION_BOOKSHELF, 0, &s, nullptr)) << "every slot filled by the shelf";
  s.slots.erase(3);
  EXPECT_TRUE(createAction(&girl, ACTION_BOOKSHELF, 0, &s, nullptr));
  ASSERT_EQ(s.slots.count(3), 1u);
  EXPECT_EQ(s.slots.at(3), nullptr);
  s.slots[3] = gimmick(kBook);
  EXPECT_TRUE(createAction(&girl, ACTION_BOOKSHELF, 0, &s, nullptr)) << "a slot holding a book counts";
  // Its end puts her back to walking.
  std::shared_ptr<clsAction> mode = createAction(&girl, ACTION_BOOKSHELF, 0, &s, nullptr);
  ASSERT_TRUE(mode);
  girl.state_ = CHARA_STATE_STANDING;
  mode->end();
  EXPECT_EQ(girl.state_, CHARA_STATE_WALK_START);
  girl.controllable_ = false;
  EXPECT_FALSE(createAction(&girl, ACTION_BOOKSHELF, 0, &s, nullptr));
  girl.controllable_ = true;
  EXPECT_FALSE(createAction(&girl, ACTION_BOOKSHELF, 0, nullptr, nullptr)) << "no shelf to stand at";
}

TEST_F(ActionBookTest, BookshelfModeLastsWhileSheTouchesEveryWorkingZone) {
  struct Case {
    const char* what;
    int hitKind;
    bool endsWhenSheLeaves;
  };
  standAtShelf();
  // The case that disables her last.
  for (const Case& c : {Case{"working zones", 5, true}, Case{"no working zone", 0, false}}) {
    SCOPED_TRACE(c.what);
    moveGirl(0.0f, 1.0f);
    frames(10);
    shelf().hitKind = c.hitKind;
    ASSERT_TRUE(girl.startAction(ACTION_BOOKSHELF, 0, &shelf()));
    frames(10);
    EXPECT_EQ(girl.currentActionId(), ACTION_BOOKSHELF) << "while she stands in it";
    moveGirl(800.0f, 1.0f);
    frames(10);
    EXPECT_EQ(girl.currentActionId() == ACTION_BOOKSHELF, !c.endsWhenSheLeaves);
    if (!c.endsWhenSheLeaves) {
      (void)girl.setDisable(true);
      frame();
      EXPECT_EQ(girl.currentActionId(), -1) << "until she is disabled";
    }
  }
}

TEST_F(ActionBookTest, BookshelfModeEndsWhenItsShelfIsGone) {
  standAtShelf();
  ASSERT_TRUE(girl.startAction(ACTION_BOOKSHELF, 0, &shelf()));
  frames(5);
  ASSERT_EQ(girl.currentActionId(), ACTION_BOOKSHELF);
  // Rebuilt in its own memory: a shelf of the stage again, but not the one she stood at.
  ASSERT_TRUE(map.requestRespawn(101 * 10000 + kShelf));
  map.runRespawns();
  frame();
  EXPECT_EQ(girl.currentActionId(), -1) << "she stands at what is gone";
}

}  // namespace
}  // namespace Tavrin
