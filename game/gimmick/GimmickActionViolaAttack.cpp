// The boss Viola's attack tables and timeline: the pattern rows of a phase played in table order,
// the timing of each attack kind, and the four kinds' first parts, which start the projectiles.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/framework/GameRandom.h"
#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickBossSupport.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Character.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

// Turns database rows into timed boss attacks. buildPatternList() and findAttackList() must have
// loaded the rows and timing before runAttack() drives the shared boss timeline, which calls back
// into runAttackPart() and from there the handler of attackKind. Each handler compares
// attackCounter with marks computed from the current row, so one call does only what falls due on
// that frame. Projectiles are not moved here: they are prepared, appended to entries and left to
// runEntries(). The time slow depends on an earlier knife attack, since it launches the knives
// still waiting in entries.
constexpr float kViolaAttackPi = std::numbers::pi_v<float>;

constexpr int kViolaBatSlots = 11;
constexpr int kViolaBatFirstId = 3000;
// Eleven slots 10 ids apart fill exactly 110 ids, so groups do not overlap: param 2, slot 3 is
// 3000 + 220 + 30 = 3250. From param 9 on, a group would run into the thorn ids at 4000.
constexpr int kViolaBatGroupIds = 110;
constexpr int kViolaThornFirstId = 4000;
constexpr int kViolaKnifeFirstId = 5000;
// Shared by thorns and knives, again 10 ids apart: 4000 to 4190 and 5000 to 5190.
constexpr int kViolaSlots = 20;
// The knife attack and the time slow: a start sequence of 5800 in the second mark plays the time
// slow's start sequence as it stands.
constexpr int kViolaPlainStartMark = 5800;
// A plain frame count from the start of the part, independent of the row's times. A part that ends
// sooner raises no thorns.
constexpr int kViolaThornRiseFrame = 70;
constexpr int kViolaKnifeEffect = 1500;
constexpr int kViolaKnifeSound = 186;
constexpr int kViolaLaunchEffect = 1600;
constexpr int kViolaLaunchSound = 185;
constexpr int kViolaSlowEffect = 1700;
constexpr int kViolaSlowEndSound = 89;
constexpr float kViolaSlowZoomOut = 1.3f;

// A table row that is missing counts as a row of zeros: no bats, no time slow.
const stcViolaAttackBat kViolaNoBats{};
const stcViolaAttackKnife kViolaNoKnives{};

// mark must be 1 to 6; it indexes the array without a check.
std::int32_t violaMarkTime(const stcViolaAttackPattern& row, int mark) {
  const std::int32_t times[6] = {row.time1, row.time2, row.time3, row.time4, row.time5, row.time6};
  return times[mark - 1];
}

// The frame of mark k (1 to 6): the times up to it added, in units of 2 frames.
int violaMarkFrame(const stcViolaAttackPattern& row, int mark) {
  // 64 bits wide, so six large 32-bit times cannot overflow the sum. With time1 = 30 and time2 =
  // 20, mark 2 is at 50 units, which is frame 100.
  long long sum = 0;
  for (int k = 1; k <= mark; ++k) sum += violaMarkTime(row, k);
  return twoFrameUnits(sum);
}

}  // namespace

// ---- tables ----

void clsGimmickAction_Viola::buildPatternList(int p) {
  patterns.clear();
  for (const stcViolaAttackPattern& row : g_dbTables.violaAttackPattern) {
    // Keeps pointers into the table, so the table must not be rebuilt while patterns is in use.
    if (row.phase == p) patterns.push_back(&row);
  }
  // Left on the last row; with no rows it becomes -1, for which currentPattern() gives null.
  patternIndex = static_cast<int>(patterns.size()) - 1;
  thornRow = nullptr;
  for (const stcViolaAttackThorn& row : g_dbTables.violaAttackThorn) {
    if (row.id == phase) {
      thornRow = &row;
      break;
    }
  }
  // Only reported: thornRow stays null and updateThorn() then counts both rise delays as 0.
  if (thornRow == nullptr) platform::runtimeAssertionReport("0", kGimmickReportSource, kGimmickMissingLine);
  batRow = dbFindViolaAttackBat(phase);
  knifeRow = dbFindViolaAttackKnife(phase);
}

