// Object motion, physics and trace: walks, tweened moves and turns, velocities, collision filter
// bits, body switches, ground tests and the trace link that makes one object follow another. The
// first argument of each is an object id; an unbound one does nothing and answers nothing.
#include <lua.hpp>

#include <box2d/box2d.h>

#include <cstdint>

#include "game/gimmick/MapGimmickAnime.h"
#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/script/ScriptApiSupport.h"
#include "game/world/Map.h"
#include "game/world/Object.h"

namespace Tavrin {

namespace {

// How far above its position a character's centre is.
constexpr float kCharacterCentreHeight = 90.0f;

// Ratio 0 gives from and 1 gives to. Values outside that range are not clamped and run past the
// ends: from 100 to 200, 0.25 gives 125 and 1.5 gives 250. The fourth component is set to 1 and
// not mixed.
clsVector3 lerpPoint(const clsVector3& from, const clsVector3& to, float ratio) {
  const float keep = 1.0f - ratio;
  return clsVector3{from.x * keep + to.x * ratio, from.y * keep + to.y * ratio, from.z * keep + to.z * ratio, 1.0f};
}

int scriptCharWalk(lua_State* L) {
  const clsScript* script = nullptr;
  clsObject* object = scriptObjectArg(L, 1, &script);
  if (object == nullptr) return scriptAnswerNothing(L);
  // The target is worked out with the help of the calling script, which is why scriptObjectArg
  // fetches that too. Its arguments start at 2 and 3, and the next one read is 6.
  const clsVector3 target = scriptTargetArg(*script, L, 2, 3);
  object->walkTo(scriptFloatArg(L, 6), target);
  return scriptAnswerNothing(L);
}

int scriptCharWalkIsEnd(lua_State* L) {
  const clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  // Answers the opposite of isWalking, so the script cannot tell from it whether the object
  // arrived or was halted by scriptCharWalkEnd.
  return scriptAnswerBool(L, !object->isWalking());
}

int scriptCharWalkEnd(lua_State* L) {
  // Clears the walking state and sets no velocity here; a script that wants a given speed
  // afterwards calls scriptCharSetVelocity.
  if (clsObject* object = scriptObjectArg(L, 1)) object->setWalking(false);
  return scriptAnswerNothing(L);
}

int scriptCharSetWalkAccele(lua_State* L) {
  // Percent to factor: 50 becomes 0.5.
  if (clsObject* object = scriptObjectArg(L, 1)) object->setWalkAcceleration(scriptFloatArg(L, 2) / 100.0f);
  return scriptAnswerNothing(L);
}

int scriptCharSetAutoChangeWalkAccele(lua_State* L) {
  if (clsObject* object = scriptObjectArg(L, 1)) object->setWalkAutoAcceleration(scriptBoolArg(L, 2));
  return scriptAnswerNothing(L);
}

// Velocities and places that are not finite numbers are refused: the physics world asserts on them.
int scriptCharAddVelocity(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  const float vx = scriptFloatArg(L, 2);
  const float vy = scriptFloatArg(L, 3);
  // Both parts are tested together, so one bad value drops the whole change and the object does
  // not gain speed along a single axis.
  if (object != nullptr && scriptAllFinite({vx, vy})) object->addVelocity(vx, vy);
  return scriptAnswerNothing(L);
}

int scriptCharSetVelocity(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  const float vx = scriptFloatArg(L, 2);
  const float vy = scriptFloatArg(L, 3);
  // Replaces the velocity where scriptCharAddVelocity adds to it, under the same all-or-nothing
  // test.
  if (object != nullptr && scriptAllFinite({vx, vy})) object->setLinearVelocity(vx, vy);
  return scriptAnswerNothing(L);
}

int scriptCharGetVelocity(lua_State* L) {
  const clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const b2Vec2 velocity = object->getLinearVelocity();
  // One call gives the script two results, x first and then y.
  return scriptAnswerNumbers(L, {velocity.x, velocity.y});
}

int scriptCharMove(lua_State* L) {
  const clsScript* script = nullptr;
  clsObject* object = scriptObjectArg(L, 1, &script);
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsVector3 target = scriptTargetArg(*script, L, 2, 3);
  // The script counts in units of two frames here and moveTo in single frames, hence the
  // conversion that scriptCharMoveMidPos leaves out.
  const int frames = scriptDoubledFrames(scriptIntArg(L, 6));
  const float curve = scriptFloatArg(L, 7) / 100.0f;
  // The test stands before moveTo, so a refused target leaves a move that is already running as it
  // was.
  if (!scriptAllFinite({target.x, target.y, target.z})) return scriptAnswerNothing(L);
  object->moveTo(curve, target, frames);
  return scriptAnswerNothing(L);
}

// Its duration counts frames, not units of two frames.
int scriptCharMoveMidPos(lua_State* L) {
  const clsScript* script = nullptr;
  clsObject* object = scriptObjectArg(L, 1, &script);
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsVector3 target = scriptTargetArg(*script, L, 2, 3);
  const int frames = scriptIntArg(L, 6);
  const float curve = scriptFloatArg(L, 7) / 100.0f;
  const float ratio = scriptFloatArg(L, 8);
  // The way starts where the object stands at the moment of the call, so the same call repeated
  // covers a part of what is left: with ratio 0.5 and a target x of 100, an object at 0 goes to 50
  // and, called again from there, to 75.
  const clsVector3 place = lerpPoint(object->getPosition(), target, ratio);
  // The mixed place is tested and not the target, which also catches a ratio that is not finite
  // and an overflow in the mixing.
  if (!scriptAllFinite({place.x, place.y, place.z})) return scriptAnswerNothing(L);
  object->moveTo(curve, place, frames);
  return scriptAnswerNothing(L);
}

int scriptCharSetPos(lua_State* L) {
  const clsScript* script = nullptr;
  clsObject* object = scriptObjectArg(L, 1, &script);
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsVector3 place = scriptTargetArg(*script, L, 2, 3);
  // A single bad coordinate refuses the whole jump, and the object keeps its place on all three
  // axes.
  if (!scriptAllFinite({place.x, place.y, place.z})) return scriptAnswerNothing(L);
  object->setPosition(place, true);
  return scriptAnswerNothing(L);
}

// The relative form turns on from the present angle and the other one aims at the given angle
// itself.
template <bool kRelative>
int scriptCharRotate(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  float degrees = scriptFloatArg(L, 2);
  // The object's angle is in radians and the script's in degrees, so the sum is made in degrees
  // and converted once below: 90 on an object standing at 45 aims at 135. The aim is fixed at the
  // call; a further call during the turn adds to the angle reached by then, not to the earlier
  // aim.
  if (kRelative) degrees += object->getAngle() * kDegreesPerRadian;
  const int frames = scriptDoubledFrames(scriptIntArg(L, 3));
  object->rotateTo(degrees * kRadiansPerDegree, scriptFloatArg(L, 4) / 100.0f, frames);
  return scriptAnswerNothing(L);
}

int scriptCharRotFix(lua_State* L) {
  const clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const bool fixed = scriptNumberArg(L, 2) != 0.0;
  // An object can be without a body, and then nothing happens. When the setting changes, Box2D
  // also clears the body's angular velocity.
  if (b2Body* body = object->getBody()) body->SetFixedRotation(fixed);
  return scriptAnswerNothing(L);
}

int scriptCharSetGravity(lua_State* L) {
  // Goes on as a plain factor and not as a percentage, unlike the walk acceleration.
  if (clsObject* object = scriptObjectArg(L, 1)) object->setGravityScale(scriptFloatArg(L, 2));
  return scriptAnswerNothing(L);
}

int scriptCharSetBodyActive(lua_State* L) {
  const clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const bool active = scriptBoolArg(L, 2);
  // A disabled Box2D body is neither simulated nor collided with, and its contacts are dropped.
  // Box2D asserts if this is called while the world is stepping, so scripts must run outside the
  // step. The object's own switch is a separate one, see scriptCharSetEnable.
  if (b2Body* body = object->getBody()) body->SetEnabled(active);
  return scriptAnswerNothing(L);
}

// Box2D filter words have 16 bits, so a wider number keeps only its low 16: 65537 gives 1, and -1
// gives 0xFFFF with every bit set.
std::uint16_t bitsArg(lua_State* L, int index) { return static_cast<std::uint16_t>(scriptIntArg(L, index)); }

int scriptCharSetCategoryBits(lua_State* L) {
  // Hands over both filter words in one call; the two functions below each pass only one of them.
  if (clsObject* object = scriptObjectArg(L, 1)) object->setCategoryAndMask(bitsArg(L, 2), bitsArg(L, 3));
  return scriptAnswerNothing(L);
}

int scriptCharSetCategoryBit(lua_State* L) {
  if (clsObject* object = scriptObjectArg(L, 1)) object->setCategoryBits(bitsArg(L, 2));
  return scriptAnswerNothing(L);
}

int scriptCharSetMaskBit(lua_State* L) {
  if (clsObject* object = scriptObjectArg(L, 1)) object->setMaskBits(bitsArg(L, 2));
  return scriptAnswerNothing(L);
}

// A bit number outside 0 to 15 changes nothing.
template <bool kCategory>
int scriptCharChangeBit(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  // This is a bit's number and not its value: 3 stands for the bit worth 8 in the calls that take
  // whole words.
  const int bit = scriptIntArg(L, 2);
  const bool on = scriptBoolArg(L, 3);
  if (bit < 0 || bit > 15) return scriptAnswerNothing(L);
  if (kCategory) {
    object->setCategoryBit(bit, on);
  } else {
    object->setMaskBit(bit, on);
  }
  return scriptAnswerNothing(L);
}

// Animated gimmicks only; the body is rebuilt from the new kind at the gimmick's next update.
int scriptCharSetCollisionType(lua_State* L) {
  // One test covers an unbound id and an object of another class, since the cast gives null for
  // both.
  auto* gimmick = dynamic_cast<clsMapGimmick_Anime*>(scriptObjectArg(L, 1));
  if (gimmick == nullptr) return scriptAnswerNothing(L);
  gimmick->bodyKind = scriptIntArg(L, 2);
  // Has to go with the new kind: the flag asks for the rebuild, and without it the stored kind
  // would not yet reach the body.
  gimmick->bodyDirty = 1;
  return scriptAnswerNothing(L);
}

// Only the map's layers: a layer number names one of its physics worlds and depths.
int scriptCharSetLayer(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const int layer = scriptIntArg(L, 2);
  // A number outside the range leaves the object on its present layer.
  if (layer >= 0 && layer < kMapLayerCount) object->setLayer(layer, false);
  return scriptAnswerNothing(L);
}

int scriptCharSetEnable(lua_State* L) {
  if (clsObject* object = scriptObjectArg(L, 1)) object->setEnable(scriptBoolArg(L, 2));
  return scriptAnswerNothing(L);
}

int scriptCharGetEnable(lua_State* L) {
  const clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  return scriptAnswerBool(L, object->isEnable());
}

int scriptCharIsGround(lua_State* L) {
  const clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  return scriptAnswerBool(L, object->isOnGround(-1));
}

int scriptCharIsGentleGround(lua_State* L) {
  const clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  return scriptAnswerBool(L, object->isOnGentleGround(nullptr, nullptr));
}

int scriptCharGetCenterPos(lua_State* L) {
  const clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsVector3 position = object->getPosition();
  // A character's centre is worked out from its position: at y 200 it answers 290, with x and z
  // unchanged.
  if (object->getKind() == OBJECT_KIND_CHARACTER) {
    return scriptAnswerNumbers(L, {position.x, position.y + kCharacterCentreHeight, position.z});
  }
  const clsVector3 centre = object->getCenterPos();
  // The depth is taken from the position and not from the centre, so both branches answer z from
  // the same source.
  return scriptAnswerNumbers(L, {centre.x, centre.y, position.z});
}

// The object jumps to its place at once. An object never follows itself: it would move by its
// offset every frame.
void startTrace(clsObject& object, clsObject& parent, const clsVector3& offset) {
  object.setTraceParent(&parent);
  object.updateTrace();
  // The first update ran with the new parent but the former offset. The offset is set after it,
  // and the second update then places the object by it; without that one the object would wait at
  // the former offset until the next update.
  object.setTraceOffset(offset);
  object.updateTrace();
}

int scriptCharSetTrace(lua_State* L) {
  const clsScript* script = nullptr;
  clsObject* object = scriptObjectArg(L, 1, &script);
  if (object == nullptr) return scriptAnswerNothing(L);
  // The parent's id is looked up through the same script as the object's, so both ids belong to
  // the script that calls.
  clsObject* parent = script->findObject(scriptIntArg(L, 2));
  const clsVector3 offset = scriptOffsetArg(L, 3);
  // A parent that is not found, or the object itself, leaves an existing link in place;
  // scriptCharDeleteTrace is the call that ends one.
  if (parent != nullptr && parent != object) startTrace(*object, *parent, offset);
  return scriptAnswerNothing(L);
}

int scriptCharSetTraceDirect(lua_State* L) {
  const clsScript* script = nullptr;
  clsObject* object = scriptObjectArg(L, 1, &script);
  if (object == nullptr) return scriptAnswerNothing(L);
  clsObject* parent = script->findObject(scriptIntArg(L, 2));
  if (parent == nullptr || parent == object) return scriptAnswerNothing(L);
  // The present distance becomes the offset, so linking does not shift the object: at x 130 with
  // the parent at 100 it follows with an offset of 30. Both positions have to be read before
  // startTrace, whose first update can already move the object.
  const clsVector3 own = object->getPosition();
  const clsVector3 base = parent->getPosition();
  startTrace(*object, *parent, clsVector3{own.x - base.x, own.y - base.y, own.z - base.z, 1.0f});
  return scriptAnswerNothing(L);
}

int scriptCharDeleteTrace(lua_State* L) {
  if (clsObject* object = scriptObjectArg(L, 1)) {
    object->setTraceParent(nullptr);
    // Runs once more after the parent is cleared, so that the object's trace state follows in this
    // call. The offset is not reset here; startTrace sets a new one with the next link.
    object->updateTrace();
  }
  return scriptAnswerNothing(L);
}

// Scales in percent; this curve is half the easing.
int scriptCharTraceScale(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  // The three parts fill arguments 2 to 4, so the duration stands at 5 and the curve at 6.
  const clsVector3 percent = scriptOffsetArg(L, 2);
  const int frames = scriptDoubledFrames(scriptIntArg(L, 5));
  // A curve of 100 becomes 0.5 here, where scriptCharMove would pass 1.0 for the same argument.
  const float curve = scriptFloatArg(L, 6) * 0.5f / 100.0f;
  object->traceScaleTo(curve, frames, clsVector3{percent.x / 100.0f, percent.y / 100.0f, percent.z / 100.0f, 1.0f});
  return scriptAnswerNothing(L);
}

int scriptCharTraceRot(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsVector3 degrees = scriptOffsetArg(L, 2);
  const int frames = scriptDoubledFrames(scriptIntArg(L, 5));
  const float curve = scriptFloatArg(L, 6) * 0.5f / 100.0f;
  // The present rotation is already in radians, so only the script's degrees are converted before
  // the two are added: 90 adds about 1.571 to that axis. Repeating the call therefore aims further
  // on.
  const clsVector3 now = object->getTraceRotation();
  object->traceRotateTo(curve, frames,
                        clsVector3{now.x + degrees.x * kRadiansPerDegree, now.y + degrees.y * kRadiansPerDegree,
                                   now.z + degrees.z * kRadiansPerDegree, 1.0f});
  return scriptAnswerNothing(L);
}

// Its duration counts frames, not units of two frames.
int scriptCharTraceRotAbs(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const clsVector3 degrees = scriptOffsetArg(L, 2);
  const int frames = scriptIntArg(L, 5);
  // The curve is not halved, so the same argument gives twice the value it has in
  // scriptCharTraceRot. The angles are aims in themselves and the present rotation is not added,
  // so repeating the call does not turn the object further.
  const float curve = scriptFloatArg(L, 6) / 100.0f;
  object->traceRotateTo(
      curve, frames,
      clsVector3{degrees.x * kRadiansPerDegree, degrees.y * kRadiansPerDegree, degrees.z * kRadiansPerDegree, 1.0f});
  return scriptAnswerNothing(L);
}

// Paired rows come from one template: CharRot is the relative turn and CharRotAbs the absolute
// one, and the two bit rows pick the category or the mask word. Swapping a template argument would
// compile without complaint and change what scripts do.
const stcScriptApiEntry kMotionFunctions[] = {
    {"CharWalk", scriptCharWalk},
    {"CharWalkIsEnd", scriptCharWalkIsEnd},
    {"CharWalkEnd", scriptCharWalkEnd},
    {"CharSetWalkAccele", scriptCharSetWalkAccele},
    {"CharSetAutoChangeWalkAccele", scriptCharSetAutoChangeWalkAccele},
    {"CharAddVelocity", scriptCharAddVelocity},
    {"CharSetVelocity", scriptCharSetVelocity},
    {"CharGetVelocity", scriptCharGetVelocity},
    {"CharMove", scriptCharMove},
    {"CharMoveMidPos", scriptCharMoveMidPos},
    {"CharSetPos", scriptCharSetPos},
    {"CharRot", scriptCharRotate<true>},
    {"CharRotAbs", scriptCharRotate<false>},
    {"CharRotFix", scriptCharRotFix},
    {"CharSetGravity", scriptCharSetGravity},
    {"CharSetBodyActive", scriptCharSetBodyActive},
    {"CharSetCategoryBits", scriptCharSetCategoryBits},
    {"CharSetCategoryBit", scriptCharSetCategoryBit},
    {"CharSetMaskBit", scriptCharSetMaskBit},
    {"CharChangeCategoryBit", scriptCharChangeBit<true>},
    {"CharChangeMaskBit", scriptCharChangeBit<false>},
    {"CharSetCollisionType", scriptCharSetCollisionType},
    {"CharSetLayer", scriptCharSetLayer},
    {"CharSetEnable", scriptCharSetEnable},
    {"CharGetEnable", scriptCharGetEnable},
    {"CharIsGround", scriptCharIsGround},
    {"CharIsGentleGround", scriptCharIsGentleGround},
    {"CharGetCenterPos", scriptCharGetCenterPos},
    {"CharSetTrace", scriptCharSetTrace},
    {"CharSetTraceDirect", scriptCharSetTraceDirect},
    {"CharDeleteTrace", scriptCharDeleteTrace},
    {"CharTraceScale", scriptCharTraceScale},
    {"CharTraceRot", scriptCharTraceRot},
    {"CharTraceRotAbs", scriptCharTraceRotAbs},
};

}  // namespace

// The functions go into the Lua state that is passed in, so each separate state needs its own call
// before its scripts use them.
void registerScriptMotionApi(lua_State* L) {
  registerScriptApiEntries(L, kMotionFunctions, sizeof(kMotionFunctions) / sizeof(kMotionFunctions[0]));
}

}  // namespace Tavrin
