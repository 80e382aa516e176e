#pragma once
// The game's sound layer: starts and stops the sound engine (memory, stream manager and device,
// sound engine, music engine), keeps one file object per sound bank of "data/sound/", loads banks
// from memory after unscrambling them, unloads them after a number of frames, renders audio once
// per frame and hands out sound game-object ids. The free functions post events on the global
// game object 0.
//
// A bank has holders: every loadBank takes one hold on it and every unloadBank gives one back; the
// bank is unloaded only once the last hold is given back, so that one holder (a script) letting go
// of a bank another (the stage) still plays from leaves it loaded.
//
// Threads: main thread only. The window thread suspends and wakes the sound engine directly
// (platform/sound/SoundEngine.h is safe for that); it never touches this layer.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "platform/sound/SoundEngine.h"
#include "source/File/File.h"

namespace Tavrin {

// Sound game-object ids: the most recently freed id is handed out first, else the next new one.
// Id 0 is the global game object and is never handed out.
class clsSoundIdPool {
 public:
  std::uint32_t take();
  void give(std::uint32_t id);
  std::uint32_t nextId() const { return next_; }
  const std::vector<std::uint32_t>& freed() const { return freed_; }

 private:
  std::vector<std::uint32_t> freed_;
  std::uint32_t next_ = 0;
};

// The stream device's file side: banks come from memory, so it only keeps the base path.
class clsSoundBankIo {
 public:
  [[nodiscard]] bool init(platform::sound::SoundEngine& engine, const platform::sound::DeviceSettings& settings);
  void term(platform::sound::SoundEngine& engine);
  void setBasePath(const std::string& path) { basePath_ = path; }
  const std::string& basePath() const { return basePath_; }

 private:
  std::string basePath_;
  bool device_ = false;
};

struct stcPendingUnload {
  std::string name;
  int frames = 0;
};

class clsSoundManager {
 public:
  static constexpr const char* kBankFolder = "data/sound/";
  // The bank files, opened in this order at start-up.
  static const std::vector<std::string>& bankNames();

  static clsSoundManager& getInstance();

  clsSoundManager() = default;
  clsSoundManager(const clsSoundManager&) = delete;
  clsSoundManager& operator=(const clsSoundManager&) = delete;

  // Start-up; false at the first step that fails (later steps are not done, the game runs on
  // without sound). Needs the file module.
  bool init();
  // True when the sound engine accepted the bank; a pending unload of it is cancelled first. The
  // call takes a hold on the bank whatever its outcome, since its caller gives it back as it would
  // that of a loaded one.
  [[nodiscard]] bool loadBank(const std::string& name);
  // The bytes of the bank's file (what loading it goes through), opening it afresh when a timed
  // unload let it go; 0 for a bank that is not there.
  std::uint32_t bankBytes(const std::string& name);
  // Gives back one hold on the bank; when it was the last, the bank is unloaded on the frames-th
  // following update. A bank nobody holds is left as it is (with a line).
  void unloadBank(const std::string& name, int frames);
  // Once per frame.
  void update();
  // Shutdown; also when init stopped half-way.
  void term();
  // A new game-object id, registered with the sound engine (listener mask 1).
  std::uint32_t registerGameObject();
  // Where listener hears from (the map camera's place); the sound engine keeps it only while it
  // is up.
  void setListenerPosition(std::uint32_t listener, const platform::sound::Transform& transform);
  // Gives an id back to the pool; the caller has unregistered it from the sound engine.
  void releaseGameObjectId(std::uint32_t id) { idPool.give(id); }

  // Off in tests that pull the sound engine's mixer themselves.
  bool openAudioDevice = true;
  clsSoundBankIo io;
  clsSoundIdPool idPool;
  std::list<stcPendingUnload> pendingUnloads;
  // The holds taken and not given back, by bank name; a bank with none has no entry.
  std::map<std::string, int> holds;
  std::map<std::string, Dovk::File::CFileRef> banks;

 private:
  [[nodiscard]] bool startEngine();
  Dovk::File::CFileRef openBank(const std::string& name);
};

// The name of the last event posted by name; emptied by the two stop-all events.
extern std::string g_soundCurrentEvent;

// Posts the event on game object 0 and remembers it (stop-all events empty the memory).
void soundPostEvent(const std::string& name);
// The row of the sound-effect table that stops the music.
inline constexpr int kSeMusicStop = 165;
// Posts the event of the sound-effect table's row on game object 0. The memory stays, except that
// the music stop forgets the music: the same piece is then posted again when it is asked for.
void soundPostEventById(int id);
std::string soundGetCurrentEvent();

}  // namespace Tavrin
