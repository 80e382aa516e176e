// Object animation and look: the animation's entry, sequence, frame and speed, the sprite's offset
// and scale, named layers, tint fades, facing, visibility, off-screen culling and the colour
// state. A character acts through its main animation, an animated gimmick through its own; other
// objects take only the calls that need no animation. The first argument of each is an object id;
// an unbound one does nothing and answers nothing.
#include <lua.hpp>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/character/CharacterAnimeActor.h"
#include "game/character/PlayerCharacter.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/script/ScriptApiSupport.h"
#include "game/world/AnimeActor.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

// Layer tags and group names are at most 8 characters.
constexpr std::size_t kLayerNameLength = 8;
// Colour codes run from 0 (none) to 4.
constexpr int kLastColour = 4;

// The object's animation when it has one of its own: a player character's main animation or an
// animated gimmick's.
struct stcLook {
  // A look fills one side at most, either character with its characterAnime or gimmick. All three
  // stay null for an object without an animation, so callers test the pointers before they act.
  clsPlayerCharacter* character = nullptr;
  // Copied from mainAnime_ as it stands, so it can be null while character is set. Calls that
  // touch the animation itself test this pointer and not character.
  clsCharacterAnime* characterAnime = nullptr;
  // Set only when the gimmick also has an actor, which is why the calls below use actor() on it
  // without a further test.
  clsMapGimmick_Anime* gimmick = nullptr;
};

// Accepts null and answers an empty look, so the result of scriptObjectArg can be passed straight
// in. The kind picks the branch and the cast then confirms the class: a character that is not a
// clsPlayerCharacter gives an empty look as well.
stcLook lookOf(clsObject* object) {
  stcLook look;
  if (object == nullptr) return look;
  if (object->getKind() == OBJECT_KIND_CHARACTER) {
    look.character = dynamic_cast<clsPlayerCharacter*>(object);
    if (look.character != nullptr) look.characterAnime = look.character->mainAnime_;
  } else if (object->getKind() == OBJECT_KIND_GIMMICK) {
    auto* gimmick = dynamic_cast<clsMapGimmick_Anime*>(object);
    if (gimmick != nullptr && gimmick->actor() != nullptr) look.gimmick = gimmick;
  }
  return look;
}

// The character's animation actor (sprite offset and scale live there); null for a stand-in.
clsAnimeActor* characterActor(const stcLook& look) {
  // The cast turns a null characterAnime into null, so a look without a character needs no test of
  // its own here.
  auto* actor = dynamic_cast<clsCharacterAnimeActor*>(look.characterAnime);
  return actor != nullptr ? &actor->actor() : nullptr;
}

// The gimmick's animation object. The gimmick's seam hands it out read-only, but the gimmick owns
// it as a modifiable object, and the script is a second driver of its picture.
clsAnime* gimmickAnime(const stcLook& look) {
  return look.gimmick != nullptr ? const_cast<clsAnime*>(look.gimmick->anime()) : nullptr;
}

// A gimmick's motion number carries its facing in the sign (see scriptCharAngle), so the sequence
// itself is the magnitude: -7 and 7 both give 7. INT_MIN has no positive counterpart and negating
// it would overflow, hence the answer INT_MAX.
int absoluteMotion(int motion) { return motion == INT_MIN ? INT_MAX : (motion < 0 ? -motion : motion); }

// The layer calls below all read their names here, so the length limit holds for them alike.
std::string layerArg(lua_State* L, int index) { return scriptTextArg(L, index, kLayerNameLength); }

// The index of the script's pace channel among the time channels (-1: none, every frame).
int paceChannelIndex(const clsScript& script) {
  // The script holds a pointer to its channel while the fades take a number, so the channel is
  // found by its address in the table. A null pointer, or one from outside the table, matches no
  // entry and ends in -1.
  for (int i = 0; i < TIME_CHANNEL_COUNT; ++i) {
    if (script.paceChannel_ == &g_timeChannels[i]) return i;
  }
  return -1;
}

