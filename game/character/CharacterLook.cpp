// How a character looks and sounds: its colour layers and flower, head decorations, colour and
// displayed colour with their effect on the girl's water, the spray and its gauge, the footstep
// surface and the hold point.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "game/Database.h"
#include "game/character/CharacterHooks.h"
#include "game/character/PlayerCharacter.h"
#include "game/character/WaterGauge.h"
#include "game/framework/GameRandom.h"
#include "game/framework/SaveData.h"
#include "game/framework/TextureManager.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/MapGimmick.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/Water.h"
#include "source/Core/WholeNumber.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

namespace {

// Indexed by the colour clamped to 0..4. Colours 0 and 1 share one group and 2 to 4 the other, so
// a change from 2 to 3 leaves the "flower" layer as it is.
constexpr const char* kPlainLook[5] = {"rWhite", "rWhite", "rRed", "rRed", "rRed"};
constexpr const char* kFlowerLook[5] = {"rsWhite", "rsWhite", "rsRed", "rsRed", "rsRed"};
constexpr int kWaterMax = 500;
constexpr std::uint32_t kSprayFlags = 0x34220u;

// Red goes into the lowest byte and alpha into the highest, the order in which emitWater takes a
// colour apart again. The parts are cut to 8 bits, not clamped, so 256 becomes 0. The values 127,
// 127, 127, 255 give 0xFF7F7F7F.
std::uint32_t packColour(int r, int g, int b, int a) {
  return static_cast<std::uint32_t>(r & 0xFF) | static_cast<std::uint32_t>(g & 0xFF) << 8 |
         static_cast<std::uint32_t>(b & 0xFF) << 16 | static_cast<std::uint32_t>(a & 0xFF) << 24;
}

// An index outside the table, such as the -1 that setViewColor passes, gives null and so no time
// channel for the fade.
stcTimeScaleNode* channelOf(int channel) {
  if (channel < 0 || channel >= TIME_CHANNEL_COUNT) return nullptr;
  return &g_timeChannels[channel];
}

// dx is meant for a positive motion and getHoldPoint mirrors it for a negative one; dy is the same
// for both.
struct stcHoldPointRow {
  int motion;
  int firstFrame;
  int lastFrame;
  int dx;
  int dy;
};

// The offset of the point a character holds things at, by motion and frame range; -1 matches any.
// The last matching row counts; the first always matches.
constexpr stcHoldPointRow kHoldPoints[] = {
    {-1, -1, -1, -5, 100}, {200, -1, -1, 0, 110}, {210, -1, -1, 0, 110}, {220, -1, -1, 10, 95},
    {260, -1, -1, 0, 90},  {30, 0, 5, -5, 100},   {30, 6, 23, 0, 100},   {30, 24, 24, 5, 100},
    {310, -1, -1, 0, 105}, {313, 0, 39, 0, 90},   {313, 40, 163, 0, 70}, {320, -1, -1, 40, 30},
    {330, -1, -1, 20, 60}, {380, -1, -1, 70, 30}, {611, -1, -1, 0, 120}, {620, -1, -1, 0, 120},
};

}  // namespace

// ---- shared animation objects ----

namespace {
clsCharacterAnimeStandIn g_girlAnimeStandIn(CHARA_TYPE_GIRL);
clsCharacterAnimeStandIn g_giantAnimeStandIn(CHARA_TYPE_GIANT);
}  // namespace

clsCharacterAnime* g_girlAnime = &g_girlAnimeStandIn;
clsCharacterAnime* g_giantAnime = &g_giantAnimeStandIn;

void setCharacterAnimes(clsCharacterAnime* girl, clsCharacterAnime* giant) {
  g_girlAnime = girl != nullptr ? girl : &g_girlAnimeStandIn;
  g_giantAnime = giant != nullptr ? giant : &g_giantAnimeStandIn;
}

