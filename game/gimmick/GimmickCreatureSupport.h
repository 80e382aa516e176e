#pragma once
// What the creature, plant and enemy actions share: their owner as an animated gimmick, its whole
// frame, the objects the stage data must provide (reported when missing), the character they
// watch, the reset of a caught or bounced character's fall, contacts of one hit kind, the takeover
// of a running action of the same type, and how the walking creatures (the woodlouse and the
// mutant) face, turn, walk and keep to their patrol. Main thread only.
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>

#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickAction.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsCharacter;
class clsMap;

// Where a creature reports a child or a context object that its data promise and the stage lacks.
constexpr unsigned kCreatureChildMissingLine = 190;
constexpr unsigned kCreatureContextMissingLine = 192;

// The object as an animated gimmick, or null.
clsMapGimmick_Anime* creatureAnime(clsObjectBase* object);
// The frame its animation shows, cut to a whole number; 0 without one.
int creatureFrame(const clsMapGimmick* gimmick);
// Colour state 2 or above.
bool creatureIsColoured(const clsObject* object);
// The first gimmick of the map whose record names the owner as its parent; null after a report
// when there is none.
clsMapGimmick* creatureRequireChild(const clsGimmick* owner);
// The request's context object; null after a report when the request has none.
clsObject* creatureRequireContext(const stcActionRunContext& request);
// The girl, or the giant while he carries her; null without a map.
clsCharacter* creatureWatchedCharacter(const clsMap* map);
// The girl, or the giant in her place while she is carried; other objects stay.
clsObject* creatureInsteadOfCarriedGirl(const clsMap* map, clsObject* watched);
// A caught or bounced player character starts counting its fall afresh from where it is.
void creatureResetFall(clsObjectBase* object);
// The centre of the object's fixtures (sensors as asked) in pixels, or its position without a body.
b2Vec2 creatureCentre(const clsObject& object, bool includeSensors);
// The gimmick's hit-area box of its current motion at its scale, placed at its position
// ({maxX, maxY, minX, minY}, world pixels).
stcIntRect creatureWorldHitBox(const clsMapGimmick_Anime& gimmick);
// The same box of the character's main animation, placed at its position; false without one.
bool creatureCharacterHitBox(const clsCharacter& character, stcIntRect& out);

// How a walking creature walks and turns. Its motions carry its facing as their sign: +1 walks
// toward growing world x.
struct stcCreatureGait {
  int walkMotion = 0;
  int turnMotion = 0;
  // Frames at the start of a turn through which it stands still.
  int turnStillFrames = 0;
};

// The creature's picture, mirrored by a negative x scale, becomes its motion carrying the facing
// as its sign; the facing.
int creatureFaceByMotion(clsMapGimmick_Anime& creature);
// Whether it plays its turn.
bool creatureIsTurning(const clsMapGimmick_Anime& creature, const stcCreatureGait& gait);
// It plays the turn from the facing it leaves, and faces d from then on.
void creatureStartTurn(clsMapGimmick_Anime& creature, const stcCreatureGait& gait, int& facing, int d);
// The same, unless it faces d already or is turning.
void creatureTurnTo(clsMapGimmick_Anime& creature, const stcCreatureGait& gait, int& facing, int d);
// One frame of walking the way it faces, at speed pixels a second along the ground: a turn that
// has ended goes on with the walk, and through the first frames of a turn it stands.
void creatureWalk(clsMapGimmick_Anime& creature, const stcCreatureGait& gait, int facing, int speed);
// Whether going the way d takes it past the edge of its patrol (patrolWidth wide, centred on home)
// or against an obstacle.
bool creatureAtPatrolEdge(const clsMapGimmick_Anime& creature, int d, const clsVector3& home, int patrolWidth);

// Calls f(own fixture, other fixture, contact) for every touching contact between a fixture of
// the gimmick's body whose hit kind is `kind` and a fixture of another body; stops when f returns
// true.
template <class F>
void creatureForEachTouchOfKind(const clsMapGimmick& gimmick, int kind, F&& f) {
  b2Body* body = gimmick.getBody();
  forEachTouchingContact(body, [&](const stcOwnContact& c) {
    if (c.other->GetBody() == body || gimmick.getFixtureHitKind(c.own) != kind) return false;
    return static_cast<bool>(f(c.own, c.other, c.contact));
  });
}

// Several records of one action type on a gimmick share one running state: the one that runs
// takes the state of the one that was running (copy(from)) and stops every other of its type.
template <class T, class Copy>
void creatureTakeOver(T& self, Copy&& copy) {
  const auto* owner = self.owner();
  if (owner == nullptr) return;
  for (const auto& action : owner->actions()) {
    if (action.get() == &self || action->type() != self.type() || !action->running) continue;
    if (const auto* running = dynamic_cast<const T*>(action.get())) {
      copy(*running);
      break;
    }
  }
  for (const auto& action : owner->actions()) {
    if (action.get() != &self && action->type() == self.type()) action->running = false;
  }
  self.running = true;
}

// The action of the same type set up on the owner before this one (an earlier slot), or null.
template <class T>
const T* creatureEarlierOfType(const T& self) {
  const auto* owner = self.owner();
  if (owner == nullptr) return nullptr;
  for (const auto& action : owner->actions()) {
    if (action.get() == &self) break;
    if (action->type() != self.type()) continue;
    if (const auto* earlier = dynamic_cast<const T*>(action.get())) return earlier;
  }
  return nullptr;
}

}  // namespace Tavrin
