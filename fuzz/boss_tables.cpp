// The boss tables of any content as the bosses play them: Blan's attack patterns, timings and
// ground thorns, or Viola's patterns, timings, thorns, bats, knives and backgrounds, filled from
// the bytes; a stage of the boss (its action's arguments from the bytes too), its floor and as
// many of its projectile gimmicks as the bytes ask for, with two inert characters, run frame by
// frame as the stage task runs it. Each frame may bring what the rest of the game does to a fight:
// a script setting the boss state, the girl giving or taking colour, the giant throwing a
// projectile at the boss or the boss at her background, a time slow, a cowering character, an
// event refused. The timelines, the projectiles' handlers, the hits and the phase changes must stay
// inside the tables, the stage and the int range, whatever the rows hold.
//
// The animated gimmicks play on a small actor of this target: every sequence one box for its
// body, standing on its end key after a length the bytes choose, as animation files would make
// them; the real actor needs its files loaded for every stage.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzActor.h"
#include "fuzz/FuzzFields.h"
#include "fuzz/FuzzQuiet.h"
#include "game/Database.h"
#include "game/character/CharacterHooks.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/GameRandom.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickActionBlan.h"
#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/GimmickInvoker.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/ObjectSound.h"
#include "game/world/TimeChannels.h"
#include "tools/lib/GimmickRecordWriter.h"
#include "tools/lib/SampleContent.h"

using namespace Tavrin;

namespace {

constexpr int kStage = 101;
constexpr int kBossLocal = 100;
constexpr int kFloorLocal = 20;
constexpr int kSideRightLocal = 40;
constexpr int kSideLeftLocal = 41;
constexpr int kBlanActionType = 98;

// Animation ids of the roles: the boss, the floor and the sides, the projectiles (damaging areas).
constexpr int kBossAnime = 7;
constexpr int kFloorAnime = 8;
constexpr int kProjectileAnime = 9;
constexpr int kSideAnime = 10;

// Every sequence one box of the role's size for its body (the projectiles' a damaging area),
// standing on its end key once the role's length has played.
class clsFuzzBossActor final : public clsFuzzInertActor {
 public:
  clsFuzzBossActor(int bossLength, int otherLength) : bossLength_(bossLength), otherLength_(otherLength) {
    stcHitAreaPart part;
    std::memcpy(part.tag, "body", 4);
    part.keyCount = 1;
    set_.parts.push_back(part);
    set_.sequences.push_back({0, 0});
  }
  void setup(int, int, int dataId, int motion) override {
    int width = 40;
    int height = 40;
    length_ = otherLength_;
    hitKind_ = 2;
    if (dataId == kBossAnime) {
      width = height = 100;
      length_ = bossLength_;
      hitKind_ = 0;
    } else if (dataId == kFloorAnime) {
      width = 5000;
      hitKind_ = 0;
    } else if (dataId == kSideAnime) {
      height = 400;
      hitKind_ = 0;
    }
    stcHitAreaKey key;
    key.hitType = 1;
    key.width = static_cast<std::int16_t>(width);
    key.height = static_cast<std::int16_t>(height);
    key.pivotX = static_cast<float>(width) / 2.0f;
    key.pivotY = static_cast<float>(height) / 2.0f;
    set_.keys.assign(1, key);
    setMotion(motion);
  }
  int motion() const override { return motion_; }
  void setMotion(int motion) override {
    motion_ = motion;
    frame_ = 0.0f;
    set_.sequences.front().id = static_cast<std::uint16_t>(std::abs(static_cast<long long>(motion)) & 0xFFFF);
  }
  float frame() const override { return frame_; }
  void setFrame(float frame) override { frame_ = std::isfinite(frame) ? frame : 0.0f; }
  int currentKeyType() const override { return frame_ >= static_cast<float>(length_) ? 8 : 0; }
  bool playerEnded() const override { return currentKeyType() == 8; }
  float endKeyFrame() const override { return static_cast<float>(length_); }
  void setSpeed(float) override {}
  void update(bool animate) override {
    if (animate && frame_ < static_cast<float>(length_)) frame_ += 1.0f;
  }
  stcIntRect hitAreaBox(float scaleX, float scaleY) const override {
    if (set_.keys.empty()) return stcIntRect{};
    const stcHitAreaKey& key = set_.keys.front();
    const auto halfW = static_cast<int>(static_cast<float>(key.width) * std::fabs(scaleX) / 2.0f);
    const auto halfH = static_cast<int>(static_cast<float>(key.height) * std::fabs(scaleY) / 2.0f);
    return stcIntRect{-halfW, -halfH, halfW, halfH};
  }
  bool hitAreaSource(stcHitAreaSource& out) const override {
    if (!loaded_ || set_.keys.empty()) return false;
    out.set = &set_;
    out.frame = frame_;
    out.motion = motion_;
    return true;
  }
  int fixtureHitKind(const b2Fixture*) const override { return hitKind_; }

