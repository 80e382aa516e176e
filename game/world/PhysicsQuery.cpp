/*
 * Answers ray and box queries by turning pixels into metres, handing Box2D a callback and reading
 * back what it kept. Rays go through castRay, whose callback keeps the nearest fixture that
 * rayCastFilterAccepts lets pass; queryAABB fills the caller's arrays. Each ray needs a new
 * callback, because hit count and nearest distance carry over.
 */
#include "game/world/PhysicsQuery.h"

#include "game/world/Box2DWorld.h"

namespace Tavrin {

namespace {

bool castRay(ShortestRayCastCallBack& callback, clsBox2DWorld& world, float x0, float y0, float x1, float y1) {
  const b2Vec2 p0(x0 / PTM_RATIO, y0 / PTM_RATIO);
  const b2Vec2 p1(x1 / PTM_RATIO, y1 / PTM_RATIO);
  // The library cannot cast a ray without a direction (nor one with a point that is not a number).
  if (!p0.IsValid() || !p1.IsValid() || !(b2DistanceSquared(p0, p1) > 0.0f)) return false;
  // ReportFixture measures from start, so it must be set before the cast.
  callback.start = p0;
  world.world().RayCast(&callback, p0, p1);
  return callback.count > 0;
}

}  // namespace

void initRayCastFilter(stcRayCastFilter& filter) { filter = stcRayCastFilter{}; }

bool rayCastFilterAccepts(const b2Fixture* fixture, const stcRayCastFilter* filter) {
  if (filter == nullptr) return true;
  if (fixture->IsSensor() && filter->includeSensors == 0) return false;
  const b2Filter& data = fixture->GetFilterData();
  // With filter category 0x0001 and mask 0xFFFF, a fixture of category 0x0004 and mask 0x0002 is
  // refused, as 0x0002 & 0x0001 is 0. The group index plays no part.
  if ((data.maskBits & filter->category) == 0 || (data.categoryBits & filter->mask) == 0) return false;
  const b2Body* body = fixture->GetBody();
  for (const b2Body* ignored : filter->ignoreBodies) {
    if (ignored != nullptr && ignored == body) return false;
  }
  if (filter->requiredFixtureUserData != nullptr && filter->requiredFixtureUserData != getFixtureUserData(fixture)) {
    return false;
  }
  if (filter->requiredOwner != nullptr && filter->requiredOwner != getBodyUserData(body)) return false;
  return true;
}

float ShortestRayCastCallBack::ReportFixture(b2Fixture* hit, const b2Vec2& hitPoint, const b2Vec2& hitNormal,
                                             float hitFraction) {
  const float d = b2Distance(start, hitPoint);
  // Fixtures come in no set order. The count test lets the first hit in while nearest is still 0;
  // hits at 5, 7 and 3 metres leave nearest 3 and count 2. At equal distance the later one wins.
  if (count > 0 && d > nearest) return 1.0f;
  if (!rayCastFilterAccepts(hit, filter)) return 1.0f;
  nearest = d;
  fixture = hit;
  point = PTM_RATIO * hitPoint;
  normal = hitNormal;
  fraction = hitFraction;
  ++count;
  return 1.0f;
}

bool AABBCallback::ReportFixture(b2Fixture* fixture) {
  if (result == nullptr || !rayCastFilterAccepts(fixture, filter)) return true;
  if (result->count >= capacity) return false;
  if (result->bodies != nullptr) result->bodies[result->count] = fixture->GetBody();
  if (result->fixtures != nullptr) result->fixtures[result->count] = fixture;
  ++result->count;
  // False ends the query: at capacity 128, the fixture stored at index 127 is the last.
  return result->count < capacity;
}

bool rayCastClosestPoint(b2Vec2& outPoint, clsBox2DWorld& world, float x0, float y0, float x1, float y1) {
  ShortestRayCastCallBack callback;
  if (!castRay(callback, world, x0, y0, x1, y1)) return false;
  outPoint = callback.point;
  return true;
}

bool rayCastTest(clsBox2DWorld& world, float x0, float y0, float x1, float y1, const stcRayCastFilter* filter) {
  ShortestRayCastCallBack callback;
  callback.filter = filter;
  return castRay(callback, world, x0, y0, x1, y1);
}

bool rayCastRect(clsBox2DWorld& world, const stcRayCastFilter* filter, int x0, int y0, int x1, int y1) {
  const int xm = (x0 + x1) / 2;
  const int ym = (y0 + y1) / 2;
  const int rays[8][4] = {
      {x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0},
      {x0, y0, x1, y1}, {x1, y0, x0, y1}, {x0, ym, x1, ym}, {xm, y0, xm, y1},
  };
  for (const auto& ray : rays) {
    // With x0 = x1 = 10 and y from 0 to 20, the first edge is (10, 0)-(10, 0), which would hit
    // nothing; it is cast to (10, 1).
    const int endY = ray[0] == ray[2] && ray[1] == ray[3] ? ray[3] + 1 : ray[3];
    if (rayCastTest(world, static_cast<float>(ray[0]), static_cast<float>(ray[1]), static_cast<float>(ray[2]),
                    static_cast<float>(endY), filter)) {
      return true;
    }
  }
  return false;
}

void queryAABB(stcAABBQueryResult& result, clsBox2DWorld& world, int upperX, int upperY, int lowerX, int lowerY) {
  b2AABB box;
  box.lowerBound.Set(static_cast<float>(lowerX) / PTM_RATIO, static_cast<float>(lowerY) / PTM_RATIO);
  box.upperBound.Set(static_cast<float>(upperX) / PTM_RATIO, static_cast<float>(upperY) / PTM_RATIO);
  AABBCallback callback;
  // The count is not reset: a result that comes in with 100 takes 28 more. Without a filter,
  // sensors are listed too.
  callback.result = &result;
  world.world().QueryAABB(&callback, box);
}

}  // namespace Tavrin
