/*
 * Runs the gimmick actions that steer a stage's progress: save points, scenes, texts, control of
 * the characters and the switching of other actions. A run enters through execute, which reads the
 * args in record_ and returns false when it refuses. A save point takes its number in setup and
 * looks up what it needs before it writes g_saveData. A text loads its lines in execute, fades in
 * update by the owner's gimmickState and shows them in draw. Player actions, scenes, trophies and
 * quests go through g_gimmickHooks, whose entries may be empty and are tested before each call.
 */
#include "game/gimmick/GimmickActionsFlow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "game/framework/GameText.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/SaveDataQueue.h"
#include "game/framework/Settings.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/physics/PhysicsAdapter.h"
#include "platform/kernel/RuntimeAssert.h"

namespace Tavrin {

namespace {

constexpr int kFlagGiantJoined = 1000;
constexpr int kStageOfTheWaitingGiant = 104;
constexpr int kGiantWaitingPlace = 260;  // the gimmick where the giant waits in that stage
constexpr int kLampLit = 2010;
constexpr int kLampDark = 2000;
constexpr int kLampSound = 116;
constexpr unsigned kSavePointBodyLine = 170;
constexpr int kFlagTimeAttackTimed = 5000;

// Gives the saved positions w = 1; the argument is a copy, so the caller's vector keeps its own w.
clsVector3 withW1(clsVector3 v) {
  v.w = 1.0f;
  return v;
}

}  // namespace

// ---- PlayerAction (2) ----

bool clsGimmickAction_PlayerAction::execute(const stcActionRunContext&) {
  clsMap* map = ownerMap();
  clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  if (girl == nullptr || !g_gimmickHooks.startPlayerAction) return false;
  // Bit 0 clear: her current action holds her in place.
  if ((girl->getActionFlags() & 1u) == 0) return false;
  const std::int32_t id = record_.args[0];
  // Asking for the action she already performs is refused, so repeated triggers do not restart it.
  if (girl->currentActionId() == id) return false;
  // args[0] is the action and args[1] goes separately, so the 18 values are args[2] to args[19].
  // The common effects follow only if the hook accepts the start.
  std::int32_t values[18];
  std::copy(record_.args + 2, record_.args + 20, values);
  if (!g_gimmickHooks.startPlayerAction(girl, id, argOr(1, 0), owner_, values)) return false;
  applyBaseEffects();
  return true;
}

// ---- Demo (9) ----

bool clsGimmickAction_Demo::execute(const stcActionRunContext&) {
  clsMap* map = ownerMap();
  if (map == nullptr || map->missFlag_ != 0) return false;
  // Word i comes from args[i + 1], with 0 for an unset one; args[0] is the event itself.
  std::int32_t words[10];
  for (int i = 0; i < 10; ++i) words[i] = argOr(i + 1, 0);
  // The controller may refuse (another event runs); the run counts all the same.
  if (g_gimmickHooks.startEvent) (void)g_gimmickHooks.startEvent(record_.args[0], words, owner_);
  applyBaseEffects();
  return true;
}

// ---- MemoryFlagment (10) ----

bool clsGimmickAction_MemoryFlagment::execute(const stcActionRunContext&) {
  running = true;
  return false;
}

// The flag is polled here, because execute only marks the action as running and always returns
// false. In stage 104 the flag is 2000 + 104 = 2104. An owner that is already disabled skips the
// lookup.
void clsGimmickAction_MemoryFlagment::update() {
  if (owner_ == nullptr || !owner_->isEnable()) return;
  if (gimmickFlagIsSet(flagNumber(kFlagMemorySceneBase, currentStageId()))) owner_->setEnable(false);
}

// ---- DeathZone (11) ----

bool clsGimmickAction_DeathZone::execute(const stcActionRunContext& request) {
  running = true;
  return request.context != nullptr;
}

// ---- StopAction (18) ----

bool clsGimmickAction_StopAction::execute(const stcActionRunContext&) {
  auto* gimmick = dynamic_cast<clsGimmick*>(target());
  // A target that is missing or is no clsGimmick leaves nothing to switch, and the run still
  // counts as done.
  if (gimmick == nullptr) return true;
  // One mode holds for all the slots named in args 1 to 6: 0 disables, 1 enables, 2 rebuilds, and
  // another value changes nothing.
  const std::int32_t mode = record_.args[7];
  for (int i = 1; i <= 6; ++i) {
    if (!argSet(i)) continue;
    const int slot = record_.args[i];
    clsGimmickAction* action = gimmick->getActionBySlot(slot);
    if (action == nullptr) continue;
    if (mode == 0) {
      action->enabled = false;
    } else if (mode == 1) {
      action->enabled = true;
    } else if (mode == 2) {
      gimmick->rebuildAction(slot);
    }
  }
  return true;
}

// ---- SavePoint (36) ----

bool fixtureBaseCentre(const b2Body* body, clsVector3& out) {
  if (body == nullptr || body->GetFixtureList() == nullptr) return false;
  float sumX = 0.0f;
  // Starts above the centre heights expected of a fixture, so the first fixture replaces it.
  float lowestY = 99999.9f;
  int count = 0;
  for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    b2Vec2 centre(0.0f, 0.0f);
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      centre = static_cast<const b2CircleShape*>(shape)->m_p;
    } else if (shape->GetType() == b2Shape::e_polygon) {
      centre = static_cast<const b2PolygonShape*>(shape)->m_centroid;
    }
    sumX += centre.x;
    lowestY = std::min(lowestY, centre.y);
    ++count;
  }
  // The check at the top guarantees at least one fixture, so count is not 0. Centres at (1, 2) and
  // (3, 0) give the local point (2, 0), which the transform then turns and moves with the body.
  const b2Vec2 world = b2Mul(body->GetTransform(), b2Vec2(sumX / static_cast<float>(count), lowestY));
  out = clsVector3{world.x * PTM_RATIO, world.y * PTM_RATIO, 0.0f, 1.0f};
  return true;
}

