/*
 * Builds the player actions by id and gives them the shared behaviour the kinds of action rely on.
 * createAction picks a class through buildAction, packs the arguments and hands the action out
 * only if start accepts them. From then on update advances the counters, runs the action's own
 * onUpdate and passes the frame down the chain of interrupted actions. The step, motion, state and
 * lookup helpers work on the owner stored by start, so they have an effect only after it.
 */
#include "game/character/Action.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/MapGimmickRecord.h"
#include "game/character/ActionBook.h"
#include "game/character/ActionColor.h"
#include "game/character/ActionFall.h"
#include "game/character/ActionLadder.h"
#include "game/character/PlayerCharacter.h"
#include "game/world/Map.h"
#include "game/world/MapGimmick.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

constexpr float kStuckStepFrames = 120.0f;
constexpr float kStuckStillFrames = 20.0f;
constexpr int kTurnMotion = 30;

// From frame 0 on channel A, without an end, running; a fresh counter counts as having crossed
// into its frame.
void startActionCounter(stcFrameCounter& counter) { counter.startCrossed(&g_timeChannels[TIME_CHANNEL_A]); }

ActionBuildOverride g_buildOverride;

// The override is asked first and may decline an id by returning null, which falls through to the
// table. ACTION_DEFAULT and ACTION_KEEP_FACING build the same class and differ only in the id kept
// in params_.
std::shared_ptr<clsAction> buildAction(int id) {
  if (g_buildOverride) {
    if (std::shared_ptr<clsAction> own = g_buildOverride(id)) return own;
  }
  switch (id) {
    case ACTION_DEFAULT:
    case ACTION_KEEP_FACING: return std::make_shared<clsAction>();
    case ACTION_COLOR: return std::make_shared<clsAction_Color>();
    case ACTION_BOOK: return std::make_shared<clsAction_Book>();
    case ACTION_BOOKSHELF: return std::make_shared<clsAction_Bookshelf>();
    case ACTION_FALL: return std::make_shared<clsAction_Fall>();
    case ACTION_FALL_LIKELY: return std::make_shared<clsAction_Fall_Likely>();
    case ACTION_FALL_LIKELY_JUMP: return std::make_shared<clsAction_Fall_Likely_Jump>();
    case ACTION_LADDER: return std::make_shared<clsAction_Ladder>();
    case ACTION_LADDER_BUD: return std::make_shared<clsAction_LadderBud>();
    default: return nullptr;
  }
}

}  // namespace

clsAction::clsAction() {
  for (stcFrameCounter* c : {&totalCounter_, &stepCounter_, &subStepCounter_, &stuckCounter_}) {
    startActionCounter(*c);
  }
}

clsAction::~clsAction() = default;

bool clsAction::start(clsPlayerCharacter* owner, const stcActionParams* params) {
  owner_ = owner;
  // With null params every value is 0, which counts as set, so valueOr then returns 0 and not its
  // fallback.
  params_ = params != nullptr ? *params : stcActionParams{};
  step_ = params_.arg;
  ended_ = false;
  return onStart();
}

void clsAction::end() {
  // hasEnded() still reads false while onEnd runs.
  onEnd();
  ended_ = true;
}

bool clsAction::update(int nested) {
  // The counters step before onUpdate, so a step entered by changeStep during onUpdate is first
  // seen by the next update with its counter already advanced.
  totalCounter_.step();
  stepCounter_.step();
  subStepCounter_.step();
  const bool finished = onUpdate(nested);
  // The older action's update has already passed the frame further down, so the action that takes
  // its place has had its turn and must not be updated again here.
  if (next_ && next_->update(1)) next_ = next_->getNextAction();
  return finished;
}

stcTimeScaleNode* clsAction::getTimeChannel() const { return &g_timeChannels[TIME_CHANNEL_A]; }

int clsAction::valueOr(int n, int fallback) const {
  if (n < 0 || n >= kActionValueCount) return fallback;
  const int value = params_.values[static_cast<std::size_t>(n)];
  return value == ARG_NULL_VALUE ? fallback : value;
}