// Copies the first row that matches both keys. Without a match, attackParams and waitTime keep the
// values of the previous attack.
void clsGimmickAction_Viola::findAttackList(int kind, int p) {
  for (const stcViolaAttackList& row : g_dbTables.violaAttackList) {
    if (row.kind == kind && row.phase == p) {
      attackParams = row;
      waitTime = row.waitTime;
      return;
    }
  }
}

// Null for an index outside the list, which includes the -1 of an empty one. The handlers
// dereference the result unchecked and rely on runAttackPart() having tested it.
const stcViolaAttackPattern* clsGimmickAction_Viola::currentPattern() const {
  if (patternIndex < 0 || patternIndex >= static_cast<int>(patterns.size())) return nullptr;
  return patterns[static_cast<std::size_t>(patternIndex)];
}

// ---- timeline ----

bool clsGimmickAction_Viola::runAttack() {
  // Each kind plays its own start sequence when its first part begins.
  const stcBossAttackMoves moves{
      nullptr,
      [this](int part) { return runAttackPart(attackKind, part); },
      [this] { playSequence(kViolaStandSequence); },
      nullptr,
  };
  return bossRunAttackTimeline(attackStep, stateCounter, attackCounter, attackParams, moves);
}

bool clsGimmickAction_Viola::runAttackPart(int kind, int part) {
  if (kind < VIOLA_ATTACK_BATS || kind > VIOLA_ATTACK_TIME_SLOW) return false;
  // All four kinds do their work in the earlier part, so this one is over at once.
  if (part == 2) return true;
  if (!attackCounter.crossed) return false;
  // An attack with no pattern row left to read (its phase's rows are gone) has nothing to play.
  if (currentPattern() == nullptr) return true;
  switch (kind) {
    case VIOLA_ATTACK_BATS: return attackBats(part);
    case VIOLA_ATTACK_THORNS: return attackThorns(part);
    case VIOLA_ATTACK_KNIVES: return attackKnives(part);
    default: return attackTimeSlow(part);
  }
}

// ---- the kinds ----

bool clsGimmickAction_Viola::attackBats(int) {
  const stcViolaAttackPattern& row = *currentPattern();
  if (attackCounter.crossedFrame(0)) playSequence(row.motion);
  if (attackCounter.crossedFrame(violaMarkFrame(row, 1))) {
    // Ends the part before any bat is started, so a row without motion1 brings none.
    if (row.motion1 <= 0) return true;
    playSequence(row.motion1);
    const stcViolaAttackBat& bats = batRow != nullptr ? *batRow : kViolaNoBats;
    const int wanted = std::min(bats.count, kViolaBatSlots);
    // Bats left from earlier attacks count too: the table's count is a total in play, not a number
    // to add. With a count of 5 and 2 still flying, 3 are started.
    int inPlay = static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                                [](const stcViolaEntry& e) { return e.kind == VIOLA_ENTRY_BAT; }));
    // Each slot of the group is tried at most once, in random order; missing and busy ones are
    // passed over.
    std::vector<int> untried;
    for (int r = 0; r < kViolaBatSlots; ++r) untried.push_back(r);
    while (inPlay < wanted && !untried.empty()) {
      const std::size_t pick = static_cast<std::size_t>(gameRand()) % untried.size();
      const int r = untried[pick];
      // Erasing the pick, usable or not, is what guarantees that the loop ends when too few bats
      // are free.
      untried.erase(untried.begin() + static_cast<std::ptrdiff_t>(pick));
      clsMapGimmick_Anime* bat =
          animeGimmick(kViolaBatFirstId + static_cast<long long>(kViolaBatGroupIds) * row.param + 10LL * r);
      if (bat == nullptr || isBusy(bat)) continue;
      appendEntry(bat, VIOLA_ENTRY_BAT, 0.0f);
      ++inPlay;
    }
  }
  // From mark 2, because mark 1 and its sequence were handled above.
  return playMarks(row, 2);
}