void clsGimmickAction_SavePoint::setup() {
  // Numbered by the order the gimmicks were built: the save points of the gimmicks before the
  // owner in the map's list, then those of the owner's earlier slots. Counted so, a rebuilt
  // action or gimmick keeps its number.
  const clsMap* map = ownerMap();
  int before = 0;
  bool ownerListed = false;
  if (map != nullptr) {
    for (clsMapGimmick* g : map->gimmicks()) {
      if (g == owner_) {
        ownerListed = true;
        break;
      }
      const auto* gimmick = dynamic_cast<const clsGimmick*>(g);
      if (gimmick == nullptr) continue;
      for (const auto& action : gimmick->actions()) {
        if (action != nullptr && action->type() == 36) ++before;
      }
    }
  }
  // Own slots are counted only when the owner was found in the list. With two save points on
  // earlier gimmicks and one in an earlier slot of the owner, before is 3 and this point becomes
  // number 4.
  if (owner_ != nullptr && ownerListed) {
    for (const auto& action : owner_->actions()) {
      if (action != nullptr && action.get() != this && action->type() == 36 && action->slotNo() < slotNo_) ++before;
    }
  }
  pointIndex = before + 1;
}

// Each coordinate can be set by its arg; the body is consulted only when at least one of the two
// is unset. Returns false, leaving out untouched, when that body has no fixtures.
bool clsGimmickAction_SavePoint::girlRestartPoint(clsVector3& out) const {
  clsVector3 respawn{};
  if (!argSet(1) || !argSet(2)) {
    if (!fixtureBaseCentre(owner_ != nullptr ? owner_->getBody() : nullptr, respawn)) {
      // A save point's gimmick has a body with fixtures; without one there is no place to store.
      platform::runtimeAssertionReport("fixture != nullptr", kGimmickReportSource, kSavePointBodyLine);
      return false;
    }
  }
  // Set args are stored negated, so args[1] = -350 means x = 350. A coordinate taken from the body
  // loses its fraction towards zero: 12.7 becomes 12.
  out.x = argSet(1) ? -static_cast<float>(record_.args[1]) : std::trunc(respawn.x);
  out.y = argSet(2) ? -static_cast<float>(record_.args[2]) : std::trunc(respawn.y);
  out.z = g_mapLayerDepths[kSteppedMapLayer];
  out.w = 1.0f;
  return true;
}