int scriptCharAnm(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  const int entry = scriptIntArg(L, 2);
  if (look.character != nullptr) {
    // The character switches entries at its next update.
    look.character->animeEntry_ = entry;
  } else if (clsAnime* anime = gimmickAnime(look)) {
    // A gimmick has no pending entry here: the number goes straight into its animation object.
    anime->current_ = entry;
  }
  return scriptAnswerNothing(L);
}

int scriptCharAnmSeq(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  const int motion = scriptIntArg(L, 2);
  // Tests character and not characterAnime, because the request goes to the character's own
  // playAnime and not to the animation.
  if (look.character != nullptr) {
    look.character->playAnime(motion, 0);
  } else if (look.gimmick != nullptr) {
    look.gimmick->setAnimeSeq(motion);
  }
  return scriptAnswerNothing(L);
}

int scriptCharGetAnmSeq(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  if (look.characterAnime != nullptr)
    return scriptAnswerNumbers(L, {double(absoluteMotion(look.characterAnime->getMotion()))});
  // The sign is dropped so that a script can compare sequences whichever way the object faces: a
  // gimmick turned left in sequence 12 holds -12 and answers 12. The cast is written out because a
  // braced list allows no implicit conversion from int to double.
  if (look.gimmick != nullptr) return scriptAnswerNumbers(L, {double(absoluteMotion(look.gimmick->actor()->motion()))});
  return scriptAnswerNothing(L);
}

// The jump fires no sound keys of the frames passed over.
int scriptCharAnmFrame(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  const int frame = scriptIntArg(L, 2);
  if (look.characterAnime != nullptr) {
    look.characterAnime->setFrame(static_cast<float>(frame));
  } else if (look.gimmick != nullptr) {
    look.gimmick->setAnimeFrame(static_cast<float>(frame));
  }
  return scriptAnswerNothing(L);
}

int scriptCharAnmSpeed(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  // Passed on as given; unlike the scales and curves of the neighbouring calls it is no percentage
  // and is not divided by 100.
  const float speed = scriptFloatArg(L, 2);
  if (look.characterAnime != nullptr) {
    look.characterAnime->setSpeed(speed);
  } else if (look.gimmick != nullptr) {
    look.gimmick->setAnimeSpeed(speed);
  }
  return scriptAnswerNothing(L);
}

int scriptCharAnmIsStop(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  // The object is tested apart from the look, because an empty look cannot tell an unbound id,
  // which answers nothing, from a bound object without an animation, which answers true.
  if (object == nullptr) return scriptAnswerNothing(L);
  const stcLook look = lookOf(object);
  // Stopped means standing on an end key. The speed plays no part, so an animation halted by speed
  // 0 in mid-sequence does not count as stopped.
  if (look.characterAnime != nullptr) return scriptAnswerBool(L, look.characterAnime->getCurrentKey() == kAnimeKeyEnd);
  if (look.gimmick != nullptr) return scriptAnswerBool(L, look.gimmick->actor()->currentKeyType() == kAnimeKeyEnd);
  // Without an animation nothing plays.
  return scriptAnswerBool(L, true);
}

// The duration counts frames, not units of two frames.
int scriptCharSpriteShift(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  const float dx = scriptFloatArg(L, 2);
  const float dy = scriptFloatArg(L, 3);
  const int frames = scriptIntArg(L, 4);
  // Curves come in percent and go on as a fraction: 50 becomes 0.5.
  const float curve = scriptFloatArg(L, 5) / 100.0f;
  clsAnimeActor* actor = characterActor(look);
  // A gimmick takes the shift only if its animation is a clsAnimeActor. For any other class, and
  // for a look without a gimmick, the cast gives null and the call does nothing.
  if (actor == nullptr) actor = dynamic_cast<clsAnimeActor*>(gimmickAnime(look));
  if (actor != nullptr) actor->shiftTo(dx, dy, frames, curve);
  return scriptAnswerNothing(L);
}