 private:
  stcHitAreaSet set_;
  int bossLength_;
  int otherLength_;
  int length_ = 1;
  int hitKind_ = 0;
  int motion_ = 0;
  float frame_ = 0.0f;
};

// An event script of the boss that runs for a number of frames.
class clsFuzzBossScript final : public clsGimmickScript {
 public:
  explicit clsFuzzBossScript(int frames) : left_(frames) {}
  void start(clsObject*, clsObject*, std::int32_t) override { running_ = left_ > 0; }
  void update() override {
    if (--left_ <= 0) running_ = false;
  }
  void stop() override { running_ = false; }
  bool isRunning() const override { return running_; }

 private:
  int left_;
  bool running_ = false;
};

stcMapGimmick animeRecord(int localId, int anime, int sequence, int x, int y, bool enabled) {
  stcMapGimmick r = tools::gimmickRecord(kStage, localId, MAP_GIMMICK_KIND_ANIME, x, y);
  r.animeId = anime;
  r.animeSeq = sequence;
  r.startEnabled = enabled ? 1 : 0;
  return r;
}

// A hidden projectile the boss lends out: dynamic, damaging.
stcMapGimmick projectile(int localId, int x, int y, int angle = 0) {
  stcMapGimmick r = animeRecord(localId, kProjectileAnime, 3100, x, y, false);
  r.angle = angle;
  r.mass = 50;
  r.maskBits = 0x0201;
  return r;
}

// The arena: the map rectangle, the floor and the two side objects the boss walks to.
void addArena(std::vector<stcMapGimmick>& records) {
  stcMapGimmick rect = tools::gimmickRecord(kStage, kMapRectLocalId, 0);
  tools::setPoint(rect, 0, 2500, 2000);
  tools::setPoint(rect, 3, -2500, -1000);
  records.push_back(rect);
  stcMapGimmick floor = animeRecord(kFloorLocal, kFloorAnime, 4, 0, -20, true);
  floor.friction = 100;
  records.push_back(floor);
  records.push_back(animeRecord(kSideRightLocal, kSideAnime, 4, 900, 200, true));
  records.push_back(animeRecord(kSideLeftLocal, kSideAnime, 4, -900, 200, true));
}

stcMapGimmick bossRecord(clsFuzzFields& in, int actionType) {
  // Places anywhere a stage file could put them (the records store them negated).
  const int x = std::clamp(in.number(), -100000, 100000) * 8;
  const int y = 50 + std::clamp(in.number(), -100000, 100000);
  stcMapGimmick r = animeRecord(kBossLocal, kBossAnime, 10, x, y, true);
  r.bodyType = 1;
  r.mass = 100;
  r.maskBits = actionType == kBlanActionType ? 0xFFFF : 0x1;
  r.invokers[0] = tools::invokerSlot(INVOKER_NONE);
  r.actions[0] = tools::actionSlot(actionType, {0});
  stcGimmickActionData& action = r.actions[0];
  // The arguments of a fight as the stages give them; then any of them as the bytes say.
  action.args[3] = kSideRightLocal;
  action.args[4] = kSideLeftLocal;
  action.args[5] = 700;
  action.args[6] = actionType == kBlanActionType ? -700 : 1000;
  for (int n = in.count(4); n > 0; --n) {
    const int index = in.byte() % 10;
    action.args[index] = in.number();
  }
  return r;
}

void blanStage(clsFuzzFields& in, std::vector<stcMapGimmick>& records) {
  g_dbTables.blanAttackPattern = in.rows<stcBlanAttackPattern>(12);
  g_dbTables.blanAttackList = in.rows<stcBlanAttackList>(8);
  g_dbTables.blanAttackThorn = in.rows<stcBlanAttackThorn>(12);
  records.push_back(bossRecord(in, kBlanActionType));
  const std::uint8_t counts = in.byte();
  const int groundSlots = counts % (kBlanGroundThornSlots + 1);
  for (int slot = 0; slot < groundSlots; ++slot)
    records.push_back(projectile(kBlanGroundThornFirst + 10 * slot, 0, 300));
  const int falling = (counts >> 4) % 11;
  for (const int base : {kBlanFallingGroupA, kBlanFallingGroupB}) {
    for (int i = 0; i < falling; ++i) {
      stcMapGimmick r = projectile(base + 10 * i, -500 + 40 * i, 400, 270);
      r.maskBits = 0;
      records.push_back(r);
    }
  }
  if (falling > 0) {
    for (const int id : {kBlanFallingShowA, kBlanFallingShowB}) records.push_back(projectile(id, 0, 300));
  }
}

void violaStage(clsFuzzFields& in, std::vector<stcMapGimmick>& records) {
  g_dbTables.violaAttackPattern = in.rows<stcViolaAttackPattern>(12);
  g_dbTables.violaAttackList = in.rows<stcViolaAttackList>(8);
  g_dbTables.violaAttackThorn = in.rows<stcViolaAttackThorn>(6);
  g_dbTables.violaAttackThornPattern = in.rows<stcViolaAttackThornPattern>(8);
  g_dbTables.violaAttackBat = in.rows<stcViolaAttackBat>(6);
  g_dbTables.violaAttackKnife = in.rows<stcViolaAttackKnife>(6);
  g_dbTables.violaAttackKnifePattern = in.rows<stcViolaAttackKnifePattern>(8);
  g_dbTables.violaChangeBg = in.rows<stcViolaChangeBg>(6);
  records.push_back(bossRecord(in, kViolaActionType));
  const std::uint8_t counts = in.byte();
  const std::uint8_t more = in.byte();
  for (int r = 0; r < counts % 12; ++r) records.push_back(projectile(3000 + 10 * r, 300 + 120 * r, 700));
  for (int s = 0; s < (counts >> 4) % 9; ++s) records.push_back(projectile(4000 + 10 * s, 0, 0));
  const int knives = more % 9;
  for (int s = 0; s < knives; ++s) {
    records.push_back(projectile(5000 + 10 * s, 600, 400));
    records.push_back(projectile(6000 + 10 * s, 600, 400));
  }
  for (int n = 0; n < (more >> 4) % 6; ++n) records.push_back(projectile(5500 + 10 * n, 0, 0));
  for (int k = 0; k < 4; ++k) records.push_back(animeRecord(7000 + 10 * k, kSideAnime, 1000, 1400, 300, k == 0));
  records.push_back(projectile(860, 800, 700));
  records.push_back(projectile(920, 1000, 600));
  for (int i = 0; i < 3; ++i) records.push_back(projectile(1270 + 10 * i, 200 * i, 100));
}

// An inert character with a 40 x 40 box at (x, 20) in layer 3.
void placeCharacter(clsMap& map, clsCharacter& c, int type, float x) {
  c.init(&map, type);
  c.setLayer(3, false);
  c.setPositionValue(clsVector3{x, 20.0f, 0.0f, 1.0f});
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(x / 100.0f, 0.2f);
  b2Body* body = map.getLayerWorld(3)->world().CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(0.2f, 0.2f);
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.density = 1.0f;
  body->CreateFixture(&fixture);
  c.setBody(body, false);
  c.setEnable(true);
}

std::vector<clsMapGimmick_Anime*> animatedGimmicks(const clsMap& map) {
  std::vector<clsMapGimmick_Anime*> out;
  for (clsMapGimmick* g : map.gimmicks()) {
    if (auto* anime = dynamic_cast<clsMapGimmick_Anime*>(g)) out.push_back(anime);
  }
  return out;
}

// What the rest of the game may do to the fight in one frame.
void interfere(clsFuzzFields& in, clsMap& map, clsMapGimmick& boss, clsCharacter& girl, clsCharacter& giant) {
  const std::uint8_t command = in.byte();
  if (command < 0x80) return;
  const std::vector<clsMapGimmick_Anime*> gimmicks = animatedGimmicks(map);
  clsMapGimmick_Anime* some = gimmicks.empty() ? nullptr : gimmicks[in.byte() % gimmicks.size()];
  switch ((command - 0x80) % 10) {
    case 0: boss.gimmickState = in.number(); break;
    case 1:
      if (some != nullptr) some->setColor(in.byte() % 4, 0, true);
      break;
    case 2:
      // Thrown at the boss.
      if (some != nullptr && some != &boss) {
        const clsVector3 at = boss.getPosition();
        some->setPosition(clsVector3{at.x + static_cast<float>(in.number()), at.y + static_cast<float>(in.number()),
                                     some->getPosition().z, 1.0f},
                          false);
        some->setThrown(true);
      }
      break;
    case 3: {
      static const float kFactors[] = {0.5f, 1.0f, 2.0f, 5.0f};
      g_timeChannels[TIME_CHANNEL_B].factor = kFactors[in.byte() % 4];
      break;
    }
    case 4:
      girl.state_ = in.byte() % 2 != 0 ? CHARA_STATE_COWERING : 6;
      giant.state_ = in.byte() % 2 != 0 ? CHARA_STATE_COWERING : 6;
      break;
    case 5:
      // The giant throws the boss, facing the middle.
      giant.throwStage_ = in.byte() % 3;
      boss.setThrown(in.byte() % 2 != 0);
      giant.setPositionXY(boss.getPosition().x + static_cast<float>(in.number()), boss.getPosition().y);
      break;
    case 6: girl.setPositionXY(static_cast<float>(std::clamp(in.number(), -100000, 100000)) * 8.0f, 20.0f); break;
    case 7:
      if (some != nullptr) some->setEnable(in.byte() % 2 != 0);
      break;
    case 8:
      // A script plays any motion on a gimmick.
      if (some != nullptr) some->setAnimeSeq(in.number());
      break;
    default: {
      // A script slows the game.
      static const float kFactors[] = {1.0f, 2.0f, 5.0f, 12.0f};
      g_timeChannels[TIME_CHANNEL_GAME].factor = kFactors[in.byte() % 4];
      break;
    }
  }
}

// The fight taken up later: phase 1 to 4 (bits 0 and 1), its entrance over (bit 2), the wait before
// the next attack over (bit 3).
void takeUpFight(clsGimmickAction& action, std::uint8_t start) {
  const int phase = 1 + (start & 3);
  if (auto* blan = dynamic_cast<clsGimmickAction_Blan*>(&action)) {
    blan->phase = phase;
    blan->buildPatternList(phase);
    if ((start & 8) != 0) blan->waitCounter.frame = 100000.0f;
  } else if (auto* viola = dynamic_cast<clsGimmickAction_Viola*>(&action)) {
    viola->phase = phase;
    viola->buildPatternList(phase);
    if ((start & 4) != 0) {
      viola->introDone = true;
      if (action.owner() != nullptr) action.owner()->gimmickState = VIOLA_STATE_WAIT;
    }
    if ((start & 8) != 0) viola->waitCounter.frame = 100000.0f;
  }
}

// The seed corpus: the sample tree's fights, each phase taken up with the wait over, once alone
// and once with the girl giving colour to the projectiles and the giant throwing them at the boss.
void writeSeeds(const std::string& folder) {
  tools::SampleContent sample;
  tools::addSampleBlan(sample);
  tools::addSampleViola(sample);
  for (const bool viola : {false, true}) {
    for (int phase = 1; phase <= (viola ? 4 : 3); ++phase) {
      for (const bool interfering : {false, true}) {
        clsFuzzFieldWriter out;
        out.byte(viola ? 9 : 8);
        out.byte(63);
        out.byte(20);
        out.byte(30);
        out.byte(10);
        out.byte(static_cast<std::uint8_t>((phase - 1) | 4 | 8));
        if (viola) {
          out.rows(sample.violaPatterns, 12);
          out.rows(sample.violaLists, 8);
          out.rows(sample.violaThorns, 6);
          out.rows(sample.violaThornPatterns, 8);
          out.rows(sample.violaBats, 6);
          out.rows(sample.violaKnives, 6);
          out.rows(sample.violaKnifePatterns, 8);
          out.rows(sample.violaBackgrounds, 6);
          out.number(124);
          out.number(250);
          out.byte(0);
          out.byte(0x8B);
          out.byte(0x58);
        } else {
          out.rows(sample.blanPatterns, 12);
          out.rows(sample.blanLists, 8);
          out.rows(sample.blanThorns, 12);
          out.number(0);
          out.number(0);
          out.byte(0);
          out.byte(0xA8);
        }
        out.number(25);
        out.number(87);
        for (int frame = 0; frame < 134; ++frame) {
          if (!interfering || frame % 10 != 5) {
            out.byte(0);
          } else if (frame % 20 == 5) {
            out.byte(0x81);
            out.byte(static_cast<std::uint8_t>(frame));
            out.byte(2);
          } else {
            out.byte(0x82);
            out.byte(static_cast<std::uint8_t>(frame));
            out.number(0);
            out.number(0);
          }
        }
        writeSeedFile(
            folder, (viola ? "viola_phase" : "blan_phase") + std::to_string(phase) + (interfering ? "_interfered" : ""),
            out);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  writeSeedsWhenAsked(writeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  if (size > 4096) return 0;
  clsFuzzFields in(data, size);
  const std::uint8_t options = in.byte();
  const bool viola = (options & 1) != 0;
  const int frames = 8 + in.byte() % 64 * 2;
  const int bossLength = 1 + in.byte() % 64;
  const int projectileLength = 1 + in.byte() % 64;
  const int scriptFrames = in.byte() % 40;
  // Where the fight is taken up: its phase (the hits before), and whether the entrance and the
  // wait before the first attack are over.
  const std::uint8_t start = in.byte();

  g_dbTables.clear();
  stcMapData stage;
  std::memset(&stage, 0, sizeof stage);
  stage.id = kStage;
  stage.stageMask = 1;
  stage.zoomMin = 50;
  stage.zoomMax = 150;
  for (int i = 0; i < 10; ++i) stage.layerDepths[i] = i * 100;
  g_dbTables.mapData.push_back(stage);
  for (const int id : {89, 90, 93, 94, 105, 152, 153, 154, 155, 156, 157, 158, 159, 161, 162, 165, 185, 186}) {
    stcSeString se{};
    se.id = id;
    se.eventName[0] = 's';
    g_dbTables.seStrings.push_back(se);
  }
  // The records are large: one allocation for the most a stage of either boss gets here.
  std::vector<stcMapGimmick> records;
  records.reserve(64);
  addArena(records);
  if (viola) {
    violaStage(in, records);
  } else {
    blanStage(in, records);
  }
  *g_dbTables.mapGimmicks[0] = std::move(records);

  resetSaveData();
  resetTimeChannels();
  gameSeedRandom(options);
  setFlag(5001, (options >> 1) & 1);
  setFlag(1017, (options >> 2) & 1);
  setFlag(1019, (options >> 2) & 1);
  g_mapGimmickFactory = buildMapGimmick;
  g_gimmickActorFactory = [&]() -> std::unique_ptr<clsGimmickActor> {
    return std::make_unique<clsFuzzBossActor>(bossLength, projectileLength);
  };
  // The demo controller refuses an event while another runs (which the characters see too), and
  // for good when the event cannot start at all.
  bool demoRunning = false;
  const bool eventRefused = (options & 64) != 0;
  g_gimmickHooks = stcGimmickHooks{};
  g_gimmickHooks.startEvent = [&](std::int32_t, const std::int32_t*, clsObject*) {
    if (demoRunning) return GIMMICK_EVENT_BUSY;
    return eventRefused ? GIMMICK_EVENT_REFUSED : GIMMICK_EVENT_STARTED;
  };
  g_gimmickHooks.loadEventScript = [&](std::int32_t) -> std::shared_ptr<clsGimmickScript> {
    if ((options & 16) != 0) return nullptr;
    return std::make_shared<clsFuzzBossScript>(scriptFrames);
  };
  const stcCharacterHooks savedCharacterHooks = g_characterHooks;
  silenceObjectSounds();
  g_characterHooks.demoRunning = [&] { return demoRunning; };
  {
    clsMap map;
    clsMapCamera camera;
    clsCharacter girl;
    clsCharacter giant;
    camera.reset(&map);
    if (map.setupStage(kStage, &girl, &giant, &camera, 0, false)) {
      placeCharacter(map, girl, CHARA_TYPE_GIRL, static_cast<float>(std::clamp(in.number(), -100000, 100000)) * 8.0f);
      placeCharacter(map, giant, CHARA_TYPE_GIANT, static_cast<float>(std::clamp(in.number(), -100000, 100000)) * 8.0f);
      map.init();
      clsMapGimmick* boss = map.findGimmick(kStage * 10000 + kBossLocal);
      if (auto* owner = dynamic_cast<clsGimmick*>(boss); owner != nullptr && !owner->actions().empty()) {
        takeUpFight(*owner->actions().front(), start);
      }
      for (int frame = 0; frame < frames && boss != nullptr; ++frame) {
        if (!in.empty()) interfere(in, map, *boss, girl, giant);
        // Another event runs on every eighth frame, or until the fight's sixteenth frame.
        demoRunning = (options & 32) != 0 ? (frame & 7) == 0 : (options & 8) == 0 && frame < 15;
        updateTimeChannels();
        map.update();
        for (clsCharacter* c : {&girl, &giant}) c->update();
        map.stepPhysics();
        for (clsCharacter* c : {&girl, &giant}) c->postStep();
      }
    }
    girl.release();
    giant.release();
    map.release();
    camera.release();
  }
  g_characterHooks = savedCharacterHooks;
  g_objectSoundHooks = stcObjectSoundHooks{};
  g_gimmickHooks = stcGimmickHooks{};
  g_gimmickActorFactory = nullptr;
  g_mapGimmickFactory = nullptr;
  getEffectManager().clear();
  screenFadeReset();
  resetGameRandom();
  getLoadManager().clear();
  g_dbTables.clear();
  resetTimeChannels();
  resetSaveData();
  return 0;
}
