/*
 * Runs a stage object whose picture is a key-frame animation and whose physics body is built from
 * the hit areas of the frame it shows. init copies the record into fields, setup starts the
 * players, and from then on update moves the picture while preStep lets updateBody renew the body.
 * Changes of colour, sequence or scale just raise bodyDirty or boundsDirty, and the work is done
 * later in updateBody and draw. Mass, friction, filter bits and velocity are held in fields
 * because a rebuilt body has to take them over from the old one.
 */
#include "game/gimmick/MapGimmickAnime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "game/framework/GameRandom.h"
#include "game/framework/LoadManager.h"
#include "game/gimmick/GimmickActionsSwitch.h"
#include "game/gimmick/GimmickAnimeActor.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"
#include "game/world/Transition.h"
#include "game/world/particle/Water.h"
#include "source/Core/WholeNumber.h"

namespace Tavrin {

GimmickActorFactory g_gimmickActorFactory;

namespace {

constexpr int kGimmickAnimeBank = 2;
constexpr int kWaterThresholdAnime = 164400;
constexpr int kHandleAnime = 166900;
constexpr int kHandleSequence = 6000;
constexpr std::uint32_t kWaterParticleFlags =
    PARTICLE_FLAG_VISCOUS | PARTICLE_FLAG_DESTRUCTION_LISTENER | PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER |
    PARTICLE_FLAG_FIXTURE_CONTACT_FILTER | PARTICLE_FLAG_PARTICLE_CONTACT_FILTER;
constexpr float kPi = std::numbers::pi_v<float>;

// Clamps each part to 0..255 and puts red in the lowest byte: (300, -5, 0, 255) becomes
// 0xFF0000FF. emitWater unpacks its colour in the same order.
std::uint32_t packColour(int r, int g, int b, int a) {
  const auto c = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

// An index outside the table, such as -1, selects the fallback node instead of reading past
// g_timeChannels.
stcTimeScaleNode* channelOf(int channel, stcTimeScaleNode* fallback) {
  return channel >= 0 && channel < TIME_CHANNEL_COUNT ? &g_timeChannels[channel] : fallback;
}

// Names formatted from numbers always fit their 8 characters: longer texts are cut.
template <class... Args>
void formatName(char (&out)[9], const char* format, Args... args) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, format, args...);
  // snprintf returns the length the full text would have had, or a negative value on failure.
  // Capping it at 8 leaves room for the terminator: 123456789 under "%06d" is kept as "12345678",
  // and a failure gives an empty name.
  const std::size_t kept = length <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), sizeof out - 1);
  std::memcpy(out, text, kept);
  out[kept] = 0;
}

// Rows may name fewer than 20 layers; the remaining pointers are null and applyColorLayers skips
// them.
struct stcLayerTable {
  int animeId;
  const char* layers[20];
};

const stcLayerTable kExtraLayers[] = {
    {160800, {"front", "rear", "bar"}},
    {160900, {"Large"}},
    {160910, {"Small"}},
    {161400, {"arrow", "arrow_wr", "bowshoot"}},
    {161500, {"switch"}},
    {166300, {"body", "front", "side"}},
    {166700, {"attackTh", "seed", "seed tho", "sideTh01", "sideTh02", "sideTh03", "smallTog"}},
    {166900, {"knife"}},
    {167600,
     {"Cchain1", "Cchain2", "Chain", "ChainB", "ChainC", "Crock1", "Crock2", "Crock3", "Cscaff1", "Cscaff2", "Cthorn1",
      "Cthorn2", "Cthorn3", "Cthorn4", "MiniChai", "Ring", "RingB", "Rock", "Thorn"}},
    {168700, {"161700"}},
};

}  // namespace

void gimmickAnimeLayerName(char (&out)[9], int animeId) { formatName(out, "%06d", animeId); }