bool clsGimmickAction_Viola::attackThorns(int) {
  const stcViolaAttackPattern& row = *currentPattern();
  if (attackCounter.crossedFrame(0)) playSequence(row.motion);
  if (attackCounter.crossedFrame(kViolaThornRiseFrame)) {
    const clsMap* map = ownerMap();
    for (const stcViolaAttackThornPattern& thorn : g_dbTables.violaAttackThornPattern) {
      if (thorn.group != row.param) continue;
      // The first free slot whose gimmick the stage has; none: the row is passed over.
      clsMapGimmick_Anime* slot = nullptr;
      // The search restarts at slot 0 for each row; a slot taken by an earlier row is already busy
      // through its new entry.
      for (int s = 0; s < kViolaSlots && slot == nullptr; ++s) {
        clsMapGimmick_Anime* candidate = animeGimmick(kViolaThornFirstId + 10 * s);
        if (candidate != nullptr && !isBusy(candidate)) slot = candidate;
      }
      if (slot == nullptr) continue;
      // Table coordinates have the opposite sign to world ones. A relative row is then offset from
      // the character: x = 100 with the girl at -500 gives -100 - 500 = -600.
      float x = -static_cast<float>(thorn.x);
      float y = -static_cast<float>(thorn.y);
      if (thorn.relative != 0 && map != nullptr) {
        const clsCharacter* girl = map->girl();
        // The giant stands in while the girl is disabled. With neither present, the row's place is
        // used as an absolute one.
        const clsCharacter* who = girl != nullptr && girl->isDisabled() ? map->giant() : girl;
        if (who != nullptr) {
          x += who->getPosition().x;
          y += who->getPosition().y;
        }
      }
      slot->setPosition(clsVector3{x, y, slot->getPosition().z, 1.0f}, false);
      // The turn is reversed for a gimmick whose record has a positive scaleX: 90 degrees becomes
      // -pi/2 there and +pi/2 otherwise. A missing record counts as positive.
      const float mirror = slot->record_ != nullptr && slot->record_->scaleX <= 0 ? 1.0f : -1.0f;
      slot->setAngle(mirror * static_cast<float>(thorn.angle) * kViolaAttackPi / 180.0f, false, false);
      appendEntry(slot, VIOLA_ENTRY_THORN, 0.0f);
      entries.back().value = thorn.delay;
    }
  }
  // Never on the frame of the first mark, so before the marks, which may end the part.
  if (attackCounter.crossedFrame(twoFrameUnits(static_cast<long long>(row.time1) + 26))) {
    bossShakeCamera(ownerMap(), 10, 60);
  }
  return playMarks(row, 1);
}

