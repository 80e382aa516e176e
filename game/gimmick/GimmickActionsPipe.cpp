/*
 * Runs three scripted devices: a pipe that carries the girl or pans the camera, a cart animated by
 * pushes, and a circulator with a partner. For the pipe, execute picks the mode and stores a start
 * point and a frame count; update then places the girl or camera on a straight line and applies
 * the common effects on arrival. Taking her in removes her weight, collisions and camera, and a
 * separate run has to let her out again. The cart and the circulator keep their mode in the
 * owner's current motion, so changing its sequence changes the mode.
 */
#include "game/gimmick/GimmickActionsPipe.h"

#include <algorithm>

#include "game/framework/DrawBuffers.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickInvoker.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

namespace {

constexpr std::int32_t kPipeEnter = 1;
constexpr float kPanLift = 150.0f;
// Multiplied by her facing, so its sign picks the side she turns to.
constexpr int kPipeTurnMotion = 20;
// Leaving, she turns into the way out over this many frames.
constexpr int kPipeTurnBlendFrames = 20;
// Circulator motions; the partner shows one more while hurried.
constexpr int kCirculatorOff = 100;
constexpr int kCirculatorStarting = 110;
constexpr int kCirculatorStopping = 120;
constexpr int kCirculatorRunning = 130;
// One above running. While a hurry lasts, starting and stopping are raised by one in the same way,
// to 111 and 121.
constexpr int kCirculatorHurried = 131;
constexpr std::int32_t kHurryFrames = 600;

// Where a pipe's movement stands after `left` of `total` frames: the straight line from start to
// end.
clsVector3 pipePoint(const clsVector3& start, const clsVector3& end, std::int32_t left, std::int32_t total) {
  clsVector3 out;
  // The start point is the last argument. With 45 of 60 frames left the share is 15 / 60, a
  // quarter of the way; with 0 left it is 1, the end itself. The total must not be 0, which holds
  // because a movement runs only from a positive count.
  vec3Lerp(end, 0, static_cast<float>(total - left) / static_cast<float>(total), out, start);
  return out;
}

}  // namespace

// ---- Pipe (32) ----

void clsGimmickAction_Pipe::letGirlOut(clsCharacter& girl) const {
  const clsMap* map = ownerMap();
  if (map != nullptr && map->camera() != nullptr) map->camera()->addTargetObject(&girl);
  girl.setAnimeSpeed(1.0f);
  girl.setGravityScale(1.0f);
  // The fixed outside values are set, not ones saved on entry, so this also works when no entry
  // came before.
  girl.setCategoryAndMask(kGirlCategoryBits, kGirlMaskBits);
  // Held still inside, her body may have fallen asleep: woken, it feels its weight and its
  // contacts again at once.
  if (b2Body* body = girl.getBody()) body->SetAwake(true);
}

bool clsGimmickAction_Pipe::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr) return false;
  const clsMap* map = ownerMap();
  clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  if (girl == nullptr) return false;
  clsMapCamera* camera = map->camera();
  const bool offset = argSet(1) || argSet(2);
  if (argSet(0)) {
    // The camera lets go in both directions; letGirlOut makes it follow her again.
    if (camera != nullptr) camera->clearTargets();
    const clsVector3 p = girl->getPosition();
    if (record_.args[0] == kPipeEnter) {
      girl->startAction(0, 0, nullptr);
      girl->setGravityScale(0.0f);
      // With no category and no mask she touches nothing, so the pipe's walls cannot stop her
      // while update places her.
      girl->setCategoryAndMask(0, 0);
      if (offset) {
        // The start is kept in whole pixels, and each later position is computed from it rather
        // than from the one before, so no error builds up on the way.
        pipeStartX = wholePixel(p.x);
        pipeStartY = wholePixel(p.y);
        pipeFrames = kPipeFrames;
        return true;
      }
      applyBaseEffects();
      return true;
    }
    if (offset) {
      // On the way out she stays weightless and without collisions until the last update calls
      // letGirlOut.
      pipeStartX = wholePixel(p.x);
      pipeStartY = wholePixel(p.y);
      if (argSet(1)) {
        // She looks the way she goes out: toward smaller x for an offset of 0 or more.
        girl->setFacing(record_.args[1] >= 0);
        // The blend reads the facing, so it has to come after setFacing.
        girl->blendMotion(girl->getFacing() * kPipeTurnMotion, kPipeTurnBlendFrames);
      }
      pipeFrames = kPipeFrames;
      return true;
    }
    letGirlOut(*girl);
    applyBaseEffects();
    return true;
  }
  // The pan needs a duration, at least one coordinate and a camera; without one of these just the
  // common effects happen.
  if (argSet(3) && offset && camera != nullptr) {
    camera->clearTargets();
    const clsVector3 c = camera->getPosition();
    pipeStartX = wholePixel(c.x);
    pipeStartY = wholePixel(c.y);
    pipeFrames = record_.args[3];
    const clsVector3 p = girl->getPosition();
    // The girl is moved at once and the camera travels after her. A coordinate that is unset keeps
    // her own value.
    girl->setPosition(clsVector3{argSet(1) ? static_cast<float>(record_.args[1]) : p.x,
                                 argSet(2) ? static_cast<float>(record_.args[2]) : p.y, p.z, 1.0f},
                      false);
    girl->clearFallHeight();
    return true;
  }
  applyBaseEffects();
  return true;
}

