#pragma once
// Short animated effects in the world (sparks, splashes, markers, boss attacks), each an
// animation actor identified by an integer handle: placed every frame at its position (optionally
// following an object), rotated, scaled and faded, with timed changes of rotation, scale and
// alpha, and removed by itself when its animation ends. The manager also keeps shared animation
// objects that hold the effect files loaded (banks 6 and 7, files 10000 and 200000; effect ids
// 200000 to 299999 use bank 7).
//
// Handles: the most recently freed handle is reused first, else the next number from 0. So a handle
// kept past the frame its effect ends names whatever effect is played next: whoever keeps an effect
// across frames keeps its name (stcEffectName: the handle with the effect's serial), which reaches
// nothing once that effect has ended. A change in flight belongs to the effect it was made for, not
// to its handle: when that effect ends, the change is dropped even if a new effect has taken the
// handle meanwhile.
//
// Bounds: an effect is made only when its animation is in its bank (loaded and holding its set):
// without one it would never reach its end and would take a player of the animation component until
// the stage ends. The manager keeps at most kMostEffects effects (a looping effect lives until it is
// stopped): each takes work on every frame it lives and a player of the component's fixed pool,
// which the stage's own animations need. Of these, a maker that anyone may drive without end (a
// script, EFFECT_MAKER_SCRIPT) may keep at most kMostScriptEffects alive, so that the game's own
// effects (the call and target markers, a shadow trigger's mark, splashes, a boss's aura) always
// have kMostEffects - kMostScriptEffects places left whatever a script plays: a marker is asked for
// once, when it starts to show. Such a maker asks first (hasRoomForEffect); at a cap play makes
// nothing and says so on the debug output, a line counted when it repeats.
//
// Changes in flight: each takes work on every frame it lives (a step of its tween) and memory
// (changeBytes). A change can never show once a later change of the same quantity on the same effect
// runs whose end frame is no earlier than its own: both step together from frames where the earlier
// one is no further behind, so the later one runs at least as many updates whatever the channel's
// pace, and each update applies it after the earlier one, over it. Such a change is dropped as the
// later one is queued, so that an effect re-aimed on every frame over the same frames (or more)
// keeps one change of each quantity in flight. One with no more frames left than the later one has,
// but a later end frame, is kept: on a slowed or hurried channel its steps can add up to one update
// more, which shows its value. Past that the manager keeps at most kMostChanges changes, far above what
// every effect the cap allows keeps when each is re-aimed on every frame (3 x kMostEffects); a
// change past it is not queued.
//
// Lines: "effect %d not found!" for a change addressed to a handle without an effect, and play's
// refusals, go to the debug output, each written once and then counted while it repeats. A line a
// change in flight causes later (its effect ended before it) is written under the debug-output gate
// that was the thread's when the change was asked for (a script's log bound), while that gate lives.
//
// One manager (getEffectManager, built on first use). Main thread only; the stage task updates it
// once per play frame and places its effects in its 3D pass (placeEffects).
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "game/world/AnimeActor.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"
#include "game/world/Transition.h"
#include "game/world/WorldMath.h"
#include "platform/kernel/DebugOutput.h"
#include "source/Core/Debug/RepeatedLines.h"

namespace Tavrin {

class clsObjectBase;

struct stcEffectRequest {
  int id = 0;  // effect animation id, also the data id of its set
  int motion = 0;
  clsVector3 position{0.0f, 0.0f, 0.0f, 1.0f};
  float rotation = 0.0f;
  clsVector3 scale{1.0f, 1.0f, 1.0f, 1.0f};
  std::uint32_t color = 0xFFFFFFFFu;  // red, green and blue used; alpha comes from alpha
  float unusedFloat = 1.0f;
  int startFrame = 0;
  int endFrame = -1;  // -1: ends at the animation's end segment
  int delay = 0;      // frames before the effect first updates and shows
  bool unusedFlagA = false;
  bool unusedFlagB = false;
  // True: the camera's view position is added to the effect's place, so it moves with the world;
  // false: its place is a point of the screen, from its centre. An effect is played at a point of the
  // world, so the world's coordinates are the default: a default of the screen's would leave every
  // effect of the world (those of the scripts, the markers, splashes, the bosses and the devices) on
  // one place of the screen while the view moves. A caller that shows an effect on the screen (the
  // mark of a shadow trigger) asks for the screen's.
  bool worldCoordinates = true;
  int unusedInt = 3;
  clsObjectRef<const clsObjectBase> fadeReference;  // alpha falls with the distance to it
  clsObjectRef<const clsObjectBase> followTarget;   // position is relative to it
  float fadeNear = 0.0f;
  float fadeFar = 0.0f;
  bool autoRemove = true;
  float alpha = 1.0f;
};

// The defaults with id, motion and position.
stcEffectRequest initEffectRequest(int id, int motion, const clsVector3& position);

// What names one effect across frames: its handle, and the serial that tells it from a later effect
// given the same handle once it has ended. An empty name (handle -1) names nothing.
struct stcEffectName {
  int handle = -1;
  std::uint64_t serial = 0;
  bool empty() const { return handle < 0; }
  bool operator==(const stcEffectName&) const = default;
};

// Who asks for an effect: the game itself, or a maker anyone may drive without end (a script).
enum eEffectMaker { EFFECT_MAKER_GAME = 0, EFFECT_MAKER_SCRIPT = 1 };

class clsMEEffectManager {
 public:
  clsMEEffectManager() = default;
  clsMEEffectManager(const clsMEEffectManager&) = delete;
  clsMEEffectManager& operator=(const clsMEEffectManager&) = delete;
  ~clsMEEffectManager();

