#pragma once
// What the two boss fights (Blan and Viola) share: the clock convention of their states, the
// attack timeline of their attack state, the contacts they look for (a damaging hit, the
// controlled character at a side object), the camera's zoom-out and shake, a thorn's push of the
// giant, and the question for the event that closes the fight. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "game/Database.h"
#include "game/world/FrameCounter.h"

class b2Body;

namespace Tavrin {

class clsCharacter;
class clsMap;
class clsMapGimmick;
class clsMapGimmick_Anime;
class clsObject;
class clsObjectBase;

// Bits of a collision mask the fights change: it meets the ground; the girl's reach (she may take
// or give its colour) and the giant's (he may lift it), the categories of their follower sensors.
constexpr std::uint16_t kBossMaskGround = 0x1;
constexpr std::uint16_t kBossMaskGirlReach = 0x100;
constexpr std::uint16_t kBossMaskGiantReach = 0x200;

// Where a boss reports the event that closes its fight when the demo controller refuses it for
// good.
constexpr unsigned kBossEventRefusedLine = 200;

// The clocks of a boss count on time channel B and every "at frame n" of a fight is the test
// stcFrameCounter::crossedFrame(n): true on the step that crosses into whole frame n, once
// however slowly the channel runs. A clock put on a frame by hand has entered that frame: the
// test of it holds until the next step, which measures from there.
void bossSetFrame(stcFrameCounter& clock, float frame);

// Its animation stands on its end key; false without a gimmick or an animation.
bool bossOnEndKey(const clsMapGimmick_Anime* gimmick);
// Shown and in play, or hidden and out of it; nothing for null.
void bossShow(clsObject* object);
void bossHide(clsObject* object);

// What a boss plays at the steps of the attack timeline.
struct stcBossAttackMoves {
  std::function<void()> start;             // the attack begins (the clocks are already reset)
  std::function<bool(int part)> runPart;   // part 1 or 2 of the attack: true once it is over
  std::function<void()> stand;             // after each part's hold: the boss stands
  std::function<void()> secondPartStarts;  // the second part's delay is over
};

// One frame of the attack state: `step` 0 starts the attack (both clocks on frame 0), 1 runs part
// 1, 2 holds (holdTime), 3 pauses (pauseTime), then with a second motion 4 waits (secondDelay), 5
// runs part 2, 6 holds (secondHoldTime) and 7 ends (endTime); each wait counts on `stateClock`
// in units of 2 frames and ends on the step that crosses into its frame or past it, so a negative
// time cannot hold the boss for ever. `attackClock` is the clock of the parts. True once the
// attack is over (step 8 or beyond).
bool bossRunAttackTimeline(int& step, stcFrameCounter& stateClock, stcFrameCounter& attackClock,
                           const stcBlanAttackList& timing, const stcBossAttackMoves& moves);

// The marks of an attack part, tested on the attack clock (at frame n: crossedFrame(n)): from mark
// `first` on, each mark k before the last plays motions[k] through `play`, or ends the part where
// the table gives none (0 or below); the last mark ends it. `frames` holds the marks' frames, one
// more than `motions`. True once the part is over.
bool bossPartMarks(const stcFrameCounter& attackClock, std::span<const int> frames,
                   std::span<const std::int32_t> motions, std::size_t first,
                   const std::function<void(std::int32_t)>& play);

// The first gimmick that touches the boss's body with a damaging area (hit kind 4 or 2) while it
// has colour (state above 1) and a record, and that `counts` accepts; the boss's fixtures are
// walked in turn, each with the contacts it takes part in. Null when none.
clsMapGimmick* bossDamagingToucher(b2Body* body, const std::function<bool(const clsMapGimmick&)>& counts);
// Some touching contact of the body has a fixture of another body, not `excluded`, whose object
// is `object`.
bool bossBodyTouches(b2Body* body, const clsObjectBase* object, const b2Body* excluded);
// The controlled character (the girl, or the giant when the map says so) touches the side object
// of the boss's half of the arena: `right` while the boss stands at x > 0, else `left`. The boss
// itself as side object counts only when `bossMayBeSide`.
bool bossIsCharacterAtSide(const clsObject* boss, const clsObject* right, const clsObject* left, bool bossMayBeSide);

// Both zoom limits of the map and of every camera list at the map's largest zoom times `factor`:
// the view is made larger until the stage's zoom is restored.
void bossZoomOut(clsMap* map, float factor);
// The camera shakes sideways by 10 pixels.
void bossShakeCamera(clsMap* map, int period, int duration);
// The camera follows the boss, 100 pixels above it, in both character lists.
void bossFollowWithCamera(clsMap* map, clsObject* boss);

// A thorn touching the giant pushes him aside, away from it (3 to the side, 0.5 up), and makes
// him set down what he carries (only the girl when `onlyTheGirl`): the load is put 100 pixels
// above him and thrown up and to the same side.
void bossThornPushesGiant(const clsObject& thorn, clsCharacter& giant, bool onlyTheGirl);

// Asks the demo controller for the event that closes a boss fight (the defeat, or a time
// attack's result). While another event runs the answer is false and the boss asks again on a
// later frame; an event that cannot start at all (no record, flags against it, a script that does
// not load, no demo controller) is reported and the answer is true, as for one that started: the
// fight goes on without it.
bool bossStartClosingEvent(std::int32_t eventId, const std::int32_t* words, clsObject* subject);

}  // namespace Tavrin
