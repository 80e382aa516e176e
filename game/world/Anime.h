#pragma once
// Animation objects: the game's handle on a layered 2D animation made of one engine player per
// data id (only the current one is drawn), and the registry that lists every live object, counts
// the users of every animation file and loads files into banks through the load manager.
//
// Life of an object: constructed with its owner; setup requests its files (load queue 1);
// attachPlayers once they are loaded (normally from a later load-queue callback); each frame the
// owner calls update and places it (setting drawRequest_); the registry's passes, run by the
// frame loop, decide how far every player advances (animeRegistryAdvance / animeRegistryFreeze)
// and which player is drawn (animeRegistryMarkDrawn); release gives the players back (the object
// can then be set up again) and lowers its files' use counts.
//
// Banks: a file stays in its bank after its use count falls to 0 and is unloaded only when
// another file is asked for in the same bank. A bank whose file is still in use is never
// unloaded: the load item for the other file waits until every user has released it.
//
// An entry whose player could not be had (the pool was empty) stays without one; every operation
// leaves such an entry alone and the object shows nothing of it.
//
// Main thread only, outside the animation manager's calc phases.
#include <cstdint>
#include <map>
#include <vector>

#include "game/framework/LoadQueue.h"
#include "game/world/Transition.h"
#include "game/world/WorldMath.h"
#include "source/Mirrow/GraAnmPlayer.h"

namespace Dovk::Mirrow {
class CGraAnmSet;
}

namespace Tavrin {

struct stcTimeScaleNode;

// An 8-byte layer tag from text of up to 8 characters (zero-padded), as the per-layer tables of
// the players key them.
Dovk::Mirrow::AnmTag animeTag(const char* text);
// The animation sequence a motion plays: its magnitude (a negative motion is the mirrored picture).
std::uint16_t motionSequenceId(int motion);

// One player of an object, bound to the animation set named by its data id ("%06d").
struct stcAnimePlayerEntry {
  Dovk::Mirrow::CGraAnmPlayerRef player;  // counted reference; empty until attached
  int dataId = 0;
  int bank = 0;
  int file = 0;
  // The set-up counted a use of the file for this entry (attachSingle does not).
  bool countsUse = false;
};

// {segment type, index of the segment in its sequence}.
struct stcAnimeSegment {
  int type = 0;
  int index = 0;
};

// Coordinate modes: in world mode the camera's view position is added to every position.
constexpr int kAnimeCoordScreen = 0;
constexpr int kAnimeCoordWorld = 1;

class clsAnime {
 public:
  clsAnime();
  virtual ~clsAnime();
  clsAnime(const clsAnime&) = delete;
  clsAnime& operator=(const clsAnime&) = delete;

  // Requests the files (banks of files 190901 to 190999 are always 3) and makes one entry per
  // data id; players come with attachPlayers. The last three arguments are not used.
  void setup(int bank, int file, const int* dataIds, int count, int motion, int unused0 = 0, int unused1 = 0,
             int unused2 = 0);
  // One data id.
  void setup(int bank, int file, int dataId, int motion) { setup(bank, file, &dataId, 1, motion); }
  // Binds a player to each entry and joins the live list; without noCulling a draw request
  // entirely outside the camera's view is dropped.
  void attachPlayers(bool noCulling = false);
  // One entry attached at once, no file use counted (the file is kept loaded by someone else).
  void attachSingle(int bank, int file, int dataId, int motion);
  // Leaves the live list, lowers the file uses, gives the players back. Nothing when released.
  void release();

  // Per frame, by the owner: steps the colour fade and sets whether the object animates.
  virtual void update(bool animate);

  // Same motion keeps the frame; any change (a change of sign only too) restarts at frame 0. A
  // negative motion plays animation -motion mirrored.
  virtual void setMotion(int motion);
  // The current player leads from the pose it showed before the last motion change into the
  // motion it plays now, over frames frames of its timeline.
  void blendFromShownPose(int frames);
  int getMotion() const { return motion_; }
  stcAnimeSegment getCurrentSegment() const;
  // The current player's frame, 0 without one.
  float getFrame() const;
  void setFrameValue(float frame);
  // The current player's position, w = 1.
  clsVector3 getPosition() const;

  void setPosition(const clsVector3& position);
  void setScale(float sx, float sy);
  void setRotation(float radians);
  void setColor(std::uint32_t color);
  // frames 0: at once; else from the current tint over frames on channel (null: the object's).
  void fadeColor(float curve, std::uint32_t target, int frames, stcTimeScaleNode* channel = nullptr);

  void setLayerGroup(Dovk::Mirrow::AnmTag tag, std::uint32_t key0, std::uint32_t key1);
  void setLayerGroup(const char* tag, const char* group);
  void setLayerGroupIfLoaded(Dovk::Mirrow::AnmTag tag, std::uint32_t key0, std::uint32_t key1);
  void setLayerVisible(Dovk::Mirrow::AnmTag tag, bool visible);
  std::uint32_t getLayerColor(Dovk::Mirrow::AnmTag tag) const;
  void setLayerColor(Dovk::Mirrow::AnmTag tag, std::uint32_t color);
  void fadeLayerColor(Dovk::Mirrow::AnmTag tag, std::uint32_t target, int frames, float curve,
                      stcTimeScaleNode* channel = nullptr);
  void setLayerScale(Dovk::Mirrow::AnmTag tag, float sx, float sy);
  // The 12-byte value the current player keeps for the tag ({0, 0, 0} when none).
  Dovk::Mirrow::SAnmVec3 getPlayerLayerValue(Dovk::Mirrow::AnmTag tag) const;
  void setPlayerKeyParam(std::uint16_t key, std::uint16_t value);