  // The most effects the manager keeps, the most of them a script's calls keep, and the most changes
  // in flight (see the top of this file).
  static constexpr std::size_t kMostEffects = 256;
  static constexpr std::size_t kMostScriptEffects = 192;
  static constexpr std::size_t kMostChanges = 1024;

  // The effect's file must already be in its bank (see retainSharedAnime). Returns the handle; -1,
  // with nothing made and a line said, when the effect's animation is not in its bank or the maker
  // has no room (hasRoomForEffect).
  int play(const stcEffectRequest& request, eEffectMaker maker = EFFECT_MAKER_GAME);
  // Whether the bank of the effect id holds its animation (play makes it).
  static bool hasAnimation(int id);
  // Whether play makes an effect for that maker now: below kMostEffects, and for a script below
  // kMostScriptEffects effects made by scripts.
  bool hasRoomForEffect(eEffectMaker maker = EFFECT_MAKER_GAME) const;
  // Whether a change over frames of that quantity on the effect of the handle would be queued now:
  // the changes in flight, less those it would drop as shadowed, are below kMostChanges. Also true
  // for a handle without an effect (the change is then only reported). Queuing a change searches
  // the changes in flight of its quantity, and so does this at the cap.
  bool hasRoomForRotation(int handle, int frames) const;
  bool hasRoomForScale(int handle, int frames) const;
  bool hasRoomForAlphaChange(int handle, int frames) const;
  // The bytes of one change in flight (what rotate, scale or fadeAlpha adds at most).
  static std::size_t changeBytes();
  void stop(int handle);
  // Stops the effect the name names, if it still plays: never the later effect of its handle.
  void stop(const stcEffectName& name);
  bool exists(int handle) const;
  // Whether the effect the name names still plays.
  bool lives(const stcEffectName& name) const;
  // The name of the effect now playing under the handle; empty when none plays there.
  stcEffectName nameOf(int handle) const;
  // Tells the effect now playing under a handle from a later one that takes the handle once it
  // ends: the same number while the same effect lives, 0 when no effect has the handle.
  std::uint64_t effectSerial(int handle) const;
  // These act on the first effect with the handle; without one they say "effect %d not found!"
  // and do nothing. A change over frames first drops the changes it shadows (see the top of this
  // file), then is queued only below kMostChanges.
  void setPosition(int handle, const clsVector3& position);
  void setMotion(int handle, int motion);
  void setAlpha(float alpha, int handle);
  void rotate(float rotation, int handle, int frames, float curve);
  void scale(int handle, const clsVector3& scale, int frames, float curve);
  void fadeAlpha(float alpha, int handle, int frames, float curve);

  void update();
  // Every effect of a live handle whose delay has run out requests its drawing; only while
  // enabled_.
  void placeEffects();
  // Removes every effect; handles start again from 0. Changes in flight are dropped by the next
  // update. The count of a repeated line is said.
  void clear();

  void retainSharedAnime(int id);
  void releaseSharedAnime();
  void loadCommonAnimes();

  // The effect's request and actor, or null (tests, the script functions' reads).
  const stcEffectRequest* findRequest(int handle) const;
  const clsAnimeActor* findActor(int handle) const;
  std::size_t effectCount() const { return effects_.size(); }
  // The effects alive that a script's call made.
  std::size_t scriptEffectCount() const { return scriptEffects_; }
  std::size_t pendingChangeCount() const { return rotations_.size() + scales_.size() + alphas_.size(); }
  bool hasSharedAnime(int id) const { return shared_.count(id) != 0; }