int scriptCharScale(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  // Percent to factor: 150 becomes 1.5, and a negative value keeps its sign.
  const float sx = scriptFloatArg(L, 2) / 100.0f;
  const float sy = scriptFloatArg(L, 3) / 100.0f;
  const int frames = scriptDoubledFrames(scriptIntArg(L, 4));
  const float curve = scriptFloatArg(L, 5) / 100.0f;
  if (clsAnimeActor* actor = characterActor(look)) {
    actor->scaleTo(sx, sy, frames, curve);
  } else if (look.gimmick != nullptr) {
    // The script gives only x and y but scaleTo takes a whole vector, so the target starts from
    // the present scale to keep z as it is. The gimmick is scaled as an object here, not through
    // its animation as in scriptCharSpriteShift.
    clsVector3 target = look.gimmick->getScale();
    target.x = sx;
    target.y = sy;
    look.gimmick->scaleTo(target, frames, curve);
  }
  return scriptAnswerNothing(L);
}

int scriptCharGetScale(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  // Reads from the same two holders that scriptCharScale drives, the character's actor or the
  // gimmick itself, and turns the factor back into percent: 1.5 answers 150.
  if (const clsAnimeActor* actor = characterActor(look)) {
    return scriptAnswerNumbers(L, {actor->scaleX_ * 100.0, actor->scaleY_ * 100.0});
  }
  if (look.gimmick != nullptr) {
    const clsVector3 scale = look.gimmick->getScale();
    return scriptAnswerNumbers(L, {scale.x * 100.0, scale.y * 100.0});
  }
  return scriptAnswerNothing(L);
}

int scriptCharLayerScale(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  const std::string layer = layerArg(L, 2);
  const float sx = scriptFloatArg(L, 3) / 100.0f;
  const float sy = scriptFloatArg(L, 4) / 100.0f;
  if (look.characterAnime != nullptr) {
    // A layer can be addressed only once the animation is loaded. A call that comes earlier is
    // dropped and not kept for later, so the script has to repeat it.
    if (look.characterAnime->isLoaded()) look.characterAnime->setLayerScale(layer.c_str(), sx, sy);
  } else if (clsAnime* anime = gimmickAnime(look)) {
    // The gimmick's animation takes the layer as a tag made by animeTag, where the character's
    // takes the text, and its readiness test is isAttached.
    if (anime->isAttached()) anime->setLayerScale(animeTag(layer.c_str()), sx, sy);
  }
  return scriptAnswerNothing(L);
}

int scriptCharSetLayerVisible(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  const std::string layer = layerArg(L, 2);
  const bool visible = scriptBoolArg(L, 3);
  // Follows the same readiness rule as scriptCharLayerScale: hiding a layer before its animation
  // is ready has no later effect.
  if (look.characterAnime != nullptr) {
    if (look.characterAnime->isLoaded()) look.characterAnime->setLayerVisible(layer.c_str(), visible);
  } else if (clsAnime* anime = gimmickAnime(look)) {
    if (anime->isAttached()) anime->setLayerVisible(animeTag(layer.c_str()), visible);
  }
  return scriptAnswerNothing(L);
}

// The group's tag is its number with at least two digits.
int scriptCharSetAnmGroup(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  const std::string layer = layerArg(L, 2);
  // Sixteen bytes hold the longest int with sign and terminator (-2147483648 needs 12), so
  // snprintf cuts nothing. The terminator written below then limits the tag to 8 characters: 3
  // gives "03", 123 stays "123", and 1234567890 becomes "12345678". For a short tag that write
  // lands behind its end and changes nothing.
  char group[16];
  std::snprintf(group, sizeof group, "%02d", static_cast<int>(scriptIntArg(L, 3)));
  group[kLayerNameLength] = '\0';
  if (look.characterAnime != nullptr) {
    if (look.characterAnime->isLoaded()) look.characterAnime->setLayerGroup(layer.c_str(), group);
  } else if (look.gimmick != nullptr) {
    // Goes through the gimmick's actor and its playersLoaded test, where the other two layer calls
    // go to the animation object directly.
    if (look.gimmick->actor()->playersLoaded()) look.gimmick->actor()->setLayerGroup(layer.c_str(), group);
  }
  return scriptAnswerNothing(L);
}