void initCharacterAnimes() {
  const int girlData[2] = {100, 110};
  const int giantData[2] = {200, 210};
  g_girlAnime->setup(0, 100, girlData, 2, 10);
  g_giantAnime->setup(0, 100, giantData, 2, 10);
}

void resetCharacterAnimes() {
  for (clsCharacterAnime* anime : {g_girlAnime, g_giantAnime}) {
    anime->attachPlayers();
    anime->loadSoundKeys();
    // The animation gets the frame it already has, after its players and sound keys are in place,
    // so a reset does not move it on.
    anime->setFrame(anime->getFrame());
  }
}

void releaseCharacterAnimes() {
  g_girlAnime->releasePlayers();
  g_giantAnime->releasePlayers();
}

// ---- layers ----

bool clsPlayerCharacter::isFlowerStage() const {
  const stcMapData* stage = map_ != nullptr ? map_->stageRecord() : nullptr;
  if (stage == nullptr) return false;
  // A stage with a flower flag counts, except stage 301 while flag 1023 is still clear.
  if (stage->flowerFlag > 0) return !(stage->id == 301 && getFlag(1023) == 0);
  // Without a flower flag just stage 13 can count, and just between the setting of flag 1023 and
  // that of flag 1024.
  return stage->id == 13 && getFlag(1023) != 0 && getFlag(1024) == 0;
}

// A request made before the animation is loaded is dropped, not queued, so the look has to be
// applied again after loading.
void clsPlayerCharacter::setLayerGroup(const char* layer, const char* group) {
  if (mainAnime_ != nullptr && mainAnime_->isLoaded()) mainAnime_->setLayerGroup(layer, group);
}

void clsPlayerCharacter::setLayerVisible(const char* layer, bool on) {
  if (mainAnime_ != nullptr && mainAnime_->isLoaded()) mainAnime_->setLayerVisible(layer, on);
}

void clsPlayerCharacter::updateHeadLayers() {
  // Flag 960 swaps "crown1" for the two "mion" layers: with 1004 and 960 both set, the crown is
  // hidden and they show.
  setLayerVisible("crown1", getFlag(1004) != 0 && getFlag(960) == 0);
  if (charaType_ == CHARA_TYPE_GIANT) setLayerVisible("crown2", getFlag(1014) != 0);
  setLayerVisible("mion0", getFlag(960) != 0);
  setLayerVisible("mion1", getFlag(960) != 0);
}

// The two looks use the same layers in opposite ways: the one not wanted gets number -1. With
// colour 2 the plain look gives r01 to r05 number 2 and r06 number -1; the flower look gives r01
// to r05 number -1 and r06 number 12. Both halves must be written on each call, or layers of the
// former look would stay.
void clsPlayerCharacter::applyLook(int colour, bool flowerLook) {
  const int c = std::clamp(colour, 0, 4);
  if (flowerLook) {
    setLayerGroup("flower", kFlowerLook[c]);
    for (int i = 1; i <= 5; ++i) setLayerGroup(numberedName("r%02d", i).c_str(), numberedName("r%02d", -1).c_str());
    setLayerGroup("r06", numberedName("r%02d", c + 10).c_str());
  } else {
    setLayerGroup("flower", kPlainLook[c]);
    for (int i = 1; i <= 5; ++i) setLayerGroup(numberedName("r%02d", i).c_str(), numberedName("r%02d", c).c_str());
    setLayerGroup("r06", numberedName("r%02d", -1).c_str());
  }
}