bool clsGimmickAction_Viola::attackKnives(int) {
  const stcViolaAttackPattern& row = *currentPattern();
  if (attackCounter.crossedFrame(0)) {
    startDemoScript(kViolaKnifeEvent);
    // Moved past frame 0 so that the event is not started again on the next call.
    bossSetFrame(attackCounter, 1.0f);
  } else if (script && script->isRunning()) {
    // The clock is held until the script ends: the marks count from its end.
    const std::shared_ptr<clsGimmickScript> held = script;
    // Called through a second shared_ptr, so the script object outlives its own update even if
    // that leads to script being reset.
    held->update();
    bossSetFrame(attackCounter, 1.0f);
  } else if (script) {
    // This branch is entered as long as script is set, so it must be let go here or the knives
    // would be placed again on the next frame.
    stopScript();
    int s = 0;
    for (const stcViolaAttackKnifePattern& placing : g_dbTables.violaAttackKnifePattern) {
      // Relies on the table being sorted by ascending group; a matching row after a higher group
      // would never be reached.
      if (placing.group > row.param) break;
      if (placing.group < row.param) continue;
      clsMapGimmick_Anime* knife = nullptr;
      // s carries on from row to row, so each slot is examined once. When the slots run out, the
      // remaining rows are dropped.
      for (; s < kViolaSlots; ++s) {
        knife = animeGimmick(kViolaKnifeFirstId + 10 * s);
        if (knife != nullptr && !knife->isEnable() && !isBusy(knife)) break;
        knife = nullptr;
      }
      if (knife == nullptr) break;
      knife->setGravityScale(0.0f);
      knife->caught_ = 0;
      knife->rotatable = 0;
      // Hers again: one that hit her was hidden in its flight, still counted as the giant's throw.
      knife->setThrown(false);
      if (b2Body* body = knife->getBody()) body->SetFixedRotation(true);
      // Starts from the record's mask, since flight and landing change the current one; the
      // placing row alone decides the ground bit.
      const std::int32_t recordMask = knife->record_ != nullptr ? knife->record_->maskBits : knife->maskBits;
      knife->setMaskBits(static_cast<std::uint16_t>(placing.collideGround != 0 ? (recordMask | kBossMaskGround)
                                                                               : (recordMask & ~kBossMaskGround)));
      bossHide(knife);
      knife->setAnimeSeq(6000);
      knife->setColor(2, 0, true);
      knife->setPositionXY(-static_cast<float>(placing.x), -static_cast<float>(placing.y));
      // The half turn fits the flight, which goes along the knife's angle plus 90 degrees: table
      // angle 0 is stored as 180 and flies at 270, straight down.
      knife->setAngle((static_cast<float>(placing.angle) + 180.0f) * kViolaAttackPi / 180.0f, false, false);
      // The clock starts below zero and updateKnife() shows the knife at frame 0: a delay of 15
      // starts it at -30, so it stays hidden for 30 frames.
      appendEntry(knife, VIOLA_ENTRY_KNIFE, static_cast<float>(twoFrameUnits(-static_cast<long long>(placing.delay))));
      entries.back().row = placing;
      if (++s >= kViolaSlots) break;
    }
    bossSetFrame(attackCounter, 1.0f);
    playSequence(row.motion);
  }
  // Never on the frame of the first mark, so before the marks, which may end the part.
  if (attackCounter.crossedFrame(twoFrameUnits(static_cast<long long>(row.time1) + 50))) {
    (void)playEffect(kViolaKnifeEffect);
    postSoundTableEvent(*boss, kViolaKnifeSound);
  }
  return playMarks(row, 1);
}

