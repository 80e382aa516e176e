// Bodies built from hit areas of any shape (and, from the bytes left, a quad body and a particle
// group body of any points): part trees with any links (cycles, out of range),
// keys with any numbers (zero, negative, huge, not a number), nested sets calling themselves,
// any motion, frame and scale. The builder must hand the physics library only shapes it accepts,
// and a step of the world must follow without the library stopping.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/world/Box2DWorld.h"
#include "game/world/HitAreaBody.h"

using namespace Tavrin;

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  template <class T>
  T take() {
    T value{};
    if (at + sizeof(T) <= size) {
      std::memcpy(&value, data + at, sizeof(T));
      at += sizeof(T);
    } else {
      at = size;
    }
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  stcHitAreaSet set;
  const int parts = in.take<std::uint8_t>() % 12;
  const int keys = in.take<std::uint8_t>() % 24;
  for (int i = 0; i < parts; ++i) {
    stcHitAreaPart part;
    const auto tag = in.take<std::uint64_t>();
    std::memcpy(part.tag, &tag, sizeof part.tag);
    part.firstChild = in.take<std::int8_t>();
    part.nextSibling = in.take<std::int8_t>();
    part.firstKey = in.take<std::uint8_t>();
    part.keyCount = in.take<std::uint8_t>();
    set.parts.push_back(part);
  }
  for (int i = 0; i < keys; ++i) {
    stcHitAreaKey key;
    key.frame = in.take<std::uint8_t>();
    key.resource = in.take<std::int8_t>();
    key.animeId = in.take<std::int8_t>();
    key.width = in.take<std::int16_t>();
    key.height = in.take<std::int16_t>();
    key.pivotX = in.take<float>();
    key.pivotY = in.take<float>();
    key.x = in.take<float>();
    key.y = in.take<float>();
    key.scaleX = in.take<float>();
    key.scaleY = in.take<float>();
    key.rotation = in.take<float>();
    key.lerp = in.take<std::uint8_t>();
    key.lerpParam = in.take<std::uint16_t>();
    key.hitType = in.take<std::uint8_t>() % 5;
    key.hitBit = in.take<std::uint8_t>();
    set.keys.push_back(key);
  }
  const int sequences = in.take<std::uint8_t>() % 4;
  for (int i = 0; i < sequences; ++i) {
    set.sequences.push_back({in.take<std::uint8_t>(), in.take<std::uint8_t>()});
  }
  stcHitAreaSource source;
  source.set = &set;
  source.motion = in.take<std::int8_t>();
  source.frame = in.take<float>();
  source.bankSet = [&set](int resource) { return resource < 4 ? &set : nullptr; };
  const float scaleX = in.take<float>();
  const float scaleY = in.take<float>();

  clsBox2DWorld world;
  world.init(-9.8f, 3);
  b2BodyDef bodyDef;
  bodyDef.type = b2_dynamicBody;
  b2FixtureDef fixtureDef;
  fixtureDef.density = 1.0f;
  world.createBodyFromHitArea(source, bodyDef, fixtureDef, scaleX, scaleY);

  b2Vec2 quad[4];
  for (b2Vec2& point : quad) point.Set(in.take<float>(), in.take<float>());
  // The body's own position is the caller's (an object's place), a number within the world.
  const auto place = [](float v) { return std::isfinite(v) && std::fabs(v) < 1.0e6f ? v : 0.0f; };
  const float x = place(in.take<float>());
  const float y = place(in.take<float>());
  world.createQuadBody(bodyDef, fixtureDef, quad, x, y);
  b2Vec2 particles[8];
  const int particleCount = in.take<std::uint8_t>() % 9;
  for (int i = 0; i < particleCount; ++i) particles[i].Set(in.take<float>(), in.take<float>());
  world.createBodyFromParticleGroup(bodyDef, fixtureDef,
                                    stcParticleGroupView{particles, particleCount, in.take<float>()});

  world.stepWithContext(stcPhysicsTimeContext{});
  return 0;
}