// Sets the girl's flower state from the stage's flag without comparing it with the old one, unlike
// updateFlower, which acts on changes. Head layers and colour layers are then set for both
// character types.
void clsPlayerCharacter::setupLook() {
  const stcMapData* stage = map_ != nullptr ? map_->stageRecord() : nullptr;
  const int flowerFlag = stage != nullptr ? stage->flowerFlag : 0;
  if (charaType_ == CHARA_TYPE_GIRL) {
    if (flowerFlag > 0 && getFlag(flowerFlag) != 0) {
      hasFlower_ = true;
      setLayerGroup("163500", numberedName("%02d", 2).c_str());
      if (mainAnime_ != nullptr) mainAnime_->setPlayerKeyParam(-2, 1000);
    } else {
      hasFlower_ = false;
      // An item in slot 50 or above is held again instead of clearing the key parameter, which is
      // left to holdItem here.
      if (heldItem_ != nullptr && heldItemSlot_ >= 50) {
        holdItem(heldItem_);
      } else if (mainAnime_ != nullptr) {
        mainAnime_->setPlayerKeyParam(-2, 0);
      }
    }
  }
  updateHeadLayers();
  // The giant follows the girl's flower too, so her state is read here and not his own. With no
  // map or no girl the cast gives null and the stage alone decides.
  const auto* girl = map_ != nullptr ? dynamic_cast<const clsPlayerCharacter*>(map_->girl()) : nullptr;
  applyLook(getColor(), (girl != nullptr && girl->hasFlower_) || isFlowerStage());
}

void clsPlayerCharacter::updateFlower() {
  const stcMapData* stage = map_ != nullptr ? map_->stageRecord() : nullptr;
  const int flowerFlag = stage != nullptr ? stage->flowerFlag : 0;
  if (hasFlower_) {
    // A stage without a flower flag does not take the flower away; that needs a flag which is
    // there and clear.
    if (flowerFlag > 0 && getFlag(flowerFlag) == 0) {
      hasFlower_ = false;
      if (mainAnime_ != nullptr) mainAnime_->setPlayerKeyParam(-2, 0);
    }
  } else if (flowerFlag > 0 && getFlag(flowerFlag) != 0) {
    hasFlower_ = true;
    setLayerGroup("163500", numberedName("%02d", 2).c_str());
    if (mainAnime_ != nullptr) mainAnime_->setPlayerKeyParam(-2, 1000);
  }
  // Layer 163500 and the key parameter are touched on a change, but the colour layers are written
  // on each call.
  applyLook(getColor(), hasFlower_ || isFlowerStage());
}

// ---- colour and water ----

void clsPlayerCharacter::setColor(int colour, int arg, bool applyView) {
  // The old colour is needed after the new one is stored, because the step between 1 and a higher
  // colour decides the water: 1 to 2 fills it to 500, 2 to 1 empties it, and 0 to 2 leaves it
  // alone. The amount is written directly; going through setWaterAmount could call back into this
  // method.
  const int old = colour_;
  colour_ = colour;
  if (applyView) setViewColor(colour, arg);
  if (old == 1 && colour > 1) waterAmount_ = kWaterMax;
  if (old > 1 && colour == 1) waterAmount_ = 0;
}

void clsPlayerCharacter::setViewColor(int colour, int) {
  const int old = viewColour_;
  viewColour_ = colour;
  const bool flowerLook = hasFlower_ || isFlowerStage();
  // Colour 4 is shown by a black tint over the layers of the colour before it. From 2 the layers
  // stay those of 2; from 0 or 3 they become those of 1.
  if (colour == 4) {
    fadeColor(0, 0, 0, 255, 0, 0, false, -1);
    applyLook(old == 1 || old == 2 ? old : 1, flowerLook);
    return;
  }
  // The black tint lies on the whole animation and applyLook does not touch it, so it has to be
  // replaced when 4 is left.
  if (old == 4) fadeColor(127, 127, 127, 255, 0, 0, false, -1);
  applyLook(colour, flowerLook);
}

void clsPlayerCharacter::fadeColor(int r, int g, int b, int a, int frames, int curve, bool, int channel) {
  if (mainAnime_ != nullptr) mainAnime_->fadeColor(curve, packColour(r, g, b, a), frames, channelOf(channel));
}