clsMapGimmick_Anime::clsMapGimmick_Anime() {
  // An empty factory and a factory that returns null both lead to the default actor. update and
  // draw use actor_ without a null test, so it has to be filled here.
  actor_ = g_gimmickActorFactory ? g_gimmickActorFactory() : nullptr;
  if (actor_ == nullptr) actor_ = makeGimmickAnimeActor();
  scaleCounter.channel = &g_timeChannels[TIME_CHANNEL_B];
}

clsMapGimmick_Anime::~clsMapGimmick_Anime() { actor_.reset(); }

void clsMapGimmick_Anime::init(clsMap* map, const stcMapGimmick* record) {
  clsGimmick::init(map, record);
  (void)getLoadManager();
  rotatable = record->rotatable;
  bodyKind = record->bodyType;
  // The record stores these values in hundredths: a mass of 250 becomes 2.5.
  mass = static_cast<float>(record->mass) / 100.0f;
  friction = static_cast<float>(record->friction) / 100.0f;
  restitution = static_cast<float>(record->restitution) / 100.0f;
  categoryBits = record->categoryBits;
  maskBits = record->maskBits;
  animeId = record->animeId;
  sequence = record->animeSeq;
  startFrame = record->animeFrame;
  groupIndex = 0;
  sensor = 0;
  alwaysAnimate = 0;
  animateWhenColored = 1;
  bodyDirty = 1;
  boundsValid = 0;
  boundsDirty = 1;
  bodyFrame = -1;
  scale =
      clsVector3{static_cast<float>(record->scaleX) / 100.0f, static_cast<float>(record->scaleY) / 100.0f, 1.0f, 1.0f};
  // A fresh counter drops a tween left running from earlier use. It replaces the channel as well,
  // so the channel is assigned after it.
  scaleCounter = stcFrameCounter{};
  scaleCounter.channel = getTimeChannel();
  setAngle(static_cast<float>(record->angle) * kPi / 180.0f, false, true);
  bodyVelocity = b2Vec2(static_cast<float>(record->velocityX / 100), static_cast<float>(record->velocityY / 100));
  bodyAngularVelocity = 0.0f;
  // Id 0 means there is no animation to set up. release makes the same test, so animeId must not
  // change between zero and non-zero while the actor is set up.
  if (animeId != 0) {
    const int group = map != nullptr && map->stageRecord() != nullptr ? map->stageRecord()->animeFile : 0;
    actor_->setup(kGimmickAnimeBank, group, animeId, sequence);
  }
}

void clsMapGimmick_Anime::setup() {
  actor_->attachPlayers();
  actor_->loadSoundKeys();
  // The start frame must be set before currentKeyType is read below, since the key type belongs to
  // the current frame, and before updateBody, which takes its hit areas from that frame.
  actor_->setFrame(static_cast<float>(startFrame));
  actor_->setScale(scale.x, scale.y);
  actor_->setSpeed(record_ != nullptr ? static_cast<float>(record_->animeSpeed) / 100.0f : 1.0f);
  sequenceEnded = actor_->currentKeyType() == 8;
  onPlayersSetUp();
  actor_->setTimeChannel(getTimeChannel());
  drops_.make(*this);
  // init left bodyDirty at 1, so the first body is made here unless the sequence is 0 or the
  // gimmick is not enabled.
  updateBody();
  clsGimmick::setup();
}

void clsMapGimmick_Anime::release() {
  // Its drops' group stays in the particle system: the drops in flight fly on without it.
  drops_.forget();
  clsGimmick::release();
  if (animeId != 0) actor_->release();
}

// ---- per frame ----

clsVector3 clsMapGimmick_Anime::hangingPoint() const {
  // The point lies 200 units from the holder, opposite to its angle plus a quarter turn. For a
  // holder at angle 0 that is the same x and y - 200. The depth stays the gimmick's own.
  const clsVector3 h = holder_->getPosition();
  const float a = holder_->getAngle() + kPi / 2.0f;
  return clsVector3{h.x - 200.0f * std::cos(a), h.y - 200.0f * std::sin(a), position_.z, 1.0f};
}

