/*
 * Runs the sound engine: banks are loaded, events and triggers posted by name start or fade
 * voices, and mix adds the voices into the device's buffer. One mutex guards the state that game
 * calls share with the mixer. The mixer only marks voices as ended and queues messages;
 * renderAudio later removes those voices and writes the messages, so it has to be called
 * regularly. Start-up goes through initMemory, createStreamManager and init, with initMusic after
 * that for music. Voices share their bank's media, including the mark that a medium is damaged.
 */
#include "platform/sound/SoundEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/kernel/DebugOutput.h"
#include "platform/sound/Sample.h"

namespace platform::sound {

namespace {

using Lock = std::lock_guard<std::mutex>;

// Called after the mutex is released, so that writing text does not hold up the mixer.
void writeLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) outputDebugString(line);
}

std::string damagedMediumLine(const std::string& bank, std::uint32_t medium, const std::string& error) {
  return "sound bank \"" + bank + "\": medium " + std::to_string(medium) + " is damaged (" + error +
         "); it stays silent\n";
}

}  // namespace

// Moves the matching voices out and closes the gaps, keeping the others in order: taking B from A,
// B, C leaves A, C. The caller holds mutex_ and declares the variable for the result before its
// Lock; locals are destroyed in reverse order, so the decoders are freed after the mutex is
// released.
template <class Match>
std::vector<SoundEngine::Voice> SoundEngine::takeVoices(Match match) {
  std::vector<Voice> taken;
  auto kept = voices_.begin();
  for (auto it = voices_.begin(); it != voices_.end(); ++it) {
    if (match(*it)) {
      taken.push_back(std::move(*it));
    } else {
      // Until a first voice is taken both iterators are equal, and moving a voice onto itself
      // could empty it.
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
  }
  voices_.erase(kept, voices_.end());
  return taken;
}

// The device's callback uses this engine, so the output is closed before the members are
// destroyed.
SoundEngine::~SoundEngine() { output_.close(); }

// The first step of start-up. Like the steps after it, it fails when repeated or when the step it
// builds on is absent.
bool SoundEngine::initMemory(const MemorySettings& settings) {
  Lock lock(mutex_);
  if (memory_ || settings.maxPools == 0) return false;
  memory_ = true;
  return true;
}

bool SoundEngine::createStreamManager(const StreamSettings& settings) {
  Lock lock(mutex_);
  if (!memory_ || streamManager_ || settings.maxDevices == 0) return false;
  streamManager_ = true;
  return true;
}

// Needs the stream manager and accepts only the blocking scheduler. init does not ask for the
// device.
bool SoundEngine::createStreamDevice(const DeviceSettings& settings) {
  Lock lock(mutex_);
  if (!streamManager_ || streamDevice_ || settings.scheduler != StreamScheduler::Blocking) return false;
  streamDevice_ = true;
  return true;
}

void SoundEngine::setCurrentLanguage(const std::string& language) {
  Lock lock(mutex_);
  language_ = language;
}

// Stores the settings under the lock but opens the device after releasing it, because the callback
// enters mix, which takes the same mutex. The output rate must lie in 8000..192000 Hz.
bool SoundEngine::init(const InitSettings& settings, const PlatformSettings& platformSettings) {
  {
    Lock lock(mutex_);
    if (!streamManager_ || initialized_ || platformSettings.sampleRate < 8000 || platformSettings.sampleRate > 192000) {
      return false;
    }
    settings_ = settings;
    platformSettings_ = platformSettings;
    initialized_ = true;
    suspended_ = false;
  }
  // A machine without audio still runs the engine; nothing pulls the mixer then.
  if (platformSettings.openDevice) {
    (void)output_.open(platformSettings.sampleRate,
                       [this](std::int16_t* stereo, std::size_t frames) { mix(stereo, frames); });
  }
  return true;
}

bool SoundEngine::initMusic(const MusicSettings& settings) {
  Lock lock(mutex_);
  if (!initialized_ || music_) return false;
  musicSettings_ = settings;
  music_ = true;
  return true;
}

void SoundEngine::termMusic() {
  // Declared before the lock so that the voices are destroyed after it is released; term,
  // unloadBank, clearBanks and unregisterGameObject do the same.
  std::vector<Voice> stopped;
  Lock lock(mutex_);
  if (!music_) return;
  for (Voice& voice : voices_) {
    if (voice.music) voice.ended = true;
  }
  // Also takes voices that had ended earlier and were waiting for renderAudio.
  stopped = takeVoices([](const Voice& voice) { return voice.ended; });
  music_ = false;
}

// Ends what init began but keeps the memory, stream manager and language, so init can follow again
// without the earlier steps. The output is closed before the lock is taken, since a running
// callback may be waiting for the mutex. Damage messages not yet written are dropped.
void SoundEngine::term() {
  output_.close();
  std::vector<Voice> stopped;
  std::vector<Bank> unloaded;
  Lock lock(mutex_);
  stopped.swap(voices_);
  unloaded.swap(banks_);
  damageLines_.clear();
  objects_.clear();
  states_.clear();
  globalParameters_.clear();
  listeners_.clear();
  music_ = false;
  initialized_ = false;
  suspended_ = false;
  renderAnyway_ = false;
}

void SoundEngine::destroyStreamDevice() {
  Lock lock(mutex_);
  streamDevice_ = false;
}

// The stream device goes with its manager, and the language is forgotten as well.
void SoundEngine::destroyStreamManager() {
  Lock lock(mutex_);
  streamDevice_ = false;
  streamManager_ = false;
  language_.clear();
}

void SoundEngine::termMemory() {
  Lock lock(mutex_);
  memory_ = false;
}

bool SoundEngine::isMemoryReady() const {
  Lock lock(mutex_);
  return memory_;
}
bool SoundEngine::isStreamManagerReady() const {
  Lock lock(mutex_);
  return streamManager_;
}
bool SoundEngine::isStreamDeviceReady() const {
  Lock lock(mutex_);
  return streamDevice_;
}
bool SoundEngine::isInitialized() const {
  Lock lock(mutex_);
  return initialized_;
}
bool SoundEngine::isMusicReady() const {
  Lock lock(mutex_);
  return music_;
}
std::string SoundEngine::currentLanguage() const {
  Lock lock(mutex_);
  return language_;
}

// Without a keeper the media block is copied, so the caller may free its data once this returns.
BankResult SoundEngine::loadBank(const void* data, std::size_t size) { return loadBank(nullptr, data, size); }

// With a keeper the streams are played from the caller's bytes in place; the keeper holds them
// alive, and they must not change while the bank or one of its voices exists.
BankResult SoundEngine::loadBank(std::shared_ptr<const void> keeper, const void* data, std::size_t size) {
  {
    Lock lock(mutex_);
    if (!initialized_) return BankResult::NotInitialized;
  }
  // Reading the records and every stream's headers runs without the lock, so the mixer keeps
  // playing.
  ParsedBank parsed;
  std::string error;
  if (!parseSoundBank(data, size, parsed, error)) {
    outputDebugString("sound bank not loaded: " + error + "\n");
    return BankResult::Damaged;
  }
  // An early answer that spares the probing below. It takes the mutex itself, so it must be called
  // without the lock.
  if (isBankLoaded(parsed.name)) return BankResult::AlreadyLoaded;
  auto media = std::make_shared<BankMedia>();
  const std::uint8_t* block = static_cast<const std::uint8_t*>(data) + parsed.mediaBlockOffset;
  for (std::size_t i = 0; i < parsed.media.size(); ++i) {
    Medium medium;
    medium.offset = parsed.media[i].offset;
    medium.size = parsed.media[i].size;
    // One bad stream refuses the whole bank, so a loaded bank's media have all passed the probe.
    if (!probeOgg(block + medium.offset, medium.size, medium.format, error)) {
      outputDebugString("sound bank \"" + parsed.name + "\" not loaded: medium " + std::to_string(i) + ": " + error +
                        "\n");
      return BankResult::Damaged;
    }
    media->streams.push_back(medium);
  }
  if (keeper) {
    media->keeper = std::move(keeper);
    media->bytes = block;
  } else {
    // Copies only the media block, as the records already live in parsed: a bank of 1000 bytes
    // whose media start at 200 leaves a copy of 800 bytes. Medium offsets count from that block,
    // so they hold for both cases.
    auto copy = std::make_shared<std::vector<std::uint8_t>>(block, block + (size - parsed.mediaBlockOffset));
    media->bytes = copy->data();
    media->keeper = std::move(copy);
  }
  Bank bank;
  bank.name = std::move(parsed.name);
  bank.cues = std::move(parsed.cues);
  bank.media = std::move(media);
  // A bank refused below goes with its keeper after the lock is let go.
  Lock lock(mutex_);
  // Checked again, because term or another load of the same bank may have run while the lock was
  // free.
  if (!initialized_) return BankResult::NotInitialized;
  for (const Bank& loaded : banks_) {
    if (loaded.name == bank.name) return BankResult::AlreadyLoaded;
  }
  banks_.push_back(std::move(bank));
  return BankResult::Loaded;
}

// Stops the bank's voices at once, without a fade. The name is compared exactly, and an unknown
// one changes nothing.
bool SoundEngine::unloadBank(const std::string& name) {
  std::vector<Voice> stopped;
  Bank unloaded;
  Lock lock(mutex_);
  const auto found = std::find_if(banks_.begin(), banks_.end(), [&](const Bank& bank) { return bank.name == name; });
  if (found == banks_.end()) return false;
  stopped = takeVoices([&](const Voice& voice) { return voice.bank == name; });
  unloaded = std::move(*found);
  banks_.erase(found);
  return true;
}

// Voices go with the banks, but objects, switches, states and parameters stay.
void SoundEngine::clearBanks() {
  std::vector<Voice> stopped;
  std::vector<Bank> unloaded;
  Lock lock(mutex_);
  stopped.swap(voices_);
  unloaded.swap(banks_);
}

bool SoundEngine::isBankLoaded(const std::string& name) const {
  Lock lock(mutex_);
  return std::any_of(banks_.begin(), banks_.end(), [&](const Bank& bank) { return bank.name == name; });
}

std::vector<std::string> SoundEngine::loadedBanks() const {
  Lock lock(mutex_);
  std::vector<std::string> names;
  for (const Bank& bank : banks_) names.push_back(bank.name);
  return names;
}

bool SoundEngine::registerGameObject(GameObjectId id, std::uint32_t listenerMask) {
  Lock lock(mutex_);
  if (!initialized_ || id == kAllGameObjects) return false;
  // Registering an object again changes only its mask; its switches, parameters and position are
  // kept.
  objects_[id].listenerMask = listenerMask;
  return true;
}

// The object's voices are cut off without a fade, so voices still held belong to registered
// objects.
bool SoundEngine::unregisterGameObject(GameObjectId id) {
  std::vector<Voice> stopped;
  Lock lock(mutex_);
  if (objects_.erase(id) == 0) return false;
  stopped = takeVoices([&](const Voice& voice) { return voice.object == id; });
  return true;
}

bool SoundEngine::isRegistered(GameObjectId id) const {
  Lock lock(mutex_);
  return objects_.count(id) != 0;
}

// Banks are searched in the order they were loaded, so the earliest wins when two share a cue
// name. The pointers are good only while mutex_ is held and banks_ is unchanged.
const BankCue* SoundEngine::findCue(const std::string& name, CueKind kind, const Bank** bank) const {
  for (const Bank& candidate : banks_) {
    for (const BankCue& cue : candidate.cues) {
      if (cue.kind == kind && cue.name == name) {
        *bank = &candidate;
        return &cue;
      }
    }
  }
  return nullptr;
}

// A switch or state that was never set matches no value, not even an empty one.
bool SoundEngine::conditionHolds(const BankAction& action, const GameObject& object) const {
  switch (action.condition) {
    case ConditionKind::None: return true;
    case ConditionKind::Switch: {
      const auto found = object.switches.find(action.group);
      return found != object.switches.end() && found->second == action.value;
    }
    case ConditionKind::State: {
      const auto found = states_.find(action.group);
      return found != states_.end() && found->second == action.value;
    }
  }
  return false;
}

// The product is taken in 64 bits, since 100000 ms at 48000 Hz already exceeds 32. A fade of 500
// ms at 48000 Hz takes 24000 frames.
std::uint32_t SoundEngine::fadeFrames(std::uint32_t fadeMs) const {
  return static_cast<std::uint32_t>(std::uint64_t{fadeMs} * static_cast<std::uint64_t>(platformSettings_.sampleRate) /
                                    1000u);
}

// Fades from the level reached so far, not from full: a voice at 0.5 given 24000 frames steps by
// -0.5 / 24000. A new call during a fade-out sets a new pace from the current level.
void SoundEngine::fadeOut(Voice& voice, std::uint32_t fadeMs) {
  const std::uint32_t frames = fadeFrames(fadeMs);
  voice.stopAfterFade = true;
  // A voice still at level 0 would get a step of zero and never finish its fade, so it ends here.
  if (frames == 0 || voice.fade <= 0.0f) {
    voice.ended = true;
    return;
  }
  voice.fadeStep = -voice.fade / static_cast<float>(frames);
}

// Runs the actions in order under the caller's lock, so a stop reaches voices started by an
// earlier action of the same cue but not by a later one. The object must be registered, or at()
// throws. An action that cannot run is skipped and the rest go on.
void SoundEngine::runCue(const Bank& bank, const BankCue& cue, GameObjectId object, PlayingId playing, Lines& lines) {
  const GameObject& target = objects_.at(object);
  for (const BankAction& action : cue.actions) {
    if (!conditionHolds(action, target)) continue;
    if (action.type == ActionType::Stop) {
      for (Voice& voice : voices_) {
        if (voice.ended) continue;
        bool hit = false;
        switch (action.scope) {
          // Without a target event the stop reaches all voices on the object; with one, only those
          // that event started.
          case StopScope::Object:
            hit = voice.object == object && (action.target.empty() || voice.event == action.target);
            break;
          case StopScope::Everything: hit = true; break;
          case StopScope::Music: hit = voice.music; break;
        }
        if (hit) fadeOut(voice, action.fadeMs);
      }
      continue;
    }
    const bool music = (action.flags & kActionMusic) != 0;
    if (music && !music_) continue;
    // Ended voices still count until renderAudio removes them, and so do voices fading out. Later
    // stop actions still run when the limit is reached.
    if (voices_.size() >= settings_.maxVoices) continue;
    Medium& medium = bank.media->streams[action.media];
    if (medium.damaged) continue;
    auto stream = std::make_unique<OggStream>();
    std::string error;
    // Opened before any music is faded, so a medium that fails to open leaves the current music
    // playing. The failure marks the medium, and later plays of it are skipped without another
    // message.
    if (!stream->open(bank.media->bytes + medium.offset, medium.size, medium.format, platformSettings_.sampleRate,
                      error)) {
      medium.damaged = true;
      lines.push_back(damagedMediumLine(bank.name, action.media, error));
      continue;
    }
    if (music) {
      // Only the fade-out of the old music falls back to the default. With a fadeMs of 0 the new
      // music gets no fade-in while the old one fades over defaultFadeMs.
      const std::uint32_t fadeMs = action.fadeMs != 0 ? action.fadeMs : musicSettings_.defaultFadeMs;
      for (Voice& voice : voices_) {
        if (voice.music && !voice.ended) fadeOut(voice, fadeMs);
      }
    }
    Voice voice;
    // Shares ownership of the bytes that the stream reads, so they stay alive as long as the
    // voice, even after its bank has left banks_.
    voice.media = bank.media;
    voice.medium = action.media;
    voice.stream = std::move(stream);
    voice.bank = bank.name;
    voice.event = cue.name;
    voice.object = object;
    voice.playing = playing;
    voice.loop = (action.flags & kActionLoop) != 0;
    voice.music = music;
    voice.volume = action.volume;
    voice.parameter = action.parameter;
    const std::uint32_t fadeIn = fadeFrames(action.fadeMs);
    // At 48000 Hz a fade-in of 500 ms rises by 1 / 24000 per frame.
    if (fadeIn > 0) {
      voice.fade = 0.0f;
      voice.fadeStep = 1.0f / static_cast<float>(fadeIn);
    }
    voices_.push_back(std::move(voice));
  }
}

// Returns 0 when nothing was posted: the engine is not initialized, the object is unknown or no
// bank has the event. A playing id shows that the event was found, not that a voice started, since
// each action may still be skipped.
PlayingId SoundEngine::postEvent(const std::string& name, GameObjectId object) {
  Lines lines;
  PlayingId playing = 0;
  {
    Lock lock(mutex_);
    if (!initialized_ || objects_.count(object) == 0) return 0;
    const Bank* bank = nullptr;
    const BankCue* cue = findCue(name, CueKind::Event, &bank);
    if (cue == nullptr) return 0;
    playing = nextPlaying_;
    // Wraps to 1 rather than 0, because 0 reports a failure.
    nextPlaying_ = nextPlaying_ == 0xFFFFFFFFu ? 1 : nextPlaying_ + 1;
    runCue(*bank, *cue, object, playing, lines);
  }
  writeLines(lines);
  return playing;
}

bool SoundEngine::postTrigger(const std::string& name, GameObjectId object) {
  Lines lines;
  {
    Lock lock(mutex_);
    if (!initialized_ || objects_.count(object) == 0) return false;
    const Bank* bank = nullptr;
    const BankCue* cue = findCue(name, CueKind::Trigger, &bank);
    if (cue == nullptr) return false;
    // A trigger's voices carry the playing id 0; the caller learns only that the trigger was
    // found.
    runCue(*bank, *cue, object, 0, lines);
  }
  writeLines(lines);
  return true;
}

// Read when a cue is posted, so a change does not touch voices already playing. An unregistered
// object is ignored.
void SoundEngine::setSwitch(const std::string& group, const std::string& value, GameObjectId object) {
  Lock lock(mutex_);
  const auto found = objects_.find(object);
  if (found != objects_.end()) found->second.switches[group] = value;
}

void SoundEngine::setState(const std::string& group, const std::string& value) {
  Lock lock(mutex_);
  if (initialized_) states_[group] = value;
}

// Unlike switches and states, a parameter also acts on playing voices, from the next mix on.
// Values are stored as given and limited only in parameterGain; NaN and infinities are refused, as
// NaN would pass through the clamp into the mix.
void SoundEngine::setGameParameter(const std::string& name, float value, GameObjectId object) {
  Lock lock(mutex_);
  if (!initialized_ || !std::isfinite(value)) return;
  if (object == kAllGameObjects) {
    globalParameters_[name] = value;
    return;
  }
  const auto found = objects_.find(object);
  if (found != objects_.end()) found->second.parameters[name] = value;
}

void SoundEngine::setPosition(GameObjectId object, const Transform& transform) {
  Lock lock(mutex_);
  const auto found = objects_.find(object);
  if (found == objects_.end()) return;
  found->second.transform = transform;
  found->second.placed = true;
}

void SoundEngine::setListenerPosition(std::uint32_t listener, const Transform& transform) {
  Lock lock(mutex_);
  if (initialized_) listeners_[listener] = transform;
}

// Frees ended voices and writes the mixer's damage messages on the caller's thread. Both are moved
// out under the lock and dealt with after it.
void SoundEngine::renderAudio() {
  std::vector<Voice> ended;
  Lines lines;
  {
    Lock lock(mutex_);
    ended = takeVoices([](const Voice& voice) { return voice.ended; });
    lines.swap(damageLines_);
  }
  writeLines(lines);
}

// Suspended, the engine outputs silence. With renderAnyway the voices still move on and can end;
// without it they stay where they are.
void SoundEngine::suspend(bool renderAnyway) {
  Lock lock(mutex_);
  suspended_ = true;
  renderAnyway_ = renderAnyway;
  ++suspendCalls_;
}

void SoundEngine::wakeUpFromSuspend() {
  Lock lock(mutex_);
  suspended_ = false;
  renderAnyway_ = false;
  ++wakeUpCalls_;
}

bool SoundEngine::isSuspended() const {
  Lock lock(mutex_);
  return suspended_;
}

// The object's own value goes before the global one, and with neither the voice plays at full
// volume. 50 gives 0.5, and 150 is limited to 1.
float SoundEngine::parameterGain(const Voice& voice) const {
  if (voice.parameter.empty()) return 1.0f;
  float value = 100.0f;
  const auto object = objects_.find(voice.object);
  if (object != objects_.end()) {
    const auto own = object->second.parameters.find(voice.parameter);
    if (own != object->second.parameters.end()) return std::clamp(own->second / 100.0f, 0.0f, 1.0f);
  }
  const auto global = globalParameters_.find(voice.parameter);
  if (global != globalParameters_.end()) value = global->second;
  return std::clamp(value / 100.0f, 0.0f, 1.0f);
}

// Runs inside mix with the mutex held, so the message is queued for renderAudio instead of
// written. Several voices may play one medium; the shared mark makes it one message.
void SoundEngine::reportDamage(Voice& voice, const std::string& error) {
  voice.ended = true;
  Medium& medium = voice.media->streams[voice.medium];
  if (medium.damaged) return;
  medium.damaged = true;
  damageLines_.push_back(damagedMediumLine(voice.bank, voice.medium, error));
}

// Adds up to `frames` frames of one voice to mixBuffer_, passing over block borders and loop joins
// as needed. The gain is read once, so a parameter change takes hold at the next pull, while the
// fade moves with each frame.
void SoundEngine::mixVoice(Voice& voice, std::size_t frames) {
  OggStream& stream = *voice.stream;
  const std::size_t length = stream.frames();
  const float gain = voice.volume * parameterGain(voice);
  std::string error;
  std::size_t f = 0;
  while (f < frames) {
    if (stream.position() >= length) {
      // An empty stream ends even when looped; rewinding it would never get this loop any further.
      if (!voice.loop || length == 0) {
        voice.ended = true;
        return;
      }
      // The loop goes on with the first frame in the same pull: no gap at the join.
      if (!stream.rewind(error)) {
        reportDamage(voice, error);
        return;
      }
    }
    std::size_t available = 0;
    const std::int16_t* samples = stream.peek(available, error);
    // The position is before the end here, so null can only mean damage, not a finished stream.
    if (samples == nullptr) {
      reportDamage(voice, error);
      return;
    }
    const std::size_t count = std::min(available, frames - f);
    std::size_t used = 0;
    bool faded = false;
    while (used < count && !faded) {
      // The level is taken before the fade moves, so the first frame of a fade-in is silent. Both
      // channels get the same level.
      const float level = gain * voice.fade;
      mixBuffer_[(f + used) * 2] += level * samples[used * 2];
      mixBuffer_[(f + used) * 2 + 1] += level * samples[used * 2 + 1];
      ++used;
      if (voice.fadeStep != 0.0f) {
        voice.fade += voice.fadeStep;
        // Summed float steps seldom land exactly on 1 or 0, so the fade is set to its goal and its
        // step cleared.
        if (voice.fadeStep > 0.0f && voice.fade >= 1.0f) {
          voice.fade = 1.0f;
          voice.fadeStep = 0.0f;
        } else if (voice.fadeStep < 0.0f && voice.fade <= 0.0f) {
          voice.fade = 0.0f;
          voice.fadeStep = 0.0f;
          if (voice.stopAfterFade) {
            voice.ended = true;
            faded = true;
          }
        }
      }
    }
    // Moves on by the frames really mixed, which are fewer than `count` when a fade-out finished
    // partway.
    stream.advance(used);
    f += used;
    if (faded) return;
  }
}

// The device's callback. The buffer is cleared first, so each early return leaves silence instead
// of old samples.
void SoundEngine::mix(std::int16_t* stereo, std::size_t frames) {
  std::memset(stereo, 0, frames * 2 * sizeof(std::int16_t));
  Lock lock(mutex_);
  if (!initialized_ || (suspended_ && !renderAnyway_)) return;
  // Starts each pull from zero. The vector keeps its capacity, so it allocates only when a pull is
  // larger than those before.
  mixBuffer_.assign(frames * 2, 0.0f);
  for (Voice& voice : voices_) {
    if (!voice.ended) mixVoice(voice, frames);
  }
  if (suspended_) return;  // rendering anyway: the voices moved on, nothing is heard
  for (std::size_t i = 0; i < frames * 2; ++i) {
    // The voices' sum can leave the 16-bit range, so it is clipped only after the last voice was
    // added.
    stereo[i] = clippedSample(mixBuffer_[i]);
  }
}

int SoundEngine::sampleRate() const {
  Lock lock(mutex_);
  return platformSettings_.sampleRate;
}

// Leaves out ended voices awaiting renderAudio but counts those still fading out.
std::size_t SoundEngine::voiceCount() const {
  Lock lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(voices_.begin(), voices_.end(), [](const Voice& voice) { return !voice.ended; }));
}