void clsPlayerCharacter::fadeLayerColor(const char* layer, int, int r, int g, int b, int a, int frames, int curve, bool,
                                        int channel) {
  if (mainAnime_ != nullptr) {
    // The order of the arguments differs from the call in fadeColor: here the curve comes after
    // the frames, there it comes first.
    mainAnime_->fadeLayerColor(layer, packColour(r, g, b, a), frames, curve, channelOf(channel));
  }
}

// Clamps to 0..500 and keeps the colour in step: running dry turns colour 2 into 1, and water in
// an empty character of colour 1 turns it into 2. Other colours keep their value.
void clsPlayerCharacter::setWaterAmount(int amount) {
  const int before = waterAmount_;
  if (amount >= kWaterMax) {
    waterAmount_ = kWaterMax;
  } else if (amount >= 1) {
    waterAmount_ = amount;
  } else {
    waterAmount_ = 0;
    if (getColor() == 2) setColor(1, 0, true);
  }
  // When this takes colour_ from 1 to 2, setColor fills the tank, so setting 30 on an empty
  // character ends at 500 and not at 30.
  if (before == 0 && waterAmount_ > 0 && getColor() == 1) setColor(2, 0, true);
}

void clsPlayerCharacter::emitWater(float lifetime, std::uint32_t particleFlags, std::uint32_t rgba, int angleDegrees,
                                   float speed, float offsetX, float offsetY) {
  if (sprayGroup_.get() == nullptr) return;
  clsBox2DWorld* world = getWorld();
  if (world == nullptr) return;
  // The remainder 0 to 6 on top of the angle less 3 spreads the drops by up to 3 degrees to either
  // side.
  const float a = static_cast<float>(angleDegrees - 3 + gameRand() % 7) * std::numbers::pi_v<float> / 180.0f;
  // The facing, 1 or -1, mirrors both the x offset and the x speed, so callers give angle and
  // offset as if the character faced positive x.
  const float f = static_cast<float>(getCharacterFacing(this));
  stcParticleDef def;
  def.flags = particleFlags;
  // Positions go from pixels to world units by PTM_RATIO, while the speed is in hundredths: 150 at
  // angle 0 gives 1.5 along the facing.
  def.position = b2Vec2((position_.x + f * offsetX) / PTM_RATIO, (position_.y + offsetY) / PTM_RATIO);
  def.velocity = b2Vec2(f * std::cos(a) * speed / 100.0f, std::sin(a) * speed / 100.0f);
  def.color =
      stcParticleColor{static_cast<std::uint8_t>(rgba & 0xFF), static_cast<std::uint8_t>(rgba >> 8 & 0xFF),
                       static_cast<std::uint8_t>(rgba >> 16 & 0xFF), static_cast<std::uint8_t>(rgba >> 24 & 0xFF)};
  def.lifetime = lifetime;
  def.group = sprayGroup_.get();
  // The drop's object is the particle's user data; the world deletes it with the particle.
  if (clsWater::spray(getOwnerMap(), getLayer(), def) == nullptr) return;
  // The start sound is posted after a drop was really made, and once per spray: spraySoundOn_
  // stays set until updateSpray posts the stop sound.
  if (!spraySoundOn_) postSoundTableEvent(*this, 61);
  spraySoundOn_ = true;
}