void clsMapGimmick_Anime::update() {
  clsGimmick::update();
  syncFromBody();
  forEachWaterDrop(drops_.get(), [](clsWater& water, int) { water.update(); });
  // A disabled gimmick lets go of its holder, which clearHolder also forgets, so this branch runs
  // once per holder. Otherwise a coloured gimmick follows its holder for as long as that one is
  // enabled.
  if (holder_ != nullptr && disabled_) {
    clearHolder();
  } else if (colour_ > 1 && holder_ != nullptr && holder_->isEnable()) {
    setPosition(hangingPoint(), false);
  }
  stepScaleTween();
  const clsVector3 p = getPosition();
  // Picture coordinates are the negated stage position, so x and y change sign while the depth is
  // passed on as it is.
  actor_->place(clsVector3{-p.x, -p.y, p.z, 1.0f}, mapFindNearestLayer(p.z));
  actor_->setRotation(getAngle() + angleOffset);
  actor_->setScale(scale.x, scale.y);
  actor_->setSoundOwner(this);
  // With colour 0 or 1 the animation stands still unless alwaysAnimate is set; from colour 2 on,
  // animateWhenColored can still hold it.
  actor_->update((animateWhenColored != 0 && colour_ >= 2) || alwaysAnimate != 0);
  // The actions that wait for a sequence's end read this flag: it is set once the player stands
  // on the end key and stays set until the next sequence.
  if (actor_->currentKeyType() == 8) sequenceEnded = 1;
}

void clsMapGimmick_Anime::stepScaleTween() {
  if (!scaleCounter.running) return;
  // Blends from the scale at the start to the target: from 1.0 to 3.0 with a share of 0.25 gives
  // 1.5. Going through setScale marks the body dirty, so the hit areas grow with the picture.
  const float t = transitionShare(scaleCounter.frame, scaleCounter.endFrame, scalePower);
  setScale(clsVector3{(1.0f - t) * scaleFrom.x + t * scaleTarget.x, (1.0f - t) * scaleFrom.y + t * scaleTarget.y, 1.0f,
                      1.0f});
  scaleCounter.step();
}

void clsMapGimmick_Anime::preStep() {
  updateBody();
  clsGimmick::preStep();
}

// ---- body ----

void clsMapGimmick_Anime::updateBody() {
  if (bodyDirty == 0) return;
  // bodyDirty stays set on this path, so the body is built by a later call once there is a
  // sequence and the gimmick is enabled.
  if (sequence == 0 || !isEnable()) {
    destroyBody();
    return;
  }
  // A body held by a web keeps its joint: it is not rebuilt while caught.
  if (!disabled_ && caught_ == 0) rebuildBody();
  // While a coloured gimmick's sequence is still playing the flag stays up, so the body is renewed
  // on the next call and follows the hit areas of the moving frames. It is lowered at the
  // sequence's end, or when there is no colour to animate.
  if (sequenceEnded != 0 || colour_ <= 1) bodyDirty = 0;
}

