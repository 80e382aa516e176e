// Stage 104 of the sample tree (see SamplePlatforms.h): a lift, a pipe, a cart, texture gimmicks and
// a slime spawner, with the sets they play in the stage's own animation file.
#include "tools/lib/SamplePlatforms.h"

#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/GimmickInvoker.h"
#include "tools/lib/GimmickRecordWriter.h"
#include "tools/lib/SampleContent.h"

namespace tools {

namespace {

constexpr int kStage = kSamplePlatformStage;
constexpr int kLiftSet = 10401;
constexpr int kPipeSet = 10402;
constexpr int kCartSet = 10403;
constexpr int kWheelsSet = 10404;
constexpr int kBoardSet = 10405;
constexpr int kBoardNestedSet = 10406;
constexpr int kStill = 1000;
constexpr int kLiftMoveSound = 70;
// Action types and body modes the records use.
constexpr int kActionCommon = 0;
constexpr int kActionTrail = 31;
constexpr int kActionPipe = 32;
constexpr int kActionSlime = 79;
constexpr int kActionLift = 99;
constexpr int kBodyStatic = 0;
constexpr int kBodyColourDynamic = 1;
constexpr int kBodySensor = 2;

int fullId(int localId) { return kStage * 10000 + localId; }

// A trigger that fires when the girl starts touching the gimmick.
stcGimmickInvokerData girlSteps() {
  stcGimmickInvokerData slot = invokerSlot(INVOKER_TOUCH_START);
  slot.args[0] = OBJECT_KIND_CHARACTER;
  slot.args[11] = 0;
  return slot;
}

stcMapGimmick animated(int localId, int kind, int x, int y, int set, int motion, int body) {
  stcMapGimmick r = gimmickRecord(kStage, localId, kind, x, y);
  r.animeId = set;
  r.animeSeq = motion;
  r.animeSpeed = 100;
  r.bodyType = body;
  return r;
}

std::vector<stcMapGimmick> platformRecords() {
  std::vector<stcMapGimmick> records;
  // The lift: configured by its set-up run; the girl's touch makes it rise after a while.
  stcMapGimmick lift = animated(kSampleLiftLocalId, MAP_GIMMICK_KIND_ANIME, kSampleLiftX, kSampleLiftBottom, kLiftSet,
                                kStill, kBodyStatic);
  lift.friction = 100;
  // Drawn nearer than the floor it lies in, so that it is seen there at rest.
  lift.depthOffset = 1;
  lift.invokers[0] = invokerSlot(INVOKER_NONE);
  lift.invokers[1] = girlSteps();
  lift.actions[0] = actionSlot(kActionLift, {0});
  lift.actions[0].args[4] = kSampleLiftTop;
  lift.actions[0].args[7] = kSampleLiftTravelFrames / 2;
  lift.actions[1] = actionSlot(kActionCommon, {1});
  lift.actions[1].state = 1;
  lift.actions[1].delay = kSampleLiftWaitFrames / 2;
  records.push_back(lift);
  // The pipe's mouth takes the girl in and calls its exit, which lets her out once she is up.
  stcMapGimmick mouth = animated(kSamplePipeMouthLocalId, MAP_GIMMICK_KIND_ANIME, kSamplePipeMouthX, kSampleFloorTop,
                                 kPipeSet, kStill, kBodySensor);
  mouth.invokers[0] = girlSteps();
  mouth.actions[0] = actionSlot(kActionPipe, {0});
  mouth.actions[0].args[0] = 1;
  mouth.actions[0].args[1] = -kSamplePipeStepIn;
  mouth.actions[0].args[2] = -kSamplePipeRise;
  mouth.actions[0].targetIds[0] = fullId(kSamplePipeExitLocalId);
  records.push_back(mouth);
  stcMapGimmick exit = animated(kSamplePipeExitLocalId, MAP_GIMMICK_KIND_ANIME, kSamplePipeExitX, kSampleFloorTop,
                                kPipeSet, kStill, kBodySensor);
  exit.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
  exit.actions[0] = actionSlot(kActionPipe, {0});
  exit.actions[0].args[0] = 2;
  exit.actions[0].args[1] = -kSamplePipeRun;
  exit.actions[0].args[2] = kSamplePipeRise;
  exit.actions[0].delay = 31;
  records.push_back(exit);
  // The cart rolls when pushed; its wheels follow it and its motions.
  stcMapGimmick cart =
      animated(kSampleCartLocalId, MAP_GIMMICK_KIND_ANIME, 1450, kSampleFloorTop, kCartSet, 100, kBodyColourDynamic);
  cart.mass = 200;
  cart.friction = 50;
  cart.rotatable = 0;
  cart.invokers[0] = invokerSlot(INVOKER_NONE);
  cart.actions[0] = actionSlot(kActionTrail, {0});
  cart.actions[0].args[0] = 100;
  cart.actions[0].args[1] = 200;
  cart.actions[0].args[2] = 300;
  records.push_back(cart);
  stcMapGimmick wheels =
      animated(kSampleWheelsLocalId, MAP_GIMMICK_KIND_ANIME, 1450, kSampleFloorTop, kWheelsSet, 110, kBodyStatic);
  wheels.attachType = 1;
  wheels.parentId = fullId(kSampleCartLocalId);
  // Drawn over the cart's bottom: standing where it stands, they would be hidden behind it.
  wheels.depthOffset = 1;
  records.push_back(wheels);
  // The boards: the texture gimmick as drawn, and mirrored.
  records.push_back(animated(kSampleTextureLocalId, MAP_GIMMICK_KIND_TEXTURE, kSampleTextureX, kSampleFloorTop,
                             kBoardSet, kStill, kBodySensor));
  records.push_back(animated(kSampleMirroredTextureLocalId, MAP_GIMMICK_KIND_TEXTURE, kSampleMirroredTextureX,
                             kSampleFloorTop, kBoardSet, -kStill, kBodySensor));
  // The spawner makes a slime of three particles at the set-up; at most two at a time.
  stcMapGimmick spawner = gimmickRecord(kStage, kSampleSpawnerLocalId, MAP_GIMMICK_KIND_PARTICLE, 1650, 320);
  spawner.argType = 5;
  spawner.args[0] = 3;
  spawner.args[1] = 2;
  spawner.invokers[0] = invokerSlot(INVOKER_NONE);
  spawner.actions[0] = actionSlot(kActionSlime, {0});
  records.push_back(spawner);
  return records;
}

// A still motion of one picture part over one hit part.
MrwSet standingSet(int dataId, const std::vector<int>& motions, int width, int height, std::uint32_t colour,
                   bool solid) {
  MrwSet set;
  set.name = sampleSetName(dataId);
  for (const int motion : motions) {
    MrwPart picture;
    picture.tag = "body";
    picture.keys.push_back(sampleStandingQuad(width, height, 0, colour));
    const auto first = static_cast<std::uint16_t>(set.parts.size());
    if (solid) picture.sibling = static_cast<std::int16_t>(first + 1);
    set.parts.push_back(picture);
    if (solid) {
      MrwPart hit;
      hit.tag = "body";
      hit.keys.push_back(sampleStandingHitBox(width, height, 0, 0));
      set.parts.push_back(hit);
    }
    // The cart's stopping motion (300, and its wheels' 310) ends; the others go on.
    const bool ends = motion == 300 || motion == 310;
    set.sequences.push_back(sampleEndingSequence(motion, first, ends ? 20 : 60));
    if (!ends) set.sequences.back().segments.back().type = 0;
  }
  return set;
}

// The pipe: a grey upright tube whose opening (a hit box) is its lower 120 pixels.
MrwSet pipeSet() {
  MrwSet set;
  set.name = sampleSetName(kPipeSet);
  MrwPart tube;
  tube.tag = "body";
  tube.keys.push_back(sampleStandingQuad(60, 220, 0, kSamplePipeColour));
  tube.sibling = 1;
  MrwPart opening;
  opening.tag = "mouth";
  opening.keys.push_back(sampleStandingHitBox(60, 120, 0, 0));
  set.parts = {tube, opening};
  set.sequences = {sampleEndingSequence(kStill, 0, 60)};
  set.sequences.back().segments.back().type = 0;
  return set;
}

// A 16 x 16 texture of four colours: red top left, green top right, blue bottom left, yellow bottom
// right (texels stored blue, green, red, alpha).
MrwTexture boardTexture() {
  MrwTexture texture;
  texture.name = "board";
  texture.width = texture.height = 16;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool right = x >= 8;
      const bool bottom = y >= 8;
      const std::uint8_t red = (!bottom && !right) || (bottom && right) ? 255 : 0;
      const std::uint8_t green = (!bottom && right) || (bottom && right) ? 255 : 0;
      const std::uint8_t blue = bottom && !right ? 255 : 0;
      texture.data.insert(texture.data.end(), {blue, green, red, 255});
    }
  }
  return texture;
}