// r, g, b, a, duration, curve and propagate from index on; the fade runs on the script's pace.
struct stcFadeArgs {
  // The colour parts are stored as given, without clamping. The curve stays a whole number here
  // and is not divided by 100 as in the scale calls, while frames already holds the converted
  // duration.
  int r, g, b, a, frames, curve;
  bool propagate;
};

stcFadeArgs fadeArgs(lua_State* L, int index) {
  // Seven arguments are taken in a row, so index 2 reads 2 to 8 and index 3 reads 3 to 9. A new
  // field has to go at the same place in the struct and in this list.
  return stcFadeArgs{scriptIntArg(L, index),
                     scriptIntArg(L, index + 1),
                     scriptIntArg(L, index + 2),
                     scriptIntArg(L, index + 3),
                     scriptDoubledFrames(scriptIntArg(L, index + 4)),
                     scriptIntArg(L, index + 5),
                     scriptBoolArg(L, index + 6)};
}

int scriptCharFade(lua_State* L) {
  const clsScript* script = nullptr;
  // Also fetches the calling script, whose pace channel the fade needs. The pointer is used only
  // after the object is found, so this relies on scriptObjectArg setting the script whenever it
  // answers an object.
  clsObject* object = scriptObjectArg(L, 1, &script);
  if (object == nullptr) return scriptAnswerNothing(L);
  const stcFadeArgs f = fadeArgs(L, 2);
  object->fadeColor(f.r, f.g, f.b, f.a, f.frames, f.curve, f.propagate, paceChannelIndex(*script));
  return scriptAnswerNothing(L);
}

int scriptCharFadeLayer(lua_State* L) {
  const clsScript* script = nullptr;
  // The object itself takes the fade and no look is built, so the call is passed on for objects of
  // every kind. The layer name stands second and moves the fade's arguments on by one.
  clsObject* object = scriptObjectArg(L, 1, &script);
  if (object == nullptr) return scriptAnswerNothing(L);
  const std::string layer = layerArg(L, 2);
  const stcFadeArgs f = fadeArgs(L, 3);
  object->fadeLayerColor(layer.c_str(), 0, f.r, f.g, f.b, f.a, f.frames, f.curve, f.propagate,
                         paceChannelIndex(*script));
  return scriptAnswerNothing(L);
}

int scriptCharAngle(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  // Any number other than 0 means left.
  const bool left = scriptNumberArg(L, 2) != 0.0;
  if (object == nullptr) return scriptAnswerNothing(L);
  const stcLook look = lookOf(object);
  // The kind is tested here and not look.character, because turning needs only a clsCharacter:
  // characters that are no clsPlayerCharacter turn too.
  if (object->getKind() == OBJECT_KIND_CHARACTER) {
    if (auto* character = dynamic_cast<clsCharacter*>(object)) character->setFacing(left);
  } else if (look.gimmick != nullptr) {
    // Taking the magnitude first makes repeated calls stable: left on 5 gives -5, left again keeps
    // -5, and right brings back 5. Motion 0 has no sign, so it stays 0 and reads back as not left.
    const int motion = absoluteMotion(look.gimmick->actor()->motion());
    look.gimmick->actor()->setMotion(left ? -motion : motion);
  }
  return scriptAnswerNothing(L);
}

int scriptCharGetAngle(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  const stcLook look = lookOf(object);
  // True means left. A player character answers through getCharacterFacing and other characters
  // through their own getFacing; both mark left with -1.
  if (look.character != nullptr) return scriptAnswerBool(L, getCharacterFacing(look.character) == -1);
  if (object->getKind() == OBJECT_KIND_CHARACTER) {
    const auto* character = dynamic_cast<const clsCharacter*>(object);
    return scriptAnswerBool(L, character != nullptr && character->getFacing() == -1);
  }
  // A bound object without a facing answers false, so only an unbound id leaves the script without
  // a value.
  return scriptAnswerBool(L, look.gimmick != nullptr && look.gimmick->actor()->motion() < 0);
}

