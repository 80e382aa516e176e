#pragma once
// A pooled, reference-counted player of one sequence of an animation set, with the frame's
// matrix nodes and draw requests, the per-layer settings the game gives it and the per-layer
// results it publishes.
//
// Threads: retain, release, bind, setAnime, blendFromShownPose, setFrame and every write of a field
// or map by the game happen on the main thread between the manager's phases. calc and calcEnd run
// on one worker thread per phase (never two at once for one player, never while the main thread
// uses it); draw runs on the main thread. The reference count is a plain integer: main thread
// only.
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "source/Core/Core.h"
#include "source/Mirrow/GraAnmHitArea.h"
#include "source/Mirrow/GraAnmTagMap.h"
#include "source/Mirrow/MirrowFormat.h"

namespace Dovk::Gra {
class CGraShaderWin;
class CGraTexWin;
namespace Renderer {
class CGraRenderer;
}
}  // namespace Dovk::Gra

namespace Dovk::Mirrow {

class CGraAnmRes;
class CGraAnmSet;
class CGraAnmDatBank;
class CGraAnmResHolder;
class CMirrowResTex;
class CGraAnmPlayer;

// Multiplies every player's step; main thread only, between phases.
extern float g_anmTimeScale;

// Values of one end of a matrix node.
struct SAnmKeyValues {
  float frm;
  float x, y;
  float sx, sy;             // 1 = 100 %
  float rot;                // radians
  std::uint32_t colour[4];  // top-left, top-right, bottom-left, bottom-right
};

// One evaluated layer transform (and the player's root as the first node).
struct alignas(16) SAnmMtxPlus {
  float world[4][4];  // row-vector convention, translation in the fourth row
  SAnmKeyValues key1;
  SAnmKeyValues key2;
  float curFrame;
  SAnmMtxPlus* parent;
  std::uint16_t noInherit;
  std::uint8_t lerp;
  std::uint8_t bright;
  std::uint32_t lerpParam;
  // Results of the evaluation.
  std::uint32_t colour[4];
  float rotation;
  // The layer's tag when it belongs to the player's own sequence (not to a nested animation) and
  // has one, else 0: the key of its pose in a blend between sequences.
  AnmTag tag;
};

// One layer's picture of the frame.
struct alignas(16) SAnmDrawRq {
  CMirrowResTex* texture;
  SAnmMtxPlus* node;
  std::uint8_t filter;
  std::uint8_t lerp;
  std::uint8_t blend;
  std::uint8_t disabled;
  std::uint32_t vertexColour[4];
  float box[4];  // hit box x, y, width, height relative to the player's root
  float layerPos[3];
  AnmTag tag;
  void* vertices;
  std::uint32_t vertexCount;  // vertices built (0: nothing to draw)
  float depth;
  std::int16_t texWidth, texHeight;
  const SAnmKey* pKey;
  const SAnmMesh* mesh;
  const SAnmKey* pKeyNxt;
  const SAnmMesh* meshNxt;
  const SAnmMarker* marker;
  CMirrowResTex* texture2;
  const SAnmSubTex* subTex;
  std::int32_t priority;
  std::uint8_t bright;
  std::int32_t rect[4];
  float rotation;
  std::int32_t colourMode;  // -1 none, 0 multiply, 1 replace
  std::uint32_t colourOverride;
  std::uint8_t meshColumns, meshRows;
};

// The vertex of the component's shader ("Mirrow_VCT").
struct SMirrowVertex {
  float x, y, z;
  std::uint32_t colour;
  float u, v;
};
static_assert(sizeof(SMirrowVertex) == 24);

// A list of requests the walk appends to.
struct SAnmRqList {
  SAnmDrawRq** items = nullptr;
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
};

// The timeline of a nested animation inside a layer, kept across frames.
struct SAnmNestState {
  std::uint32_t startFrame = 0;
  std::int32_t resource = -1;
  const SAnmSeq* seq = nullptr;
  float frame = 0.0f;
  std::uint32_t segType = 0;
  std::uint8_t loopCnt_[8] = {};
  std::uint32_t context = 0;  // the nesting context of walks inside this state
  const CGraAnmSet* set = nullptr;
};

// The segment of a sequence at a frame: the one at the frame's whole number, else the last one
// when the frame is past it, else none (type 0, loop id 7).
struct SAnmSegmentInfo {
  std::uint32_t type = 0;
  std::uint32_t loopCount = 0;
  std::uint32_t loopId = 7;
  float frame = 0.0f;
  std::int32_t index = -1;  // in the sequence, -1 none
};
SAnmSegmentInfo findSegment(const CGraAnmSet* set, const SAnmSeq* seq, float frame);
// The frame of the loop start of that id at or before segment from, else of the first segment.
float loopStartFrame(const CGraAnmSet* set, const SAnmSeq* seq, std::int32_t from, std::uint32_t loopId);

// What a timeline's owner decides where a player's own timeline, a nested animation's and the
// replay of a nested start differ; the rest of the step is advanceTimeline's, the same for all.
class CAnmTimelineOwner {
 public:
  virtual ~CAnmTimelineOwner() = default;
  // End segments stop the timeline at their frame, holds stop it unless passHold lets it pass
  // (false: the replay of a nested start runs through both).
  bool stopsAtSegments = true;
  // An exhausted loop exit holds like a hold (a nested animation's; a player moves on past it).
  bool exhaustedExitHolds = false;
  // A stopping hold puts the frame on the hold's own frame.
  bool snapsToHold = false;
  // The assertion a loop id outside the eight counters reports.
  const char* loopIdAssertion = "loopId>=0 && loopId<DOVK_ARRAY_SIZE(pAnmINfo->loopCnt_)";
  // A loop end whose loop is not done: true passes it (using up a release) instead of going back.
  virtual bool passLoopEnd() { return false; }
  // A hold that would stop the timeline: true passes it (using up a release).
  virtual bool passHold() { return false; }
  // A hold or loop exit that is passed: true moves on from the frame after the segment, which
  // takes a sub-step of its own.
  virtual bool jumpsPastHold() { return false; }
  // The segment found for each sub-step.
  virtual void atSegment(std::uint32_t /*type*/) {}
  virtual void stopped(bool /*ended*/) {}
  virtual void loopedBack() {}
  virtual void moved() {}
};

// The one timeline step: advances frame through the sequence's segments by speed in sub-steps
// of at most one frame, so that no segment is skipped: an end stops, a hold stops unless
// passed, a loop end whose loop is not done goes back to its loop start and counts, a done
// counted loop moves on and resets its counter. Nothing happens for a speed of 0 or one that is
// not a finite number, or a sequence without segments; at most 65536 sub-steps.
void advanceTimeline(const CGraAnmSet* set, const SAnmSeq* seq, float& frame, std::uint8_t (&loopCnt)[8], float speed,
                     CAnmTimelineOwner& owner);

// Inherited settings passed down the walk.
struct SAnmInherit {
  float frame;
  SAnmMtxPlus* parent;
  std::uint32_t colour[4];
  std::uint8_t lerp;
  std::uint8_t filter;
  std::uint8_t blend;
  std::uint8_t bright;
};

struct SAnmVec3 {
  float x, y, z;
};
struct SAnmLayerColour {
  std::uint32_t colour;
  std::uint32_t mode;  // 0 multiply, 1 replace
};
struct SAnmScale {
  float x, y;
};
struct SAnmGroupKey {
  std::uint32_t key0, key1;
};
// Two retained texture handles that replace a layer's main and second texture.
struct SAnmTexOverride {
  SAnmTexOverride() = default;
  SAnmTexOverride(Gra::CGraTexWin* main, Gra::CGraTexWin* second);
  SAnmTexOverride(const SAnmTexOverride& other);
  SAnmTexOverride& operator=(const SAnmTexOverride& other);
  ~SAnmTexOverride();
  Gra::CGraTexWin* main = nullptr;
  Gra::CGraTexWin* second = nullptr;
};

using RequestCallback = int (*)(CGraAnmPlayer* player, SMirrowVertex* vertices, std::int32_t count);

class CGraAnmPlayer {
 public:
  // Bounds of one frame's work, so that damaged data cannot exhaust a worker's stack.
  // Sibling chains are walked in a loop; only child links and nested calls recurse, at most
  // kMaxWalkDepth levels, and one frame visits at most kMaxPartVisits parts.
  static constexpr std::uint32_t kMaxNestDepth = 8;
  static constexpr std::uint32_t kMaxWalkDepth = 64;
  static constexpr std::uint32_t kMaxPartVisits = 1u << 16;
  // A nested timeline is replayed at most this many frames when it starts.
  static constexpr std::uint32_t kMaxReplayFrames = 1u << 16;