MrwKey boardKey(std::int16_t x, std::int16_t y, std::int16_t size, float cornerX, float cornerY) {
  MrwKey key;
  key.resource = sampleBankTexture(0);
  key.rect[0] = x;
  key.rect[1] = y;
  key.rect[2] = size;
  key.rect[3] = size;
  key.pivotX = cornerX;
  key.pivotY = cornerY;
  return key;
}

// The board stands on its place, 64 pixels wide (the whole texture at 400 %); over its top half, a
// red badge turned by 45 degrees and a yellow square drawn by a nested set. A chain of parts is drawn
// from its last part back, so the board comes last in its chain to be drawn first.
MrwSet boardSet(std::int32_t nestedIndex) {
  MrwSet set;
  set.name = sampleSetName(kBoardSet);
  MrwPart badge;
  badge.tag = "badge";
  badge.keys.push_back(boardKey(0, 0, 8, 4.0f, 4.0f));
  badge.keys.back().x = 16.0f;
  badge.keys.back().y = -48.0f;
  badge.keys.back().scaleX = badge.keys.back().scaleY = 200.0f;
  badge.keys.back().rotation = 45.0f;
  badge.sibling = 1;
  MrwPart nest;
  nest.tag = "nest";
  MrwKey call;
  call.nested(nestedIndex, 1, 0, false, false);
  call.x = -16.0f;
  call.y = -48.0f;
  nest.keys.push_back(call);
  nest.sibling = 2;
  MrwPart board;
  board.tag = "board";
  board.keys.push_back(boardKey(0, 0, 16, 8.0f, 16.0f));
  board.keys.back().scaleX = board.keys.back().scaleY = 400.0f;
  board.sibling = 3;
  MrwPart hit;
  hit.tag = "board";
  hit.keys.push_back(sampleStandingHitBox(kSampleBoardSize, kSampleBoardSize, 0, 0));
  set.parts = {badge, nest, board, hit};
  set.sequences = {sampleEndingSequence(kStill, 0, 60)};
  set.sequences.back().segments.back().type = 0;
  return set;
}