std::size_t SoundEngine::voiceCount(GameObjectId object) const {
  Lock lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      voices_.begin(), voices_.end(), [&](const Voice& voice) { return !voice.ended && voice.object == object; }));
}

std::string SoundEngine::musicEvent() const {
  Lock lock(mutex_);
  for (const Voice& voice : voices_) {
    // During a change of music the old voice is fading out and is passed over, so the new event is
    // named.
    if (voice.music && !voice.ended && !voice.stopAfterFade) return voice.event;
  }
  return {};
}

std::string SoundEngine::state(const std::string& group) const {
  Lock lock(mutex_);
  const auto found = states_.find(group);
  return found != states_.end() ? found->second : std::string();
}

std::string SoundEngine::switchValue(const std::string& group, GameObjectId object) const {
  Lock lock(mutex_);
  const auto found = objects_.find(object);
  if (found == objects_.end()) return {};
  const auto value = found->second.switches.find(group);
  return value != found->second.switches.end() ? value->second : std::string();
}

// Looks in the same order as parameterGain but returns the stored value unlimited; 100 stands for
// a parameter that was never set.
float SoundEngine::gameParameter(const std::string& name, GameObjectId object) const {
  Lock lock(mutex_);
  if (object != kAllGameObjects) {
    const auto found = objects_.find(object);
    if (found != objects_.end()) {
      const auto own = found->second.parameters.find(name);
      if (own != found->second.parameters.end()) return own->second;
    }
  }
  const auto global = globalParameters_.find(name);
  return global != globalParameters_.end() ? global->second : 100.0f;
}

