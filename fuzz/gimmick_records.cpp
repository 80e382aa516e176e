// Stage gimmick records of any content built into a map with both characters and a camera, and
// run for a few dozen frames in the stage's order: any kind (spawners among them), layer,
// position, angle, scale, arguments, attachment, trigger and action slots (any types, links, flags
// out of the save image, delays, calls that reach back). Every animated gimmick shows a box
// standing on its place, so objects and characters touch, fall into each other and are caught;
// calls come with other objects of the stage (spawned children and the characters too) as the
// object that caused them, so whatever holds on to an object gets hold of one, and the player's
// buttons and stick start the characters' own actions. Midway the spawners' children spray water
// and start particle generators they own, then they are removed (and deleted by their spawner five
// updates later), then a gimmick is rebuilt in its own memory (a spawner rebuilt frees its children
// at once), and at the end the stage is left as the game leaves it, the camera, the effects and the
// particles outliving it; the frames after each show whether anything still reaches an object that
// is gone. Building, set-up, the frames, the calls, the
// rebuild and the release must stay inside the records, the save image and the stack.
//
// The records' id and stage words are overwritten with the stage's own; their bytes steer the run.
// The first record's: the placement key (byte 0), which children are removed (byte 1, a bit per
// child), which gimmick is rebuilt (byte 2), the frame it happens in (byte 3), whether channel B
// runs eight times slower (byte 4, 3 mod 4: it stretches the devices' clocks past a deletion),
// the girl's and the giant's x (bytes 5 and 6, signed, 16 pixels a step) and the height both
// start at and who is steered (byte 7: 8 pixels a step, the giant when odd). The other records'
// bytes are the player's input, one a frame in turn: the button pressed (low nibble, 12 and above
// none) and the stick (bits 4 and 5: still, left, right).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzActor.h"
#include "fuzz/FuzzQuiet.h"
#include "game/Database.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/gimmick/ObjectManager.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/ParticleObject.h"
#include "source/Input/Pad.h"

using namespace Tavrin;

namespace {

constexpr int kFuzzFrames = 24;
constexpr int kFuzzRemovalFrame = 6;

// Every motion shows one box standing on the object's place, of a size and a hit kind the
// animation id chooses; a sequence ends at the frame its id gives (its id mod 32; 0 never).
class clsFuzzActor : public clsFuzzInertActor {
 public:
  void setup(int, int, int dataId, int motion) override {
    const auto id = static_cast<std::uint32_t>(dataId);
    const auto w = static_cast<std::int16_t>(10 + id % 200);
    const auto h = static_cast<std::int16_t>(10 + (id / 200) % 200);
    stcHitAreaKey key;
    key.hitType = 1;
    key.width = w;
    key.height = h;
    key.pivotX = static_cast<float>(w) / 2.0f;
    key.pivotY = static_cast<float>(h);
    set_.keys = {key};
    stcHitAreaPart part;
    std::memcpy(part.tag, "body", 4);
    part.keyCount = 1;
    set_.parts = {part};
    set_.sequences = {{0, 0}};
    hitKind_ = static_cast<int>((id >> 16) % 8);
    motion_ = motion;
  }
  int motion() const override { return motion_; }
  void setMotion(int motion) override {
    if (motion != motion_) frame_ = 0.0f;
    motion_ = motion;
  }
  float frame() const override { return frame_; }
  void setFrame(float frame) override { frame_ = frame; }
  int currentKeyType() const override {
    const float end = endKeyFrame();
    return end > 0.0f && frame_ >= end ? 8 : 0;
  }
  bool playerEnded() const override { return currentKeyType() == 8; }
  float endKeyFrame() const override { return static_cast<float>(std::abs(motion_ % 32)); }
  void setSpeed(float speed) override { speed_ = speed; }
  void update(bool animate) override {
    if (!animate) return;
    frame_ += speed_;
    const float end = endKeyFrame();
    if (end > 0.0f && frame_ > end) frame_ = end;
  }
  stcIntRect hitAreaBox(float, float) const override {
    const stcHitAreaKey& key = set_.keys.front();
    return stcIntRect{key.width / 2, key.height, -key.width / 2, 0};
  }
  bool hitAreaSource(stcHitAreaSource& out) const override {
    if (!loaded_) return false;
    out.set = &set_;
    out.frame = 0.0f;
    out.motion = 0;
    return true;
  }
  int fixtureHitKind(const b2Fixture*) const override { return hitKind_; }

