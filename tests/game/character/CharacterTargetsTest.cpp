// The characters' call targets and lift or colour targets: the order, the searches, the markers,
// the selection with the buttons, and the call.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "game/framework/Cursor.h"
#include "game/script/ScriptStage.h"
#include "game/world/EffectManager.h"
#include "game/world/particle/ParticleSystem.h"

#include "tests/game/character/CharacterTestSupport.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/game/world/EffectBanksSupport.h"

namespace Tavrin {
namespace {

using chartest::CharacterFixture;

// Record ids are built as stage times 10000 plus a local id, so probe 11 of this stage has the id
// 1010011. The tests name probes by the local part, and the smaller id comes first where nothing
// else decides.
constexpr int kTargetsStage = 101;
// Record kind of a probe gimmick: a static box args[0] x args[1] centred on its place (a sensor
// when args[2] is 1) whose answers the test sets.
constexpr int kProbeKind = 10;

// With its default answers a probe is neither called, coloured nor lifted. A test switches on
// callable, hitKind or liftType, and so decides which of the searches may find it.
class clsProbeGimmick : public clsMapGimmick {
 public:
  bool canCallByCharacter(clsCharacter* character) const override {
    // A negative callableBy admits anyone. A null character is not held to callableBy either, so
    // only callable decides for it.
    return callable && (callableBy < 0 || character == nullptr || character->charaType_ == callableBy);
  }
  // Remembers each caller, so that a test can also prove that no call came.
  bool onCharacterCall(clsCharacter* character) override {
    calls.push_back(character);
    return true;
  }
  bool hasActionType(int type) const override { return shelf && type == 93; }
  int getFixtureHitKind(const b2Fixture*) const override { return hitKind; }
  int getLiftType() const override { return liftType; }
  // The map's operator[] adds a null entry for an unknown key, so a slot the test never set
  // answers null. A slot mapped to the shelf itself is the case the bookshelf test treats as
  // empty.
  clsMapGimmick* getSubstitute(int key) override { return substitutes[key]; }
  // All sixteen bits are set, so a test of mask bits never rules a probe out.
  std::uint16_t getMaskBits() const override { return 0xFFFF; }

  bool callable = false;
  int callableBy = -1;
  bool shelf = false;
  int hitKind = 0;
  int liftType = 0;
  std::map<int, clsMapGimmick*> substitutes;
  std::vector<clsCharacter*> calls;
};

// Builds the probe in the memory it is handed. Size, sensor flag and colour come from the record
// and survive a rebuild, while the answers set by a test fall back to their defaults.
clsMapGimmick* buildProbe(const stcMapGimmick* record, clsMap* map, void* memory) {
  auto* g = maptest::placeTestGimmick<clsProbeGimmick>(
      record, map, memory, b2_staticBody, [record](clsProbeGimmick*, b2Body* body) {
        objecttest::addBox(body, static_cast<float>(record->args[0]), static_cast<float>(record->args[1]), 0.0f, 0.0f,
                           nullptr, record->args[2] == 1);
      });
  g->stageMask_ = 1;
  g->setColor(record->color, 0, false);
  return g;
}

// The floor of the character tests, probes, and the game's own gimmicks for kinds 0 to 8.
clsMapGimmick* buildTargetsStageGimmick(const stcMapGimmick* record, clsMap* map, void* memory) {
  // Floor and probe kinds are taken out first. The rest goes to the game's builder, which is how
  // the call button test gets a real gimmick instead of a probe.
  if (record->kind == chartest::kFloorKind) return chartest::buildStageGimmick(record, map, memory);
  if (record->kind == kProbeKind) return buildProbe(record, map, memory);
  return buildMapGimmick(record, map, memory);
}

// Takes the place in world pixels and stores it negated, as records hold it: x 60 becomes posX
// -60. The cast drops fractions. Scale 100 stands for a factor of 1, and the default colour 2
// counts as coloured for both the girl's and the giant's rules.
stcMapGimmick probeRecord(int localId, float x, float y, int w, int h, int colour = 2) {
  stcMapGimmick r = maptest::makeGimmickRecord(kTargetsStage * 10000 + localId, kTargetsStage);
  r.kind = kProbeKind;
  // Group 0 means not linked: probes that share it remain separate targets.
  r.linkGroup = 0;
  r.posX = static_cast<std::int32_t>(-x);
  r.posY = static_cast<std::int32_t>(-y);
  r.args[0] = w;
  r.args[1] = h;
  r.color = colour;
  r.scaleX = 100;
  r.scaleY = 100;
  return r;
}

// An object whose kind and collision mask the test chooses.
class clsMaskedObject : public objecttest::clsTestObject {
 public:
  // Kind and mask vary independently here, which the colour rule needs because some kinds are
  // excused from the mask test.
  clsMaskedObject(int kind, std::uint16_t mask) : clsTestObject(kind), mask_(mask) {}
  std::uint16_t getMaskBits() const override { return mask_; }

 private:
  std::uint16_t mask_;
};

class CharacterTargetsTest : public CharacterFixture {
 protected:
  // The markers are effects: their set is in its bank.
  animetest::clsEffectBanks effectBanks;

