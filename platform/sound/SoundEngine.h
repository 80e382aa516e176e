#pragma once
// The sound engine of this platform: banks of named events and triggers, switches, states and
// game parameters, game objects with positions and listeners, and a software mixer that plays the
// banks' Ogg Vorbis media through the audio device (or into a caller's buffer).
//
// Start-up runs in layers, each needing the one before: the memory manager, the stream manager
// and its device, the sound engine, the music engine; shutdown goes the other way.
//
// What a bank's events do (see SoundBank.h): play media (looped or once, with a linear volume,
// scaled by a game parameter of 0..100 when the action names one), stop voices with a fade-out,
// choose actions by the object's switch or a global state, and play music: at most one music piece
// sounds at a time, and a new one fades the old one out as it fades in.
//
// Names that no loaded bank knows, and game objects that are not registered, are ignored: the
// call returns 0 or false and changes nothing.
//
// A bank keeps its media as the Ogg Vorbis streams it was given, and each voice decodes its own
// stream as it plays (OggStream.h): its decoder opens when the voice starts, then decodes a block
// ahead of the mixer on the thread that pulls the mixer.
// A bank's load reads every stream's headers, so a damaged stream is refused there; damage that only
// decoding shows ends the voice that meets it, and each damaged medium is reported once, in a line
// of the debug output, and stays silent from then on.
//
// Threads: every operation takes the engine's one mutex, so any thread may call any of them; the
// game calls them on its main thread, except suspend and wakeUpFromSuspend, which the window
// thread calls. The audio device's thread pulls the mixer, and decodes the voices, under the same
// mutex. A bank's bytes live as long as the bank or one of its voices; the voices and banks that an
// operation takes away (and with them what keeps the bytes alive, such as the caller's file) are
// destroyed after it has let the mutex go, and lines are written then too. Lock order: the audio
// device's own lock, then the engine's mutex; the engine never calls the device, lets a bank's
// keeper go or writes a line while it holds its mutex.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/AudioOutput.h"
#include "platform/sound/OggStream.h"
#include "platform/sound/SoundBank.h"

namespace platform::sound {

using GameObjectId = std::uint32_t;
using PlayingId = std::uint32_t;
// Game-parameter target meaning every game object (the global value).
inline constexpr GameObjectId kAllGameObjects = 0xFFFFFFFFu;

struct MemorySettings {
  std::uint32_t maxPools = 20;
};
struct StreamSettings {
  std::uint32_t maxDevices = 1;
};
enum class StreamScheduler : std::uint8_t { Blocking = 0, Deferred = 1 };
struct DeviceSettings {
  StreamScheduler scheduler = StreamScheduler::Blocking;
  std::uint32_t granularity = 16 * 1024;
};
struct InitSettings {
  std::uint32_t defaultPoolSize = 0x100000;
  std::uint32_t maxVoices = 128;
};
struct PlatformSettings {
  void* window = nullptr;
  int threadPriority = 0;
  std::uint32_t lowerPoolSize = 0x100000;
  int sampleRate = 44100;
  // Opens the audio device. Off for tests, which pull the mixer themselves.
  bool openDevice = true;
};
struct MusicSettings {
  // Fade applied when a music piece replaces another and its action gives none.
  std::uint32_t defaultFadeMs = 0;
};

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};
struct Transform {
  Vector3 position;
  Vector3 front{0.0f, 0.0f, 1.0f};
  Vector3 top{0.0f, 1.0f, 0.0f};
};

enum class BankResult : std::uint8_t {
  Loaded = 0,
  AlreadyLoaded = 1,  // a success: the bank stays as it is
  Damaged = 2,
  NotInitialized = 3,
};
inline bool succeeded(BankResult result) { return result == BankResult::Loaded || result == BankResult::AlreadyLoaded; }

class SoundEngine {
 public:
  SoundEngine() = default;
  ~SoundEngine();
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // Start-up layers. Each returns false when the layer below is missing or the settings are
  // refused; a layer already up is refused too.
  [[nodiscard]] bool initMemory(const MemorySettings& settings);
  [[nodiscard]] bool createStreamManager(const StreamSettings& settings);
  // Only the blocking scheduler is served.
  [[nodiscard]] bool createStreamDevice(const DeviceSettings& settings);
  void setCurrentLanguage(const std::string& language);
  [[nodiscard]] bool init(const InitSettings& settings, const PlatformSettings& platformSettings);
  [[nodiscard]] bool initMusic(const MusicSettings& settings);
  void termMusic();
  // Stops every voice, forgets banks, objects, switches, states and parameters, closes the device.
  void term();
  void destroyStreamDevice();
  void destroyStreamManager();
  void termMemory();

  bool isMemoryReady() const;
  bool isStreamManagerReady() const;
  bool isStreamDeviceReady() const;
  bool isInitialized() const;
  bool isMusicReady() const;
  std::string currentLanguage() const;

  // Banks. The data is parsed and every medium's headers read before the call returns; a damaged
  // bank is refused with a line naming what is wrong. A bank whose name is loaded already is
  // accepted as it is. This form copies the media, so the caller may free the data at once.
  [[nodiscard]] BankResult loadBank(const void* data, std::size_t size);
  // This form plays the media from the caller's data, which must stay unchanged while `keeper`
  // lives: the engine holds `keeper` for as long as the bank or one of its voices needs the data.
  [[nodiscard]] BankResult loadBank(std::shared_ptr<const void> keeper, const void* data, std::size_t size);
  // Stops the bank's voices at once; false when no bank of that name is loaded.
  bool unloadBank(const std::string& name);
  void clearBanks();
  bool isBankLoaded(const std::string& name) const;
  std::vector<std::string> loadedBanks() const;