void clsMapGimmick_Anime::rebuildBody() {
  // Kinds 1 and 3 become dynamic once the colour is above 1 and are static until then; other kinds
  // stay static. Kinds 2 and 3 are sensors whatever the sensor field says, while 0 and 1 follow
  // that field.
  const bool colourDynamic = bodyKind == 1 || bodyKind == 3;
  const bool dynamic = colourDynamic && colour_ > 1;
  bool isSensor = false;
  if (bodyKind == 0 || bodyKind == 1) isSensor = sensor != 0;
  if (bodyKind == 2 || bodyKind == 3) isSensor = true;
  b2BodyDef def;
  def.type = dynamic ? b2_dynamicBody : b2_staticBody;
  def.position.Set(position_.x / PTM_RATIO, position_.y / PTM_RATIO);
  // The body is built upright; the setAngle call after setBody turns it to the gimmick's angle.
  def.angle = 0.0f;
  def.allowSleep = false;
  def.awake = true;
  def.enabled = true;
  def.bullet = false;
  def.gravityScale = 1.0f;
  def.fixedRotation = rotatable == 0;
  b2FixtureDef fixture;
  // A body that could move but has no colour yet gets full friction and no bounce; the record's
  // values apply once it is dynamic.
  fixture.friction = colourDynamic && !dynamic ? 1.0f : friction;
  fixture.restitution = colourDynamic && !dynamic ? 0.0f : restitution;
  fixture.density = 1.0f;
  fixture.isSensor = isSensor;
  fixture.filter.categoryBits = static_cast<std::uint16_t>(categoryBits);
  fixture.filter.maskBits = static_cast<std::uint16_t>(maskBits);
  fixture.filter.groupIndex = groupIndex;
  // The speed is saved before the old body is replaced, so a moving object does not stop at a
  // rebuild. Without a dynamic body the fields keep their last values, so the first dynamic body
  // starts with the record's velocity unless a later one was stored.
  if (body_ != nullptr && body_->GetType() == b2_dynamicBody) {
    bodyVelocity = body_->GetLinearVelocity();
    bodyAngularVelocity = body_->GetAngularVelocity();
  }
  clsBox2DWorld* world = getWorld();
  stcHitAreaSource source;
  b2Body* built = nullptr;
  if (world != nullptr && actor_->hitAreaSource(source)) {
    built = world->createBodyFromHitArea(source, def, fixture, scale.x, scale.y);
  }
  // Without a world, or when no body comes from the hit areas, the old body is removed too, so the
  // object never keeps the shape of a frame it no longer shows.
  if (built == nullptr) {
    destroyBody();
    return;
  }
  if (built->GetType() != b2_staticBody) {
    built->SetLinearVelocity(bodyVelocity);
    built->SetAngularVelocity(bodyAngularVelocity);
  }
  // The fixtures were made with density 1, so their mass depends on their area; the record's mass
  // replaces it.
  if (dynamic) setBodyMass(built, mass);
  setBody(built, true);
  // This works on the fixtures of body_, so it has to come after setBody.
  applyHandleFilter();
  setAngle(getAngle(), true, true);
  // The frame comes from the record, the record's actions and the animation file: any float.
  bodyFrame = Dovk::Core::wholeInt32(actor_->frame());
}

void clsMapGimmick_Anime::applyHandleFilter() {
  if (!filtersHandle() || record_ == nullptr || record_->animeId != kHandleAnime ||
      record_->animeSeq != kHandleSequence) {
    return;
  }
  if (body_ == nullptr) return;
  // All 8 bytes are compared, including the two zeros at the end, so a longer name that merely
  // starts the same does not match.
  static const char kHandle[8] = {'H', 'a', 'n', 'd', 'l', 'e', 0, 0};
  for (b2Fixture* f = body_->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    const void* tag = getFixtureUserData(f);
    if (tag == nullptr || std::memcmp(tag, kHandle, sizeof kHandle) != 0) continue;
    b2Filter filter = f->GetFilterData();
    // The mask 0x77FA clears bits 0, 2, 11 and 15, then bit 11 is set again if bit 0 was set
    // before: 0xFFFF becomes 0x7FFA, and 0x0006 becomes 0x0002.
    const bool bit0 = (filter.maskBits & 0x0001) != 0;
    filter.maskBits = static_cast<std::uint16_t>((filter.maskBits & 0x77FA) | (bit0 ? 0x0800 : 0));
    f->SetFilterData(filter);
  }
}

int clsMapGimmick_Anime::getFixtureHitKind(const b2Fixture* fixture) const { return actor_->fixtureHitKind(fixture); }

