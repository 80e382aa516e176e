/*
 * Runs one animation player: its counted life, its binding to a bank's set, and the per-frame step
 * that turns the current frame into draw requests. bind comes before setAnime, which looks the
 * sequence up in the bound set; calc produces nothing until both have succeeded. calc draws the
 * frame as it stands and only then advances it, so a move along the timeline shows in the next
 * calc. The stepping is a free function that asks a CAnmTimelineOwner what to do at loops, holds
 * and ends; CPlayerTimeline answers from the player's own flags.
 */
#include "source/Mirrow/GraAnmPlayer.h"

#include <cmath>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "source/Mirrow/GraAnmScratch.h"
#include "source/Mirrow/MirrowMath.h"

namespace Dovk::Mirrow {

// Multiplies the speed of each player in calc; at 0 the timelines stand still while requests are
// still built.
float g_anmTimeScale = 1.0f;

namespace {

// Sub-steps of one frame advance; only a speed far beyond any animation's reaches it.
constexpr std::uint32_t kMaxAdvanceSteps = 1u << 16;

}  // namespace

SAnmTexOverride::SAnmTexOverride(Gra::CGraTexWin* mainTexture, Gra::CGraTexWin* secondTexture)
    : main(mainTexture), second(secondTexture) {
  Gra::CGraTexWin::retain(main);
  Gra::CGraTexWin::retain(second);
}
// Delegates so that the copy takes its own references, which its destructor gives back.
SAnmTexOverride::SAnmTexOverride(const SAnmTexOverride& other) : SAnmTexOverride(other.main, other.second) {}
SAnmTexOverride& SAnmTexOverride::operator=(const SAnmTexOverride& other) {
  Gra::CGraTexWin::assignRetainedHandleFrom(main, other.main);
  Gra::CGraTexWin::assignRetainedHandleFrom(second, other.second);
  return *this;
}
SAnmTexOverride::~SAnmTexOverride() {
  Gra::CGraTexWin::release(main);
  Gra::CGraTexWin::release(second);
}

CGraAnmPlayer::CGraAnmPlayer() { Core::getIdentityMatrix(matrix_); }

// Gives nodes back to the shared hit-area pool, so the pool must outlive the players.
CGraAnmPlayer::~CGraAnmPlayer() { returnHitAreas(); }

void CGraAnmPlayer::retain(CGraAnmPlayer* player) {
  if (player != nullptr) ++player->refCount_;
}

void CGraAnmPlayer::release(CGraAnmPlayer* player) {
  // A release beyond the last reference is ignored, so a player is not returned twice.
  if (player == nullptr || player->refCount_ <= 0) return;
  if (--player->refCount_ == 0) {
    if (CGraAnmMgr::s_singleton != nullptr) {
      CGraAnmMgr::s_singleton->returnPlayer(player);
    } else {
      player->reset();
    }
  }
}

void CGraAnmPlayer::returnHitAreas() {
  CGraAnmHitArea::pushHitAreas(hitAnchor_.next);
  hitAnchor_.next = nullptr;
  hitAnchor_.mask = 0;
}

void CGraAnmPlayer::reset() {
  // Once the engine is quitting the player is left untouched, its hit areas included.
  if (g_engineQuitFlag) return;
  returnHitAreas();
  sortOffset_ = 0.0f;
  playing_ = 1;
  stateBits_ = 0;
  updateOnce_ = 0;
  // Without a sequence calc skips the player, although set_ and bank_ keep their old values until
  // the next bind.
  pSeq_ = nullptr;
  speed_ = 1.0f;
  scaleX_ = scaleY_ = 1.0f;
  posX_ = posY_ = posZ_ = 0.0f;
  rotation_ = 0.0f;
  colour_ = 0xFFFFFFFFu;
  rqCount_ = 0;
  noHitAreas_ = 0;
  filterDefault_ = 1;
  release_ = stopped_ = ended_ = brightDefault_ = ySort_ = worldMode_ = 0;
  stencilMode_ = 0;
  layerGroups_.clear();
  layerPositions_.clear();
  layerColour_.clear();
  layerScale_.clear();
  layerColoursOut_.clear();
  layerRotations_.clear();
  layerHidden_.clear();
  nestedReleases_.clear();
  nestedFrame_.clear();
  layerPriority_.clear();
  layerDepth_.clear();
  idRemap_.clear();
  texOverride_.clear();
  shaderOverride_.clear();
  pAnmINfo_.clear();
  requestCallback_ = nullptr;
  Core::getIdentityMatrix(matrix_);
  std::memset(loopCnt_, 0, sizeof loopCnt_);
  setHolder_.reset();
  curList_ = nullptr;
  mtxPlusCnt_ = 0;
  animeId_ = 0;
  frame_ = prevFrame_ = 0.0f;
  pose_.clear();
  blendFrom_.clear();
  blendFrames_ = blendDone_ = 0.0f;
}

// An unknown bank or set leaves set_ null, and setAnime then finds no sequence. The old sequence
// is dropped here because it belongs to the previous set.
void CGraAnmPlayer::bind(std::int32_t bankId, const char* setName) {
  bankId_ = bankId;
  CGraAnmMgr* manager = CGraAnmMgr::s_singleton;
  bank_ = manager != nullptr ? manager->bank(bankId) : nullptr;
  set_ = bank_ != nullptr && setName != nullptr ? bank_->findSet(setName) : nullptr;
  pSeq_ = nullptr;
  setHolder_ = bank_ != nullptr ? bank_->holder(set_) : nullptr;
}

void CGraAnmPlayer::setAnime(std::uint16_t id, bool) {
  pSeq_ = set_ != nullptr ? set_->findAnime(id) : nullptr;
  pAnmINfo_.clear();
  release_ = stopped_ = ended_ = 0;
  std::memset(loopCnt_, 0, sizeof loopCnt_);
  frame_ = 0.0f;
  // An id the set does not have is stored as 0.
  animeId_ = pSeq_ != nullptr ? id : 0;
}

void CGraAnmPlayer::blendFromShownPose(float frames) {
  blendDone_ = 0.0f;
  // Written as a negated comparison so that NaN also cancels the blend, as zero or negative
  // lengths do.
  if (!(frames > 0.0f) || pose_.empty()) {
    blendFrames_ = 0.0f;
    blendFrom_.clear();
    return;
  }
  blendFrom_ = pose_;
  blendFrames_ = frames;
}

// For each group the player has a selection in, finds the entry by its two keys and sets the keep
// value on the texture it names. A lookup that fails, or a target of another kind, skips just that
// group.
void CGraAnmPlayer::applyLayerGroups(int value) {
  CGraAnmMgr* manager = CGraAnmMgr::s_singleton;
  if (manager == nullptr) return;
  for (const auto& [name, selected] : layerGroups_) {
    CGraAnmRes* res = manager->findResource(bankId_, name);
    if (res == nullptr || !res->isGroup()) continue;
    const SAnmGroupEntry* entry = static_cast<CGraAnmResGroup*>(res)->find(selected.key0, selected.key1);
    if (entry == nullptr) continue;
    CGraAnmRes* target = manager->getResource(bankId_, entry->resource);
    if (target != nullptr && target->isTexture()) target->setKeep(value);
  }
}

void CGraAnmPlayer::setTextureOverride(AnmTag tag, Gra::CGraTexWin* main, Gra::CGraTexWin* second) {
  texOverride_[tag] = SAnmTexOverride(main, second);
}

void CGraAnmPlayer::clearResults() {
  layerPositions_.clear();
  layerColoursOut_.clear();
  layerRotations_.clear();
}

// Looks for a segment exactly on the whole frame, the first one winning among duplicates. With
// segments at 0, 10 and 20, frame 5 gives the default result, and frame 25 gives the last segment,
// so a timeline past its end still meets it.
SAnmSegmentInfo findSegment(const CGraAnmSet* set, const SAnmSeq* seq, float frame) {
  SAnmSegmentInfo found;
  if (set == nullptr || seq == nullptr || seq->segCount == 0) return found;
  const SAnmSegment* segments = set->segments() + seq->firstSeg;
  const std::uint32_t whole = toFrame(frame);
  const SAnmSegment* pick = nullptr;
  for (std::uint32_t i = 0; i < seq->segCount; ++i) {
    if (segments[i].frame == whole) {
      pick = &segments[i];
      found.index = static_cast<std::int32_t>(i);
      break;
    }
  }
  if (pick == nullptr && frame > static_cast<float>(segments[seq->segCount - 1].frame)) {
    pick = &segments[seq->segCount - 1];
    found.index = static_cast<std::int32_t>(seq->segCount - 1);
  }
  if (pick != nullptr) {
    found.type = pick->type;
    found.loopCount = pick->loopCount;
    found.loopId = pick->loopId;
    found.frame = static_cast<float>(pick->frame);
  }
  return found;
}

float loopStartFrame(const CGraAnmSet* set, const SAnmSeq* seq, std::int32_t from, std::uint32_t loopId) {
  const SAnmSegment* segments = set->segments() + seq->firstSeg;
  for (std::int32_t i = from; i >= 0; --i) {
    if (segments[i].type == SEG_TYPE_LOOP_START && segments[i].loopId == loopId)
      return static_cast<float>(segments[i].frame);
  }
  // No matching start at or before the given index: the loop goes back to the sequence's first
  // segment.
  return static_cast<float>(segments[0].frame);
}

void CGraAnmPlayer::calc() {
  if ((playing_ == 0 && updateOnce_ == 0) || pSeq_ == nullptr || set_ == nullptr) {
    clearResults();
    rqCount_ = 0;
    mtxPlusCnt_ = 0;
    return;
  }
  clearResults();
  calculated_ = 1;
  rqCount_ = 0;
  mtxPlusCnt_ = 0;
  updatedOnce_ = updateOnce_;
  // The request is used up here, so a player that is not playing computes one frame and then falls
  // idle again.
  updateOnce_ = 0;
  const SAnmSegmentInfo segment = findSegment(set_, pSeq_, frame_);
  segType_ = segment.type;

  const std::uint32_t n = set_->drawListSize(pSeq_);
  // Both arrays are scratch memory with room for n pointers, the same n that bounds the request
  // list and mtxCapacity_ below.
  rqArray_ = static_cast<SAnmDrawRq**>(scratchS(n * sizeof(void*), 128));
  anmDrawMtx_ = static_cast<SAnmMtxPlus**>(scratchS(n * sizeof(void*), 128));
  auto* root = static_cast<SAnmMtxPlus*>(scratchS(sizeof(SAnmMtxPlus), 16));
  const float storedSpeed = speed_;
  effectiveSpeed_ = (stateBits_ & 0xF0) != 0 ? 0.0f : speed_ * g_anmTimeScale;
  if (rqArray_ != nullptr && anmDrawMtx_ != nullptr && root != nullptr) {
    std::memset(root, 0, sizeof *root);
    SAnmKeyValues& k = root->key1;
    k.frm = 0.0f;
    k.x = posX_;
    k.y = posY_;
    k.sx = scaleX_;
    k.sy = worldMode_ != 0 ? -scaleY_ : scaleY_;
    k.rot = rotation_;
    for (std::uint32_t& c : k.colour) c = colour_;
    // Equal keys make the root hold the same placement at both ends.
    root->key2 = k;
    root->curFrame = 0.0f;
    anmDrawMtx_[0] = root;
    mtxPlusCnt_ = 1;
    mtxCapacity_ = n;
    mainList_ = SAnmRqList{rqArray_, 0, n};
    // Set only while the layers are drawn; it points at the list whose count becomes rqCount_.
    curList_ = &mainList_;
    SAnmInherit inherit{};
    inherit.frame = frame_;
    inherit.parent = root;
    for (std::uint32_t& c : inherit.colour) c = colour_;
    inherit.lerp = 0;
    inherit.filter = filterDefault_;
    inherit.blend = 0;
    inherit.bright = brightDefault_;
    drawLayerMT(pSeq_->rootPart, inherit);
    rqCount_ = static_cast<std::int32_t>(mainList_.count);
    curList_ = nullptr;
  } else {
    // The once heap is missing or full: nothing to draw this frame, the timeline still runs.
    rqArray_ = nullptr;
    anmDrawMtx_ = nullptr;
  }
  prevFrame_ = frame_;
  advance(effectiveSpeed_);
  // The blend runs at the timeline's speed, so it waits while paused: 10 frames at speed 2 end
  // after five calcs.
  if (blendFrames_ > 0.0f && std::isfinite(effectiveSpeed_)) {
    blendDone_ += effectiveSpeed_;
    if (blendDone_ >= blendFrames_) blendFrames_ = 0.0f;
  }
  speed_ = storedSpeed;
}

void advanceTimeline(const CGraAnmSet* set, const SAnmSeq* seq, float& frame, std::uint8_t (&loopCnt)[8], float speed,
                     CAnmTimelineOwner& owner) {
  if (!std::isfinite(speed) || speed == 0.0f || set == nullptr || seq == nullptr || seq->segCount == 0) return;
  float remaining = speed;
  for (std::uint32_t guard = 0; guard < kMaxAdvanceSteps; ++guard) {
    // Steps of at most one frame keep whole frames from being jumped over: speed 2.5 goes 1, 1,
    // 0.5. A negative speed is taken in a single step.
    const float step = remaining < 1.0f ? remaining : 1.0f;
    const SAnmSegmentInfo segment = findSegment(set, seq, frame);
    const std::uint32_t type = segment.type;
    owner.atSegment(type);
    const bool idOk = segment.loopId < 8;
    DOVK_ASSERT_TEXT(idOk, owner.loopIdAssertion);
    // With loopCount 3 the first two visits find 0 and 1 in the counter and go back; the third
    // finds 2 and passes, so the section plays three times. A loopCount of 0 never finishes by
    // counting.
    const bool done = idOk && segment.loopCount != 0 && loopCnt[segment.loopId] + 1u == segment.loopCount;
    const bool loopEnd = type == SEG_TYPE_LOOP_END || type == SEG_TYPE_LOOP_EXIT;
    const bool holds = type == SEG_TYPE_HOLD || (owner.exhaustedExitHolds && type == SEG_TYPE_LOOP_EXIT && done);
    if (owner.stopsAtSegments && type == SEG_TYPE_END) {
      frame = segment.frame;
      owner.stopped(true);
      return;
    }
    // The owner is asked only when the loop would go back. Going back uses up the step without
    // adding it, so at speed 1 the start frame is the next one shown.
    if (loopEnd && !done && !owner.passLoopEnd()) {
      frame = loopStartFrame(set, seq, segment.index, segment.loopId);
      if (segment.loopCount != 0 && idOk) ++loopCnt[segment.loopId];
      owner.loopedBack();
    } else {
      if (owner.stopsAtSegments && holds && !owner.passHold()) {
        if (owner.snapsToHold) frame = segment.frame;
        owner.stopped(false);
        return;
      }
      if ((type == SEG_TYPE_HOLD || type == SEG_TYPE_LOOP_EXIT) && owner.jumpsPastHold()) {
        // The step is charged here and again below. Leaving a hold at 10 with speed 1, the frame
        // becomes 11, then 12, with -1 remaining; if later segments lie beyond 12, the next pass
        // steps back to 11 and ends.
        remaining -= step;
        frame = segment.frame + 1.0f;
      }
      frame += step;
      owner.moved();
      // Cleared on leaving, so that entering the loop again plays it in full.
      if (done) loopCnt[segment.loopId] = 0;
    }
    remaining -= step;
    // The exact comparison works because the last step equals what remains; the guard bounds
    // speeds too large for subtracting 1 to change.
    if (remaining == 0.0f) return;
  }
}

namespace {

// A player's own timeline: its release byte passes one hold or loop end; a passed hold or loop
// exit moves on from the frame after it (unless paused), which uses the release up.
class CPlayerTimeline : public CAnmTimelineOwner {
 public:
  explicit CPlayerTimeline(CGraAnmPlayer& player) : player_(player) {
    snapsToHold = true;
    loopIdAssertion = "loopId>=0 && loopId<DOVK_ARRAY_SIZE(loopCnt_)";
  }
  // Only reads the release, so one that passes a SEG_TYPE_LOOP_END stays set until a later hold or
  // loop exit uses it up.
  bool passLoopEnd() override { return player_.release_ != 0; }
  bool passHold() override { return player_.release_ != 0; }
  bool jumpsPastHold() override {
    if ((player_.stateBits_ & 0xF0) != 0) return false;
    player_.release_ = 0;
    return true;
  }
  void stopped(bool ended) override {
    player_.stopped_ = 1;
    if (ended) player_.ended_ = 1;
  }
  // stopped_ is left alone here; the next real move clears both flags.
  void loopedBack() override { player_.ended_ = 0; }
  void moved() override { player_.stopped_ = player_.ended_ = 0; }

 private:
  CGraAnmPlayer& player_;
};

}  // namespace

// frame_ and loopCnt_ go in by reference and are changed in place.
void CGraAnmPlayer::advance(float speed) {
  CPlayerTimeline owner(*this);
  advanceTimeline(set_, pSeq_, frame_, loopCnt_, speed, owner);
}

}  // namespace Dovk::Mirrow