  CGraAnmPlayer();
  ~CGraAnmPlayer();
  CGraAnmPlayer(const CGraAnmPlayer&) = delete;
  CGraAnmPlayer& operator=(const CGraAnmPlayer&) = delete;

  // Null-safe.
  static void retain(CGraAnmPlayer* player);
  static void release(CGraAnmPlayer* player);

  void reset();
  void bind(std::int32_t bankId, const char* setName);
  void setAnime(std::uint16_t id, bool flag = false);
  // Blends from the pose the player showed at its last calc into whatever it plays from now on,
  // over frames frames of its own timeline: each layer of its sequence starts where the layer of
  // the same tag stood and reaches its own keys when the blend is over. Layers the old pose lacks
  // show at once. Called after setAnime; frames <= 0 ends a blend.
  void blendFromShownPose(float frames);
  // Frames of the running blend, 0 without one, and how far it has come.
  float blendFrames() const { return blendFrames_; }
  float blendDone() const { return blendDone_; }
  void setFrame(std::uint32_t frame) { frame_ = static_cast<float>(frame); }
  void setFrameF(float frame) { frame_ = frame; }
  void applyLayerGroups(int value);
  // Retains both (null allowed) and replaces the tag's pair.
  void setTextureOverride(AnmTag tag, Gra::CGraTexWin* main, Gra::CGraTexWin* second);