bool clsMapGimmick_Anime::getAnimeState(stcGimmickAnimeState& out) const {
  // Before the players are loaded, out is left untouched and the caller must go by the return
  // value.
  if (!actor_->playersLoaded()) return false;
  out.motion = actor_->motion();
  out.frame = actor_->frame();
  out.ended = actor_->playerEnded();
  out.switchPress = switchCurve(out.motion, out.frame);
  return true;
}

// ---- filters ----

void clsMapGimmick_Anime::setCategoryAndMask(std::uint16_t category, std::uint16_t mask) {
  clsGimmick::setCategoryAndMask(category, mask);
  applyHandleFilter();
  // The fields keep the mask as it was asked for, not the altered one on the handle fixtures.
  // rebuildBody starts from them and calls applyHandleFilter again.
  categoryBits = category;
  maskBits = mask;
}

void clsMapGimmick_Anime::setCategoryBits(std::uint16_t category) {
  clsGimmick::setCategoryBits(category);
  categoryBits = category;
}

void clsMapGimmick_Anime::setCategoryBit(int bit, bool on) {
  clsGimmick::setCategoryBit(bit, on);
  // Box2D filters have 16 bits, so other bit numbers leave the field alone. Setting bit 3 in
  // 0x0001 gives 0x0009.
  if (bit < 0 || bit > 15) return;
  categoryBits = on ? (categoryBits | (1 << bit)) : (categoryBits & ~(1 << bit));
}

void clsMapGimmick_Anime::setMaskBits(std::uint16_t mask) {
  clsGimmick::setMaskBits(mask);
  applyHandleFilter();
  maskBits = mask;
}

void clsMapGimmick_Anime::setMaskBit(int bit, bool on) {
  clsGimmick::setMaskBit(bit, on);
  applyHandleFilter();
  if (bit < 0 || bit > 15) return;
  maskBits = on ? (maskBits | (1 << bit)) : (maskBits & ~(1 << bit));
}

void clsMapGimmick_Anime::setGroupIndex(std::int16_t group) {
  clsGimmick::setGroupIndex(group);
  groupIndex = group;
}

void clsMapGimmick_Anime::setSensor(bool on) {
  if (body_ != nullptr) {
    for (b2Fixture* f = body_->GetFixtureList(); f != nullptr; f = f->GetNext()) f->SetSensor(on);
  }
  // The flag is remembered because the next rebuild makes new fixtures, which take their sensor
  // state from it for kinds 0 and 1.
  sensor = on ? 1 : 0;
}

// ---- colour and water ----

void clsMapGimmick_Anime::setColor(int colour, int propagate, bool show) {
  clsGimmick::setColor(colour, propagate, show);
  animateWhenColored = colour > 1 ? 1 : 0;
  // The colour decides between a static and a dynamic body and sets its friction, so the present
  // body no longer fits.
  bodyDirty = 1;
  if (holder_ != nullptr) clearHolder();
}

void clsMapGimmick_Anime::setViewColor(int colour, int propagate) {
  // The old view colour must be read before the base class call changes it; the choices below
  // depend on it.
  const int previous = getViewColor();
  clsGimmick::setViewColor(colour, propagate);
  int layerColour = -1;
  // Colour 4 is shown as a black tint over the layers of colour 1 or 2: coming from 2 the layers
  // stay on 2, coming from 3 they go to 1. Leaving 4 sets the tint to 127 grey, and the -1 makes
  // applyColorLayers use the new view colour.
  if (colour == 4) {
    actor_->setColor(packColour(0, 0, 0, 255));
    layerColour = previous == 1 || previous == 2 ? previous : 1;
  } else if (previous == 4) {
    actor_->setColor(packColour(127, 127, 127, 255));
  }
  applyColorLayers(layerColour);
  clsCharacter* giant = map_ != nullptr ? map_->giant() : nullptr;
  if (disabled_ && giant != nullptr && giant->targetObject_ == this) {
    // The giant pictures what he carries: its layer there keeps this colour.
    char layer[9];
    gimmickAnimeLayerName(layer, animeId);
    char group[9];
    // The group name here has no leading zero: colour 3 is "3", while applyColorLayers writes
    // "03".
    formatName(group, "%d", colour);
    giant->showCarriedLayer(layer, group);
  }
}