void clsGimmickAction_Pipe::update() {
  if (pipeFrames <= 0) return;
  // Counted before the position is computed, so the first update already moves one step and the
  // last one, with 0 left, lands on the end.
  pipeFrames = std::max(pipeFrames - 1, 0);
  const clsMap* map = ownerMap();
  clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  clsMapCamera* camera = map != nullptr ? map->camera() : nullptr;
  if (!argSet(0)) {
    if (camera == nullptr) return;
    const clsVector3 start{static_cast<float>(pipeStartX), static_cast<float>(pipeStartY), camera->getPosition().z,
                           1.0f};
    // Starting from a copy means an axis without an argument does not move.
    clsVector3 end = start;
    if (argSet(1)) end.x = static_cast<float>(record_.args[1]);
    if (argSet(2)) end.y = static_cast<float>(record_.args[2]) + kPanLift;
    // The total has to be the same args[3] that execute loaded into pipeFrames.
    camera->setPosition(pipePoint(start, end, pipeFrames, record_.args[3]), false);
    if (pipeFrames == 0) applyBaseEffects();
    return;
  }
  if (girl == nullptr) return;
  const clsVector3 start{static_cast<float>(pipeStartX), static_cast<float>(pipeStartY), girl->getPosition().z, 1.0f};
  clsVector3 end = start;
  // The offset is subtracted: from x 500, an offset of 100 ends at 400.
  if (argSet(1)) end.x -= static_cast<float>(record_.args[1]);
  if (argSet(2)) end.y -= static_cast<float>(record_.args[2]);
  girl->setPosition(pipePoint(start, end, pipeFrames, kPipeFrames), false);
  if (pipeFrames > 0) return;
  // After going in she just turns and stays weightless; after going out she gets her weight,
  // collisions and camera back.
  if (record_.args[0] == kPipeEnter) {
    girl->playMotion(girl->getFacing() * kPipeTurnMotion);
  } else {
    letGirlOut(*girl);
  }
  applyBaseEffects();
}

// ---- Trail (31) ----

void clsGimmickAction_Trail::update() {
  const clsVector3 push = owner_->getLastPush();
  // Exactly zero on both axes counts as not pushed.
  const bool pushed = push.x != 0.0f || push.y != 0.0f;
  clsMapGimmick* child = nullptr;
  if (const clsMap* map = ownerMap()) {
    // Looked up anew on each update, so no pointer to the child is kept; the first gimmick whose
    // parentId is the owner's record id is taken.
    for (clsMapGimmick* g : map->gimmicks()) {
      if (g != owner_ && g->record_ != nullptr && owner_->record() != nullptr &&
          g->record_->parentId == owner_->record()->id) {
        child = g;
        break;
      }
    }
  }
  // Cart and child change together, so their sequences stay in step; without a child the cart
  // plays alone.
  const auto play = [&](int cartArg, int cartDefault, int childArg, int childDefault) {
    owner_->setAnimeSeq(argOr(cartArg, cartDefault));
    if (child != nullptr) child->setAnimeSeq(argOr(childArg, childDefault));
  };
  // The arguments are compared as stored: a cart's record sets all three.
  const int motion = owner_->getAnimeMotion();
  const auto* anime = dynamic_cast<const clsMapGimmick_Anime*>(owner_);
  // One change at most per update. With 100, 200 and 300 stored, a push at rest leads to 200,
  // letting go to 300, and the end of that sequence back to 100. A push during 300 takes effect
  // only once the cart rests again.
  if (motion == record_.args[0] && pushed) {
    play(1, 200, 4, 210);
  } else if (motion == record_.args[1] && !pushed) {
    play(2, 300, 5, 310);
  } else if (motion == record_.args[2] && anime != nullptr && anime->sequenceEnded != 0) {
    play(0, 100, 3, 110);
  }
}

// ---- Circulator (25) ----

bool clsGimmickAction_Circulator::execute(const stcActionRunContext& request) {
  if (request.context == nullptr) return false;
  running = true;
  if (!argSet(0)) return false;
  auto* partner = dynamic_cast<clsMapGimmick*>(requireTarget(record_.args[0]));
  const int motion = owner_->getAnimeMotion();
  // Starting already counts as on, so it can be switched off or hurried before it reaches running.
  const bool on = motion == kCirculatorStarting || motion == kCirculatorRunning;
  // Added to the partner's sequence, so switching during a hurry keeps its hurried look: stopping
  // gives 120 + 1 = 121.
  const int hurried = hurryFrames > 0 ? 1 : 0;
  // A shadow call does not switch the circulator. On a running one it starts the 600 frames again;
  // on a stopped one it changes nothing.
  if (request.trigger == INVOKER_CALL_SHADOW) {
    if (on) {
      if (partner != nullptr) partner->setAnimeSeq(kCirculatorHurried);
      hurryFrames = kHurryFrames;
    }
  } else if (on && record_.args[1] == 0) {
    owner_->setAnimeSeq(kCirculatorStopping);
    if (partner != nullptr) partner->setAnimeSeq(kCirculatorStopping + hurried);
  } else if (!on && argSet(1) && record_.args[1] != 0 && (motion == kCirculatorOff || motion == kCirculatorStopping)) {
    // Reached from off or stopping, so a stop can be turned round before it has finished.
    owner_->setAnimeSeq(kCirculatorStarting);
    if (partner != nullptr) partner->setAnimeSeq(kCirculatorStarting + hurried);
  }
  applyBaseEffects();
  return true;
}

void clsGimmickAction_Circulator::update() {
  if (hurryFrames <= 0) return;
  --hurryFrames;
  // Goes on only in the update where the count reaches 0, so the partner is set back once.
  if (hurryFrames > 0 || !argSet(0)) return;
  const int motion = owner_->getAnimeMotion();
  // If the circulator was switched off meanwhile, the partner keeps what it shows instead of being
  // set running.
  if (motion != kCirculatorStarting && motion != kCirculatorRunning) return;
  if (auto* partner = dynamic_cast<clsMapGimmick*>(findTarget(record_.args[0])))
    partner->setAnimeSeq(kCirculatorRunning);
}

}  // namespace Tavrin