 private:
  stcHitAreaSet set_;
  int hitKind_ = 0;
  int motion_ = 0;
  float frame_ = 0.0f;
  float speed_ = 1.0f;
};

// The objects of the stage a call may come from: the characters, the map's gimmicks and the
// spawners' living children, gathered afresh each frame (children come and go).
std::vector<clsObjectBase*> fuzzCallers(const clsMap& map, clsPlayerCharacter& girl, clsPlayerCharacter& giant) {
  std::vector<clsObjectBase*> out{&girl, &giant};
  for (clsMapGimmick* g : map.gimmicks()) {
    out.push_back(g);
    if (const auto* spawner = dynamic_cast<const clsObjectManager*>(g)) {
      for (const stcSpawnedChild& entry : spawner->children) out.push_back(entry.child.get());
    }
  }
  return out;
}

// Before they are removed, the spawners' animated children spray a few drops and each starts a
// generator of its own (as a script's ParticleStartBox2D makes one owned by the event's object):
// the drops and the particles live on past their deletion unless the children take them back.
void fuzzSprayFromChildren(clsMap& map) {
  int n = 0;
  for (clsMapGimmick* g : map.gimmicks()) {
    auto* spawner = dynamic_cast<clsObjectManager*>(g);
    if (spawner == nullptr) continue;
    for (stcSpawnedChild& entry : spawner->children) {
      auto* child = dynamic_cast<clsMapGimmick_Anime*>(entry.child.get());
      if (child == nullptr || n++ >= 4) continue;
      for (int i = 0; i < 4; ++i) (void)child->emitWater(5, 0xFF00FFFFu, 45 + 30 * i, 150.0f, 0.0f, 20.0f);
      stcParticleGeneratorDef def;
      def.point = child->getPosition();
      def.angleZ = -90.0f;
      def.spreadZ = 180.0f;
      def.speed = 2.0f;
      def.radius = 6.0f;
      def.count = 6;
      def.life = 300;
      def.owner = child;
      (void)getParticleManager().createGenerator(&map, def);
    }
  }
}

void fuzzRemoveChildren(const clsMap& map, std::uint8_t mask) {
  int n = 0;
  for (clsMapGimmick* g : map.gimmicks()) {
    auto* spawner = dynamic_cast<clsObjectManager*>(g);
    if (spawner == nullptr) continue;
    for (stcSpawnedChild& entry : spawner->children) {
      if ((mask >> (n++ % 8) & 1u) == 0) continue;
      entry.child->setEnable(false);
      entry.child->setRemoved(true);
    }
  }
}

// Placed as the stage start places a character.
void fuzzPlace(clsPlayerCharacter& c, clsMap& map, int type, float x, float y, bool steered) {
  c.init(&map, type);
  c.setLayer(3, false);
  c.setPositionValue(clsVector3{x, y, 0.0f, 1.0f});
  c.setup();
  c.controllable_ = steered;
}

// The colour every gimmick is given at the end of a frame; -1: it keeps its own. They go grey just
// before the children removed midway are deleted, and get their colour back after it.
int fuzzColour(int frame) {
  switch (frame) {
    case kFuzzRemovalFrame + 3: return 1;
    case kFuzzRemovalFrame + 7: return 3;
    case kFuzzRemovalFrame + 12: return 0;
    case kFuzzRemovalFrame + 14: return 2;
    default: return -1;
  }
}

// The player's input of one frame from one byte.
void fuzzInput(std::uint8_t input) {
  std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
  const int button = input & 0x0F;
  if (button < 12) g_buttonPressed[button] = 1;
  static constexpr std::int16_t kStick[4] = {0, -30000, 30000, 0};
  Dovk::Input::g_pads[0].m_leftX = kStick[(input >> 4) & 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  if (size == 0 || size > 8 * sizeof(stcMapGimmick)) return 0;
  constexpr int kStage = 101;
  static const bool animesReady = [] {
    initCharacterAnimes();
    return true;
  }();
  (void)animesReady;
  g_dbTables.clear();
  stcMapData stage;
  std::memset(&stage, 0, sizeof stage);
  stage.id = kStage;
  stage.stageMask = 1;
  for (int i = 0; i < 10; ++i) stage.layerDepths[i] = i * 100;
  g_dbTables.mapData.push_back(stage);
  // Whole records from the bytes (the last one padded); each one of this stage, a gimmick of a
  // kind that exists, with a local id of its own so that the records can find each other.
  const std::size_t count = (size + sizeof(stcMapGimmick) - 1) / sizeof(stcMapGimmick);
  std::vector<stcMapGimmick> records(count);
  std::memset(records.data(), 0, count * sizeof(stcMapGimmick));
  std::memcpy(records.data(), data, size);
  std::uint8_t choice[8] = {};
  std::vector<std::uint8_t> inputs;
  for (std::size_t i = 0; i < count; ++i) {
    stcMapGimmick& r = records[i];
    std::uint8_t words[8];
    std::memcpy(words, &r.id, 4);
    std::memcpy(words + 4, &r.stageId, 4);
    if (i == 0) {
      std::memcpy(choice, words, sizeof choice);
    } else {
      inputs.insert(inputs.end(), words, words + 8);
    }
    r.id = kStage * 10000 + 10 + static_cast<int>(i);
    r.stageId = kStage;
    r.kind = static_cast<int>(static_cast<unsigned>(r.kind) % 9u);
  }
  // The stage's rectangle (local id 0) reaches far around the records' usual places: its lower
  // edge, below which objects are taken away, is 2000 pixels down.
  stcMapGimmick rect;
  std::memset(&rect, 0, sizeof rect);
  rect.id = kStage * 10000;
  rect.stageId = kStage;
  rect.points[0] = -5000;
  rect.points[1] = -3000;
  rect.points[6] = 5000;
  rect.points[7] = 2000;
  records.insert(records.begin(), rect);
  *g_dbTables.mapGimmicks[0] = records;
  resetSaveData();
  resetTimeChannels();
  resetCharacterAnimes();
  if (choice[4] % 4 == 3) g_timeChannels[TIME_CHANNEL_B].factor = 8.0f;
  g_mapGimmickFactory = buildMapGimmick;
  g_gimmickActorFactory = [] { return std::make_unique<clsFuzzActor>(); };
  // As the stage task has them start a character's action.
  g_gimmickHooks.startPlayerAction = [](clsCharacter* character, int id, int arg, clsObject* target,
                                        const std::int32_t* values) {
    auto* player = dynamic_cast<clsPlayerCharacter*>(character);
    return player != nullptr && player->startAction(id, arg, target, values);
  };
  g_inputEnabled = 1;
  g_activePlayer = 0;
  const int rebuildFrame = kFuzzRemovalFrame + 1 + choice[3] % (kFuzzFrames - kFuzzRemovalFrame - 1);
  {
    clsMapCamera camera;
    clsMap map;
    clsPlayerCharacter girl;
    clsPlayerCharacter giant;
    camera.reset(&map);
    if (map.setupStage(kStage, &girl, &giant, &camera, choice[0], false)) {
      map.init();
      const float y = 8.0f * static_cast<float>(choice[7]);
      const bool giantSteered = (choice[7] & 1u) != 0;
      fuzzPlace(girl, map, CHARA_TYPE_GIRL, 16.0f * static_cast<std::int8_t>(choice[5]), y, !giantSteered);
      fuzzPlace(giant, map, CHARA_TYPE_GIANT, 16.0f * static_cast<std::int8_t>(choice[6]), y, giantSteered);
      for (int frame = 0; frame < kFuzzFrames; ++frame) {
        fuzzInput(inputs.empty() ? 0xFF : inputs[static_cast<std::size_t>(frame) % inputs.size()]);
        updateTimeChannels();
        camera.update();
        map.update();
        girl.update();
        giant.update();
        getEffectManager().update();
        getParticleManager().update();
        girl.preStep();
        giant.preStep();
        camera.preStep();
        map.stepPhysics();
        girl.postStep();
        giant.postStep();
        camera.postStep();

        if (frame == kFuzzRemovalFrame) {
          fuzzSprayFromChildren(map);
          fuzzRemoveChildren(map, choice[1]);
        }
        if (frame == rebuildFrame && !map.gimmicks().empty()) {
          (void)map.requestRespawn(map.gimmicks()[choice[2] % map.gimmicks().size()]->record_->id);
        }
        const std::vector<clsObjectBase*> callers = fuzzCallers(map, girl, giant);
        std::size_t n = 0;
        for (clsObjectBase* object : callers) {
          auto* gimmick = dynamic_cast<clsGimmick*>(object);
          ++n;
          if (gimmick == nullptr) continue;
          // Every fourth frame, each gimmick in its own turn, so that what a call starts runs on
          // for a while: now and then without a caller, else with another object of the stage.
          if ((n + static_cast<std::size_t>(frame)) % 4 == 0) {
            const std::size_t pick = (n + static_cast<std::size_t>(frame) / 4) % (callers.size() + 1);
            gimmick->onGimmickCall(pick < callers.size() ? callers[pick] : nullptr);
            gimmick->onCharacterCall(frame % 8 == 0 ? &girl : &giant);
            gimmick->onDemoCall();
            gimmick->onShadowHit(0, frame);
            gimmick->addWaterCount(frame * 30 - 40);
          }
          // Grey a while after the removal, and once without colour, then coloured again.
          if (const int colour = fuzzColour(frame); colour >= 0) gimmick->setColor(colour, 1, true);
        }
      }
    }
    // Left as the game leaves a stage: the characters first, then the map; the camera, the
    // effects and the particles outlive it.
    girl.release();
    giant.release();
    map.release();
    getEffectManager().update();
    getParticleManager().update();
    camera.update();
    camera.release();
  }
  getParticleManager().clear();
  getEffectManager().clear();
  std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
  Dovk::Input::g_pads[0].m_leftX = 0;
  g_gimmickHooks = stcGimmickHooks{};
  g_mapGimmickFactory = nullptr;
  g_gimmickActorFactory = nullptr;
  resetTimeChannels();
  // The animated gimmicks' file loads were queued and never run: nothing may pile up.
  getLoadManager().clear();
  g_dbTables.clear();
  resetSaveData();
  return 0;
}