void clsMapGimmick_Anime::applyColorLayers(int colour) {
  if (!actor_->playersLoaded()) return;
  if (colour < 0) colour = getViewColor();
  char group[9];
  formatName(group, "%02d", colour);
  char own[9];
  gimmickAnimeLayerName(own, animeId);
  actor_->setLayerGroup(own, group);
  // For this animation the group text is replaced by "r01", which the numbered layers at the end
  // of the method then receive too.
  if (animeId == 330) {
    formatName(group, "%s", "r01");
    for (int i = 1; i <= 10; ++i) {
      char layer[9];
      formatName(layer, "r%02d", i);
      actor_->setLayerGroup(layer, group);
    }
  } else if (animeId == 163600) {
    // The sign and the digits above the lowest five are dropped, so motion -201750 is handled as
    // 1750.
    const int m = std::abs(actor_->motion() % 100000);
    char layer[9] = {};
    if (m == 1000) {
      formatName(layer, "%s", "waku");
    } else if (m == 1750) {
      // 1750 also lies in the 1100..1999 range below, so it has to be tested first or it would be
      // named "pic7_5".
      formatName(layer, "%s", "pot");
    } else if (m >= 1001 && m <= 1099) {
      for (int i = 1; i <= 3; ++i) {
        formatName(layer, "usa%02d", i);
        actor_->setLayerGroup(layer, group);
      }
      // The loop has already switched its layers; an empty name keeps the shared call below from
      // repeating the last one.
      layer[0] = 0;
    } else if (m >= 1100 && m <= 1999) {
      // The hundreds and tens digits pick the picture: 1230 gives "pic2_3".
      formatName(layer, "pic%d_%d", (m - 1000) / 100, (m % 100) / 10);
    }
    if (layer[0] != 0) actor_->setLayerGroup(layer, group);
  } else {
    for (const stcLayerTable& row : kExtraLayers) {
      if (row.animeId != animeId) continue;
      for (const char* layer : row.layers) {
        if (layer != nullptr) actor_->setLayerGroup(layer, group);
      }
    }
  }
  static const char* const kNumbered[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "01a", "01b"};
  for (const char* layer : kNumbered) actor_->setLayerGroup(layer, group);
  // Colours come from records; the sum is kept inside the int range.
  actor_->setPlayerKeyParam(-1, static_cast<int>(std::min<long long>(static_cast<long long>(colour) + 999, INT32_MAX)));
}

int clsMapGimmick_Anime::waterColourThreshold() const { return animeId == kWaterThresholdAnime ? 0 : 20; }

void clsMapGimmick_Anime::fadeColor(int r, int g, int b, int a, int frames, int curve, bool propagate, int channel) {
  clsGimmick::fadeColor(r, g, b, a, frames, curve, propagate, channel);
  actor_->fadeColor(curve, packColour(r, g, b, a), frames, channelOf(channel, getTimeChannel()));
}

void clsMapGimmick_Anime::fadeLayerColor(const char* layer, int part, int r, int g, int b, int a, int frames, int curve,
                                         bool propagate, int channel) {
  clsGimmick::fadeColor(r, g, b, a, frames, curve, propagate, channel);
  actor_->fadeLayerColor(layer, part, packColour(r, g, b, a), frames, channelOf(channel, getTimeChannel()));
}

void clsMapGimmick_Anime::setEnable(bool on) {
  clsGimmick::setEnable(on);
  if (on) {
    // The body is made or removed at once instead of waiting for updateBody, so it matches the
    // enabled state when this call returns.
    rebuildBody();
  } else {
    destroyBody();
  }
}