MrwSet boardNestedSet() {
  MrwSet set;
  set.name = sampleSetName(kBoardNestedSet);
  MrwPart square;
  square.tag = "square";
  square.keys.push_back(boardKey(8, 8, 8, 4.0f, 4.0f));
  square.keys.back().scaleX = square.keys.back().scaleY = 200.0f;
  set.parts = {square};
  set.sequences = {sampleEndingSequence(1, 0, 60)};
  set.sequences.back().segments.back().type = 0;
  return set;
}

}  // namespace

void addSamplePlatforms(SampleContent& content) {
  content.maps.push_back(sampleStageRecord(kStage, 1100));
  std::vector<stcMapGimmick> records = sampleStageRecords(kStage, 2);
  sampleAddEndWalls(records, kStage);
  sampleDrawBoxesBehind(records, kStage);
  const std::vector<stcMapGimmick> own = platformRecords();
  records.insert(records.end(), own.begin(), own.end());
  content.stages[kStage] = records;
  std::vector<MrwSet> sets = sampleStageSets(kStage);
  sets.push_back(standingSet(kLiftSet, {kStill}, kSampleLiftWidth, kSampleLiftHeight, kSampleLiftColour, true));
  sets.push_back(pipeSet());
  sets.push_back(standingSet(kCartSet, {100, 200, 300}, 100, 40, 0xff2060a0u, true));
  sets.push_back(standingSet(kWheelsSet, {110, 210, 310}, 100, 10, 0xff202020u, false));
  const auto nestedIndex = static_cast<std::int32_t>(sets.size() + 1);
  sets.push_back(boardSet(nestedIndex));
  sets.push_back(boardNestedSet());
  content.banks[kStage] = sets;
  content.bankTextures[kStage] = {boardTexture()};
  auto lift = zeroedRecord<Tavrin::stcSeString>();
  lift.id = kLiftMoveSound;
  copySampleText(lift.eventName, "Lift_Move");
  content.sounds.push_back(lift);
}

}  // namespace tools
