#pragma once
// Calls from the framework into pieces of the game that are not built yet or live in a layer above
// it (the stage task, the time attack, the map camera) or that are set up by the main function or
// replaced by tests (the database's collection table, the achievements, the graphics manager).
// Each member is called from exactly one place; whoever builds a missing piece fills its member at
// start-up (main thread). An empty member means the piece is absent: the call does nothing, or the
// default written beside it applies.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Tavrin {

class clsLoadIndicator;
class clsTask;

// The collection table's lookups (Database.cpp), the defaults of the two collection members.
int dbCollectionKind(int id);
std::vector<int> dbCollectionIds();

struct stcFrameworkHooks {
  // Database tables, collection table: the kind of the collection record with that id, or -1 when
  // there is none (the lookup reports the miss itself). Both collection members read the table in
  // memory from the start, however it was loaded.
  std::function<int(int id)> collectionKind = dbCollectionKind;
  // Database tables, collection table: the ids of every record in table order. Empty: the table
  // is not there, and the all-items check is not made.
  std::function<std::vector<int>()> collectionIds = dbCollectionIds;
  // Stage task: the running stage task shows the pick-up notice of collection item `item` for
  // `frames` frames (nothing when the current task is not a stage task).
  std::function<void(int item, int frames)> showCollectionNotice;
  // Time attack: test the trophy conditions.
  std::function<void()> checkTimeAttackTrophies;
  // Achievements: unlock achievement `index` (0 to 27; other indexes find no record). Set to the
  // Steam holder's unlock from the start; tests may replace it.
  std::function<void(int index)> unlockSteamAchievement;
  // Graphics manager: its screen size, used by the viewport in borderless mode; set by the main
  // function before the window exists, read on the window thread. Empty: the size of the primary
  // monitor.
  std::function<void(int& width, int& height)> graphicsScreenSize;
  // Graphics manager: the vertical-sync setting of the window, written to the settings at exit;
  // set by the main function. Empty: the value read at start-up.
  std::function<bool()> graphicsVsync;
  // Graphics manager: sets its vertical-sync setting (the menu's display options); set by the main
  // function, main thread. Empty: there is no graphics manager, nothing changes.
  std::function<void(bool on)> graphicsSetVsync;
  // Start task: makes the first task of the game (the scheduler owns it). Empty: a task that does
  // nothing, so that the frame loop runs and draws the black screen with the fade.
  std::function<clsTask*()> createStartTask;
  // Stage task: a new stage task of start kind `kind` on stage `stageId` at entry `entry`, not yet
  // scheduled (the caller requests the switch). Filled with the stage hooks. Empty: null.
  std::function<clsTask*(int kind, int stageId, int entry)> createStageTask;
  // Time channels: whether time channel A ticked in the last world step; the key map clears its
  // button edges only after such a frame. Filled by the world's time-channel reset at stage
  // set-up. Empty: every frame is a tick (the world runs at its normal pace).
  std::function<bool()> timeChannelATicked;
  // Map camera: its position, which world text is placed against (text drawn at world (x, y)
  // lands at (camera x - x, camera y - y)). Empty: the camera at (0, 0).
  std::function<void(float& x, float& y)> mapCameraPosition;
  // Map camera: its visible rectangle {left, top, right, bottom} in pixels, which the sprite
  // functions test polygons against. Empty: the 960 x 544 logical screen.
  std::function<void(std::int32_t rect[4])> mapCameraView;
  // Animation objects: the registry's passes in the frame loop (advance after the task step, or
  // freeze while the window procedure keeps the game suspended; mark drawn before each animation
  // calculation) and its clear at shutdown. Empty: there are no animation objects to pass over.
  std::function<void()> animeRegistryAdvance;
  std::function<void()> animeRegistryFreeze;
  std::function<void()> animeRegistryMarkDrawn;
  std::function<void()> animeRegistryClear;
  // Animation objects and effects, start-up: builds the registry and the effect manager and lets
  // the effects be placed.
  std::function<void()> startAnimeObjects;
  // Effects, shutdown: removes every effect (their players go back before the animation
  // component stops).
  std::function<void()> clearEffects;
  // Characters, shutdown: the two characters' shared animation objects give back their players.
  // Filled with the stage hooks. Empty: there are no characters.
  std::function<void()> releaseCharacterAnimes;
  // Load manager: one of its indicators, an animation object. Read when the game's load manager
  // is built (its first use), so it is filled before that. Empty: a stand-in without pictures.
  std::function<std::unique_ptr<clsLoadIndicator>()> createLoadIndicator;
  // Particles: clear the particle manager and give back its four textures (shutdown); draw the
  // emitters in 2D mode (the frame loop's 2D pass). Filled by the particle manager when it is
  // built (on its first use). Empty: there is no manager, so nothing to clear or draw.
  std::function<void()> particleManagerStop;
  std::function<void()> drawParticleEmitters2D;
  // Slime: clear the slime manager (shutdown). Filled by the slime manager when it is built.
  std::function<void()> slimeManagerClear;
  // Particles and slime, start-up: build the particle manager and the slime manager in their rows
  // of the start-up (building them fills their members above). Filled with the stage hooks.
  // Empty: each is built on its first use.
  std::function<void()> startParticleManager;
  std::function<void()> startSlimeManager;
  // Demo controller: at start-up its request cleared and its script made; at shutdown its script
  // deleted and its stage links cleared. Empty: the game runs without event scenes.
  std::function<void()> demoControllerInit;
  std::function<void()> demoControllerRelease;
};

extern stcFrameworkHooks g_frameworkHooks;

// The hooks as the game starts: only the achievement unlock is filled.
stcFrameworkHooks defaultFrameworkHooks();
void resetFrameworkHooks();

}  // namespace Tavrin
