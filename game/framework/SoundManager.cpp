/*
 * Runs the sound engine and moves bank data into it. At start-up init opens a file object for the
 * listed banks, brings the engine up and loads two banks; loadBank reads a file, unscrambles it in
 * its own buffer and passes that buffer on. Holds counted per bank name decide when unloadBank
 * queues a timed unload, and update counts the queue down and carries it out, so an unload depends
 * on update being called. The posting functions at the end go straight to the engine and share
 * only the remembered event name.
 */
#include "game/framework/SoundManager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "game/Database.h"
#include "game/framework/SoundBankScramble.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/File/FileMgr.h"

namespace Tavrin {

namespace {

platform::sound::SoundEngine& engine() { return platform::sound::soundEngine(); }

constexpr platform::sound::GameObjectId kGlobalObject = 0;
constexpr std::uint32_t kListenerMask = 1;

}  // namespace

std::string g_soundCurrentEvent;

// A fresh pool draws 0 from next_ first, skips it and returns 1. With 7 and then 0 given back, the
// loop pops 0, drops it for good and returns 7.
std::uint32_t clsSoundIdPool::take() {
  for (;;) {
    std::uint32_t id = 0;
    if (!freed_.empty()) {
      id = freed_.back();
      freed_.pop_back();
    } else {
      id = next_++;
    }
    // Id 0 belongs to the global game object, also when it was given back at shutdown.
    if (id != 0) return id;
  }
}

void clsSoundIdPool::give(std::uint32_t id) { freed_.push_back(id); }

bool clsSoundBankIo::init(platform::sound::SoundEngine& soundEngine, const platform::sound::DeviceSettings& settings) {
  device_ = soundEngine.createStreamDevice(settings);
  return device_;
}

// The flag makes this harmless when the device was never created or is already gone.
void clsSoundBankIo::term(platform::sound::SoundEngine& soundEngine) {
  if (device_) soundEngine.destroyStreamDevice();
  device_ = false;
  basePath_.clear();
}

// init fills banks from these names, and loadBank and bankBytes look a name up there, so a new
// bank file has to be listed here before it can be loaded.
const std::vector<std::string>& clsSoundManager::bankNames() {
  static const std::vector<std::string> names = {
      "BAD_Ending.bnk", "BlanBattle.bnk", "Common.bnk",      "DemoSFX.bnk",    "HotaruBGM.bnk",  "Init.bnk",
      "SFX.bnk",        "Stage_0.bnk",    "Stage_1.bnk",     "Stage_2.bnk",    "Stage_3.bnk",    "Stage_4.bnk",
      "Stage_5.bnk",    "Stage_6.bnk",    "Stage_9_1.bnk",   "Stage_9_10.bnk", "Stage_9_11.bnk", "Stage_9_12.bnk",
      "Stage_9_2.bnk",  "Stage_9_3.bnk",  "Stage_9_4.bnk",   "Stage_9_5.bnk",  "Stage_9_6.bnk",  "Stage_9_7.bnk",
      "Stage_9_8.bnk",  "Stage_9_9.bnk",  "TRUE_Ending.bnk", "ViolaBattle.bnk"};
  return names;
}

clsSoundManager& clsSoundManager::getInstance() {
  static clsSoundManager instance;
  return instance;
}

Dovk::File::CFileRef clsSoundManager::openBank(const std::string& name) {
  Dovk::File::CFileRef file;
  // Without a file manager the result is an empty reference; loadBank and bankBytes try to open
  // the file again when they meet one.
  if (Dovk::File::CFileMgr* files = Dovk::File::CFileMgr::s_singleton) {
    files->open(file, (std::string(kBankFolder) + name).c_str(), 5, 1, 1, 2);
  }
  return file;
}

bool clsSoundManager::startEngine() {
  platform::sound::SoundEngine& sound = engine();
  platform::sound::MemorySettings memory;
  memory.maxPools = 20;
  platform::sound::InitSettings settings;
  settings.defaultPoolSize = 0x200000;
  platform::sound::PlatformSettings platformSettings;
  platformSettings.threadPriority = 1;
  platformSettings.lowerPoolSize = 0x200000;
  // Copied from the public member here, so openAudioDevice has to be set before init to have an
  // effect.
  platformSettings.openDevice = openAudioDevice;
  // Each step builds on the ones before it, and the first failure ends the chain. term takes the
  // same steps down in reverse.
  if (!sound.initMemory(memory)) return false;
  if (!sound.createStreamManager(platform::sound::StreamSettings{})) return false;
  if (!io.init(sound, platform::sound::DeviceSettings{})) return false;
  if (!sound.init(settings, platformSettings)) return false;
  return sound.initMusic(platform::sound::MusicSettings{});
}

bool clsSoundManager::init() {
  // The map is filled before the engine starts, so bankBytes can find the listed banks even when
  // the start fails.
  for (const std::string& name : bankNames()) banks[name] = openBank(name);
  if (!startEngine()) {
    Dovk::Core::debugPrintf("clsSoundManager::init: the sound engine did not start\n");
    return false;
  }
  io.setBasePath(kBankFolder);
  engine().setCurrentLanguage("English(US)");
  engine().clearBanks();
  for (const char* bank : {"Init.bnk", "Common.bnk"}) {
    if (!loadBank(bank)) {
      Dovk::Core::debugPrintf("clsSoundManager::init: \"%s\" not loaded\n", bank);
      return false;
    }
  }
  return engine().registerGameObject(kGlobalObject, kListenerMask);
}

bool clsSoundManager::loadBank(const std::string& name) {
  ++holds[name];
  // A reload within the countdown must cancel it, or update would later unload a bank that is held
  // again.
  pendingUnloads.remove_if([&](const stcPendingUnload& pending) { return pending.name == name; });
  const auto found = banks.find(name);
  if (found == banks.end()) return false;
  // A bank whose data went with a timed unload is opened afresh.
  if (!found->second) found->second = openBank(name);
  if (!found->second) return false;
  Dovk::File::CFile* file = found->second.get();
  if (file->buffer() == nullptr) {
    // Ring 1: the read has run when load returns.
    if (!file->load(1, true, nullptr, nullptr, nullptr) || file->buffer() == nullptr || file->status() < 0) {
      return false;
    }
    // The unscrambling works in place and is not its own inverse, so it runs only right after a
    // read. A second pass over the same buffer would garble the bank.
    unscrambleSoundBank(static_cast<std::uint8_t*>(file->buffer()), file->size());
  }
  // The engine plays the bank's media from the file's buffer: it holds the file for as long as it
  // needs them, also past this layer's own reference (a timed unload, shutdown).
  auto keeper = std::make_shared<const Dovk::File::CFileRef>(found->second);
  return platform::sound::succeeded(engine().loadBank(std::move(keeper), file->buffer(), file->size()));
}

std::uint32_t clsSoundManager::bankBytes(const std::string& name) {
  const auto found = banks.find(name);
  if (found == banks.end()) return 0;
  // The reopened reference goes back into the map, where the next loadBank uses it.
  if (!found->second) found->second = openBank(name);
  return found->second ? found->second->size() : 0;
}

void clsSoundManager::unloadBank(const std::string& name, int frames) {
  const auto held = holds.find(name);
  if (held == holds.end()) {
    Dovk::Core::debugPrintf("clsSoundManager::unloadBank: \"%s\" is not held\n", name.c_str());
    return;
  }
  // After two loads the first call takes the count from 2 to 1 and returns, its frames ignored;
  // the second reaches 0 and queues the unload with its own frames.
  if (--held->second > 0) return;
  holds.erase(held);
  const bool pending = std::any_of(pendingUnloads.begin(), pendingUnloads.end(),
                                   [&](const stcPendingUnload& entry) { return entry.name == name; });
  if (!pending) pendingUnloads.push_back({name, frames});
}

void clsSoundManager::update() {
  engine().renderAudio();
  for (auto it = pendingUnloads.begin(); it != pendingUnloads.end();) {
    it->frames -= 1;
    // With frames 3 the count goes 2, 1, 0 and the bank is unloaded on the third update. A count
    // of 0 or 1 is unloaded on the next one.
    if (it->frames > 0) {
      ++it;
      continue;
    }
    engine().unloadBank(it->name);
    // The file object goes with its buffer, so the next load opens, reads and unscrambles the
    // file again.
    const auto bank = banks.find(it->name);
    if (bank != banks.end()) bank->second.reset();
    it = pendingUnloads.erase(it);
  }
}

std::uint32_t clsSoundManager::registerGameObject() {
  const std::uint32_t id = idPool.take();
  engine().registerGameObject(id, kListenerMask);
  return id;
}

void clsSoundManager::setListenerPosition(std::uint32_t listener, const platform::sound::Transform& transform) {
  engine().setListenerPosition(listener, transform);
}

void clsSoundManager::term() {
  platform::sound::SoundEngine& sound = engine();
  // The map can be emptied before the engine stops, because loadBank gave the engine its own
  // reference to each file it plays from.
  banks.clear();
  holds.clear();
  sound.unregisterGameObject(kGlobalObject);
  idPool.give(kGlobalObject);
  // Unloads still counting down are carried out now, whatever frames they have left.
  for (const stcPendingUnload& pending : pendingUnloads) sound.unloadBank(pending.name);
  pendingUnloads.clear();
  // From here the steps of startEngine are undone from last to first: music, sound engine, stream
  // device, stream manager, memory. The two checks and the device flag skip parts that never came
  // up.
  sound.termMusic();
  if (sound.isInitialized()) sound.term();
  io.term(sound);
  sound.destroyStreamManager();
  if (sound.isMemoryReady()) sound.termMemory();
}

void soundPostEvent(const std::string& name) {
  engine().postEvent(name, kGlobalObject);
  // Both comparisons form the condition, as || binds tighter than the conditional operator.
  g_soundCurrentEvent = name == "Stop_All_Fade" || name == "StopFadeAllLong" ? std::string() : name;
}

void soundPostEventById(int id) {
  // An id without a row posts nothing and leaves the remembered event alone. The length is bounded
  // by the field's size, so a name that fills the field without a terminator is still read
  // correctly.
  if (const stcSeString* record = dbFindSeString(id)) {
    engine().postEvent(std::string(record->eventName, strnlen(record->eventName, sizeof record->eventName)),
                       kGlobalObject);
    // Left remembered, a stopped piece would never be posted again by whoever asks for it next
    // (the stage's music after an event scene), since it seems to be playing still.
    if (id == kSeMusicStop) g_soundCurrentEvent.clear();
  }
}

std::string soundGetCurrentEvent() { return g_soundCurrentEvent; }

}  // namespace Tavrin
