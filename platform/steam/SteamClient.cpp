#include "platform/steam/SteamClient.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/kernel/DebugOutput.h"
#include "platform/kernel/File.h"
#include "platform/steam/AchievementStore.h"

namespace platform::steam {

namespace {

constexpr int kDefaultOverlayPosition = 3;  // bottom right, as the client starts

struct Registration {
  CallbackHandle handle = 0;
  int callbackId = 0;
  std::function<void(const void*)> handler;
};

// Everything of the client; main thread only (see the header).
struct ClientState {
  bool running = false;
  bool failInit = false;
  int overlayPosition = kDefaultOverlayPosition;
  bool statsRequested = false;
  bool statsLoaded = false;
  bool storeQueued = false;
  // The last write failed: the client writes once more when it stops.
  bool storeFailed = false;
  // The store as read from the file plus what was set since; keyed by API name.
  std::map<std::string, AchievementEntry> achievements;
  // Achievements set since the last successful write, for the achievement-stored callbacks.
  std::vector<std::string> unstored;
  // The file could not be read: before it is replaced it is kept under asidePath.
  bool keepFileAside = false;
  std::string asidePath;
};

ClientState g_client;
std::vector<Registration> g_registrations;
CallbackHandle g_lastHandle = 0;

Utils g_utils;
User g_user;
UserStats g_userStats;
Controller g_controller;

std::string storePath() { return kAchievementStoreFile; }
// Each copy kept aside by earlier runs may be the only copy of some achievements.
std::string freeAsidePath() { return platform::freeAsidePath(storePath()); }

void report(const std::string& text) { outputDebugString(text + "\n"); }

template <class Message>
void deliver(const Message& message) {
  // Handlers may unregister handlers: look each one up again before calling it.
  std::vector<CallbackHandle> handles;
  for (const Registration& registration : g_registrations) {
    if (registration.callbackId == Message::kCallbackId) handles.push_back(registration.handle);
  }
  for (CallbackHandle handle : handles) {
    std::function<void(const void*)> handler;
    for (const Registration& registration : g_registrations) {
      if (registration.handle == handle) handler = registration.handler;
    }
    if (handler) handler(&message);
  }
}

void loadStore() {
  std::vector<AchievementEntry> entries;
  std::string error;
  const std::string path = storePath();
  switch (loadAchievementStore(path, entries, error)) {
    case StoreLoadResult::Loaded: break;
    case StoreLoadResult::Missing:
      report("achievement store \"" + path + "\" not found; the achievements start empty");
      break;
    case StoreLoadResult::Unreadable:
      g_client.asidePath = freeAsidePath();
      report("achievement store \"" + path + "\" cannot be read (" + error +
             "); the achievements start empty and the file is kept as \"" + g_client.asidePath +
             "\" at the next store");
      g_client.keepFileAside = true;
      break;
    case StoreLoadResult::Damaged:
      g_client.asidePath = freeAsidePath();
      report("achievement store \"" + path + "\" is damaged (" + error +
             "); the achievements start empty and the file is kept as \"" + g_client.asidePath +
             "\" at the next store");
      g_client.keepFileAside = true;
      break;
  }
  g_client.achievements.clear();
  for (AchievementEntry& entry : entries) {
    std::string name = entry.apiName;
    g_client.achievements.emplace(std::move(name), std::move(entry));
  }
}

bool writeStore() {
  const std::string path = storePath();
  if (g_client.keepFileAside) {
    // Taken since the start (another run kept its damaged file there): the next free name.
    if (g_client.asidePath.empty() || nameTaken(g_client.asidePath)) g_client.asidePath = freeAsidePath();
    if (g_client.asidePath.empty()) {
      report("achievement store \"" + path + "\" not written: every name to keep the unreadable file under is taken");
      return false;
    }
    if (!renameFile(path, g_client.asidePath) && lastFileError() != ENOENT) {
      report("achievement store \"" + path + "\" not written: keeping the unreadable file as \"" + g_client.asidePath +
             "\" failed (" + std::strerror(lastFileError()) + ")");
      return false;
    }
    g_client.keepFileAside = false;
  }
  std::vector<AchievementEntry> entries;
  entries.reserve(g_client.achievements.size());
  for (const auto& [name, entry] : g_client.achievements) entries.push_back(entry);
  std::string error;
  const std::string text = formatAchievementStore(std::move(entries));
  if (!replaceFile(path, text.data(), text.size(), &error)) {
    report("achievement store \"" + path + "\" not written (" + error + "); the previous file is unchanged");
    return false;
  }
  return true;
}

}  // namespace

bool init() {
  if (g_client.failInit) return false;
  g_client.running = true;
  return true;
}

void shutdown() {
  if (!g_client.running) return;
  if (g_client.storeQueued || g_client.storeFailed) writeStore();
  const bool failInit = g_client.failInit;
  g_client = ClientState{};
  g_client.failInit = failInit;
}

bool isRunning() { return g_client.running; }

void runCallbacks() {
  if (!g_client.running) return;
  const std::uint64_t gameId = kAppId;
  // Only the work queued before this run is served; handlers queue work for the next one.
  const bool statsRequested = std::exchange(g_client.statsRequested, false);
  const bool storeQueued = std::exchange(g_client.storeQueued, false);
  if (statsRequested) {
    if (!g_client.statsLoaded) loadStore();
    g_client.statsLoaded = true;
    deliver(UserStatsReceived{gameId, kResultOk});
  }
  if (storeQueued && g_client.running) {
    std::vector<std::string> stored = std::move(g_client.unstored);
    g_client.unstored.clear();
    g_client.storeFailed = !writeStore();
    if (g_client.storeFailed) {
      // Kept for the next store (or the write at shut-down), which writes them again.
      g_client.unstored.insert(g_client.unstored.begin(), stored.begin(), stored.end());
      deliver(UserStatsStored{gameId, kResultFail});
      return;
    }
    deliver(UserStatsStored{gameId, kResultOk});
    for (std::string& name : stored) deliver(UserAchievementStored{gameId, std::move(name)});
  }
}

CallbackHandle registerCallbackById(int callbackId, std::function<void(const void*)> handler) {
  const CallbackHandle handle = ++g_lastHandle;
  g_registrations.push_back({handle, callbackId, std::move(handler)});
  return handle;
}

void unregisterCallback(CallbackHandle handle) {
  std::erase_if(g_registrations, [handle](const Registration& registration) { return registration.handle == handle; });
}

bool isCallbackRegistered(CallbackHandle handle) {
  for (const Registration& registration : g_registrations) {
    if (registration.handle == handle) return true;
  }
  return false;
}

std::uint32_t Utils::appId() const { return kAppId; }
void Utils::setOverlayNotificationPosition(int position) { g_client.overlayPosition = position; }
int Utils::overlayNotificationPosition() const { return g_client.overlayPosition; }

bool User::loggedOn() const { return g_client.running; }

bool UserStats::requestCurrentStats() {
  g_client.statsRequested = true;
  return true;
}

bool UserStats::getAchievement(const std::string& apiName, bool& achieved) const {
  if (!g_client.statsLoaded || !isValidApiName(apiName)) return false;
  const auto found = g_client.achievements.find(apiName);
  achieved = found != g_client.achievements.end() && found->second.achieved;
  return true;
}

std::string UserStats::getAchievementDisplayAttribute(const std::string& apiName, const std::string& key) const {
  if (!g_client.statsLoaded || !isValidApiName(apiName)) return {};
  const auto found = g_client.achievements.find(apiName);
  if (key == "name") {
    return found != g_client.achievements.end() && !found->second.displayName.empty() ? found->second.displayName
                                                                                      : apiName;
  }
  if (key == "desc") {
    return found != g_client.achievements.end() && !found->second.description.empty() ? found->second.description
                                                                                      : apiName;
  }
  if (key == "hidden") return "0";
  return {};
}

bool UserStats::setAchievement(const std::string& apiName) {
  if (!g_client.statsLoaded || !isValidApiName(apiName)) return false;
  // The store holds at most kMaxAchievementEntries; a new name beyond them could not be written.
  if (!g_client.achievements.contains(apiName) && g_client.achievements.size() >= kMaxAchievementEntries) return false;
  AchievementEntry& entry = g_client.achievements[apiName];
  entry.apiName = apiName;
  if (!entry.achieved) {
    entry.achieved = true;
    g_client.unstored.push_back(apiName);
  }
  return true;
}

bool UserStats::storeStats() {
  if (!g_client.statsLoaded) return false;
  g_client.storeQueued = true;
  return true;
}

bool Controller::init() { return true; }
bool Controller::shutdown() { return true; }

Utils* utils() { return g_client.running ? &g_utils : nullptr; }
User* user() { return g_client.running ? &g_user : nullptr; }
UserStats* userStats() { return g_client.running ? &g_userStats : nullptr; }
Controller* controller() { return g_client.running ? &g_controller : nullptr; }

void failInitForTesting(bool fail) { g_client.failInit = fail; }

}  // namespace platform::steam