  // {max x, max y, min x, min y} of the current frame's images (mode 0) or hit shapes (mode 1),
  // always containing the origin; angle in degrees.
  void getHitAreaBox(int box[4], int mode, float scaleX, float scaleY, float angle) const;

  // The current entry's player, or null.
  Dovk::Mirrow::CGraAnmPlayer* currentPlayer() const;
  // The current player's animation set, or null.
  const Dovk::Mirrow::CGraAnmSet* currentSet() const;
  const std::vector<stcAnimePlayerEntry>& entries() const { return entries_; }
  bool isAttached() const { return attached_; }
  bool isReleased() const { return released_; }

  // Fields owners read and write directly.
  int current_ = 0;
  bool visible_ = true;
  float speed_ = 1.0f;
  bool useChannel_ = true;
  bool animate_ = false;
  bool drawRequest_ = false;
  int frameInterval_ = 1;
  int intervalCount_ = 0;
  clsVector3 position_{0.0f, 0.0f, 0.0f, 1.0f};
  int coordinateMode_ = kAnimeCoordWorld;
  stcTimeScaleNode* timeChannel_;
  bool layerFade_ = false;
  Dovk::Mirrow::AnmTag fadeLayerTag_ = 0;
  clsTransitionColor colorFade_;

 protected:
  // Applies fn to every player there is.
  template <class Fn>
  void forEachPlayer(Fn&& fn) const {
    for (const stcAnimePlayerEntry& entry : entries_) {
      if (entry.player) fn(*entry.player.get());
    }
  }
  void markTransformChanged(Dovk::Mirrow::CGraAnmPlayer& player) const;

  std::vector<stcAnimePlayerEntry> entries_;
  int motion_ = 0;
  int unusedA_ = -1;
  int unusedB_ = -1;
  bool attached_ = false;
  bool released_ = false;

 private:
  friend void animeRegistryAdvance();
  friend void animeRegistryFreeze();
  friend void animeRegistryMarkDrawn();
  void attachCommon();
};

// The culling test the players of objects attached with culling use: 1 (not drawn) when the
// bounding box of the request's points, moved by the camera's view position, misses the camera's
// view rectangle; 0 without a camera.
int animeCullRequest(Dovk::Mirrow::CGraAnmPlayer* player, Dovk::Mirrow::SMirrowVertex* vertices, std::int32_t count);

struct stcAnimeFileUse {
  int bank = 0;
  int useCount = 0;
};

// g_animeRegistry: built on first use (constructAnimeRegistry) and destroyed at exit.
struct stcAnimeRegistry {
  std::map<int, stcAnimeFileUse> fileUses;
  std::vector<clsAnime*> live;      // in order of attachment
  std::map<int, int> bankContents;  // bank id to the file last loaded into it
};
stcAnimeRegistry& constructAnimeRegistry();

// The file's use count grows; the first use queues a clsLoadQueueAnime on load queue 1.
void requestAnimeFile(int bank, int file, int dataId);
// Whether the bank is loaded and holds the animation set of the data id (a player attached to it
// would show and play it).
bool animeSetLoaded(int bank, int dataId);
// Unloads the bank and forgets the file it held, so that the next request of that file loads it
// again; players still bound to the bank show nothing from then on.
void unloadAnimeBank(int bank);
// The frame loop's passes: after the task step (advance, or freeze while suspended), and before
// each animation calculation (mark drawn).
void animeRegistryAdvance();
void animeRegistryFreeze();
void animeRegistryMarkDrawn();
// Shutdown: forgets the live objects and the file uses.
void animeRegistryClear();

// Loads one animation file into its bank; complete one poll after the bank is there.
// How many polls a load item waits for its bank's other file to be let go. Every later load of
// the queue waits behind it: past this it gives up with a report (its objects then show what the
// bank holds), so a file that is never let go cannot stop the loads for good.
constexpr int kAnimeBankWaitPolls = 120;

class clsLoadQueueAnime : public clsLoadQueue {
 public:
  clsLoadQueueAnime(int bank, int file, int dataId) : bank_(bank), file_(file), dataId_(dataId) {}
  void start() override;
  bool isComplete() override;
  int getKind() const override { return kLoadKindAnime; }

  int bank() const { return bank_; }
  int file() const { return file_; }
  int dataId() const { return dataId_; }

 private:
  // Unloads the bank if needed and loads the file; false while the bank's other file is in use.
  bool tryLoad();

  int bank_;
  int file_;
  int dataId_;
  bool wasLoaded_ = false;
  int pollState_ = 0;
  bool waiting_ = false;
  int waitPolls_ = 0;
  bool failed_ = false;
};

}  // namespace Tavrin
