#include "platform/sound/AudioOutput.h"

#include <SDL.h>

#include <cstring>

namespace platform::sound {

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open(int rate, Pull pull) {
  close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  subsystem_ = true;
  pull_ = std::move(pull);
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &AudioOutput::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    close();
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioOutput::close() {
  if (device_ != 0) {
    // Waits for a running callback, so pull_ is not used past this point.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
  pull_ = nullptr;
}

void AudioOutput::callback(void* self, std::uint8_t* stream, int bytes) {
  auto* output = static_cast<AudioOutput*>(self);
  std::memset(stream, 0, static_cast<std::size_t>(bytes));
  if (output->pull_) {
    output->pull_(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / 4);
  }
}

}  // namespace platform::sound
