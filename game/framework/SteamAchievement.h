#pragma once
// Steam achievements: the 28 achievements of the game, reported to the Steam client when their game
// flags (6001 + index) are set.
//
// Threads: everything here runs on the main thread; the callback handlers run inside the frame
// loop's callback run (steamRunCallbacks).
#include <cstdint>
#include <memory>

#include "platform/kernel/DebugOutput.h"
#include "platform/steam/SteamClient.h"

namespace Tavrin {

// One achievement as the game knows it; name, description and achieved are read from Steam when
// the statistics arrive.
struct stcSteamAchievementRecord {
  int index;
  const char* apiName;
  char name[128];
  char description[256];
  bool achieved;
};

class clsSteamAchievement {
 public:
  static constexpr int kRecordCount = 28;

  // Registers the three callbacks, fills the records (empty texts, not achieved), takes the game id
  // from the Steam utilities and, when the user is logged on, requests the current statistics.
  clsSteamAchievement();
  // Unregisters the callbacks that are still registered: stored-achievement, stats-stored,
  // stats-received.
  ~clsSteamAchievement();
  clsSteamAchievement(const clsSteamAchievement&) = delete;
  clsSteamAchievement& operator=(const clsSteamAchievement&) = delete;

  // Callback handlers; each ignores a message of another game id.
  void onUserStatsReceived(const platform::steam::UserStatsReceived& message);
  void onUserStatsStored(const platform::steam::UserStatsStored& message);
  void onAchievementStored(const platform::steam::UserAchievementStored& message);

  // Sets and stores the achievement of the record with this index; nothing when no record has it.
  // Before the statistics have arrived the achievement is kept and sent when they arrive. The store
  // is written, and said, at the next callback run: its lines pass the debug-output gate of the
  // thread that asked (a script's log bound, whose flags a script may set on every frame) when all
  // the stores since the last run were asked through that one gate.
  void unlock(int index);
  // The gate the lines of the next callback run pass, and forgets it (the run serves every store
  // asked for so far).
  std::weak_ptr<platform::DebugOutputGate> takeStoreAsker();

  std::uint64_t gameId() const { return gameId_; }
  const stcSteamAchievementRecord* records() const { return records_; }
  int recordCount() const { return recordCount_; }
  bool statsReceived() const { return statsReceived_ != 0; }
  bool isPending(int index) const;

 private:
  platform::steam::CallbackHandle statsReceivedCallback_ = 0;
  platform::steam::CallbackHandle statsStoredCallback_ = 0;
  platform::steam::CallbackHandle achievementStoredCallback_ = 0;
  std::uint64_t gameId_ = 0;
  stcSteamAchievementRecord* records_ = nullptr;
  int recordCount_ = kRecordCount;
  std::uint8_t statsReceived_ = 0;
  stcSteamAchievementRecord recordData_[kRecordCount];
  // Earned before the statistics arrived; sent by onUserStatsReceived.
  bool pending_[kRecordCount] = {};
  // Who asked for the stores since the last callback run (see unlock).
  std::weak_ptr<platform::DebugOutputGate> storeAsker_;
  bool storeAsked_ = false;
};

// The Steam holder: what the start-up achieved and the achievement object. All zero before
// steamStartup; owned by the main function (through getSteamAchievements).
struct stcSteamHolder {
  std::uint8_t started = 0;            // the Steam client was started
  std::uint8_t controllerStarted = 0;  // the controller interface's initialisation succeeded
  std::uint8_t shutDown = 0;           // steamShutdown has run
  clsSteamAchievement* achievements = nullptr;

  // Called by the flag interface with flag number - 6001 when an achievement flag is first set.
  // Indexes without a record (negative, 28 and up) do nothing.
  void unlockSteamAchievement(int index);
};

// The one holder of the game, built on first use with every field zero.
stcSteamHolder& getSteamAchievements();

// Starts the Steam client, puts the overlay's notifications top right, creates the achievement
// object when there is none and starts the controller interface. Without a Steam client the game
// runs on: the object exists but no statistics arrive, so nothing is reported.
void steamStartup(stcSteamHolder& holder);
// The frame loop's step: runs the Steam callbacks while the achievement object exists.
void steamRunCallbacks(stcSteamHolder& holder);
// Stops the controller interface and the client, deletes the achievement object and sets shutDown.
void steamShutdown(stcSteamHolder& holder);

// Shuts Steam down when it runs and leaves the holder as on first use.
void resetSteamState();

}  // namespace Tavrin