int scriptCharSetVisible(lua_State* L) {
  if (clsObject* object = scriptObjectArg(L, 1)) object->setVisible(scriptBoolArg(L, 2));
  return scriptAnswerNothing(L);
}

int scriptCharSetCliping(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  // Characters and objects without an animation pass through untouched, and for them the flag
  // argument is not even read.
  if (look.gimmick != nullptr) look.gimmick->clipping = scriptBoolArg(L, 2) ? 1 : 0;
  return scriptAnswerNothing(L);
}

int scriptCharSetHeadLayersView(lua_State* L) {
  const stcLook look = lookOf(scriptObjectArg(L, 1));
  // Only the id is read: updateHeadLayers takes no value, so what is shown is decided inside the
  // character.
  if (look.character != nullptr) look.character->updateHeadLayers();
  return scriptAnswerNothing(L);
}

// Colour codes outside 0 to 4 name no colour and are refused.
template <int kMode>
int scriptCharSetColour(lua_State* L) {
  clsObject* object = scriptObjectArg(L, 1);
  const int colour = scriptIntArg(L, 2);
  const int value = scriptBoolArg(L, 3) ? 1 : 0;
  // The arguments are read first and refused together, so a colour code of 5 or -1 leaves the
  // present colour state alone, while 4 still passes.
  if (object == nullptr || colour < 0 || colour > kLastColour) return scriptAnswerNothing(L);
  // The mode is fixed for each table row when the template is instantiated. Modes 0 and 1 both end
  // in setColor and differ only in its last flag; mode 2 sets the view colour instead.
  if (kMode == 0) {
    object->setColor(colour, value, true);
  } else if (kMode == 1) {
    object->setColor(colour, value, false);
  } else {
    object->setViewColor(colour, value);
  }
  return scriptAnswerNothing(L);
}

int scriptCharGetColor(lua_State* L) {
  const clsObject* object = scriptObjectArg(L, 1);
  if (object == nullptr) return scriptAnswerNothing(L);
  return scriptAnswerNumbers(L, {double(object->getColor())});
}

// Scripts call the functions by these exact strings, so changing one breaks the scripts that use
// it, while the C++ names can change freely. The three colour rows share one template and differ
// in its mode.
const stcScriptApiEntry kLookFunctions[] = {
    {"CharAnm", scriptCharAnm},
    {"CharAnmSeq", scriptCharAnmSeq},
    {"CharGetAnmSeq", scriptCharGetAnmSeq},
    {"CharAnmFrame", scriptCharAnmFrame},
    {"CharAnmSpeed", scriptCharAnmSpeed},
    {"CharAnmIsStop", scriptCharAnmIsStop},
    {"CharSpriteShift", scriptCharSpriteShift},
    {"CharScale", scriptCharScale},
    {"CharGetScale", scriptCharGetScale},
    {"CharLayerScale", scriptCharLayerScale},
    {"CharSetLayerVisible", scriptCharSetLayerVisible},
    {"CharSetAnmGroup", scriptCharSetAnmGroup},
    {"CharFade", scriptCharFade},
    {"CharFadeLayer", scriptCharFadeLayer},
    {"CharAngle", scriptCharAngle},
    {"CharGetAngle", scriptCharGetAngle},
    {"CharSetVisible", scriptCharSetVisible},
    {"CharSetCliping", scriptCharSetCliping},
    {"CharSetHeadLayersView", scriptCharSetHeadLayersView},
    {"CharSetColor", scriptCharSetColour<0>},
    {"CharSetObjectColor", scriptCharSetColour<1>},
    {"CharSetViewColor", scriptCharSetColour<2>},
    {"CharGetColor", scriptCharGetColor},
};

}  // namespace

// The count comes from the array's size, so a new row in the table is all that a new function
// needs.
void registerScriptLookApi(lua_State* L) {
  registerScriptApiEntries(L, kLookFunctions, sizeof(kLookFunctions) / sizeof(kLookFunctions[0]));
}

}  // namespace Tavrin
