#pragma once
// Actions that steer the flow of a stage rather than move things: they hand a player action to
// the girl, start event scenes, mark save points and write the save image, make a gimmick deadly,
// report achievements and time-attack progress, switch the controlled character, show a text
// over their gimmick and stop, resume or rebuild other actions. What they need of the player
// actions, the demo controller and the stage task goes through g_gimmickHooks. Main thread only;
// each action belongs to its owner gimmick.
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/gimmick/GimmickAction.h"
#include "game/world/WorldMath.h"

class b2Body;

namespace Tavrin {

// Flags of the save image these actions keep.
constexpr int kFlagSavePointBase = 300;     // + the save point's number: reached
constexpr int kFlagMemorySceneBase = 2000;  // + the stage id: its memory scene was seen
constexpr int kFlagItemTakenBase = 10000;   // + the stage id: the stage's item was taken

// 2: the girl starts the player action args[0] with the owner as its target.
class clsGimmickAction_PlayerAction : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 9: starts an event scene with the owner as its subject, except during a miss.
class clsGimmickAction_Demo : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 10: the owner vanishes for good once the stage's memory scene has been seen.
class clsGimmickAction_MemoryFlagment : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;
};

// 11: passes a touch on (a run with an object succeeds).
class clsGimmickAction_DeathZone : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 18: disables, enables or rebuilds actions of the target by slot number.
class clsGimmickAction_StopAction : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 36: a save point. Save points are numbered 1, 2, 3 ... in the order their gimmicks are built;
// reaching one stores both restart positions in the save image, saves it and lights its lamp.
class clsGimmickAction_SavePoint : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;

  int pointIndex = 0;

 private:
  bool girlRestartPoint(clsVector3& out) const;
};

// The respawn point of a body in world pixels: x the mean of its fixtures' local centres, y the
// lowest of them (edges and chains count as 0), through the body's transform. False without a
// body or without fixtures.
bool fixtureBaseCentre(const b2Body* body, clsVector3& out);

// 37: the owner becomes deadly with a miss reason.
class clsGimmickAction_GameOver : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 38: only the first run of a stage start applies its common effects.
class clsGimmickAction_Trophy : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 39 and 50: the common effects only (the base action).
using clsGimmickAction_DemoCallback = clsGimmickAction;
using clsGimmickAction_TrophyJudge = clsGimmickAction;

// 101: a text of the string table over the owner, faded in and out by the owner's gimmick state
// (0 hidden, 1 fading in, then 3 shown, 2 fading out, then 0).
class clsGimmickAction_Text : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;
  void draw() override;

  // The colour word drawn: alpha in the top byte, then the colour bytes of args 7, 8 and 6.
  std::uint32_t colourWord() const;

  std::int32_t layoutA = 1;
  std::int32_t layoutB = 1;
  std::int32_t fadeInFrames = 0;
  std::int32_t fadeOutFrames = 0;
  std::int32_t scalePercent = 0;
  std::uint8_t colorBytes[3] = {0, 0, 0};
  float alpha = 0.0f;
  // A copy of the shown record: a table reload must not leave a dangling record behind.
  bool recordLoaded = false;
  std::int32_t recordFont = 0;
  std::vector<std::string> lines;
  std::int32_t mainTextId = 0;
  std::int16_t languageShown = 0;
  std::int32_t altTextId = -1;
  bool useAlt = false;

 private:
  void loadRecord();
};

// 102: a chosen time attack starts being timed.
class clsGimmickAction_StartTimeAttack : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 104: gives the control to the girl or the giant, or takes it from them.
class clsGimmickAction_ChangeControl : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 106: the quest time attack is completed (once per action).
class clsGimmickAction_ClearQuest : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;

  bool done = false;
};

}  // namespace Tavrin