  bool registerGameObject(GameObjectId id, std::uint32_t listenerMask);
  // Stops the object's voices at once and forgets its switches, parameters and position.
  bool unregisterGameObject(GameObjectId id);
  bool isRegistered(GameObjectId id) const;

  // Runs the event's actions on the object; the playing id (never 0) when the event is known and
  // the object registered, else 0.
  PlayingId postEvent(const std::string& name, GameObjectId object);
  bool postTrigger(const std::string& name, GameObjectId object);
  void setSwitch(const std::string& group, const std::string& value, GameObjectId object);
  void setState(const std::string& group, const std::string& value);
  // kAllGameObjects sets the global value; an object's own value wins over the global one.
  void setGameParameter(const std::string& name, float value, GameObjectId object = kAllGameObjects);
  void setPosition(GameObjectId object, const Transform& transform);
  void setListenerPosition(std::uint32_t listener, const Transform& transform);

  // Once per frame: drops voices that have ended and writes the lines of media found damaged as
  // they played.
  void renderAudio();
  // While suspended the mixer gives silence; with renderAnyway the voices still advance.
  void suspend(bool renderAnyway);
  void wakeUpFromSuspend();
  bool isSuspended() const;

  // Mixes the next frames into interleaved stereo (zeros when not initialised). The audio device
  // calls it; headless tests call it directly.
  void mix(std::int16_t* stereo, std::size_t frames);
  int sampleRate() const;

  // Views for tests and the developer pages.
  std::size_t voiceCount() const;
  std::size_t voiceCount(GameObjectId object) const;
  std::string musicEvent() const;  // the event of the music piece sounding (not fading out), or ""
  std::string state(const std::string& group) const;
  std::string switchValue(const std::string& group, GameObjectId object) const;
  float gameParameter(const std::string& name, GameObjectId object = kAllGameObjects) const;
  bool position(GameObjectId object, Transform& out) const;
  Transform listenerPosition(std::uint32_t listener) const;
  std::uint32_t listenerMask(GameObjectId object) const;
  // How often suspend and wakeUpFromSuspend were called since the process started.
  std::uint64_t suspendCalls() const;
  std::uint64_t wakeUpCalls() const;

 private:
  // One Ogg Vorbis stream of a bank, as its headers were found at the load.
  struct Medium {
    std::size_t offset = 0;  // into the media bytes
    std::size_t size = 0;
    OggFormat format;
    bool damaged = false;  // found so while playing: silent from then on (under mutex_)
  };
  struct BankMedia {
    std::shared_ptr<const void> keeper;  // keeps `bytes` alive and unchanged
    const std::uint8_t* bytes = nullptr;
    std::vector<Medium> streams;
  };
  struct Bank {
    std::string name;
    std::vector<BankCue> cues;
    std::shared_ptr<BankMedia> media;
  };
  struct Voice {
    std::shared_ptr<BankMedia> media;  // keeps the stream's bytes while the voice decodes them
    std::uint32_t medium = 0;
    std::unique_ptr<OggStream> stream;
    std::string bank;
    std::string event;
    GameObjectId object = 0;
    PlayingId playing = 0;
    bool loop = false;
    bool music = false;
    float volume = 1.0f;
    std::string parameter;
    float fade = 1.0f;
    float fadeStep = 0.0f;  // per frame
    bool stopAfterFade = false;
    bool ended = false;
  };
  struct GameObject {
    std::uint32_t listenerMask = 0;
    std::map<std::string, std::string> switches;
    std::map<std::string, float> parameters;
    Transform transform;
    bool placed = false;
  };

  const BankCue* findCue(const std::string& name, CueKind kind, const Bank** bank) const;
  // Lines for the caller to write once it has let the mutex go.
  using Lines = std::vector<std::string>;
  void runCue(const Bank& bank, const BankCue& cue, GameObjectId object, PlayingId playing, Lines& lines);
  // Adds the next frames of one voice to mixBuffer_. A voice that meets damage ends there.
  void mixVoice(Voice& voice, std::size_t frames);
  void reportDamage(Voice& voice, const std::string& error);
  // Takes the voices that match out of voices_, for the caller to destroy without the mutex.
  template <class Match>
  std::vector<Voice> takeVoices(Match match);
  bool conditionHolds(const BankAction& action, const GameObject& object) const;
  void fadeOut(Voice& voice, std::uint32_t fadeMs);
  std::uint32_t fadeFrames(std::uint32_t fadeMs) const;
  float parameterGain(const Voice& voice) const;
  void stopAllLocked();

  mutable std::mutex mutex_;
  bool memory_ = false;
  bool streamManager_ = false;
  bool streamDevice_ = false;
  bool initialized_ = false;
  bool music_ = false;
  bool suspended_ = false;
  bool renderAnyway_ = false;
  std::uint64_t suspendCalls_ = 0;
  std::uint64_t wakeUpCalls_ = 0;
  std::string language_;
  InitSettings settings_;
  PlatformSettings platformSettings_;
  MusicSettings musicSettings_;
  std::vector<Bank> banks_;
  std::map<GameObjectId, GameObject> objects_;
  std::map<std::string, std::string> states_;
  std::map<std::string, float> globalParameters_;
  std::map<std::uint32_t, Transform> listeners_;
  std::vector<Voice> voices_;
  PlayingId nextPlaying_ = 1;
  std::vector<float> mixBuffer_;
  // Media found damaged by the mixer, written by the next renderAudio.
  Lines damageLines_;
  // Touched only outside mutex_ (see the lock order above).
  AudioOutput output_;
};

// The process's sound engine.
SoundEngine& soundEngine();

}  // namespace platform::sound
