#pragma once
// Stand-in for the Steam client interface: client start-up and shut-down, the once-per-frame
// callback run, the utilities, user, user-statistics and controller interfaces the game uses, and
// the callbacks of the statistics. Achievements live in the local store file (AchievementStore.h).
//
// As with the real client, statistics arrive asynchronously: requestCurrentStats only queues the
// request; the first runCallbacks after it reads the store and delivers UserStatsReceived. Likewise
// storeStats queues a store; the next runCallbacks writes the file and delivers UserStatsStored and
// one UserAchievementStored per achievement newly stored. Work that a callback handler queues is
// served by the following run.
//
// There is no server and no application configuration: every valid API name is an achievement of
// the one application, and an achievement without display texts in the store answers its API name
// as its display name and description.
//
// Threads: all calls, registrations and handlers belong to one thread (the main thread); handlers
// run only inside runCallbacks.
#include <cstdint>
#include <functional>
#include <string>

namespace platform::steam {

// The application id the stand-in reports; a game id is this value widened to 64 bits.
inline constexpr std::uint32_t kAppId = 480;

// Result codes of the callbacks, with the client's numbers.
inline constexpr int kResultOk = 1;
inline constexpr int kResultFail = 2;

// Callback messages; kCallbackId is the identifier handlers are registered under.
struct UserStatsReceived {
  static constexpr int kCallbackId = 1101;
  std::uint64_t gameId = 0;
  int result = 0;
};
struct UserStatsStored {
  static constexpr int kCallbackId = 1102;
  std::uint64_t gameId = 0;
  int result = 0;
};
struct UserAchievementStored {
  static constexpr int kCallbackId = 1103;
  std::uint64_t gameId = 0;
  std::string achievementName;
};

// Starts the client: true when it runs (also when it already ran). Fails only when a test asks.
bool init();
// Stops the client. A store queued but not yet run, or one whose write failed, is written first
// (without callbacks); the statistics read are forgotten. Registrations stay.
void shutdown();
bool isRunning();
// Serves the queued stats request and store and delivers their callbacks to the handlers
// registered at the moment each is delivered. Does nothing while the client is not running.
void runCallbacks();

// Handlers are registered by callback id and stay until unregistered, across client restarts.
// A handle is never 0; unregistering 0 or an unknown handle does nothing. A handler may unregister
// handlers (also itself); an unregistered handler is not called again, even in the same run.
using CallbackHandle = std::uint32_t;
CallbackHandle registerCallbackById(int callbackId, std::function<void(const void* message)> handler);
void unregisterCallback(CallbackHandle handle);
bool isCallbackRegistered(CallbackHandle handle);

template <class Message>
CallbackHandle registerCallback(std::function<void(const Message&)> handler) {
  return registerCallbackById(Message::kCallbackId, [handler = std::move(handler)](const void* message) {
    handler(*static_cast<const Message*>(message));
  });
}

class Utils {
 public:
  std::uint32_t appId() const;
  // Corner of the overlay's notifications: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
  void setOverlayNotificationPosition(int position);
  int overlayNotificationPosition() const;
};

class User {
 public:
  bool loggedOn() const;
};

class UserStats {
 public:
  // Queues the request of the user's statistics (true). The store file is read by the first run
  // after the first request of a client session; later requests only deliver UserStatsReceived
  // again.
  bool requestCurrentStats();
  // The achieved state of an achievement; false (achieved untouched) before the statistics have
  // arrived or for an invalid API name.
  bool getAchievement(const std::string& apiName, bool& achieved) const;
  // "name", "desc" or "hidden" of an achievement ("hidden" is always "0"); an empty text before the
  // statistics have arrived, for an invalid API name or an unknown key.
  std::string getAchievementDisplayAttribute(const std::string& apiName, const std::string& key) const;
  // Marks an achievement achieved in memory; false before the statistics have arrived, for an
  // invalid API name or for a new name when the store is full. Only storeStats makes it permanent.
  bool setAchievement(const std::string& apiName);
  // Queues writing the statistics; false before the statistics have arrived.
  bool storeStats();
};

class Controller {
 public:
  // The stand-in reads no controllers through this interface; both only report success.
  bool init();
  bool shutdown();
};

// The interfaces while the client runs, nullptr otherwise.
Utils* utils();
User* user();
UserStats* userStats();
Controller* controller();

// Makes the following init calls fail while set (tests of a game without Steam).
void failInitForTesting(bool fail);

}  // namespace platform::steam
