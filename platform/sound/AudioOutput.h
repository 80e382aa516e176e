#pragma once
// The audio device: 16-bit stereo at a fixed rate, fed by a pull function that SDL calls on its
// own audio thread. Without a device (none could be opened) nothing pulls; owners that must run
// headless pull their mixers themselves.
//
// Threads: open and close on any one thread at a time. The pull function runs on SDL's audio
// thread while SDL holds the device's lock: it must not call back into this object, and close
// waits for a running pull to return, so an owner must not hold a lock the pull takes while it
// closes.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::sound {

class AudioOutput {
 public:
  using Pull = std::function<void(std::int16_t* stereo, std::size_t frames)>;

  AudioOutput() = default;
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the default device and starts pulling; false (and nothing pulls) when SDL has none.
  [[nodiscard]] bool open(int rate, Pull pull);
  void close();
  bool isOpen() const { return device_ != 0; }

 private:
  static void callback(void* self, std::uint8_t* stream, int bytes);

  std::uint32_t device_ = 0;
  bool subsystem_ = false;
  Pull pull_;
};

}  // namespace platform::sound
