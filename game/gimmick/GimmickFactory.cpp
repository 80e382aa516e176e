/*
 * Turns stage records into gimmicks and their actions. A gimmick record's kind picks the class to
 * construct, and an action record's type picks the action class through one switch; in both cases
 * the object is made without arguments first and init then hands it its record and surroundings.
 * initGimmickFactory publishes the gimmick builder through a global pointer and adds gimmicks to
 * the animation lookup shared with the characters. Numbers outside the accepted ranges give null,
 * while numbers inside them that have no class of their own get the base class.
 */
#include "game/gimmick/GimmickFactory.h"

#include <new>

#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickAction.h"
#include "game/gimmick/GimmickActionBlan.h"
#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickActionsBook.h"
#include "game/gimmick/GimmickActionsBug.h"
#include "game/gimmick/GimmickActionsCamera.h"
#include "game/gimmick/GimmickActionsCreature.h"
#include "game/gimmick/GimmickActionsDevice.h"
#include "game/gimmick/GimmickActionsFlow.h"
#include "game/gimmick/GimmickActionsHazard.h"
#include "game/gimmick/GimmickActionsItem.h"
#include "game/gimmick/GimmickActionsJoint.h"
#include "game/gimmick/GimmickActionsLook.h"
#include "game/gimmick/GimmickActionsMutant.h"
#include "game/gimmick/GimmickActionsObject.h"
#include "game/gimmick/GimmickActionsPipe.h"
#include "game/gimmick/GimmickActionsPlant.h"
#include "game/gimmick/GimmickActionsPlatform.h"
#include "game/gimmick/GimmickActionsSound.h"
#include "game/gimmick/GimmickActionsSpring.h"
#include "game/gimmick/GimmickActionsSwitch.h"
#include "game/gimmick/GimmickActionsTransform.h"
#include "game/gimmick/GimmickRope.h"
#include "game/gimmick/GimmickShape.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/gimmick/MapGimmickFigure.h"
#include "game/gimmick/MapGimmickParticle.h"
#include "game/gimmick/MapGimmickTexture.h"
#include "game/gimmick/ObjectManager.h"
#include "game/world/Map.h"