void clsMapGimmick_Anime::clearHolder() {
  if (holder_ != nullptr) {
    // The gimmick is put at its hanging point and given the holder's speed before it is enabled,
    // because enabling builds the body from the current position. holder_ is cleared last, as
    // hangingPoint reads it.
    setPosition(hangingPoint(), true);
    const b2Vec2 v = holder_->getLinearVelocity();
    setLinearVelocity(v.x, v.y);
    setEnable(true);
  }
  holder_ = nullptr;
}

// ---- sequences and scale ----

void clsMapGimmick_Anime::setAnimeSeq(int seq) {
  sequence = seq;
  actor_->setMotion(seq);
  boundsDirty = 1;
  animateWhenColored = 1;
  bodyDirty = 1;
  bodyFrame = -1;
  // Read after setMotion, so it describes the new sequence: one that starts on its end key counts
  // as ended right away, and otherwise the old flag is cleared.
  sequenceEnded = actor_->currentKeyType() == 8 ? 1 : 0;
}

void clsMapGimmick_Anime::setAnimeFrame(float frame) {
  // setFrame also moves the frame from which sound keys fire, so it is not called when the frame
  // is unchanged.
  if (actor_->frame() != frame) actor_->setFrame(frame);
}

void clsMapGimmick_Anime::scaleTo(const clsVector3& target, int frames, float power) {
  // No duration means the target is taken immediately, and a tween still under way is stopped so
  // that it cannot overwrite it.
  if (frames == 0) {
    setScale(target);
    scaleCounter.running = false;
    return;
  }
  scaleCounter.start(getTimeChannel(), static_cast<float>(frames));
  // The tween starts from the scale shown now, so a call during another tween goes on without a
  // jump.
  scaleFrom = scale;
  scaleTarget = clsVector3{target.x, target.y, target.z, 1.0f};
  scalePower = power;
}

void clsMapGimmick_Anime::setScale(const clsVector3& value) {
  // An unchanged scale returns early and spares a rebuild of body and bounds. Depth is not
  // compared: a change in z alone is ignored.
  if (value.x == scale.x && value.y == scale.y) return;
  scale = clsVector3{value.x, value.y, value.z, 1.0f};
  bodyDirty = 1;
  boundsDirty = 1;
  bodyFrame = -1;
}

void clsMapGimmick_Anime::updateAnimeBounds() {
  const clsVector3 s = getLayerScale(scale);
  // The box is scaled for the layer but neither turned nor moved; isInView does that for each
  // test, so turning or moving the object does not make it stale.
  bounds = actor_->hitAreaBox(s.x, s.y);
  boundsValid = 1;
  boundsDirty = 0;
}

// ---- drawing ----

void clsMapGimmick_Anime::draw() {
  // update placed the picture at its stage position; here it is placed again with the scale and
  // offset of its parallax layer.
  const clsVector3 s = getLayerScale(scale);
  const clsVector3 p = getLayerOffset(getDrawPosition());
  actor_->place(clsVector3{-p.x, -p.y, p.z, 1.0f}, mapFindNearestLayer(p.z));
  actor_->setRotation(getAngle() + angleOffset);
  actor_->setScale(s.x, s.y);
  const clsCharacter* giant = map_ != nullptr ? map_->giant() : nullptr;
  if (disabled_ && giant != nullptr && giant->targetObject_ == this) {
    // While the giant carries the object, its depth is taken from the giant, less 2, but the draw
    // layer still comes from its own depth.
    actor_->place(clsVector3{-p.x, -p.y, giant->getPosition().z - 2.0f, 1.0f}, mapFindNearestLayer(p.z));
  }
  clsGimmick::draw();
  forEachWaterDrop(drops_.get(), [](clsWater& water, int index) { water.draw(index); });
  const int key = actor_->currentKeyType();
  // The view test is made just on an end or stop key, where the box can be reused from frame to
  // frame. On other keys the box is marked invalid and the picture is drawn without a test.
  if (clipping != 0 && (key == 8 || key == 4)) {
    if (boundsDirty != 0 || boundsValid == 0) updateAnimeBounds();
    if (!isInView()) return;
  } else {
    boundsValid = 0;
  }
  if (actor_->motion() != 0 && visible_) actor_->applyTransform();
}