  // Set by the game's start-up; effects are placed only while set.
  bool enabled_ = false;

 private:
  struct stcEffect {
    int handle = 0;
    // Tells this effect from a later one that took the same handle.
    std::uint64_t serial = 0;
    stcEffectRequest request;
    std::unique_ptr<clsAnimeActor> actor;
    int delay = 0;
    // Placed only once updated: until then it has no place of its own.
    bool updated = false;
    eEffectMaker maker = EFFECT_MAKER_GAME;
  };
  template <class T>
  struct stcChange {
    int handle = 0;
    std::uint64_t serial = 0;
    clsTransition<T> tween;
    // The thread's debug-output gate when the change was asked for: the line of its drop is its
    // asker's.
    std::weak_ptr<platform::DebugOutputGate> gate;
  };
  struct stcShared {
    std::unique_ptr<clsAnime> anime;
    int count = 0;
  };

  // The place of the effect of a handle in effects_; end() for none.
  std::list<stcEffect>::iterator place(int handle);
  stcEffect* find(int handle);
  const stcEffect* find(int handle) const;
  stcEffect* findSerial(int handle, std::uint64_t serial);
  // False (with the message) when there is no effect of the handle.
  stcEffect* findOrReport(int handle);
  // "effect %d not found!", once, then counted.
  void reportMissing(int handle);
  void remove(std::list<stcEffect>::iterator it);
  bool updateEffect(stcEffect& effect);
  template <class T, class Apply>
  void stepChanges(std::vector<stcChange<T>>& changes, Apply apply);
  // Whether a change of frames frames on the effect, queued now, shadows the change.
  template <class T>
  static bool isShadowed(const stcChange<T>& change, const stcEffect& effect, int frames);
  template <class T>
  bool hasRoomFor(const std::vector<stcChange<T>>& changes, int handle, int frames) const;
  // Drops the changes the new one shadows, then queues it below kMostChanges.
  template <class T>
  void queueChange(std::vector<stcChange<T>>& changes, const stcEffect& effect, const T& start, const T& target,
                   int frames, float curve);

  std::map<int, stcShared> shared_;
  std::list<stcEffect> effects_;
  // The effect of each handle below handleCount_ (effects_.end() for a free one): a handle names
  // one effect at a time, so a change in flight finds its effect without a walk of the list.
  std::vector<std::list<stcEffect>::iterator> byHandle_;
  std::vector<int> freeHandles_;
  int handleCount_ = 0;
  // What play refused and why; the changes addressed to no effect.
  Dovk::Core::CRepeatedLines refusals_;
  Dovk::Core::CRepeatedLines missing_;
  std::size_t scriptEffects_ = 0;
  std::uint64_t nextSerial_ = 1;
  std::vector<stcChange<float>> rotations_;
  std::vector<stcChange<clsVector3>> scales_;
  std::vector<stcChange<float>> alphas_;
};

// g_effectManager.
clsMEEffectManager& getEffectManager();

// A call marker of the characters: one effect (10400, motion 1110, or 1100 as the variant, the
// selected look) that follows its owner at the marker's position relative to the owner, stopped
// when the marker is destroyed. The owner is held by reference: a marker whose owner is gone
// (even with a new object built in its place) belongs to nobody, and its keeper drops it.
class clsMarker {
 public:
  clsMarker() = default;
  clsMarker(const clsMarker&) = delete;
  clsMarker& operator=(const clsMarker&) = delete;
  ~clsMarker();

  // valueA: a bookshelf's slot number, valueB: the slot's animation key; 0 for other owners.
  void init(clsObjectBase* owner, int valueA, int valueB, const clsVector3& position);
  void start();
  void setVariant(bool variant);
  // Ends the effect; the marker stays (start plays it again).
  void stop();
  // Whether start made an effect that stop has not ended (the manager may have ended it since, at a
  // stage's end: the name then reaches nothing).
  bool hasEffect() const { return !effect_.empty(); }

  clsObjectRef<clsObjectBase> owner_;
  clsVector3 position_{0.0f, 0.0f, 0.0f, 1.0f};
  int valueA_ = 0;
  int valueB_ = 0;
  // The marker's effect; empty without one.
  stcEffectName effect_;
  bool variant_ = false;
  // Set by a search before it looks, cleared when it finds the owner again.
  bool stale_ = false;
};

}  // namespace Tavrin
