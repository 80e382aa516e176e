/*
 * Passes a character's animation requests on to an animation actor and converts what the two sides
 * express differently: layer names become tags, and the bits of a segment's type become a single
 * key value. Hit areas come back in the caller's own structures, with defaults when the actor has
 * no source to give. useCharacterAnimeActors puts two such objects in place as the shared main
 * animations.
 */
#include "game/character/CharacterAnimeActor.h"

#include <algorithm>
#include <cstring>

#include "game/character/PlayerCharacter.h"
#include "game/world/AnimeHitArea.h"
#include "source/Mirrow/GraAnmPlayer.h"
#include "source/Mirrow/MirrowFormat.h"
#include "source/Mirrow/MirrowMath.h"

namespace Tavrin {

namespace {
// Reads at most eight characters, so a longer name is cut and one of exactly eight needs no
// terminator within them.
Dovk::Mirrow::AnmTag tagOf(const char* text) { return Dovk::Mirrow::makeTag(text, strnlen(text, 8)); }
}  // namespace

void clsCharacterAnimeActor::setup(int bank, int group, const int* dataIds, int count, int motion) {
  actor_.setup(bank, group, dataIds, count, motion);
}

void clsCharacterAnimeActor::setFrame(float frame) { actor_.setFrame(Dovk::Mirrow::toFrame(frame)); }

int clsCharacterAnimeActor::getCurrentKey() const {
  const int type = actor_.getCurrentSegment().type;
  // The type is a set of bits and the end outranks the stop: 12 holds both and yields 8.
  if ((type & kAnimeKeyEnd) != 0) return kAnimeKeyEnd;
  if ((type & kAnimeKeyStop) != 0) return kAnimeKeyStop;
  return 0;
}

void clsCharacterAnimeActor::passStopKeys() {
  // Without a current player there is nothing to release, and the call does nothing.
  if (Dovk::Mirrow::CGraAnmPlayer* player = actor_.currentPlayer()) player->release_ = 1;
}

void clsCharacterAnimeActor::setTimeChannel(stcTimeScaleNode* channel) {
  actor_.timeChannel_ = channel;
  actor_.tweenChannel_ = channel;
}

void clsCharacterAnimeActor::setLayerVisible(const char* layer, bool on) { actor_.setLayerVisible(tagOf(layer), on); }

void clsCharacterAnimeActor::setLayerScale(const char* layer, float x, float y) {
  actor_.setLayerScale(tagOf(layer), x, y);
}

void clsCharacterAnimeActor::setPlayerKeyParam(int key, int value) {
  // Keys -1 to -3 are the 16-bit keys 0xFFFF to 0xFFFD of the player's parameter map.
  actor_.setPlayerKeyParam(static_cast<std::uint16_t>(key), static_cast<std::uint16_t>(value));
}

void clsCharacterAnimeActor::fadeColor(int curve, std::uint32_t rgba, int frames, stcTimeScaleNode* channel) {
  actor_.fadeColor(static_cast<float>(curve), rgba, frames, channel);
}

void clsCharacterAnimeActor::fadeLayerColor(const char* layer, std::uint32_t rgba, int frames, int curve,
                                            stcTimeScaleNode* channel) {
  actor_.fadeLayerColor(tagOf(layer), rgba, frames, static_cast<float>(curve), channel);
}

stcHitAreaSource clsCharacterAnimeActor::hitAreaSource() const {
  stcHitAreaSource source;
  // A failed lookup yields a default source, whatever it may have written into the fields before.
  if (!animeHitAreaSource(actor_, source)) source = stcHitAreaSource{};
  return source;
}

stcIntRect clsCharacterAnimeActor::getHitAreaBox(float scaleX, float scaleY) const {
  int box[4] = {0, 0, 0, 0};
  actor_.getHitAreaBox(box, 1, scaleX, scaleY, 0.0f);
  return stcIntRect{box[0], box[1], box[2], box[3]};
}

void useCharacterAnimeActors() {
  constructAnimeRegistry();
  // Static, because setCharacterAnimes receives plain pointers to them; a second call hands over
  // the same two objects.
  static clsCharacterAnimeActor girl;
  static clsCharacterAnimeActor giant;
  setCharacterAnimes(&girl, &giant);
}

}  // namespace Tavrin
