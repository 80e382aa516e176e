/*
 * Gives creature actions their shared lookups, movement steps and hit boxes. A walking creature
 * first turns a mirrored scale into a signed motion, and the facing obtained there is kept by the
 * caller and passed back into the turn, walk and patrol functions. Nothing is stored here between
 * calls: whether a turn is running is read from the creature's current motion. Lookups that the
 * stage data must satisfy report a failure and still return null, so callers have to test the
 * result.
 */
#include "game/gimmick/GimmickCreatureSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "game/character/PlayerCharacter.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "platform/kernel/RuntimeAssert.h"
#include "source/Core/WholeNumber.h"

namespace Tavrin {

clsMapGimmick_Anime* creatureAnime(clsObjectBase* object) { return dynamic_cast<clsMapGimmick_Anime*>(object); }

int creatureFrame(const clsMapGimmick* gimmick) {
  return gimmick != nullptr ? Dovk::Core::wholeInt32(gimmick->getAnimeFrame()) : 0;
}

bool creatureIsColoured(const clsObject* object) { return object != nullptr && object->getColor() >= 2; }

clsMapGimmick* creatureRequireChild(const clsGimmick* owner) {
  const clsMap* map = owner != nullptr ? owner->getMap() : nullptr;
  if (map != nullptr) {
    // One slot for each gimmick of the map leaves room for all the children; the empty test keeps
    // front() off an empty vector.
    std::vector<clsMapGimmick*> children(map->gimmicks().size());
    if (!children.empty() && map->collectChildGimmicks(children.data(), owner) > 0) return children.front();
  }
  platform::runtimeAssertionReport("child != nullptr", kGimmickReportSource, kCreatureChildMissingLine);
  return nullptr;
}

clsObject* creatureRequireContext(const stcActionRunContext& request) {
  // A context of another type fails the cast and is reported just like an absent one.
  auto* object = dynamic_cast<clsObject*>(request.context.get());
  if (object == nullptr) {
    platform::runtimeAssertionReport("context != nullptr", kGimmickReportSource, kCreatureContextMissingLine);
  }
  return object;
}

clsCharacter* creatureWatchedCharacter(const clsMap* map) {
  if (map == nullptr) return nullptr;
  // The cast holds because passing the girl in can only bring back the girl, the giant or null.
  return static_cast<clsCharacter*>(creatureInsteadOfCarriedGirl(map, map->girl()));
}

clsObject* creatureInsteadOfCarriedGirl(const clsMap* map, clsObject* watched) {
  // The giant lifts her by marking her disabled; while he holds her he stands for her.
  if (map != nullptr && watched != nullptr && watched == map->girl() && watched->isDisabled()) return map->giant();
  return watched;
}

void creatureResetFall(clsObjectBase* object) {
  auto* player = dynamic_cast<clsPlayerCharacter*>(object);
  if (player == nullptr) return;
  player->fallCounter_.frame = 0.0f;
  // Both values are reset together, so neither the counted frames nor the old ground height
  // carries over into the next fall.
  player->lastGroundY_ = static_cast<int>(player->getPosition().y);
}

int creatureFaceByMotion(clsMapGimmick_Anime& creature) {
  const clsVector3 scale = creature.getScale();
  // The facing is read from the scale before the mirror is removed. A second call would find a
  // positive scale and answer 1 even for a creature facing left, so the caller must keep the first
  // result.
  const int facing = scale.x > 0.0f ? 1 : -1;
  creature.setScale(clsVector3{std::fabs(scale.x), scale.y, scale.z, 1.0f});
  // The old sign is dropped first: motion 5 or -5 with facing -1 both become -5.
  creature.setAnimeSeq(std::abs(creature.getAnimeMotion()) * facing);
  return facing;
}

bool creatureIsTurning(const clsMapGimmick_Anime& creature, const stcCreatureGait& gait) {
  return std::abs(creature.getAnimeMotion()) == gait.turnMotion;
}

void creatureStartTurn(clsMapGimmick_Anime& creature, const stcCreatureGait& gait, int& facing, int d) {
  // The motion must be set before facing changes: with turnMotion 4, a turn from 1 to -1 plays 4,
  // not -4.
  creature.setAnimeSeq(gait.turnMotion * facing);
  facing = d;
}

void creatureTurnTo(clsMapGimmick_Anime& creature, const stcCreatureGait& gait, int& facing, int d) {
  // A request made during a turn is dropped, not queued; the caller has to ask again once the turn
  // is over.
  if (d != facing && !creatureIsTurning(creature, gait)) creatureStartTurn(creature, gait, facing, d);
}

void creatureWalk(clsMapGimmick_Anime& creature, const stcCreatureGait& gait, int facing, int speed) {
  if (creatureIsTurning(creature, gait)) {
    if (creature.sequenceEnded != 0) creature.setAnimeSeq(gait.walkMotion * facing);
    // With turnStillFrames 10, frames 0 to 9 add no push; from frame 10 the creature already moves
    // in its new direction while the turn plays on.
    if (creatureFrame(&creature) < gait.turnStillFrames) return;
  }
  const b2Vec2 along = creature.getGroundNormal(nullptr, static_cast<float>(facing), 0.0f, true, nullptr);
  const auto s = static_cast<float>(speed);
  creature.addPush(clsVector3{along.x * s, along.y * s, 0.0f, 1.0f});
}

bool creatureAtPatrolEdge(const clsMapGimmick_Anime& creature, int d, const clsVector3& home, int patrolWidth) {
  const float x = creature.getPosition().x;
  const float half = static_cast<float>(patrolWidth) / 2.0f;
  // With home.x 1000 and a width of 400, going right stops past 1200 and going left below 800.
  // Only the edge ahead counts, so a creature outside its patrol can still walk back in.
  return (d > 0 && x > home.x + half) || (d < 0 && x < home.x - half) ||
         creature.hasSideContact(static_cast<float>(d), 0.0f);
}

b2Vec2 creatureCentre(const clsObject& object, bool includeSensors) {
  const b2Body* body = object.getBody();
  // A body without fixtures has no centre to compute, so it falls back to the position too.
  if (body != nullptr && body->GetFixtureList() != nullptr) return getFixturesCenter(body, includeSensors);
  const clsVector3 at = object.getPosition();
  return b2Vec2(at.x, at.y);
}

namespace {

// A box relative to a place, moved there in whole pixels; places and boxes come from stage data,
// so the sums are kept inside the int range.
stcIntRect creaturePlacedBox(const stcIntRect& box, const clsVector3& at) {
  const auto whole = [](double v) { return std::isfinite(v) ? Dovk::Core::wholeInt32(v) : 0; };
  // The place is cut toward zero before the box is added: x 10.7 with x1 -5 gives 5, and x -10.7
  // gives -15. Adding in double avoids int overflow.
  const double x = std::trunc(static_cast<double>(at.x));
  const double y = std::trunc(static_cast<double>(at.y));
  return stcIntRect{whole(x + box.x1), whole(y + box.y1), whole(x + box.x2), whole(y + box.y2)};
}

}  // namespace

stcIntRect creatureWorldHitBox(const clsMapGimmick_Anime& gimmick) {
  return creaturePlacedBox(gimmick.getAnimeHitAreaBox(), gimmick.getPosition());
}

bool creatureCharacterHitBox(const clsCharacter& character, stcIntRect& out) {
  const auto* player = dynamic_cast<const clsPlayerCharacter*>(&character);
  // On false, out keeps whatever the caller had in it.
  if (player == nullptr || player->mainAnime() == nullptr) return false;
  out = creaturePlacedBox(player->mainAnime()->getHitAreaBox(1.0f, 1.0f), character.getPosition());
  return true;
}

}  // namespace Tavrin