bool clsGimmickAction_Viola::attackTimeSlow(int) {
  const stcViolaAttackPattern& row = *currentPattern();
  const stcViolaAttackKnife& knives = knifeRow != nullptr ? *knifeRow : kViolaNoKnives;
  clsMap* map = ownerMap();
  clsMapCamera* camera = map != nullptr ? map->camera() : nullptr;
  if (attackCounter.crossedFrame(0)) {
    bool anyKnife = false;
    for (int s = 0; s < kViolaSlots && !anyKnife; ++s) {
      const clsMapGimmick* knife = stageGimmick(kViolaKnifeFirstId + 10 * s);
      anyKnife = knife != nullptr && knife->isEnable();
    }
    // Nothing to launch.
    if (!anyKnife) return true;
    if (row.motion2 == kViolaPlainStartMark) {
      boss->setAnimeSeq(row.motion);
    } else {
      playSequence(row.motion);
    }
    if (phase != 4 && knives.slowFlag == 1) {
      g_timeChannels[TIME_CHANNEL_A].factor = static_cast<float>(knives.slowFactor);
      // Ends an earlier slow effect before its handle is overwritten.
      stopSlow();
      slowEffect = playEffect(kViolaSlowEffect);
    }
    if (map != nullptr) {
      // The view is made larger, looking higher.
      bossZoomOut(map, kViolaSlowZoomOut);
      map->setDefaultLook(map->defaultLook().x, 200.0f);
      if (camera != nullptr) camera->setLook(-1, clsVector3{map->defaultLook().x, 200.0f, 0.0f, 1.0f}, 30);
    }
  }
  if (attackCounter.crossedFrame(violaMarkFrame(row, 1))) {
    if (row.motion1 <= 0) {
      // The view is normally restored at mark 4, so an end before that has to do it here.
      restoreStageZoom();
      return true;
    }
    playSequence(row.motion1);
  }
  if (attackCounter.crossedFrame(twoFrameUnits(static_cast<long long>(row.time1) + 40))) {
    (void)playEffect(kViolaLaunchEffect);
    postSoundTableEvent(*boss, kViolaLaunchSound);
  }
  if (attackCounter.crossedFrame(violaMarkFrame(row, 2))) {
    if (row.motion2 <= 0) {
      restoreStageZoom();
      return true;
    }
    playSequence(row.motion2);
    for (stcViolaEntry& entry : entries) {
      clsMapGimmick_Anime* object = entry.object;
      if (object == nullptr || object->isDisabled()) continue;
      if (entry.kind == VIOLA_ENTRY_KNIFE) {
        // The entry is changed in place and its clock restarted below zero: a launchDelay of 10
        // gives -20, and updateFlyingKnife() begins at frame 0, then waits for launchTime before
        // the knife moves.
        entry.kind = VIOLA_ENTRY_FLYING_KNIFE;
        bossSetFrame(entry.counter, static_cast<float>(twoFrameUnits(-static_cast<long long>(entry.row.launchDelay))));
        object->setColor(1, 0, true);
      } else if (entry.kind == VIOLA_ENTRY_FLYING_KNIFE && object->getGravityScale() != 0.0f &&
                 (object->getMaskBits() & (kBossMaskGirlReach | kBossMaskGiantReach)) != 0) {
        // Gravity together with a reach bit marks a knife that landed earlier. With an empty mask
        // it falls through the ground, and updateFlyingKnife() hides and finishes it below the
        // map's bottom edge.
        object->setGravityScale(1.0f);
        object->setMaskBits(0);
        object->setColor(2, 0, true);
      }
    }
  }
  if (attackCounter.crossedFrame(violaMarkFrame(row, 3))) {
    if (row.motion3 <= 0) {
      restoreStageZoom();
      return true;
    }
    playSequence(row.motion3);
  }
  if (attackCounter.crossedFrame(violaMarkFrame(row, 4))) {
    postSoundTableEvent(*boss, kViolaSlowEndSound);
    // Unlike at the earlier marks, a missing sequence does not end the part, because mark 5 still
    // has to lift the slow.
    if (row.motion4 > 0) playSequence(row.motion4);
    restoreStageZoom();
  }
  if (attackCounter.crossedFrame(violaMarkFrame(row, 5))) {
    // Comes before the motion5 test, which may end the part with the time factor still lowered.
    if (knives.slowFlag == 1) {
      g_timeChannels[TIME_CHANNEL_A].factor = 1.0f;
      stopSlow();
    }
    if (row.motion5 <= 0) return true;
    playSequence(row.motion5);
  }
  return attackCounter.crossedFrame(violaMarkFrame(row, 6));
}

// ---- shared by the kinds ----

bool clsGimmickAction_Viola::playMarks(const stcViolaAttackPattern& row, int firstMark) {
  int frames[6];
  for (int mark = 1; mark <= 6; ++mark) frames[mark - 1] = violaMarkFrame(row, mark);
  // One fewer than the marks: mark 6 has no sequence of its own.
  const std::int32_t motions[5] = {row.motion1, row.motion2, row.motion3, row.motion4, row.motion5};
  return bossPartMarks(attackCounter, frames, motions, static_cast<std::size_t>(firstMark - 1),
                       [this](std::int32_t motion) { playSequence(motion); });
}

bool clsGimmickAction_Viola::isBusy(const clsObject* object) const {
  // The kind is tested because a finished entry stays in the list until runEntries() removes it,
  // and its gimmick is already free by then.
  return std::any_of(entries.begin(), entries.end(),
                     [object](const stcViolaEntry& e) { return e.object == object && e.kind >= VIOLA_ENTRY_BAT; });
}

void clsGimmickAction_Viola::appendEntry(clsMapGimmick_Anime* object, int kind, float frame) {
  stcViolaEntry entry;
  entry.object = object;
  // Projectile clocks run on channel B, while the time slow sets the factor of channel A. A
  // negative frame acts as a delay before the handler's frame 0.
  entry.counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B], frame);
  entry.kind = kind;
  entries.push_back(entry);
}

}  // namespace Tavrin
