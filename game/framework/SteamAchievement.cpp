/*
 * Reports earned achievements to the Steam client. The achievement object registers its callbacks
 * and requests the user's statistics; until these arrive, unlock only marks an achievement as
 * pending, and onUserStatsReceived later sends the marked ones. After that unlock sets and stores
 * at once. steamStartup creates the object, steamRunCallbacks has to be called regularly for the
 * replies to be handled, and steamShutdown deletes the object.
 */
#include "game/framework/SteamAchievement.h"

#include <cstring>
#include <string>
#include <utility>

#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

using Dovk::Core::debugPrintf;

namespace {

// In index order: game flag 6001 + index earns the achievement.
constexpr const char* kApiNames[clsSteamAchievement::kRecordCount] = {
    "TROPHY_TIME_ATTACK_TOTAL_1",
    "TROPHY_DEFEAT_VIOLA",
    "TROPHY_BLOOD_MEMORY_ALL",
    "TROPHY_DEATH_100",
    "TROPHY_COLLECTION_COMPLETE",
    "TROPHY_TIME_ATTACK_TOTAL_2",
    "TROPHY_DEFEAT_BLAN",
    "TROPHY_BLOOD_MEMORY_10",
    "TROPHY_TIME_ATTACK_BLAN",
    "TROPHY_HIGHEST",
    "TROPHY_RESCUE_TAVRIN",
    "TROPHY_CLEAR_LAST_AREA",
    "TROPHY_AIR_RIDE",
    "TROPHY_CLEAR_CLOCK_TOWER",
    "TROPHY_CLEAR_LIBRARY",
    "TROPHY_RED_MOON",
    "TROPHY_DEATH_30",
    "TROPHY_TIME_ATTACK_TOTAL_3",
    "TROPHY_BLOOD_MEMORY_5",
    "TROPHY_TIME_ATTACK_LAST_AREA_2",
    "TROPHY_THROW_100",
    "TROPHY_THROW_DEATH",
    "TROPHY_CAT",
    "TROPHY_SHOOT_TAVRIN",
    "TROPHY_CLEAR_COURTYARD",
    "TROPHY_CLEAR_ARMORY",
    "TROPHY_CLEAR_JAIL",
    "TROPHY_DEATH_10",
};

// Copies at most size - 1 bytes and always ends the text.
template <std::size_t N>
void copyText(char (&target)[N], const std::string& text) {
  // One byte is kept for the terminator: a text of 200 bytes going into char[128] is cut to 127
  // bytes, with the zero at position 127.
  const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

}  // namespace

clsSteamAchievement::clsSteamAchievement() {
  using namespace platform::steam;
  // The three handlers capture this, so the object must stay at its address while they are
  // registered; the destructor unregisters them before the object goes.
  statsReceivedCallback_ =
      registerCallback<UserStatsReceived>([this](const UserStatsReceived& message) { onUserStatsReceived(message); });
  statsStoredCallback_ =
      registerCallback<UserStatsStored>([this](const UserStatsStored& message) { onUserStatsStored(message); });
  achievementStoredCallback_ = registerCallback<UserAchievementStored>(
      [this](const UserAchievementStored& message) { onAchievementStored(message); });

  for (int i = 0; i < kRecordCount; ++i) {
    stcSteamAchievementRecord& record = recordData_[i];
    record.index = i;
    record.apiName = kApiNames[i];
    record.name[0] = '\0';
    record.description[0] = '\0';
    record.achieved = false;
  }
  records_ = recordData_;

  // Without the utilities the id stays 0, and the handlers then drop messages that carry another
  // id.
  if (Utils* steamUtils = utils()) gameId_ = steamUtils->appId();
  UserStats* stats = userStats();
  User* steamUser = user();
  // Until a successful reply arrives, unlock keeps marking achievements as pending.
  if (stats != nullptr && steamUser != nullptr && steamUser->loggedOn()) stats->requestCurrentStats();
}

clsSteamAchievement::~clsSteamAchievement() {
  for (platform::steam::CallbackHandle* handle :
       {&achievementStoredCallback_, &statsStoredCallback_, &statsReceivedCallback_}) {
    if (platform::steam::isCallbackRegistered(*handle)) platform::steam::unregisterCallback(*handle);
    *handle = 0;
  }
}

void clsSteamAchievement::onUserStatsReceived(const platform::steam::UserStatsReceived& message) {
  if (message.gameId != gameId_) return;
  // A failed request leaves statsReceived_ at 0, so the pending marks are kept.
  if (message.result != platform::steam::kResultOk) {
    debugPrintf("RequestStats - failed, %d\n", message.result);
    return;
  }
  debugPrintf("Received stats and achievements from Steam\n");
  statsReceived_ = 1;
  platform::steam::UserStats* stats = platform::steam::userStats();
  if (stats == nullptr) return;
  for (int i = 0; i < recordCount_; ++i) {
    stcSteamAchievementRecord& record = records_[i];
    stats->getAchievement(record.apiName, record.achieved);
    copyText(record.name, stats->getAchievementDisplayAttribute(record.apiName, "name"));
    copyText(record.description, stats->getAchievementDisplayAttribute(record.apiName, "desc"));
  }
  // Achievements earned while the statistics were on their way are sent now, in one store.
  bool sent = false;
  // Three pending achievements make three setAchievement calls but one storeStats; with none
  // pending nothing is stored. This store does not touch the asker that unlock records.
  for (int i = 0; i < recordCount_; ++i) {
    if (!pending_[i]) continue;
    pending_[i] = false;
    stats->setAchievement(records_[i].apiName);
    sent = true;
  }
  if (sent) stats->storeStats();
}

void clsSteamAchievement::onUserStatsStored(const platform::steam::UserStatsStored& message) {
  if (message.gameId != gameId_) return;
  if (message.result == platform::steam::kResultOk) {
    debugPrintf("Stored stats for Steam\n");
  } else {
    debugPrintf("StatsStored - failed, %d\n", message.result);
  }
}

void clsSteamAchievement::onAchievementStored(const platform::steam::UserAchievementStored& message) {
  if (message.gameId != gameId_) return;
  debugPrintf("Stored Achievement for Steam\n");
}

// Game flag 6002 arrives as index 1, which is TROPHY_DEFEAT_VIOLA. The search turns the index into
// a position in records_, which also addresses pending_, and rejects values such as -1 or 28.
void clsSteamAchievement::unlock(int index) {
  int found = -1;
  for (int i = 0; i < recordCount_; ++i) {
    if (records_[i].index == index) found = i;
  }
  if (found < 0) return;
  if (!statsReceived_) {
    pending_[found] = true;
    return;
  }
  platform::steam::UserStats* stats = platform::steam::userStats();
  if (stats == nullptr) return;
  stats->setAchievement(records_[found].apiName);
  stats->storeStats();
  // Held weakly, so remembering the asker does not keep its gate alive until the next callback
  // run.
  const std::weak_ptr<platform::DebugOutputGate> asker = platform::threadDebugOutputGateRef();
  // Two weak pointers share an owner when neither orders before the other, a test that also works
  // for empty or expired ones. After gates A and B the asker is empty while storeAsked_ stays
  // true, so another request from A differs from it and leaves it empty.
  if (!storeAsked_) {
    storeAsker_ = asker;
    storeAsked_ = true;
  } else if (storeAsker_.owner_before(asker) || asker.owner_before(storeAsker_)) {
    // Asked through several gates: the lines are no one asker's.
    storeAsker_.reset();
  }
}

std::weak_ptr<platform::DebugOutputGate> clsSteamAchievement::takeStoreAsker() {
  // Clearing the flag lets the next unlock record its gate as a first asker again.
  storeAsked_ = false;
  return std::exchange(storeAsker_, {});
}

bool clsSteamAchievement::isPending(int index) const { return index >= 0 && index < kRecordCount && pending_[index]; }

void stcSteamHolder::unlockSteamAchievement(int index) {
  // The pointer is null before steamStartup and after steamShutdown; an unlock then is dropped,
  // not kept as pending.
  if (achievements != nullptr) achievements->unlock(index);
}

stcSteamHolder& getSteamAchievements() {
  static stcSteamHolder holder;
  return holder;
}

void steamStartup(stcSteamHolder& holder) {
  if (platform::steam::init()) {
    holder.started = 1;
  } else {
    debugPrintf("Steam could not be started; achievements are not reported\n");
  }
  if (platform::steam::Utils* steamUtils = platform::steam::utils()) steamUtils->setOverlayNotificationPosition(1);
  // Created after the client's start because the constructor asks Steam for the utilities,
  // statistics and user. An existing object is kept, so a second start does not register its
  // callbacks twice.
  if (holder.achievements == nullptr) holder.achievements = new clsSteamAchievement;
  platform::steam::Controller* steamController = platform::steam::controller();
  holder.controllerStarted = steamController != nullptr && steamController->init() ? 1 : 0;
}

void steamRunCallbacks(stcSteamHolder& holder) {
  if (holder.achievements == nullptr) return;
  // The asker is taken before the callbacks run, so an unlock made by one of them counts towards
  // the next run. The gate stays in force until this function returns.
  const platform::HeldThreadDebugOutputGate gate(holder.achievements->takeStoreAsker());
  platform::steam::runCallbacks();
}

void steamShutdown(stcSteamHolder& holder) {
  // The controller interface is stopped while the client is still up. Zeroing both flags
  // afterwards keeps a second call from stopping either again.
  if (holder.controllerStarted) {
    if (platform::steam::Controller* steamController = platform::steam::controller()) steamController->shutdown();
  }
  if (holder.started) platform::steam::shutdown();
  holder.controllerStarted = 0;
  holder.started = 0;
  if (holder.achievements != nullptr) {
    delete holder.achievements;
    // The null pointer is what makes later unlocks and callback runs do nothing.
    holder.achievements = nullptr;
  }
  holder.shutDown = 1;
}

void resetSteamState() {
  stcSteamHolder& holder = getSteamAchievements();
  if (holder.started != 0 || holder.achievements != nullptr) steamShutdown(holder);
  // Assigned only after the shutdown, which needs the old pointer to delete the object; this also
  // clears the shutDown mark just set.
  holder = stcSteamHolder{};
}

}  // namespace Tavrin