// Storing, saving and switching the lamps happen only while this point's flag is 0. A later run on
// a reached point skips to the common effects and still succeeds. During a miss nothing is stored.
bool clsGimmickAction_SavePoint::execute(const stcActionRunContext&) {
  clsMap* map = ownerMap();
  if (map == nullptr || map->missFlag_ != 0) return false;
  const int stage = currentStageId();
  if (getFlag(flagNumber(kFlagSavePointBase, pointIndex)) == 0) {
    clsCharacter* girl = map->girl();
    clsCharacter* giant = map->giant();
    if (girl == nullptr || giant == nullptr) return false;
    // Everything the save needs is looked up before anything is written.
    clsVector3 girlAt{};
    if (!girlRestartPoint(girlAt)) return false;
    // Only in stage 104, until flag 1000 is set, does the giant restart at gimmick 260 instead of
    // near the girl or where he stands.
    const bool giantWaits = stage == kStageOfTheWaitingGiant && getFlag(kFlagGiantJoined) == 0;
    const clsMapGimmick* waitingPlace = nullptr;
    if (giantWaits) {
      waitingPlace = requireGimmick(gimmickFullId(kGiantWaitingPlace, stage));
      if (waitingPlace == nullptr) return false;
    }

    // The flag and restart data are written before the save is queued below, so the image handed
    // over already holds them.
    setFlag(flagNumber(kFlagSavePointBase, pointIndex), 1);
    g_saveData.continueStage = stage;
    g_saveData.savePointStage = stage;
    g_saveData.savePoint = pointIndex;
    g_saveData.girlColorState = girl->getColor();
    g_saveData.restart[0] = {girlAt.x, girlAt.y, girlAt.z, girlAt.w};
    // His present position is the fallback. The waiting place wins over args[8], which puts him at
    // the girl's point, and that wins over args[4] and args[5], which count only when both are set
    // and keep his present depth.
    clsVector3 giantAt = withW1(giant->getPosition());
    if (giantWaits) {
      giantAt = withW1(waitingPlace->getPosition());
    } else if (argSet(8) && record_.args[8] != 0) {
      giantAt = girlAt;
    } else if (argSet(4) && argSet(5)) {
      giantAt = clsVector3{static_cast<float>(record_.args[4]), static_cast<float>(record_.args[5]), giantAt.z, 1.0f};
    }
    g_saveData.restart[1] = {giantAt.x, giantAt.y, giantAt.z, giantAt.w};

    // The save goes behind the loads queued so far; play goes on meanwhile.
    clsLoadManager& loads = getLoadManager();
    loads.setLoadMode(LOAD_MODE_BACKGROUND);
    loads.enqueue(0, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData));
    loads.requestLoadMode(LOAD_MODE_BLOCK);

    if (argSet(7)) {
      clsObject* lamp = findTarget(record_.args[7]);
      if (auto* gimmick = dynamic_cast<clsMapGimmick*>(lamp)) {
        gimmick->setAnimeSeq(kLampLit);
        if (const stcSeString* se = dbFindSeString(kLampSound)) {
          // The name may fill its array without a closing zero, so its length is bounded by the
          // array size before the string is built.
          gimmick->postEvent(std::string(se->eventName, strnlen(se->eventName, sizeof se->eventName)).c_str());
        }
      }
    }
    // The lamps of the other save points on this map go dark. Each is resolved through its own
    // action's findTarget, and a lamp that is already dark keeps its sequence instead of starting
    // it again.
    for (clsMapGimmick* g : map->gimmicks()) {
      const auto* gimmick = dynamic_cast<const clsGimmick*>(g);
      if (gimmick == nullptr) continue;
      for (const auto& action : gimmick->actions()) {
        const auto* other = dynamic_cast<const clsGimmickAction_SavePoint*>(action.get());
        if (other == nullptr || other->pointIndex == pointIndex) continue;
        auto* lamp = dynamic_cast<clsMapGimmick*>(other->findTarget(other->argOr(7, -2)));
        if (lamp != nullptr && lamp->getAnimeMotion() != kLampDark) lamp->setAnimeSeq(kLampDark);
      }
    }
  }
  applyBaseEffects();
  return true;
}

