#include "platform/sound/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/kernel/DebugOutput.h"
#include "platform/sound/Sample.h"

namespace platform::sound {

namespace {

struct Source {
  std::uint64_t id;
  AudioOutput::Pull pull;
};

// The process's one device and what plays through it. Two locks: `control` orders the opens and
// closes and is held while SDL opens, starts and closes the device; `mutex` guards the sources and
// is held by the callback while it pulls, so a source removed under it is never pulled again. SDL
// holds its device lock while it calls the callback, so no SDL call is made under `mutex`; a device
// is closed before the next one opens.
struct SharedDevice {
  std::mutex control;
  SDL_AudioDeviceID device = 0;  // under control
  int rate = 0;                  // under control
  std::mutex mutex;
  std::uint64_t nextSource = 1;
  std::vector<Source> sources;
  std::vector<std::int16_t> pulled;
  std::vector<float> sum;
};

// Never destroyed: outputs owned by other statics may close after this file's statics are gone.
SharedDevice& sharedDevice() {
  static SharedDevice* const device = new SharedDevice;
  return *device;
}

void callback(void*, std::uint8_t* stream, int bytes) {
  std::memset(stream, 0, static_cast<std::size_t>(bytes));
  SharedDevice& shared = sharedDevice();
  std::lock_guard lock(shared.mutex);
  if (shared.sources.empty()) return;
  const std::size_t samples = static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  if (shared.sources.size() == 1) {
    shared.sources.front().pull(out, samples / 2);
    return;
  }
  shared.sum.assign(samples, 0.0f);
  shared.pulled.resize(samples);
  for (const Source& source : shared.sources) {
    std::fill(shared.pulled.begin(), shared.pulled.end(), std::int16_t{0});
    source.pull(shared.pulled.data(), samples / 2);
    for (std::size_t i = 0; i < samples; ++i) shared.sum[i] += shared.pulled[i];
  }
  for (std::size_t i = 0; i < samples; ++i) out[i] = clippedSample(shared.sum[i]);
}

// The kernel's list of the machine's sound cards (empty when there is no such list).
std::string soundCardList() {
  std::ifstream in("/proc/asound/cards");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens the device on the audio subsystem SDL starts now (its driver as the hint says); 0 when
// either fails, with the subsystem stopped again.
SDL_AudioDeviceID openOnDriver(const SDL_AudioSpec& want) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (opened == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return opened;
}

// Opens the device: on the driver the user named (SDL_AUDIODRIVER), or else on the first of SDL's
// drivers worth trying on this machine that opens one (each named in turn over an empty
// SDL_AUDIODRIVER too). When none does, the game plays on SDL's silent driver, which takes the
// sound at its pace as a device would, and says so in one line.
SDL_AudioDeviceID openDevice(const SDL_AudioSpec& want) {
  const char* named = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  if (named != nullptr && *named != '\0') return openOnDriver(want);
  std::vector<std::string> available;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) available.emplace_back(SDL_GetAudioDriver(i));
  SDL_AudioDeviceID opened = 0;
  for (const std::string& driver : audioDriversToTry(available, listsSoundCard(soundCardList()))) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    opened = openOnDriver(want);
    if (opened != 0) break;
  }
  if (opened == 0) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, kSilentDriver, SDL_HINT_OVERRIDE);
    opened = openOnDriver(want);
    if (opened != 0) outputDebugString("audio: no sound device to play on; the game plays silent\n");
  }
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  return opened;
}

}  // namespace

bool listsSoundCard(std::string_view cards) {
  std::size_t start = 0;
  while (start < cards.size()) {
    std::size_t end = cards.find('\n', start);
    if (end == std::string_view::npos) end = cards.size();
    const std::string_view line = cards.substr(start, end - start);
    // A card's first line starts with its number (after some spaces); "--- no soundcards ---"
    // stands alone when there is none.
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string_view::npos && std::isdigit(static_cast<unsigned char>(line[first])) != 0) return true;
    start = end + 1;
  }
  return false;
}

std::vector<std::string> audioDriversToTry(const std::vector<std::string>& available, bool soundCard) {
  std::vector<std::string> drivers;
  for (const std::string& driver : available) {
    if (driver == "disk" || driver == kSilentDriver) continue;
    // sndio plays through ALSA itself when no sndio server runs.
    if ((driver == "alsa" || driver == "sndio") && !soundCard) continue;
    drivers.push_back(driver);
  }
  return drivers;
}

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open(int rate, Pull pull) {
  close();
  SharedDevice& shared = sharedDevice();
  std::lock_guard control(shared.control);
  SDL_AudioDeviceID opened = 0;
  if (shared.device == 0) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &callback;
    want.userdata = nullptr;
    opened = openDevice(want);
    if (opened == 0) return false;
    shared.device = opened;
    shared.rate = rate;
  } else if (shared.rate != rate) {
    return false;
  }
  {
    std::lock_guard lock(shared.mutex);
    source_ = shared.nextSource++;
    shared.sources.push_back({source_, std::move(pull)});
  }
  // A new device starts once its first source is in.
  if (opened != 0) SDL_PauseAudioDevice(opened, 0);
  return true;
}

void AudioOutput::close() {
  if (source_ == 0) return;
  SharedDevice& shared = sharedDevice();
  std::lock_guard control(shared.control);
  bool last = false;
  {
    // Waits for a running pull: this output's pull is not called past this point.
    std::lock_guard lock(shared.mutex);
    std::erase_if(shared.sources, [this](const Source& source) { return source.id == source_; });
    last = shared.sources.empty();
  }
  source_ = 0;
  if (last) {
    SDL_CloseAudioDevice(shared.device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    shared.device = 0;
    shared.rate = 0;
  }
}

}  // namespace platform::sound