  // The base set-up runs first, so the factory chosen here is the one left in force. The actor
  // factory and the mouse bits are globals, hence they are saved before they are replaced.
  void SetUp() override {
    CharacterFixture::SetUp();
    g_mapGimmickFactory = buildTargetsStageGimmick;
    savedActorFactory_ = g_gimmickActorFactory;
    // Gimmicks that ask for an actor get a fake one, so the tests need no animation data for them.
    g_gimmickActorFactory = [] { return std::make_unique<gimmicktest::clsFakeActor>(); };
    savedMouse_ = g_mouseBits;
    g_mouseBits = 0;
  }
  // The base class tears down while the fake actor factory is still installed, and only then do
  // the globals get their former values back.
  void TearDown() override {
    CharacterFixture::TearDown();
    g_gimmickActorFactory = savedActorFactory_;
    g_mouseBits = savedMouse_;
  }

  // Looks the probe up afresh at each use, so it also finds one rebuilt by a respawn. The result
  // is null when the id is missing or belongs to a gimmick that is not a probe.
  clsProbeGimmick* probe(int localId) const {
    return dynamic_cast<clsProbeGimmick*>(map.findGimmick(kTargetsStage * 10000 + localId));
  }
  // A frame with a press of a game button, or with mouse bits.
  void frameWithButton(int button) {
    press(button);
    frame();
  }
  void frameWithMouse(std::uint32_t bits) {
    // The bits hold for exactly one frame and are cleared after it, so one call moves the
    // selection by one step.
    g_mouseBits = bits;
    frame();
    g_mouseBits = 0;
  }
  // A handle without a request gives -1, which matches none of the expected motions, so a vanished
  // effect fails the comparison instead of crashing the test.
  int effectMotion(int handle) const {
    const stcEffectRequest* request = getEffectManager().findRequest(handle);
    return request != nullptr ? request->motion : -1;
  }
  std::vector<clsObject*> candidateObjects(const clsPlayerCharacter& c) const {
    std::vector<clsObject*> out;
    for (const stcTargetCandidate& candidate : c.targetCandidates_) out.push_back(candidate.object);
    return out;
  }
  // Gives one entry per marker in list order, so an owner with several markers appears several
  // times.
  std::vector<clsObjectBase*> markerOwners(const clsPlayerCharacter& c) const {
    std::vector<clsObjectBase*> out;
    for (const auto& marker : c.callMarkers_) out.push_back(marker->owner_);
    return out;
  }

