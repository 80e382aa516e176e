#pragma once
// The audio device: 16-bit stereo at a fixed rate, fed by a pull function that SDL calls on its
// own audio thread. Without a device (none could be opened) nothing pulls; owners that must run
// headless pull their mixers themselves.
//
// Every output of the process plays through one device: the first open opens it, the last close
// closes it, and SDL's audio thread adds up what each output's pull gives. A second device would
// be a second stream for the system to mix, which some outputs do not do (a sound card opened for
// one program only refuses it; SDL's disk writer would write both streams over each other into
// its one file). All outputs play at the rate of the first; an open at another rate is refused.
//
// Threads: open and close on any thread. The pull functions run on SDL's audio thread, one after
// another, under the outputs' shared lock: a pull must not open or close an output, and close
// waits for a running pull to return, so an owner must not hold a lock its pull takes while it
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

  // Starts pulling, on the process's device (opened now when no output has it open); false (and
  // nothing pulls) when SDL has no device, or the device plays at another rate.
  [[nodiscard]] bool open(int rate, Pull pull);
  void close();
  bool isOpen() const { return source_ != 0; }

 private:
  // This output's place among the device's sources (0: closed).
  std::uint64_t source_ = 0;
};

}  // namespace platform::sound