void clsPlayerCharacter::updateSpray() {
  // While an action other than the default one runs, the cooldown, the stop sound and the drops'
  // own updates wait as well.
  if (action_ && action_->getId() != ACTION_DEFAULT) return;
  if (hasFlower_) {
    const bool spraying =
        isButtonDown(buttons_[6]) && state_ != 0 && state_ != 12 && state_ != 13 && state_ != 14 && state_ != 17;
    // The cooldown falls before it is tested, so the 2 set after a drop lets one call pass and the
    // next one spray: a drop every second call.
    if (sprayCooldown_ > 0) --sprayCooldown_;
    if (spraying && charaType_ == CHARA_TYPE_GIRL && getColor() == 2 && waterAmount_ > 0) {
      if (sprayCooldown_ <= 0) {
        // The colour comes from table entry 2 with its alpha byte replaced by 196. The angle drawn
        // below runs from -15 to 44 degrees and the speed from 125 to 174.
        const std::uint32_t rgba = (colorTable_[2] & 0x00FFFFFFu) | (196u << 24);
        emitWater(10.0f, kSprayFlags, rgba, gameRand() % 60 - 15, static_cast<float>(gameRand() % 50 + 125), 115.0f,
                  80.0f);
        addWaterAmount(-1);
        sprayCooldown_ = 2;
      }
    } else if (spraySoundOn_) {
      // Reached when the button is let go, the state forbids spraying or the water is gone; the
      // flag keeps the stop sound from repeating.
      postSoundTableEvent(*this, 132);
      spraySoundOn_ = false;
    }
  }
  // Outside the flower test, so drops already in the air go on after the flower is gone.
  forEachWaterDrop(sprayGroup_.get(), [](clsWater& water, int) { water.update(); });
}

bool clsPlayerCharacter::canStartColorAction() const {
  return getFlag(901) != 0 && !colorActionBlocked_ && state_ != 0 && state_ != 12 && state_ != 13 && state_ != 14 &&
         state_ != 17 && carrier_ == nullptr;
}

void clsPlayerCharacter::updateColorButton() {
  if (!isButtonTriggered(buttons_[5])) return;
  // A girl with the flower, or on a flower stage, does not start the colour action.
  if (charaType_ != CHARA_TYPE_GIRL || carrier_ != nullptr || isFlowerStage() || hasFlower_) return;
  if (!canStartColorAction()) return;
  const int values[kActionValueCount] = {};
  (void)startAction(ACTION_COLOR, 0, nullptr, values);
}

// ---- touching gimmicks, footsteps ----

bool clsPlayerCharacter::isTouchingGimmickAction(int actionType, bool colouredOnly) const {
  std::vector<clsObjectBase*> touching;
  collectTouchingObjects(touching);
  for (clsObjectBase* o : touching) {
    // The kind has to be checked first, because the static_cast below does no check of its own.
    if (o == nullptr || o->getKind() != OBJECT_KIND_GIMMICK) continue;
    auto* gimmick = static_cast<clsMapGimmick*>(o);
    if (colouredOnly && gimmick->getColor() < 2) continue;
    if (gimmick->hasActionType(actionType)) return true;
  }
  return false;
}

bool isGlassFloorSequence(int animeSeq) {
  switch (animeSeq) {
    case 70:
    case 80:
    case 90:
    case 170:
    case 180:
    case 190:
    case 270:
    case 280:
    case 290:
    case 400:
    case 800: return true;
    default: return false;
  }
}

// Gives 0 for the default, 2 for glass and 3 for a spring. A character off gentle ground gets 0
// even while it touches a spring.
int clsPlayerCharacter::getFootSurface() const {
  b2Fixture* fixtures[2] = {nullptr, nullptr};
  if (!isOnGentleGround(nullptr, fixtures)) return 0;
  int surface = 0;
  for (b2Fixture* f : fixtures) {
    if (f == nullptr) continue;
    const clsObjectBase* owner = getBodyObject(f->GetBody());
    if (owner == nullptr || owner->getKind() != OBJECT_KIND_GIMMICK) continue;
    const stcMapGimmick* record = static_cast<const clsMapGimmick*>(owner)->record_;
    if (record != nullptr && record->animeId == 190300 && isGlassFloorSequence(record->animeSeq)) surface = 2;
  }
  // Tested last, so a spring wins over a glass floor.
  if (isTouchingGimmickAction(85, false)) surface = 3;
  return surface;
}

void clsPlayerCharacter::updateFootstepSwitch() {
  const int s = getFootSurface();
  // The switch is sent on a change of surface, not on each call.
  if (s == surfaceKind_) return;
  surfaceKind_ = s;
  setSwitch("Footstep", s == 2 ? "Glass" : (s == 3 ? "Spring" : "Default"));
}