// False for an object that is unknown or was never placed; out is then left as it was.
bool SoundEngine::position(GameObjectId object, Transform& out) const {
  Lock lock(mutex_);
  const auto found = objects_.find(object);
  if (found == objects_.end() || !found->second.placed) return false;
  out = found->second.transform;
  return true;
}

Transform SoundEngine::listenerPosition(std::uint32_t listener) const {
  Lock lock(mutex_);
  const auto found = listeners_.find(listener);
  return found != listeners_.end() ? found->second : Transform{};
}

// 0 for an unknown object, which looks the same as one registered with an empty mask.
std::uint32_t SoundEngine::listenerMask(GameObjectId object) const {
  Lock lock(mutex_);
  const auto found = objects_.find(object);
  return found != objects_.end() ? found->second.listenerMask : 0;
}

std::uint64_t SoundEngine::suspendCalls() const {
  Lock lock(mutex_);
  return suspendCalls_;
}

std::uint64_t SoundEngine::wakeUpCalls() const {
  Lock lock(mutex_);
  return wakeUpCalls_;
}

// Built on the first call, which C++ makes safe across threads, and destroyed at program exit,
// where its destructor closes the output.
SoundEngine& soundEngine() {
  static SoundEngine engine;
  return engine;
}

}  // namespace platform::sound
