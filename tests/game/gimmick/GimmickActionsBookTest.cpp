// The bookshelf and book actions with the real girl on stage 101: books placed, swapped and taken
// out by her calls, what the shelf shows, the flag and the quest once every slot holds its own
// book, and books that start the stage on the shelf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/framework/FrameworkHooks.h"
#include "game/gimmick/GimmickActionsBook.h"
#include "game/gimmick/GimmickHooks.h"
#include "tests/game/character/CharacterTestSupport.h"
#include "tests/game/gimmick/GimmickTestSupport.h"

namespace Tavrin {
namespace {

constexpr int kShelf = 30;
constexpr int kBookA = 31;
constexpr int kBookB = 32;
constexpr int kShelvedBook = 33;
constexpr int kCompleteFlag = kFlagTimeAttackTrophy;  // its every write asks for the trophy check

stcMapGimmick animated(int localId, int x, int sequence) {
  stcMapGimmick r = tools::gimmickRecord(101, localId, MAP_GIMMICK_KIND_ANIME, x, 600);
  r.animeId = 161500;
  r.animeSeq = sequence;
  return r;
}

// Slots 0 and 1 expect books A and B, slots 2 to 4 are filled by the shelf itself; the girl's call
// runs the shelf action.
stcMapGimmick shelfRecord(int flag, bool quest) {
  stcMapGimmick r = animated(kShelf, 1000, 4);
  r.invokers[0] = tools::invokerSlot(INVOKER_CALL_CHARA);
  r.actions[0] = tools::actionSlot(93, {0});
  r.actions[0].args[0] = kBookA;
  r.actions[0].args[1] = kBookB;
  if (flag != 0) r.actions[0].args[5] = flag;
  for (int slot = 2; slot < 5; ++slot) r.actions[0].args[6 + slot] = 1;
  if (quest) r.actions[0].args[11] = 1;
  return r;
}

// A book that starts in slot number `slot` of the shelf, run by the trigger of `trigger`.
stcMapGimmick shelvedBook(int slot, int trigger = INVOKER_NONE) {
  stcMapGimmick r = animated(kShelvedBook, 1200, 1007);
  r.invokers[0] = tools::invokerSlot(trigger);
  r.actions[0] = tools::actionSlot(94, {0});
  r.actions[0].args[0] = kShelf;
  r.actions[0].args[1] = slot;
  return r;
}

clsMapGimmick* buildRealGimmicks(const stcMapGimmick* record, clsMap* map, void* memory) {
  if (record->kind == chartest::kFloorKind) return chartest::buildStageGimmick(record, map, memory);
  return buildMapGimmick(record, map, memory);
}

class GimmickActionsBookTest : public chartest::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    g_mapGimmickFactory = buildRealGimmicks;
    savedActors_ = g_gimmickActorFactory;
    g_gimmickActorFactory = [] { return std::make_unique<gimmicktest::clsFakeActor>(); };
    savedGimmickHooks_ = g_gimmickHooks;
    g_gimmickHooks = stcGimmickHooks{};
    g_gimmickHooks.clearTimeAttackQuest = [this](clsGimmickAction_ClearQuest*) { ++questsCleared; };
    savedFrameworkHooks_ = g_frameworkHooks;
    g_frameworkHooks.checkTimeAttackTrophies = [this] { ++flagWrites; };
    for (int id : {56, 68, 69, 138}) {
      stcSeString se{};
      se.id = id;
      std::snprintf(se.eventName, sizeof se.eventName, "se%d", id);
      g_dbTables.seStrings.push_back(se);
    }
  }
  void TearDown() override {
    CharacterFixture::TearDown();
    g_frameworkHooks = savedFrameworkHooks_;
    g_gimmickHooks = savedGimmickHooks_;
    g_gimmickActorFactory = savedActors_;
  }
  void standAtShelf(std::vector<stcMapGimmick> records) {
    buildStage(records);
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(10);
  }
  clsGimmick* gimmick(int localId) const { return dynamic_cast<clsGimmick*>(map.findGimmick(101 * 10000 + localId)); }
  std::map<int, int>& shelfKeys() const {
    return static_cast<gimmicktest::clsFakeActor*>(dynamic_cast<clsMapGimmick_Anime*>(gimmick(kShelf))->actor())
        ->keyParams;
  }
  // The girl calls the shelf's marker of slot `slot` (as the call marker search gives it).
  void callSlot(int slot) {
    girl.callTargetPoint_ = slot;
    girl.callTargetKey_ = -4 - slot;  // two open slots: keys -4 and -5
    sounds.clear();
    gimmick(kShelf)->onCharacterCall(&girl);
  }
  std::vector<std::string> soundsOf(const clsObjectBase& object) const {
    std::vector<std::string> out;
    for (const chartest::stcSoundCall& call : sounds) {
      if (call.object == object.soundObjectId()) out.push_back(call.what);
    }
    return out;
  }

  int flagWrites = 0;
  int questsCleared = 0;

 private:
  GimmickActorFactory savedActors_;
  stcGimmickHooks savedGimmickHooks_;
  stcFrameworkHooks savedFrameworkHooks_;
};