 private:
  GimmickActorFactory savedActorFactory_;
  std::uint32_t savedMouse_ = 0;
};

// ---- the order ----

TEST_F(CharacterTargetsTest, CandidatesSortByPresenceColourCallCharacterAndRecordId) {
  stcMapGimmick a = probeRecord(11, -400.0f, 300.0f, 20, 20);
  stcMapGimmick b = probeRecord(12, -300.0f, 300.0f, 20, 20);
  stcMapGimmick pale = probeRecord(13, -200.0f, 300.0f, 20, 20, 1);
  stcMapGimmick later = probeRecord(14, -100.0f, 300.0f, 20, 20);
  buildStage({a, b, pale, later});
  place(girl, CHARA_TYPE_GIRL, 300.0f, 1.0f, true);
  // The girl, the plain object and probe 13 all have colour 1, so colour cannot decide between
  // them and the rows that pair them test the character rule alone.
  girl.setColor(1, 0, false);
  // Probe 12 is the only callable one. It must come before probe 11 although its id is larger,
  // which shows that being callable outranks the record id.
  probe(12)->callable = true;
  clsBox2DWorld& world = *map.getLayerWorld(3);
  objecttest::clsTestObject plain;
  plain.setColor(1, 0, false);
  b2Body* plainBody = objecttest::makeBody(world, b2_staticBody, 0.0f, 500.0f);
  objecttest::addBox(plainBody, 10.0f, 10.0f);
  setBodyUserData(plainBody, &plain);
  // This body has no user data. Its fixture stands for a candidate without an object, since the
  // fixture comparison has to reach the object through the body.
  b2Body* ownerless = objecttest::makeBody(world, b2_staticBody, 100.0f, 500.0f);
  objecttest::addBox(ownerless, 10.0f, 10.0f);

  clsObject* const none = nullptr;
  struct Case {
    const char* name;
    clsObject* a;
    clsObject* b;
    int expected;
  };
  // A result of -1 puts the first argument earlier, 1 puts it later, and 0 leaves the two tied.
  // Most pairs appear in both directions, so a rule that only works one way round is caught.
  const Case cases[] = {
      {"no object after an object", none, probe(11), 1},
      {"an object before no object", probe(11), none, -1},
      {"two without objects tie", none, none, 0},
      {"colour 2 before colour 1", probe(11), probe(13), -1},
      {"colour 1 after colour 2", probe(13), probe(11), 1},
      {"callable first", probe(12), probe(11), -1},
      {"not callable after callable", probe(11), probe(12), 1},
      {"character after a plain object", &girl, &plain, 1},
      {"plain object before a character", &plain, &girl, -1},
      {"gimmick before a character", probe(13), &girl, -1},
      {"smaller record id first", probe(11), probe(14), -1},
      {"larger record id last", probe(14), probe(11), 1},
      {"equal record ids give 1", probe(11), probe(11), 1},
      {"a gimmick and a plain object tie", probe(13), &plain, 0},
  };
  // The fixture of each object (the body without owner for none).
  const auto fixtureOf = [&](clsObject* o) {
    if (o == nullptr) return ownerless->GetFixtureList();
    // The plain object was linked only from its body to itself, so its body is named here instead
    // of being asked from the object.
    return (o == &plain ? plainBody : o->getBody())->GetFixtureList();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same pair goes through both comparisons, one on fixtures and one on target candidates,
    // because the two lists must agree on one order.
    EXPECT_EQ(compareCallCandidates(fixtureOf(c.a), fixtureOf(c.b)), c.expected);
    stcTargetCandidate ca;
    ca.object = c.a;
    stcTargetCandidate cb;
    cb.object = c.b;
    EXPECT_EQ(compareTargets(ca, cb), c.expected);
  }
  // The plain object dies with this test body while the world lives on until tear-down, so the
  // body must drop its pointer first.
  setBodyUserData(plainBody, nullptr);
}

// ---- call targets ----

TEST_F(CharacterTargetsTest, AShrinkingCallListKeepsItsIndexAndAnIndexAtTheEndSelectsNothing) {
  // Three callable gimmicks above the girl's head, inside the box she calls in.
  buildStage({probeRecord(11, 0.0f, 160.0f, 40, 20), probeRecord(12, 0.0f, 160.0f, 40, 20),
              probeRecord(13, 0.0f, 160.0f, 40, 20)});
  // The three probes share one place and one colour and are all callable, so only their record ids
  // order the list.
  for (int id : {11, 12, 13}) probe(id)->callable = true;
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(3);
  ASSERT_EQ(markerOwners(girl), (std::vector<clsObjectBase*>{probe(11), probe(12), probe(13)}));
  EXPECT_EQ(girl.callTarget_, probe(11));
  // Two presses move the index from 0 to 2. The call target changes within the frame of the press,
  // whereas a lift or colour target waits for the next search.
  frameWithButton(3);
  frameWithButton(3);
  EXPECT_EQ(girl.callIndex_, 2);
  EXPECT_EQ(girl.callTarget_, probe(13));
  EXPECT_TRUE(girl.callIconShown_);
  EXPECT_EQ(girl.callIconAnime_->getMotion(), 1800);
  std::vector<int> motions;
  for (const auto& m : girl.callMarkers_) motions.push_back(effectMotion(m->effect_.handle));
  // The selected marker plays motion 1100 and the others 1110. The call icon likewise has 1800
  // with a selection and 1810 without one.
  EXPECT_EQ(motions, (std::vector<int>{1110, 1110, 1100}));
  // The handle is kept now because the marker that holds it leaves the list in the next step.
  const int goneHandle = girl.callMarkers_[2]->effect_.handle;

  probe(13)->callable = false;
  frame();
  ASSERT_EQ(markerOwners(girl), (std::vector<clsObjectBase*>{probe(11), probe(12)}));
  EXPECT_FALSE(getEffectManager().exists(goneHandle));
  // The list now has two entries and the index is still 2, which is one past the last. That state
  // selects nothing, so no marker shows the selected motion and the icon is hidden.
  EXPECT_EQ(girl.callIndex_, 2);
  EXPECT_EQ(girl.callTarget_, nullptr);
  for (const auto& m : girl.callMarkers_) EXPECT_EQ(effectMotion(m->effect_.handle), 1110);
  EXPECT_FALSE(girl.callIconShown_);
  EXPECT_EQ(girl.callIconAnime_->getMotion(), 1810);
  press(8);  // nothing selected: no call
  frame();
  for (int id : {11, 12, 13}) EXPECT_TRUE(probe(id)->calls.empty());

  // Button 2 steps back from 2 to 1, which is a valid place again, so probe 12 becomes the target.
  frameWithButton(2);
  EXPECT_EQ(girl.callIndex_, 1);
  EXPECT_EQ(girl.callTarget_, probe(12));
}

TEST_F(CharacterTargetsTest, AGimmickRebuiltInItsPlaceGetsAMarkerOfItsOwn) {
  buildStage({probeRecord(11, 0.0f, 160.0f, 40, 20)});
  probe(11)->callable = true;
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  frames(3);
  ASSERT_EQ(girl.callMarkers_.size(), 1u);
  // A respawn builds a new gimmick in the old one's memory.
  ASSERT_TRUE(map.requestRespawn(kTargetsStage * 10000 + 11));
  map.runRespawns();
  // The rebuilt probe starts with callable false, so it has to be made callable again before the
  // next search can mark it.
  probe(11)->callable = true;
  frame();
  ASSERT_EQ(markerOwners(girl), (std::vector<clsObjectBase*>{probe(11)}));
  // The new gimmick has the old address, so the owner check above would also pass for a marker
  // left from the old one. The follow target of the effect tells the two apart.
  const stcEffectRequest* shown = getEffectManager().findRequest(girl.callMarkers_.front()->effect_.handle);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->followTarget, probe(11)) << "the marker follows nothing";
}

TEST_F(CharacterTargetsTest, WhoMayCallWhat) {
  struct Case {
    const char* name;
    int type;
    int flowerFlag;
    int colour;
    int material;
    int callableBy;  // -1 anyone
    bool marked;
  };
  // Each refused row differs from an accepted one in a single condition: colour, material,
  // permitted caller or flower stage. Material 12 and the flower stage divide the two characters
  // in opposite ways.
  const Case cases[] = {
      {"the girl calls a coloured gimmick", CHARA_TYPE_GIRL, 0, 2, 0, -1, true},
      {"the giant calls a coloured gimmick", CHARA_TYPE_GIANT, 0, 2, 0, -1, true},
      {"nobody calls a colourless one", CHARA_TYPE_GIRL, 0, 1, 0, -1, false},
      {"the girl calls material 12", CHARA_TYPE_GIRL, 0, 2, 12, -1, true},
      {"the giant does not call material 12", CHARA_TYPE_GIANT, 0, 2, 12, -1, false},
      {"the girl does not call what only the giant may", CHARA_TYPE_GIRL, 0, 2, 0, CHARA_TYPE_GIANT, false},
      {"the girl calls nothing on a flower stage", CHARA_TYPE_GIRL, 1, 2, 0, -1, false},
      {"the giant calls on a flower stage", CHARA_TYPE_GIANT, 1, 2, 0, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    // A sensor, so that it may stand inside either character's body.
    stcMapGimmick r = probeRecord(11, 0.0f, 100.0f, 40, 20, c.colour);
    r.args[2] = 1;
    r.material = c.material;
    buildStage({r}, c.flowerFlag);
    probe(11)->callable = true;
    probe(11)->callableBy = c.callableBy;
    clsPlayerCharacter& who = c.type == CHARA_TYPE_GIANT ? giant : girl;
    place(who, c.type, 0.0f, 1.0f, true);
    frames(3);
    EXPECT_EQ(markerOwners(who), c.marked ? std::vector<clsObjectBase*>{probe(11)} : std::vector<clsObjectBase*>{});
    EXPECT_EQ(who.callTarget_, c.marked ? probe(11) : nullptr);
    // The character is reused by later rows, so it is released before the next pass releases the
    // map it stands in.
    who.release();
  }
}

TEST_F(CharacterTargetsTest, ABookshelfGetsOneMarkerPerFilledSlotAtItsTableOffsets) {
  struct Case {
    const char* name;
    std::vector<int> emptySlots;  // those the shelf stands in itself
    int hitKind;
    std::vector<int> points;
    std::vector<int> keys;
    std::vector<float> shifts;  // x offsets at x scale 2
  };
  // With n filled slots the keys run in sequence and end at -5: three filled slots give -3, -4, -5
  // and one gives only -5. The points are the slot numbers themselves. A shelf with no filled slot
  // and one with all five filled both get no marker.
  const Case cases[] = {
      {"every slot empty", {0, 1, 2, 3, 4}, 5, {}, {}, {}},
      {"five filled slots", {}, 5, {}, {}, {}},
      {"one filled slot", {0, 1, 3, 4}, 5, {2}, {-5}, {26.0f}},
      {"three filled slots", {1, 3}, 5, {0, 2, 4}, {-3, -4, -5}, {110.0f, 24.0f, -62.0f}},
      {"four filled slots", {2}, 5, {0, 1, 3, 4}, {-2, -3, -4, -5}, {158.0f, 70.0f, -14.0f, -104.0f}},
      {"reached outside its working zone", {1, 3}, 1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    stcMapGimmick shelf = probeRecord(11, 0.0f, 160.0f, 40, 20);
    // The two scales differ from 100 and from each other, so an x offset that was left unscaled or
    // took the y scale would miss the expected place.
    shelf.scaleX = 200;
    shelf.scaleY = 150;
    buildStage({shelf});
    clsProbeGimmick* g = probe(11);
    g->callable = true;
    g->shelf = true;
    // Only hit kind 5 gives markers in this table. The last row keeps a layout that would give
    // three markers and changes just the hit kind to 1, so nothing else can explain the empty
    // list.
    g->hitKind = c.hitKind;
    for (int slot : c.emptySlots) g->substitutes[slot] = g;
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(2);
    std::vector<int> points;
    std::vector<int> keys;
    for (std::size_t i = 0; i < girl.callMarkers_.size(); ++i) {
      const clsMarker& m = *girl.callMarkers_[i];
      EXPECT_EQ(m.owner_, g);
      points.push_back(m.valueA_);
      keys.push_back(m.valueB_);
      // Surplus markers have no expected shift, so the guard avoids reading past the table. The
      // comparison of the points after the loop reports them.
      if (i < c.shifts.size()) {
        EXPECT_NEAR(m.position_.x, c.shifts[i], 0.01f);
      }
      EXPECT_NEAR(m.position_.y, 150.0f, 0.01f);
    }
    EXPECT_EQ(points, c.points);
    EXPECT_EQ(keys, c.keys);
    if (!c.points.empty()) {
      EXPECT_EQ(girl.callTarget_, g);
      EXPECT_EQ(girl.callTargetPoint_, c.points[0]);
      EXPECT_EQ(girl.callTargetKey_, c.keys[0]);
      frameWithButton(3);  // the next slot of the same shelf
      // A single marker wraps back to itself, so the expected entry is 0 for one filled slot and 1
      // otherwise. The target object stays the shelf and only its point and key change.
      const std::size_t next = c.points.size() > 1 ? 1 : 0;
      EXPECT_EQ(girl.callTargetPoint_, c.points[next]);
      EXPECT_EQ(girl.callTargetKey_, c.keys[next]);
    } else {
      EXPECT_EQ(girl.callTarget_, nullptr);
    }
    girl.release();
  }
}

TEST_F(CharacterTargetsTest, TheCallButtonFiresTheCharacterCallTriggerOfTheSelectedGimmick) {
  struct Case {
    const char* name;
    int forType;  // the trigger's character, ARG_NULL_VALUE for any
    bool fires;
  };
  const Case cases[] = {
      {"a trigger for any character", ARG_NULL_VALUE, true},
      {"a trigger for the girl", CHARA_TYPE_GIRL, true},
      {"a trigger for the giant only", CHARA_TYPE_GIANT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    stcMapGimmick button = gimmicktest::switchRecord(11, 0, 160);
    button.invokers[0] = tools::invokerSlot(INVOKER_CALL_CHARA);
    // The first argument of the trigger names the character it listens to, and it limits the
    // selection as well: a trigger for the giant leaves the girl without a target or an icon.
    button.invokers[0].args[0] = c.forType;
    button.actions[0] = tools::actionSlot(0, {0});
    // The action moves the gimmick to state 1, so gimmickState shows whether the trigger fired.
    button.actions[0].state = 1;
    buildStage({button});
    auto* g = dynamic_cast<clsGimmick*>(map.findGimmick(kTargetsStage * 10000 + 11));
    ASSERT_NE(g, nullptr);
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    frames(3);
    EXPECT_EQ(girl.callTarget_, c.fires ? g : nullptr);
    EXPECT_EQ(girl.callIconShown_, c.fires);
    EXPECT_EQ(g->gimmickState, 0);
    frameWithButton(8);
    // The state is read one frame after the press, to leave the trigger time to run its action.
    frame();
    EXPECT_EQ(g->gimmickState, c.fires ? 1 : 0);
    girl.release();
  }
}

// ---- lift and colour targets ----

TEST_F(CharacterTargetsTest, AShrinkingTargetListSelectsItsLastEntry) {
  // Three boxes within the girl's reach, none in her body's way.
  buildStage({probeRecord(11, 60.0f, 30.0f, 20, 20), probeRecord(12, 60.0f, 90.0f, 20, 20),
              probeRecord(13, -60.0f, 60.0f, 20, 20)});
  // Hit kind 1 makes the probes reachable for the girl. They stay uncallable, so they enter the
  // target list but not the call list.
  for (int id : {11, 12, 13}) probe(id)->hitKind = 1;
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  girl.setColor(1, 0, false);
  frames(3);
  ASSERT_EQ(candidateObjects(girl), (std::vector<clsObject*>{probe(11), probe(12), probe(13)}));
  EXPECT_EQ(girl.targetObject_, probe(11));
  frameWithButton(3);
  frameWithButton(3);
  // The second press has already moved the index, but the target object follows only at the next
  // search, which this extra frame runs.
  frame();
  EXPECT_EQ(girl.targetIndex_, 2);
  EXPECT_EQ(girl.targetObject_, probe(13));
  std::vector<int> handles;
  std::vector<int> motions;
  for (const stcTargetCandidate& t : girl.targetCandidates_) {
    EXPECT_TRUE(t.active);
    handles.push_back(t.effect.handle);
    motions.push_back(effectMotion(t.effect.handle));
  }
  // Here the selected target plays motion 1000 and the others 1010.
  EXPECT_EQ(motions, (std::vector<int>{1010, 1010, 1000}));

  probe(13)->hitKind = 0;
  frame();
  ASSERT_EQ(candidateObjects(girl), (std::vector<clsObject*>{probe(11), probe(12)}));
  // Index 2 no longer fits a list of two and is pulled back to 1, the last entry. The call list
  // behaves differently: it keeps its index and selects nothing.
  EXPECT_EQ(girl.targetIndex_, 1);
  EXPECT_EQ(girl.targetObject_, probe(12));
  EXPECT_FALSE(getEffectManager().exists(handles[2]));
  EXPECT_EQ(girl.targetCandidates_[0].effect.handle, handles[0]) << "a target found again keeps its marker";
  EXPECT_EQ(girl.targetCandidates_[1].effect.handle, handles[1]);
  EXPECT_EQ(effectMotion(handles[0]), 1010);
  // The entry that became selected changes from motion 1010 to 1000 under the same handle, so its
  // effect is altered and not started anew.
  EXPECT_EQ(effectMotion(handles[1]), 1000);
}

TEST_F(CharacterTargetsTest, ButtonsAndWheelCycleTheTargetsAtTheNextSearch) {
  buildStage({probeRecord(11, 60.0f, 30.0f, 20, 20), probeRecord(12, 60.0f, 90.0f, 20, 20),
              probeRecord(13, -60.0f, 60.0f, 20, 20)});
  for (int id : {11, 12, 13}) probe(id)->hitKind = 1;
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  girl.setColor(1, 0, false);
  frames(3);
  ASSERT_EQ(girl.targetCandidates_.size(), 3u);
  struct Step {
    const char* name;
    int button;  // -1: the mouse bits instead
    std::uint32_t mouse;
    int index;
  };
  // The steps build on each other from index 0, giving 1, 2, 0, 2, 0, 2. Button 3 and mouse bit
  // 0x100 go forward, button 2 and bit 0x80 go back, and both directions wrap round.
  const Step steps[] = {
      {"next", 3, 0, 1},           {"next again", 3, 0, 2},      {"next wraps", 3, 0, 0},
      {"previous wraps", 2, 0, 2}, {"wheel next", -1, 0x100, 0}, {"wheel previous", -1, 0x80, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    clsObject* before = girl.targetObject_;
    if (step.button >= 0) {
      frameWithButton(step.button);
    } else {
      frameWithMouse(step.mouse);
    }
    EXPECT_EQ(girl.targetIndex_, step.index);
    EXPECT_EQ(girl.targetObject_, before) << "the new choice waits for the next search";
    frame();
    // The candidates are in record id order, 11 to 13, so index i belongs to probe 11 + i.
    EXPECT_EQ(girl.targetObject_, probe(11 + step.index));
    EXPECT_EQ(effectMotion(girl.targetCandidates_[static_cast<std::size_t>(step.index)].effect.handle), 1000);
  }
}

TEST_F(CharacterTargetsTest, LinkedGimmicksAreOneTargetOfTheGirlMarkedAtTheirMiddle) {
  stcMapGimmick low = probeRecord(11, 60.0f, 30.0f, 20, 20);
  stcMapGimmick high = probeRecord(12, 60.0f, 90.0f, 20, 20);
  stcMapGimmick apart = probeRecord(13, -60.0f, 60.0f, 20, 20);
  low.linkGroup = 5;
  high.linkGroup = 5;
  buildStage({low, high, apart});
  for (int id : {11, 12, 13}) probe(id)->hitKind = 1;
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  girl.setColor(1, 0, false);
  frames(3);
  // Probes 11 and 12 share group 5 and count once, represented by probe 11, the first in order.
  // Probe 13 has group 0 and keeps its own entry.
  ASSERT_EQ(candidateObjects(girl), (std::vector<clsObject*>{probe(11), probe(13)}));
  const stcTargetCandidate& merged = girl.targetCandidates_[0];
  EXPECT_NEAR(merged.x, 60.0f, 0.01f);
  // The merged marker stands halfway between the members: y is (30 + 90) / 2 = 60, while x is 60
  // for both.
  EXPECT_NEAR(merged.y, 60.0f, 0.01f);
  const stcEffectRequest* marker = getEffectManager().findRequest(merged.effect.handle);
  ASSERT_NE(marker, nullptr);
  EXPECT_NEAR(marker->position.y, 60.0f, 0.01f);
  // The marker stands on that point of the world, drawn with it wherever the view is.
  const clsAnimeActor* shown = getEffectManager().findActor(merged.effect.handle);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->coordinateMode_, kAnimeCoordWorld);

  SCOPED_TRACE("the giant sees them apart");
  girl.release();
  map.release();
  buildStage({low, high, apart});
  // The giant's search goes by lift type and not by hit kind, so the rebuilt probes need a
  // different answer to be his targets.
  for (int id : {11, 12, 13}) probe(id)->liftType = 1;
  place(giant, CHARA_TYPE_GIANT, 0.0f, 1.0f, true);
  frames(3);
  EXPECT_EQ(giant.targetCandidates_.size(), 3u);
}

TEST_F(CharacterTargetsTest, AnObjectBehindAWallIsNoTargetWhileItTouchesTheFollowerBody) {
  for (const bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "behind a wall" : "in the open");
    map.release();
    std::vector<stcMapGimmick> records{probeRecord(11, 72.0f, 60.0f, 16, 16)};
    // The wall is 6 wide at x 45, between the girl at 0 and the probe at 72. Its colour 0 and its
    // default hit kind keep it from becoming a target itself.
    if (wall) records.push_back(probeRecord(12, 45.0f, 60.0f, 6, 400, 0));
    buildStage(records);
    probe(11)->hitKind = 1;
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    girl.setColor(1, 0, false);
    frames(3);
    bool touching = false;
    // Walks the contacts of the follower body to prove that the probe is touched in both passes.
    // Without this, an empty list behind the wall could just mean that the probe was out of reach.
    for (b2ContactEdge* e = girl.followerBody_->GetContactList(); e != nullptr; e = e->next) {
      touching = touching || (e->other == probe(11)->getBody() && e->contact->IsTouching());
    }
    EXPECT_TRUE(touching);
    EXPECT_EQ(candidateObjects(girl), wall ? std::vector<clsObject*>{} : std::vector<clsObject*>{probe(11)});
    girl.release();
  }
}

TEST_F(CharacterTargetsTest, TheGirlTargetsOnlyColoursSheMayTakeOtherThanHerOwn) {
  struct Case {
    const char* name;
    int girlColour;
    int objectColour;
    bool target;
  };
  // Colours 1 and 2 are each tried with the girl in the other colour, so that her own colour does
  // not hide them. Colour 3 is no target here although canExchangeColor accepts it for her.
  const Case cases[] = {
      {"colour 0", 1, 0, false},         {"colour 1", 2, 1, true},  {"colour 2", 1, 2, true},
      {"colour 3", 1, 3, false},         {"colour 4", 1, 4, false}, {"her own colour 1", 1, 1, false},
      {"her own colour 2", 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    buildStage({probeRecord(11, 60.0f, 60.0f, 20, 20, c.objectColour)});
    probe(11)->hitKind = 1;
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    girl.setColor(c.girlColour, 0, false);
    frames(3);
    EXPECT_EQ(girl.targetObject_, c.target ? probe(11) : nullptr);
    girl.release();
  }
}

TEST_F(CharacterTargetsTest, TheGiantTargetsColouredLiftableGimmicksAndTheGirl) {
  struct Case {
    const char* name;
    int colour;
    int liftType;
    bool sensor;
    int material;
    bool target;
  };
  // A gimmick needs a colour, a lift type and a solid fixture. The row with material 15 has no
  // lift type and is a sensor, yet it is a target, so that material replaces both conditions but
  // not the colour.
  const Case cases[] = {
      {"a coloured liftable gimmick", 2, 1, false, 0, true},
      {"a colourless liftable gimmick", 1, 1, false, 0, false},
      {"a coloured gimmick that does not lift", 2, 0, false, 0, false},
      {"a coloured liftable sensor", 2, 1, true, 0, false},
      {"a coloured gimmick of material 15", 2, 0, true, 15, true},
      {"a colourless gimmick of material 15", 1, 0, false, 15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    stcMapGimmick r = probeRecord(11, 80.0f, 100.0f, 20, 20, c.colour);
    r.args[2] = c.sensor ? 1 : 0;
    r.material = c.material;
    buildStage({r});
    probe(11)->liftType = c.liftType;
    place(giant, CHARA_TYPE_GIANT, 0.0f, 1.0f, true);
    frames(3);
    EXPECT_EQ(giant.targetObject_, c.target ? probe(11) : nullptr);
    giant.release();
  }
  SCOPED_TRACE("the girl beside him");
  map.release();
  buildStage();
  place(girl, CHARA_TYPE_GIRL, 80.0f, 1.0f, false);
  place(giant, CHARA_TYPE_GIANT, 0.0f, 1.0f, true);
  frames(3);
  EXPECT_EQ(giant.targetObject_, &girl);
}

TEST_F(CharacterTargetsTest, ParticlesNearThePointAheadMakeTheirOwnerATarget) {
  struct Case {
    const char* name;
    float distance;  // beyond the point 47 ahead and 101 above the girl
    int ownerColour;
    bool target;
  };
  // Reach: the particle radius 0.12 m gives 6 + 175 = 181 pixels.
  const Case cases[] = {
      {"within reach", 178.0f, 2, true},
      {"out of reach", 184.0f, 2, false},
      {"of her own colour", 50.0f, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    buildStage();
    place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
    girl.setColor(1, 0, false);
    frames(3);
    // The particle is placed towards positive x, which is only ahead of the girl while her facing
    // is 1.
    ASSERT_EQ(getCharacterFacing(&girl), 1);
    objecttest::clsTestObject slime(OBJECT_KIND_SLIME);
    slime.setColor(c.ownerColour, 0, false);
    clsParticleSystem* system = map.getLayerWorld(3)->getParticleSystem();
    // The reach above follows from this radius, so a changed default is reported here and not as a
    // puzzling miss below.
    ASSERT_NEAR(system->getRadius(), 0.12f, 1e-6f);
    stcParticleDef def;
    const clsVector3 at = girl.getPosition();
    // The particle system works in metres and the character in pixels, at 100 pixels to the metre.
    def.position.Set((at.x + 47.0f + c.distance) / 100.0f, (at.y + 101.0f) / 100.0f);
    def.userData = &slime;
    const int index = system->createParticle(def);
    frame();
    EXPECT_EQ(girl.targetObject_, c.target ? &slime : nullptr);
    // The particle's user data points to the slime, a local of this pass, so the particle has to
    // go before the slime does.
    system->destroyParticle(index);
    girl.release();
  }
}

// ---- effects and the colour rule ----

TEST_F(CharacterTargetsTest, StoppedEffectsLeaveTheListsAndReleaseEmptiesThem) {
  stcMapGimmick call = probeRecord(11, 0.0f, 160.0f, 40, 20);
  stcMapGimmick target = probeRecord(12, 60.0f, 60.0f, 20, 20);
  buildStage({call, target});
  // Probe 11 can only be called and probe 12 can only be a target, so each list holds exactly one
  // entry.
  probe(11)->callable = true;
  probe(12)->hitKind = 1;
  place(girl, CHARA_TYPE_GIRL, 0.0f, 1.0f, true);
  girl.setColor(1, 0, false);
  frames(3);
  ASSERT_EQ(girl.callMarkers_.size(), 1u);
  ASSERT_EQ(girl.targetCandidates_.size(), 1u);
  const int markerEffect = girl.callMarkers_[0]->effect_.handle;
  const int targetEffect = girl.targetCandidates_[0].effect.handle;
  ASSERT_TRUE(getEffectManager().exists(markerEffect));
  ASSERT_TRUE(getEffectManager().exists(targetEffect));

  // What the demo controller calls when an event begins.
  getScriptStage().stopEffects(&girl);
  EXPECT_FALSE(getEffectManager().exists(markerEffect));
  EXPECT_FALSE(getEffectManager().exists(targetEffect));
  // Stopping ends the effects but keeps the entries. A target entry is merely marked inactive,
  // which tells the next search to show it again.
  EXPECT_EQ(girl.callMarkers_.size(), 1u);
  EXPECT_EQ(girl.targetCandidates_.size(), 1u);
  EXPECT_FALSE(girl.targetCandidates_[0].active);
  // An effect started meanwhile may take a freed handle: stopping again leaves it alone.
  const int other = getEffectManager().play(initEffectRequest(10400, 1, clsVector3{0.0f, 0.0f, 0.0f, 1.0f}));
  getScriptStage().stopEffects(&girl);
  EXPECT_TRUE(getEffectManager().exists(other));
  getEffectManager().stop(other);

  frame();
  ASSERT_EQ(girl.targetCandidates_.size(), 1u);
  EXPECT_TRUE(girl.targetCandidates_[0].active) << "the next search shows the target again";
  // The handle is read again because the target now has a newly started effect, and release must
  // stop that one.
  const int shown = girl.targetCandidates_[0].effect.handle;
  EXPECT_TRUE(getEffectManager().exists(shown));
  girl.release();
  EXPECT_TRUE(girl.callMarkers_.empty());
  EXPECT_TRUE(girl.targetCandidates_.empty());
  EXPECT_FALSE(getEffectManager().exists(shown));
}

TEST_F(CharacterTargetsTest, ExchangeOrLiftNeedsTheMaskBitAndTheColourRules) {
  struct Case {
    const char* name;
    int type;
    int ownColour;
    int kind;
    std::uint16_t mask;
    int colour;
    bool active;
    int liftStage;
    bool allowed;
  };
  // The giant's mask bit is 0x200 and the girl's 0x100. For the giant a slime is excused from the
  // bit, a character from having a colour, and lift stage 4 from being active. The girl refuses
  // only colour 0 and her own colour.
  const Case cases[] = {
      {"giant: coloured with his bit", CHARA_TYPE_GIANT, 2, OBJECT_KIND_GIMMICK, 0x200, 2, true, 0, true},
      {"giant: colourless", CHARA_TYPE_GIANT, 2, OBJECT_KIND_GIMMICK, 0x200, 1, true, 0, false},
      {"giant: without his bit", CHARA_TYPE_GIANT, 2, OBJECT_KIND_GIMMICK, 0x100, 2, true, 0, false},
      {"giant: a slime without his bit", CHARA_TYPE_GIANT, 2, OBJECT_KIND_SLIME, 0, 2, true, 0, true},
      {"giant: a colourless character", CHARA_TYPE_GIANT, 2, OBJECT_KIND_CHARACTER, 0x200, 0, true, 0, true},
      {"giant: inactive", CHARA_TYPE_GIANT, 2, OBJECT_KIND_GIMMICK, 0x200, 2, false, 0, false},
      {"giant: inactive while he lifts", CHARA_TYPE_GIANT, 2, OBJECT_KIND_GIMMICK, 0x200, 2, false, 4, true},
      {"girl: another colour", CHARA_TYPE_GIRL, 2, OBJECT_KIND_GIMMICK, 0x100, 1, true, 0, true},
      {"girl: colour 3", CHARA_TYPE_GIRL, 1, OBJECT_KIND_GIMMICK, 0x100, 3, true, 0, true},
      {"girl: her own colour", CHARA_TYPE_GIRL, 2, OBJECT_KIND_GIMMICK, 0x100, 2, true, 0, false},
      {"girl: colour 0", CHARA_TYPE_GIRL, 2, OBJECT_KIND_GIMMICK, 0x100, 0, true, 0, false},
      {"girl: without her bit", CHARA_TYPE_GIRL, 2, OBJECT_KIND_GIMMICK, 0x200, 1, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clsPlayerCharacter& who = c.type == CHARA_TYPE_GIANT ? giant : girl;
    // The characters are never placed in a stage: the rule is asked directly, so type, colour and
    // lift stage are all it gets to work with.
    who.charaType_ = c.type;
    who.setColor(c.ownColour, 0, false);
    who.liftStage_ = c.liftStage;
    clsMaskedObject object(c.kind, c.mask);
    object.setColor(c.colour, 0, false);
    if (!c.active) object.setEnable(false);
    // The target is cleared first, so the call with null below has nothing to fall back on and
    // must answer false.
    who.targetObject_ = nullptr;
    EXPECT_EQ(who.canExchangeColor(&object), c.allowed);
    EXPECT_FALSE(who.canExchangeColor(nullptr)) << "no object and no target";
    who.targetObject_ = &object;
    EXPECT_EQ(who.canExchangeColor(nullptr), c.allowed) << "null asks about the target";
    // The object lives for one pass only and the character for the whole table, so the pointer is
    // dropped before the object dies. The lift stage is reset so that it cannot excuse a later
    // inactive row.
    who.targetObject_ = nullptr;
    who.liftStage_ = 0;
  }
}

}  // namespace
}  // namespace Tavrin