namespace Tavrin {

namespace {

// One more than the highest accepted type. A new type 109 needs both a case in the switch and a
// count of 110; with the case alone isActionTypeBuilt would say true while createGimmickAction
// still returned null.
constexpr int kActionTypeCount = 109;

template <class T>
T* construct(void* memory) {
  // With memory given, the object is built in place and nothing is allocated, so it must be ended
  // by a destructor call and not by delete. The memory has to be large enough and aligned for T,
  // since nothing here checks it. Without memory the object comes from the heap and the caller
  // owns it.
  return memory != nullptr ? new (memory) T() : new T();
}

}  // namespace

bool isGimmickKindBuilt(int kind) {
  // This list is kept by hand beside the branches of buildMapGimmick. It matters because a kind
  // missing from both is still built there, as a plain clsGimmick; only this test tells such a
  // kind from one that is really supported.
  return kind == MAP_GIMMICK_KIND_BASE || kind == MAP_GIMMICK_KIND_ANIME || kind == MAP_GIMMICK_KIND_SHAPE ||
         kind == MAP_GIMMICK_KIND_ROPE || kind == MAP_GIMMICK_KIND_PULLEY || kind == MAP_GIMMICK_KIND_PARTICLE ||
         kind == MAP_GIMMICK_KIND_SPAWNER || kind == MAP_GIMMICK_KIND_FIGURE || kind == MAP_GIMMICK_KIND_TEXTURE;
}

clsMapGimmick* buildMapGimmick(const stcMapGimmick* record, clsMap* map, void* memory) {
  // The refusal comes before any construction, so on null the caller's memory is still raw and
  // holds no object to destroy. The upper bound is the texture kind: a kind numbered above it
  // would need this bound raised as well as a branch below.
  if (record == nullptr || record->kind < 0 || record->kind > MAP_GIMMICK_KIND_TEXTURE) return nullptr;
  // Callers should go on with the returned pointer and not with memory: the language does not
  // promise that the clsGimmick part of a derived object lies at its start.
  clsGimmick* gimmick = nullptr;
  if (record->kind == MAP_GIMMICK_KIND_ANIME) {
    gimmick = construct<clsMapGimmick_Anime>(memory);
  } else if (record->kind == MAP_GIMMICK_KIND_SHAPE) {
    gimmick = construct<clsMapGimmic_Shape>(memory);
  } else if (record->kind == MAP_GIMMICK_KIND_ROPE) {
    gimmick = construct<clsMapGimmick_Joint_Rope>(memory);
  } else if (record->kind == MAP_GIMMICK_KIND_PULLEY) {
    gimmick = construct<clsMapGimmick_Joint_Pulley>(memory);
  } else if (record->kind == MAP_GIMMICK_KIND_PARTICLE) {
    gimmick = construct<clsMapGimmick_Particle>(memory);
  } else if (record->kind == MAP_GIMMICK_KIND_FIGURE) {
    gimmick = construct<clsMapGimmick_MF_Character>(memory);
  } else if (record->kind == MAP_GIMMICK_KIND_TEXTURE) {
    gimmick = construct<clsMapGimmick_Texture>(memory);
  } else if (record->kind == MAP_GIMMICK_KIND_SPAWNER) {
    gimmick = construct<clsObjectManager>(memory);
  } else {
    // The base kind ends here, and so does a kind within the range that no branch above names.
    gimmick = construct<clsGimmick>(memory);
  }
  // The constructors take no arguments, so until this call the gimmick knows neither its map nor
  // its record. Nothing may use it before then.
  gimmick->init(map, record);
  return gimmick;
}

namespace {

// The action types with a class of their own; the others run as the base action.
std::shared_ptr<clsGimmickAction> makeActionOfType(int type) {
  // The switch only chooses and constructs. The actions leave it without slot, record or owner,
  // which createGimmickAction supplies afterwards. Each make_shared keeps the deleter of the real
  // class, so releasing the action through the base pointer destroys it fully.
  switch (type) {
    case 1: return std::make_shared<clsGimmickAction_Anime>();
    case 3: return std::make_shared<clsGimmickAction_CreateGimmick>();
    case 4: return std::make_shared<clsGimmickAction_Transform>();
    case 5: return std::make_shared<clsGimmickAction_AddForce>();
    case 7: return std::make_shared<clsGimmickAction_BreakRope>();
    case 13: return std::make_shared<clsGimmickAction_CreateJoint>();
    case 14: return std::make_shared<clsGimmickAction_DestroyJoint>();
    case 20: return std::make_shared<clsGimmickAction_ChangeJointRevolute>();
    case 24: return std::make_shared<clsGimmickAction_AddAirForce>();
    // Cases are matched by value, so their order is free and they are grouped by subject; type 6
    // after 24 changes nothing.
    case 6: return std::make_shared<clsGimmickAction_ChangeState>();
    case 8: return std::make_shared<clsGimmickAction_FloorSwitch>();
    case 12: return std::make_shared<clsGimmickAction_Switch>();
    case 15: return std::make_shared<clsGimmickAction_DestroyGimmick>();
    case 16: return std::make_shared<clsGimmickAction_Press>();
    case 17: return std::make_shared<clsGimmickAction_Bomb>();
    case 28: return std::make_shared<clsGimmickAction_RotFrameAnime>();
    case 40: return std::make_shared<clsGimmickAction_Box>();
    case 44: return std::make_shared<clsGimmickAction_ChangeGroup>();
    case 45: return std::make_shared<clsGimmickAction_JumpBridge>();
    case 48: return std::make_shared<clsGimmickAction_SetAvailable>();
    case 49: return std::make_shared<clsGimmickAction_ChangeStateTouch>();
    // A number inside a class name is not its type: records reach this class with type 52, not
    // 402. The same holds for the other classes named with a number.
    case 52: return std::make_shared<clsGimmickAction_402CreateGimmick>();
    case 63: return std::make_shared<clsGimmickAction_Body>();
    case 68: return std::make_shared<clsGimmickAction_ChangeColor>();
    case 69: return std::make_shared<clsGimmickAction_ExchangeColor>();
    case 103: return std::make_shared<clsGimmickAction_DoorSwitch>();
    case 93: return std::make_shared<clsGimmickAction_Bookshelf>();
    case 94: return std::make_shared<clsGimmickAction_Book>();
    // Stage flow, camera, sound and property actions.
    case 2: return std::make_shared<clsGimmickAction_PlayerAction>();
    case 9: return std::make_shared<clsGimmickAction_Demo>();
    case 10: return std::make_shared<clsGimmickAction_MemoryFlagment>();
    case 11: return std::make_shared<clsGimmickAction_DeathZone>();
    case 18: return std::make_shared<clsGimmickAction_StopAction>();
    case 23: return std::make_shared<clsGimmickAction_SEplay>();
    case 35: return std::make_shared<clsGimmickAction_SetZoom>();
    case 36: return std::make_shared<clsGimmickAction_SavePoint>();
    case 37: return std::make_shared<clsGimmickAction_GameOver>();
    case 38: return std::make_shared<clsGimmickAction_Trophy>();
    case 39: return std::make_shared<clsGimmickAction_DemoCallback>();
    case 42: return std::make_shared<clsGimmickAction_CameraLook>();
    case 46: return std::make_shared<clsGimmickAction_DeleteCameraLook>();
    case 47: return std::make_shared<clsGimmickAction_ResetCameraLook>();
    case 50: return std::make_shared<clsGimmickAction_TrophyJudge>();
    case 51: return std::make_shared<clsGimmickAction_LiftSE>();
    case 56: return std::make_shared<clsGimmickAction_303ShadowsSe>();
    case 57: return std::make_shared<clsGimmickAction_NoiseSe>();
    case 58: return std::make_shared<clsGimmickAction_403MoveNoiseSe>();
    case 60: return std::make_shared<clsGimmickAction_SePlayLoop>();
    case 61: return std::make_shared<clsGimmickAction_OnOffSaw>();
    case 62: return std::make_shared<clsGimmickAction_SpikeWall>();
    case 64: return std::make_shared<clsGimmickAction_Circulator_Se>();
    case 65: return std::make_shared<clsGimmickAction_LargeGear_Se>();
    case 66: return std::make_shared<clsGimmickAction_303Saw>();
    case 70: return std::make_shared<clsGimmickAction_WwiseEvent>();
    case 71: return std::make_shared<clsGimmickAction_WwiseState>();
    case 72: return std::make_shared<clsGimmickAction_WwiseSwitch>();
    case 73: return std::make_shared<clsGimmickAction_GetItem>();
    case 75: return std::make_shared<clsGimmickAction_CallGimmickAction>();
    case 76: return std::make_shared<clsGimmickAction_Canvas>();
    case 78: return std::make_shared<clsGimmickAction_Clock>();
    case 79: return std::make_shared<clsGimmickAction_Slime>();
    case 82: return std::make_shared<clsGimmickAction_Slow>();
    case 85: return std::make_shared<clsGimmickAction_WaterCount>();
    case 95: return std::make_shared<clsGimmickAction_ChangeCategory>();
    case 96: return std::make_shared<clsGimmickAction_ChangeMask>();
    case 101: return std::make_shared<clsGimmickAction_Text>();
    case 102: return std::make_shared<clsGimmickAction_StartTimeAttack>();
    case 104: return std::make_shared<clsGimmickAction_ChangeControl>();
    case 106: return std::make_shared<clsGimmickAction_ClearQuest>();
    // Creatures, plants and enemies.
    case 19: return std::make_shared<clsGimmickAction_ZakoAction>();
    case 29: return std::make_shared<clsGimmickAction_TargetLook>();
    case 30: return std::make_shared<clsGimmickAction_Bird>();
    case 33: return std::make_shared<clsGimmickAction_BugEater>();
    case 34: return std::make_shared<clsGimmickAction_GrowPlant>();
    case 41: return std::make_shared<clsGimmickAction_Corpse>();
    // A record of type 80 passes the range check as 80 < 109, gets its object here and is then
    // initialised with its slot, record and owner.
    case 80: return std::make_shared<clsGimmickAction_SowBug>();
    case 81: return std::make_shared<clsGimmickAction_SpiderWeb>();
    case 83: return std::make_shared<clsGimmickAction_HumanTypeMutant>();
    case 84: return std::make_shared<clsGimmickAction_Spear>();
    case 87: return std::make_shared<clsGimmickAction_Flytrap>();
    case 88: return std::make_shared<clsGimmickAction_Kinoko>();
    case 91: return std::make_shared<clsGimmickAction_Spider>();
    case 92: return std::make_shared<clsGimmickAction_Bud>();
    // The bosses.
    case 98: return std::make_shared<clsGimmickAction_Blan>();
    // The constant must differ from the literal cases, since a switch with two equal cases does
    // not compile. Of the numbers 1 to 108, only 100 has no literal case here.
    case kViolaActionType: return std::make_shared<clsGimmickAction_Viola>();
    // Platforms and devices.
    case 25: return std::make_shared<clsGimmickAction_Circulator>();
    case 31: return std::make_shared<clsGimmickAction_Trail>();
    case 32: return std::make_shared<clsGimmickAction_Pipe>();
    case 54: return std::make_shared<clsGimmickAction_Gear>();
    case 99: return std::make_shared<clsGimmickAction_Lift>();
    case 105: return std::make_shared<clsGimmickAction_Foothold>();
    case 107: return std::make_shared<clsGimmickAction_RotationFloor>();
    // The highest type the range check lets through, kActionTypeCount - 1.
    case 108: return std::make_shared<clsGimmickAction_FootholdStopper>();
    // Hazards, liquids and machines.
    case 21: return std::make_shared<clsGimmickAction_FireMachine>();
    case 22: return std::make_shared<clsGimmickAction_FireMachineFire>();
    case 26: return std::make_shared<clsGimmickAction_SeedShooter>();
    case 27: return std::make_shared<clsGimmickAction_SeedBullet>();
    case 43: return std::make_shared<clsGimmickAction_301Water>();
    case 53: return std::make_shared<clsGimmickAction_LightTrace>();
    case 55: return std::make_shared<clsGimmickAction_Needle>();
    case 59: return std::make_shared<clsGimmickAction_SplashEffect>();
    case 67: return std::make_shared<clsGimmickAction_CreateLiquid>();
    case 74: return std::make_shared<clsGimmickAction_SuspendedCeiling>();
    case 77: return std::make_shared<clsGimmickAction_Catapult>();
    case 86: return std::make_shared<clsGimmickAction_Barrel>();
    case 89: return std::make_shared<clsGimmickAction_Spring>();
    case 90: return std::make_shared<clsGimmickAction_Pendulum>();
    case 97: return std::make_shared<clsGimmickAction_Crane>();
    // Null means "no class of its own" and not an error; type 0 ends here. The two callers read it
    // differently: one answers false for it, the other puts the base action in its place.
    default: return nullptr;
  }
}

}  // namespace

// The question is answered by constructing an action and dropping it at once, so the constructor
// of the asked type runs; this is no test for a hot loop. Type 0 is named first because the switch
// gives null for it though the base action serves it, and 45 is answered without building
// anything.
bool isActionTypeBuilt(int type) { return type == 0 || type == 45 || makeActionOfType(type) != nullptr; }

std::shared_ptr<clsGimmickAction> createGimmickAction(clsGimmick* owner, int slotNo,
                                                      const stcGimmickActionData& record) {
  // Types -1 and 109 give null here, before the fallback could turn them into base actions. The
  // caller must be ready for a slot without an action.
  if (record.type < 0 || record.type >= kActionTypeCount) return nullptr;
  // Every type has a class; the types whose own effect is not built yet run as the base action
  // (their common effects only).
  std::shared_ptr<clsGimmickAction> action = makeActionOfType(record.type);
  if (action == nullptr) action = std::make_shared<clsGimmickAction>();
  // Runs for the fallback action too, so a base action also knows its slot, record and owner.
  action->init(slotNo, record, owner);
  return action;
}

// Call this after the characters have set their objectAnime hook: the hook found at this moment is
// copied into the new one, and a hook assigned later would replace both. The copy is taken before
// the assignment; looking up the global inside the lambda instead would make it call itself
// without end.
void initGimmickFactory() {
  g_mapGimmickFactory = buildMapGimmick;
  // The hook is shared with the characters: gimmicks answer for themselves and pass the rest on.
  g_mapHooks.objectAnime = [previous = g_mapHooks.objectAnime](const clsObjectBase& owner) -> const clsAnime* {
    // The answer for an animated gimmick is final, even if it is null; the earlier hook is asked
    // only about other objects.
    if (const auto* gimmick = dynamic_cast<const clsMapGimmick_Anime*>(&owner)) return gimmick->anime();
    // Without an earlier hook, an object that is no animated gimmick has no animation to give.
    return previous ? previous(owner) : nullptr;
  };
}

// Only the builder is withdrawn. The objectAnime hook stays installed and goes on answering for
// gimmicks that still exist.
void releaseGimmickFactory() { g_mapGimmickFactory = nullptr; }

}  // namespace Tavrin