  // Phase 1 (worker): requests at the current frame, then the frame advance.
  void calc();
  // Phase 2 (worker): sort, hit areas, per-layer results.
  void calcEnd();
  // Main thread, inside a scene of renderer_.
  void draw(int unused);
  void drawRequest(SAnmDrawRq* rq);

  // The hit areas of the last calcEnd.
  CGraAnmHitArea* hitAreas() const { return hitAnchor_.next; }
  std::uint16_t hitMask() const { return hitAnchor_.mask; }
  // This frame's requests, sorted after calcEnd.
  SAnmDrawRq* request(std::int32_t i) const { return i >= 0 && i < rqCount_ ? rqArray_[i] : nullptr; }
  std::int32_t requestCount() const { return rqCount_; }
  SAnmMtxPlus* node(std::int32_t i) const { return i >= 0 && i < mtxPlusCnt_ ? anmDrawMtx_[i] : nullptr; }
  CGraAnmSet* set() const { return set_; }
  std::int32_t referenceCount() const { return refCount_; }

  // ---- fields the manager and the game read and write directly ----
  CGraAnmPlayer* prev_ = nullptr;
  CGraAnmPlayer* next_ = nullptr;
  CGraAnmSet* set_ = nullptr;
  std::int32_t bankId_ = 0;
  std::uint32_t animeId_ = 0;
  const SAnmSeq* pSeq_ = nullptr;
  std::uint32_t segType_ = 0;
  float frame_ = 0.0f;
  float prevFrame_ = 0.0f;
  float speed_ = 1.0f;
  std::uint8_t release_ = 0;
  std::uint8_t stateBits_ = 0;  // high nibble pause bits, low nibble change bits
  std::uint8_t updateOnce_ = 0;
  std::uint8_t updatedOnce_ = 0;
  std::uint8_t playing_ = 1;
  std::uint8_t stopped_ = 0;
  std::uint8_t ended_ = 0;
  std::uint8_t brightDefault_ = 0;
  std::int32_t refCount_ = 0;
  std::uint8_t filterDefault_ = 1;
  std::uint8_t calculated_ = 0;
  float posX_ = 0.0f, posY_ = 0.0f, posZ_ = 0.0f;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  float rotation_ = 0.0f;
  std::uint32_t colour_ = 0xFFFFFFFFu;
  std::map<AnmTag, SAnmGroupKey> layerGroups_;
  // Results of calcEnd, rebuilt every frame without allocating.
  CAnmTagMap<SAnmVec3> layerPositions_;
  std::map<AnmTag, SAnmLayerColour> layerColour_;
  std::map<AnmTag, SAnmScale> layerScale_;
  CAnmTagMap<std::uint32_t> layerColoursOut_;
  CAnmTagMap<float> layerRotations_;
  std::map<AnmTag, std::uint8_t> layerHidden_;
  std::map<AnmTag, std::uint32_t> nestedReleases_;
  std::map<AnmTag, float> nestedFrame_;
  std::map<AnmTag, std::int16_t> layerPriority_;
  std::map<AnmTag, std::int16_t> layerDepth_;
  std::map<std::uint16_t, std::uint16_t> idRemap_;
  std::map<AnmTag, SAnmTexOverride> texOverride_;
  std::map<std::tuple<AnmTag, std::int32_t, std::int32_t>, std::shared_ptr<Gra::CGraShaderWin>> shaderOverride_;
  std::uint8_t stencilMode_ = 0;
  std::uint8_t stencilRef_ = 0;
  std::uint8_t noHitAreas_ = 0;
  std::uint8_t loopCnt_[8] = {};
  float sortOffset_ = 0.0f;
  std::uint8_t worldMode_ = 0;
  std::uint8_t ySort_ = 0;
  RequestCallback requestCallback_ = nullptr;
  std::shared_ptr<CGraAnmResHolder> setHolder_;
  Gra::Renderer::CGraRenderer* renderer_ = nullptr;
  Core::SMatrix44 matrix_{};