// ---- GameOver (37) ----

bool clsGimmickAction_GameOver::execute(const stcActionRunContext&) {
  if (owner_ == nullptr) return false;
  // The action only marks the owner; nothing here clears the mark again. An unset reason becomes
  // 0.
  owner_->deadly = true;
  owner_->missReason = argOr(0, 0);
  applyBaseEffects();
  return true;
}

// ---- Trophy (38) ----

bool clsGimmickAction_Trophy::execute(const stcActionRunContext&) {
  // Without a stage task to remember the claim in, every run counts as the first.
  const bool first = !g_gimmickHooks.claimStageTrophy || g_gimmickHooks.claimStageTrophy();
  // A repeated run skips the effects but still returns true, so the caller cannot tell it from the
  // first.
  if (first) applyBaseEffects();
  return true;
}

// ---- Text (101) ----

bool clsGimmickAction_Text::execute(const stcActionRunContext&) {
  running = true;
  layoutA = argOr(1, 1);
  layoutB = argOr(2, 1);
  // Fade lengths are given in 2-frame units, so the default of 10 makes 20 frames.
  fadeInFrames = twoFrameUnits(argOr(3, 10));
  fadeOutFrames = twoFrameUnits(argOr(4, 10));
  scalePercent = argOr(5, 100);
  // Clamped before narrowing: 300 becomes 255, where a bare cast to a byte would give 44.
  for (int i = 0; i < 3; ++i) colorBytes[i] = static_cast<std::uint8_t>(std::clamp(argOr(6 + i, 255), 0, 255));
  alpha = 0.0f;
  mainTextId = record_.args[0];
  altTextId = argOr(9, -1);
  languageShown = g_languageId;
  // The alternative text needs an id of at least 1, and is chosen when no controller is present or
  // the last input came from a device other than 0.
  useAlt = altTextId >= 1 && (!g_controllerPresent || g_lastInputDevice != 0);
  recordLoaded = false;
  lines.clear();
  if (useAlt || mainTextId > 0) loadRecord();
  return true;
}

// Drops the old lines before the lookup, so a missing id leaves recordLoaded false and draw shows
// nothing instead of the previous text. Without a usable alternative id it falls back to the main
// text, even if useAlt is true.
void clsGimmickAction_Text::loadRecord() {
  const std::int32_t id = useAlt && altTextId >= 1 ? altTextId : mainTextId;
  lines.clear();
  recordLoaded = false;
  // The table of the language shown (1 Japanese, otherwise English); a missing id is reported.
  const stcString* record = dbFindString(dbStringTable(), id);
  if (record == nullptr) return;
  recordLoaded = true;
  recordFont = record->font;
  // The text is copied and cut into lines at each '/', with its length bounded by the record's
  // array.
  textSplit(std::string(record->text, strnlen(record->text, sizeof record->text)), lines, '/');
}