bool clsMapGimmick_Anime::isInView() const {
  if (boundsValid == 0 || g_mapCamera == nullptr) return true;
  const clsVector3 p = getLayerOffset(getDrawPosition());
  const double a = static_cast<double>(getAngle()) + angleOffset;
  const double c = std::cos(a);
  const double s = std::sin(a);
  const double corners[4][2] = {{static_cast<double>(bounds.x1), static_cast<double>(bounds.y1)},
                                {static_cast<double>(bounds.x2), static_cast<double>(bounds.y1)},
                                {static_cast<double>(bounds.x2), static_cast<double>(bounds.y2)},
                                {static_cast<double>(bounds.x1), static_cast<double>(bounds.y2)}};
  // Turns the four corners about the drawing position and takes the upright box around them. At a
  // quarter turn the corner (10, 0) lands at (0, 10) from that position.
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  for (int i = 0; i < 4; ++i) {
    const double x = p.x + corners[i][0] * c - corners[i][1] * s;
    const double y = p.y + corners[i][0] * s + corners[i][1] * c;
    minX = i == 0 ? x : std::min(minX, x);
    maxX = i == 0 ? x : std::max(maxX, x);
    minY = i == 0 ? y : std::min(minY, y);
    maxY = i == 0 ? y : std::max(maxY, y);
  }
  // Whole pixels, kept inside the int range whatever the position.
  const auto whole = [](double v) { return std::isfinite(v) ? Dovk::Core::wholeInt32(std::round(v)) : 0; };
  stcIntRect overlap;
  return intersectRect(overlap, stcIntRect{whole(maxX), whole(maxY), whole(minX), whole(minY)},
                       g_mapCamera->getViewRect());
}

int clsMapGimmick_Anime::emitWater(int lifetime, std::uint32_t rgba, int angleDegrees, float speed, float offsetX,
                                   float offsetY) {
  if (drops_.get() == nullptr) return -1;
  // Spreads the direction by up to 3 degrees either way: with a non-negative random number, 90
  // gives 87 to 93. The sum is made in 64 bits so that an extreme angle cannot overflow.
  const float a = static_cast<float>(static_cast<long long>(angleDegrees) - 3 + gameRand() % 7) * kPi / 180.0f;
  // A negative motion is the mirrored one, so the sideways speed and offset change sign with it;
  // the vertical ones do not.
  const float facing = actor_->motion() >= 0 ? 1.0f : -1.0f;
  stcParticleDef def;
  def.flags = kWaterParticleFlags;
  def.color =
      stcParticleColor{static_cast<std::uint8_t>(rgba & 0xFF), static_cast<std::uint8_t>((rgba >> 8) & 0xFF),
                       static_cast<std::uint8_t>((rgba >> 16) & 0xFF), static_cast<std::uint8_t>((rgba >> 24) & 0xFF)};
  def.lifetime = static_cast<float>(lifetime);
  def.group = drops_.get();
  def.velocity = b2Vec2(std::cos(a) * speed * facing / 100.0f, std::sin(a) * speed / 100.0f);
  def.position = b2Vec2((position_.x + facing * offsetX) / 100.0f, (position_.y + offsetY) / 100.0f);
  // The drop's object is the particle's user data; the world deletes it with the particle.
  const clsWater* drop = clsWater::spray(getOwnerMap(), getLayer(), def);
  return drop != nullptr ? drop->particleIndex : -1;
}

}  // namespace Tavrin