 private:
  friend class CGraAnmMgr;
  void clearResults();
  void returnHitAreas();
  void advance(float speed);
  void drawLayerMT(std::int32_t rootPart, const SAnmInherit& inherit);
  struct SChainEntry;
  // Walks a part, its later siblings and everything below them.
  void walkChain(const CGraAnmSet* set, std::int32_t index, const SAnmInherit& inherit, bool hidden,
                 std::int32_t priorityOffset, float depthOffset);
  // A layer's overrides, active key, request and node; false when the walk must stop.
  [[nodiscard]] bool beginLayer(const CGraAnmSet* set, const SAnmInherit& inherit, SChainEntry& entry);
  // After the layer's children: its resource, nested animation and request.
  void finishLayer(const CGraAnmSet* set, const SAnmInherit& inherit, const SChainEntry& entry);
  void nested(const CGraAnmSet* outerSet, const SAnmPart* part, const SAnmKey* key, CGraAnmSet* nestedSet,
              std::int32_t resourceIndex, SAnmMtxPlus* node, SAnmDrawRq* rq, const SAnmInherit& inherit, bool hidden,
              std::int32_t priorityOffset, float depthOffset);
  void advanceNested(SAnmNestState& state, AnmTag tag);
  void stop(const char* why);
  [[nodiscard]] bool appendRequest(SAnmRqList& list, SAnmDrawRq* rq);
  void calcCore();
  CGraAnmRes* resolveResource(const SAnmKey* key);

  CGraAnmDatBank* bank_ = nullptr;
  alignas(128) CGraAnmHitArea hitAnchor_{};
  std::int32_t rqCount_ = 0;
  SAnmDrawRq** rqArray_ = nullptr;
  SAnmRqList mainList_;
  SAnmRqList* curList_ = nullptr;
  SAnmMtxPlus** anmDrawMtx_ = nullptr;
  std::int32_t mtxPlusCnt_ = 0;
  std::uint32_t mtxCapacity_ = 0;
  std::map<std::pair<const SAnmPart*, std::uint32_t>, SAnmNestState> pAnmINfo_;
  std::uint32_t nestContext_ = 0;
  std::uint32_t nextNestContext_ = 1;
  std::uint32_t nestDepth_ = 0;
  std::uint32_t walkDepth_ = 0;
  std::uint32_t partVisits_ = 0;
  float effectiveSpeed_ = 0.0f;
  std::uint8_t walkFailed_ = 0;
  // The local values of each tagged layer at the last calc, and the pose a blend starts from.
  CAnmTagMap<SAnmKeyValues> pose_;
  CAnmTagMap<SAnmKeyValues> blendFrom_;
  float blendFrames_ = 0.0f;
  float blendDone_ = 0.0f;
};

// Holds one reference of a player, as CFileRef does for files.
class CGraAnmPlayerRef {
 public:
  CGraAnmPlayerRef() = default;
  explicit CGraAnmPlayerRef(CGraAnmPlayer* player) : player_(player) { CGraAnmPlayer::retain(player_); }
  CGraAnmPlayerRef(const CGraAnmPlayerRef& other) : CGraAnmPlayerRef(other.player_) {}
  CGraAnmPlayerRef& operator=(const CGraAnmPlayerRef& other) { return assign(other.player_); }
  ~CGraAnmPlayerRef() { CGraAnmPlayer::release(player_); }
  CGraAnmPlayer* get() const { return player_; }
  CGraAnmPlayer* operator->() const { return player_; }
  explicit operator bool() const { return player_ != nullptr; }
  void reset() { assign(nullptr); }
  // Takes over a reference the caller already holds.
  void adopt(CGraAnmPlayer* player) {
    CGraAnmPlayer::release(player_);
    player_ = player;
  }

 private:
  CGraAnmPlayerRef& assign(CGraAnmPlayer* player) {
    CGraAnmPlayer::retain(player);
    CGraAnmPlayer* old = player_;
    player_ = player;
    CGraAnmPlayer::release(old);
    return *this;
  }
  CGraAnmPlayer* player_ = nullptr;
};

}  // namespace Dovk::Mirrow
