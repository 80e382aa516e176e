#include "platform/sound/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/sound/Sample.h"

namespace platform::sound {

namespace {

struct Source {
  std::uint64_t id;
  AudioOutput::Pull pull;
};

// The process's one device and what plays through it. The callback holds the lock while it pulls,
// so a source removed under the lock is never pulled again.
struct SharedDevice {
  std::mutex mutex;
  SDL_AudioDeviceID device = 0;
  int rate = 0;
  // Tells a device being closed from the one opened after it: the callback of an old device
  // plays silence.
  std::uintptr_t generation = 0;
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

void callback(void* generation, std::uint8_t* stream, int bytes) {
  std::memset(stream, 0, static_cast<std::size_t>(bytes));
  SharedDevice& shared = sharedDevice();
  std::lock_guard lock(shared.mutex);
  if (reinterpret_cast<std::uintptr_t>(generation) != shared.generation || shared.sources.empty()) return;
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

}  // namespace

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open(int rate, Pull pull) {
  close();
  SharedDevice& shared = sharedDevice();
  std::lock_guard lock(shared.mutex);
  if (shared.device == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &callback;
    want.userdata = reinterpret_cast<void*>(shared.generation + 1);
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    shared.device = device;
    shared.rate = rate;
    ++shared.generation;
    // The callback waits for the lock until this source is in.
    SDL_PauseAudioDevice(device, 0);
  } else if (shared.rate != rate) {
    return false;
  }
  source_ = shared.nextSource++;
  shared.sources.push_back({source_, std::move(pull)});
  return true;
}

void AudioOutput::close() {
  if (source_ == 0) return;
  SharedDevice& shared = sharedDevice();
  SDL_AudioDeviceID last = 0;
  {
    // Waits for a running pull: this output's pull is not called past this point.
    std::lock_guard lock(shared.mutex);
    std::erase_if(shared.sources, [this](const Source& source) { return source.id == source_; });
    if (shared.sources.empty()) {
      last = shared.device;
      shared.device = 0;
      shared.rate = 0;
    }
  }
  source_ = 0;
  if (last != 0) {
    SDL_CloseAudioDevice(last);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

}  // namespace platform::sound