// Steps the fade by the state held in the owner, so whoever writes 1 or 2 there starts it. The
// fade goes on from the present alpha: a fade-out begun at half brightness takes half its usual
// time.
void clsGimmickAction_Text::update() {
  if (owner_ == nullptr) return;
  switch (owner_->gimmickState) {
    case 0: alpha = 0.0f; break;
    case 1:
      // Zero frames means fully shown at once and avoids a division by zero. With 20 frames alpha
      // grows by 12.75 each update and reaches 255 after 20.
      alpha = fadeInFrames == 0 ? 255.0f : alpha + 255.0f / static_cast<float>(fadeInFrames);
      if (alpha >= 255.0f) {
        alpha = 255.0f;
        owner_->gimmickState = 3;
      }
      break;
    case 2:
      alpha = fadeOutFrames == 0 ? 0.0f : alpha - 255.0f / static_cast<float>(fadeOutFrames);
      if (alpha <= 0.0f) {
        alpha = 0.0f;
        owner_->gimmickState = 0;
      }
      break;
    case 3: alpha = 255.0f; break;
    default: break;
  }
}

// The colour bytes are not packed in arg order. With full alpha and args 6, 7 and 8 set to 1, 2
// and 3, the word is 0xFF020301.
std::uint32_t clsGimmickAction_Text::colourWord() const {
  const auto a = static_cast<std::uint32_t>(std::clamp(static_cast<int>(alpha), 0, 255));
  return a << 24 | static_cast<std::uint32_t>(colorBytes[1]) << 16 | static_cast<std::uint32_t>(colorBytes[2]) << 8 |
         static_cast<std::uint32_t>(colorBytes[0]);
}

void clsGimmickAction_Text::draw() {
  // The player changed the language or the device whose button names the text shows.
  const bool wantAlt = g_controllerPresent ? g_lastInputDevice != 0 : true;
  // A change of device matters only when there is an alternative text; a change of language always
  // does.
  if (g_languageId != languageShown || (altTextId > 0 && wantAlt != useAlt)) {
    languageShown = g_languageId;
    useAlt = g_lastInputDevice != 0 || !g_controllerPresent;
    // Only a text that is already loaded is looked up again, so draw does not load one before its
    // first run.
    if (recordLoaded) loadRecord();
  }
  if (static_cast<int>(alpha) <= 0 || !recordLoaded || owner_ == nullptr) return;
  const clsVector3 at = owner_->getPosition();
  textDraw(lines, recordFont, at.x, at.y, 3.0f, static_cast<float>(scalePercent) / 100.0f, colourWord(), layoutA,
           layoutB, 1);
}

// ---- StartTimeAttack (102) ----

bool clsGimmickAction_StartTimeAttack::execute(const stcActionRunContext&) {
  // Without a chosen time attack the run succeeds and sets no flag.
  if (g_saveData.timeAttackId > 0) setFlag(kFlagTimeAttackTimed, 1);
  return true;
}

// ---- ChangeControl (104) ----

bool clsGimmickAction_ChangeControl::execute(const stcActionRunContext&) {
  clsMap* map = ownerMap();
  if (map == nullptr) return false;
  // The index matches the arg: args[0] is for the girl and args[1] for the giant. Nonzero gives
  // control, 0 takes it away and an unset arg leaves that character alone.
  clsCharacter* characters[2] = {map->girl(), map->giant()};
  for (int i = 0; i < 2; ++i) {
    if (!argSet(i)) continue;
    clsCharacter* who = characters[i];
    if (who == nullptr) continue;
    if (record_.args[i] != 0) {
      if (!who->controllable_) {
        map->setControlledCharacter(who);
        // The switch is under way: the other character is not looked at.
        return true;
      }
    } else if (who->controllable_) {
      who->controllable_ = false;
    }
  }
  return true;
}

// ---- ClearQuest (106) ----

bool clsGimmickAction_ClearQuest::execute(const stcActionRunContext&) {
  // The mark is set even when the hook is empty, so a second run of the same action reports
  // nothing and still succeeds.
  if (!done) {
    if (g_gimmickHooks.clearTimeAttackQuest) g_gimmickHooks.clearTimeAttackQuest(this);
    done = true;
  }
  return true;
}

}  // namespace Tavrin