// totalCounter_ and stuckCounter_ run on, so still frames counted in one step carry over into the
// next.
void clsAction::changeStep(int n) {
  step_ = n;
  stepCounter_.frame = 0.0f;
  subStep_ = 0;
  subStepCounter_.frame = 0.0f;
  stepEntered_ = false;
}

void clsAction::changeSubStep(int n) {
  subStep_ = n;
  subStepCounter_.frame = 0.0f;
}

clsObject* clsAction::findObject(int id) const {
  if (id == -2) return owner_;
  if (owner_ == nullptr) return nullptr;
  clsMap* map = owner_->getMap();
  if (map == nullptr) return nullptr;
  if (id == -1) return map->girl();
  return map->findGimmick(id);
}

bool clsAction::isStuck() {
  // The time limit comes before the turn test, so even a turning owner is given up after 120
  // frames.
  if (stepCounter_.frame >= kStuckStepFrames) {
    stuckCounter_.frame = 0.0f;
    return true;
  }
  if (owner_ == nullptr) return false;
  // Motions are signed by facing, so a turn may play as 30 or -30.
  if (owner_->mainAnime_ != nullptr && std::abs(owner_->mainAnime_->getMotion()) == kTurnMotion) {
    stuckCounter_.frame = 0.0f;
    return false;
  }
  // The previous position is taken at the start of the update, after the physics step has
  // moved the owner, so it only shows what moved the owner in this update; a walk moves it in
  // the step, which the movement of the last frame shows.
  const clsVector3 moved = vec3Sub(owner_->getPosition(), owner_->getPreviousPosition());
  const clsVector3 walked = owner_->getMovement();
  // The larger distance counts, so either kind of movement alone resets the still count.
  const float d = std::max(std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z),
                           std::sqrt(walked.x * walked.x + walked.y * walked.y + walked.z * walked.z));
  if (d < 1.0f) {
    stuckCounter_.step();
    if (stuckCounter_.frame > kStuckStillFrames) {
      stuckCounter_.frame = 0.0f;
      return true;
    }
    return false;
  }
  stuckCounter_.frame = 0.0f;
  return false;
}

void clsAction::playOwnerMotion(int m) {
  if (owner_ == nullptr || owner_->mainAnime_ == nullptr) return;
  clsCharacterAnime& anime = *owner_->mainAnime_;
  const int motion = getCharacterFacing(owner_) * m;
  // A change of entry sets the motion even when its number is the same, since the motion belongs
  // to the entry.
  if (anime.getCurrentEntry() != owner_->animeEntry_) {
    anime.setCurrentEntry(owner_->animeEntry_);
    anime.setMotion(motion);
  } else if (anime.getMotion() != motion) {
    anime.setMotion(motion);
  }
}

void clsAction::setOwnerState(int n) {
  if (owner_ == nullptr) return;
  owner_->state_ = n;
  owner_->stateStep_ = 0;
  // Every change of state restarts the character's time in it.
  owner_->stateTime_ = 0;
}

std::shared_ptr<clsAction> createAction(clsPlayerCharacter* owner, int id, int arg, clsObject* target,
                                        const int* values) {
  std::shared_ptr<clsAction> action = buildAction(id);
  if (!action) return nullptr;
  stcActionParams params;
  params.id = id;
  params.arg = arg;
  params.target = target;
  if (values != nullptr) {
    for (int i = 0; i < kActionValueCount; ++i) params.values[static_cast<std::size_t>(i)] = values[i];
  }
  // A refused action is released on return. An accepted one is not linked to a chain here: next_
  // and the owner's action_ are left to others.
  if (!action->start(owner, &params)) return nullptr;
  return action;
}

ActionBuildOverride setActionBuildOverride(ActionBuildOverride buildOverride) {
  ActionBuildOverride previous = std::move(g_buildOverride);
  g_buildOverride = std::move(buildOverride);
  return previous;
}

}  // namespace Tavrin