// ---- drawing ----

void clsPlayerCharacter::draw() {
  if (visible_ && mainAnime_ != nullptr) {
    // Depth at equal position: the girl lies at -3, the giant at -2, and the girl on a ladder at
    // -1, past the giant. The icon and the guide take one less than their character.
    float z = position_.z - 3.0f;
    if (charaType_ == CHARA_TYPE_GIANT) z += 1.0f;
    if (charaType_ == CHARA_TYPE_GIRL && action_ &&
        (action_->getId() == ACTION_LADDER || action_->getId() == ACTION_LADDER_BUD)) {
      z += 2.0f;
    }
    mainAnime_->setBasePosition(-position_.x, -position_.y, z);
    mainAnime_->setRotation(getAngle());
    mainAnime_->applyTransform();
    // The icon and the guide are drawn where they are placed (the icon while it is visible).
    callIconAnime_->setBasePosition(-position_.x, -position_.y, z - 1.0f);
    callIconAnime_->applyTransform();
    if (throwStage_ >= 1 && throwStage_ <= 3) {
      updateThrowGuideInMiss();
      throwGuideAnime_->setBasePosition(-position_.x, -position_.y, z - 1.0f);
      throwGuideAnime_->applyTransform();
    }
  }
  // Drops are drawn even while the character itself is hidden.
  forEachWaterDrop(sprayGroup_.get(), [](clsWater& water, int index) { water.draw(index); });
}

void clsPlayerCharacter::drawWaterGauge() {
  if (charaType_ != CHARA_TYPE_GIRL || !hasFlower_) return;
  clsTextureManager& textures = getTextureManager();
  Dovk::Gra::CGraTexWin* fill = textures.getTexture(900);
  Dovk::Gra::CGraTexWin* frame = textures.getTexture(901);
  if (fill != nullptr && frame != nullptr) {
    for (const stcGaugeSprite& s : waterGaugeSprites(waterAmount_, fill->height_)) {
      Dovk::Framework::GraUtil::drawSprite(s.frame ? frame : fill, s.x, s.y, -1.0f, s.width, s.height, s.u0, s.v0, s.u1,
                                           s.v1, nullptr, 1);
    }
  }
  // The textures are given back one by one, so one that was found is released even when the other
  // was missing.
  if (fill != nullptr) Dovk::Gra::CGraTexWin::release(fill);
  if (frame != nullptr) Dovk::Gra::CGraTexWin::release(frame);
}

// Takes the last row that fits, so a frame range overrides a general row before it. Motion 30 at
// frame 24 gives (5, 100); at frame 30 no row of 30 fits and the first row gives (-5, 100).
clsVector3 clsPlayerCharacter::getHoldPoint() const {
  const int motion = mainAnime_ != nullptr ? mainAnime_->getMotion() : 0;
  const int frame = mainAnime_ != nullptr ? Dovk::Core::wholeInt32(mainAnime_->getFrame()) : 0;
  const stcHoldPointRow* chosen = &kHoldPoints[0];
  for (const stcHoldPointRow& row : kHoldPoints) {
    if (row.motion != -1 && row.motion != std::abs(motion)) continue;
    if (row.firstFrame != -1 && row.firstFrame > frame) continue;
    if (row.lastFrame != -1 && row.lastFrame < frame) continue;
    chosen = &row;
  }
  // The side comes from the sign of the motion, not from getCharacterFacing. Within a turn the
  // rows themselves carry the point across the body, from -5 over 0 to 5.
  const float sign = motion < 0 ? -1.0f : 1.0f;
  return clsVector3{position_.x + sign * static_cast<float>(chosen->dx), position_.y + static_cast<float>(chosen->dy),
                    position_.z, 1.0f};
}

}  // namespace Tavrin