TEST_F(GimmickActionsBookTest, TheGirlPlacesSwapsAndTakesBooksAndTheShelfSetsItsFlagOnceWhenComplete) {
  standAtShelf(
      {shelfRecord(kCompleteFlag, true), animated(kBookA, 1300, 1003), animated(kBookB, 1400, 1004), shelvedBook(2)});
  clsGimmick* shelf = gimmick(kShelf);
  clsGimmick* bookA = gimmick(kBookA);
  clsGimmick* bookB = gimmick(kBookB);
  clsGimmick* shelved = gimmick(kShelvedBook);
  ASSERT_EQ(shelf->getSubstitute(1), shelved) << "started in slot number 2";
  EXPECT_TRUE(shelved->isDisabled());

  // Book A into the empty slot 0: her hands empty, the shelf shows the book's item slot.
  girl.holdItem(bookA);
  callSlot(0);
  EXPECT_EQ(girl.heldItem_, nullptr);
  EXPECT_EQ(shelf->getSubstitute(0), bookA);
  EXPECT_EQ(bookA->bookState, 2);
  EXPECT_TRUE(bookA->isDisabled());
  EXPECT_EQ(shelfKeys()[-4], 1103);
  std::vector<std::string> heard = soundsOf(girl);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "se138"), 1);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "se68"), 1);
  frames(3);
  EXPECT_EQ(getFlag(kCompleteFlag), 0) << "slot 1 holds another book";

  // Book B into slot 1: she takes the book that was there.
  girl.holdItem(bookB);
  callSlot(1);
  EXPECT_EQ(girl.heldItem_, shelved);
  EXPECT_EQ(shelf->getSubstitute(1), bookB);
  EXPECT_EQ(shelfKeys()[-5], 1104);
  frames(10);
  EXPECT_EQ(getFlag(kCompleteFlag), 1);
  EXPECT_EQ(flagWrites, 1) << "a flag already set is not written again";
  EXPECT_EQ(questsCleared, 1);

  // With empty hands she takes book A out again; the shelf is no longer complete.
  girl.dropItem();
  callSlot(0);
  EXPECT_EQ(girl.heldItem_, bookA);
  EXPECT_EQ(shelf->getSubstitute(0), nullptr);
  EXPECT_EQ(shelfKeys()[-4], 0);
  EXPECT_EQ(soundsOf(girl), (std::vector<std::string>{"se69"}));

  // Calling the empty slot with empty hands changes nothing and makes no sound.
  girl.dropItem();
  callSlot(0);
  EXPECT_EQ(girl.heldItem_, nullptr);
  EXPECT_EQ(shelf->getSubstitute(0), nullptr);
  EXPECT_TRUE(soundsOf(girl).empty());
  setFlag(kCompleteFlag, 0);
  frames(3);
  EXPECT_EQ(getFlag(kCompleteFlag), 0);
  EXPECT_EQ(questsCleared, 1);
}

TEST_F(GimmickActionsBookTest, TheShelfsCompletionWritesOnlyANamedFlagAndOnlyInState0) {
  struct Case {
    const char* what;
    int flag;
    int state;
    int expectedWrites;
  };
  const Case cases[] = {
      {"flag named", kCompleteFlag, 0, 1},
      {"flag argument unset", 0, 0, 0},
      {"shelf in another state", kCompleteFlag, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    girl.release();
    map.release();
    resetSaveData();
    flagWrites = 0;
    standAtShelf({shelfRecord(c.flag, false), animated(kBookA, 1300, 1003), animated(kBookB, 1400, 1004)});
    clsGimmick* shelf = gimmick(kShelf);
    shelf->gimmickState = c.state;
    shelf->setSubstitute(0, gimmick(kBookA));
    shelf->setSubstitute(1, gimmick(kBookB));
    callSlot(3);  // the call sets the action running; slot 3 is the shelf's own
    frames(5);
    EXPECT_EQ(flagWrites, c.expectedWrites);
    EXPECT_EQ(getFlag(kCompleteFlag), c.expectedWrites);
    EXPECT_EQ(getFlag(0), 0) << "an unset flag argument names no flag";
    EXPECT_EQ(questsCleared, 0);
  }
}

TEST_F(GimmickActionsBookTest, ABookStartsOnTheShelfOnlyFromTheSetUpTriggerWithTheKeyOfItsPlace) {
  struct Case {
    const char* what;
    stcMapGimmick book;
    int slot;  // of the substitute map; -1 none
    int key;
    bool calledLater = false;  // another gimmick calls the book after the set-up
  };
  stcMapGimmick badShelf = shelvedBook(1);
  badShelf.actions[0].args[0] = 77;
  const Case cases[] = {
      // Two open slots (0 and 1): number 1 is the first of them (key 2 - 0 - 6), number 2 the
      // second (key 2 - 1 - 6).
      {"slot number 1", shelvedBook(1), 0, -4},
      {"slot number 2", shelvedBook(2), 1, -5},
      {"a slot the shelf fills", shelvedBook(4), -1, 0},
      {"another trigger", shelvedBook(1, INVOKER_CALL_GIMMICK), -1, 0, true},
      {"no such shelf", badShelf, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    girl.release();
    map.release();
    standAtShelf({shelfRecord(0, false), c.book});
    clsGimmick* shelf = gimmick(kShelf);
    clsGimmick* book = gimmick(kShelvedBook);
    if (c.calledLater) {
      EXPECT_TRUE(book->onGimmickCall(shelf)) << "the run succeeds, doing nothing";
    }
    for (int slot = 0; slot < 2; ++slot) {
      EXPECT_EQ(shelf->getSubstitute(slot), slot == c.slot ? book : nullptr) << slot;
    }
    EXPECT_EQ(book->bookState, c.slot >= 0 ? 2 : 0);
    EXPECT_EQ(book->isDisabled(), c.slot >= 0);
    if (c.slot >= 0) {
      EXPECT_EQ(shelfKeys().at(c.key), 1107) << "the book's motion 1007";
    } else {
      EXPECT_EQ(shelfKeys().count(-4) + shelfKeys().count(-5), 0u) << "no slot shows a book";
    }
  }
}

}  // namespace
}  // namespace Tavrin
