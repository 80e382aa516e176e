#pragma once
// Ray casts and box queries of a physics world with the game's fixture filter. Rays and boxes are
// given in pixels. Main thread only, outside the world's step.
#include <box2d/box2d.h>

#include <cstdint>

namespace Tavrin {

class clsBox2DWorld;

struct stcRayCastFilter {
  std::uint8_t includeSensors = 1;
  std::uint16_t category = 0x0001;
  std::uint16_t mask = 0xFFFF;
  const b2Body* ignoreBodies[3] = {nullptr, nullptr, nullptr};
  const void* requiredFixtureUserData = nullptr;  // null = any
  const void* requiredOwner = nullptr;            // the body's user data; null = any
};

// Sensors included, category 0x0001, mask 0xFFFF, nothing else required.
void initRayCastFilter(stcRayCastFilter& filter);
// A null filter accepts everything. Otherwise: sensors only when included; the categories must
// match both ways; none of the ignored bodies; the required user data and owner when set.
bool rayCastFilterAccepts(const b2Fixture* fixture, const stcRayCastFilter* filter);

// Keeps the nearest accepted fixture of a ray without clipping the ray, so every fixture on it is
// offered.
class ShortestRayCastCallBack : public b2RayCastCallback {
 public:
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

  const stcRayCastFilter* filter = nullptr;
  b2Vec2 start{0.0f, 0.0f};  // metres
  float nearest = 0.0f;      // metres
  int count = 0;
  b2Fixture* fixture = nullptr;
  b2Vec2 point{0.0f, 0.0f};  // pixels
  b2Vec2 normal{0.0f, 0.0f};
  float fraction = 0.0f;
};

// The caller provides arrays of at least 128 entries (either may be null).
struct stcAABBQueryResult {
  int count = 0;
  b2Body** bodies = nullptr;
  b2Fixture** fixtures = nullptr;
};

constexpr int kAABBQueryCapacity = 128;

class AABBCallback : public b2QueryCallback {
 public:
  bool ReportFixture(b2Fixture* fixture) override;

  stcAABBQueryResult* result = nullptr;
  int capacity = kAABBQueryCapacity;
  const stcRayCastFilter* filter = nullptr;
};

// Casts (x0, y0)-(x1, y1) with no filter; true when anything was hit, with its point in pixels.
// A ray of length 0 hits nothing.
bool rayCastClosestPoint(b2Vec2& outPoint, clsBox2DWorld& world, float x0, float y0, float x1, float y1);
// True when a fixture that the filter accepts lies on the ray. A ray of length 0 hits nothing.
bool rayCastTest(clsBox2DWorld& world, float x0, float y0, float x1, float y1, const stcRayCastFilter* filter);
// Eight rays over the rectangle: its four edges, its two diagonals and its two middle lines
// (midpoints in integers, truncated); a ray whose ends coincide is lengthened by 1 pixel in y.
// True at the first ray with an accepted fixture.
bool rayCastRect(clsBox2DWorld& world, const stcRayCastFilter* filter, int x0, int y0, int x1, int y1);
// Every fixture whose box overlaps the box given by its upper and lower corners in integer pixels,
// up to 128.
void queryAABB(stcAABBQueryResult& result, clsBox2DWorld& world, int upperX, int upperY, int lowerX, int lowerY);

}  // namespace Tavrin
