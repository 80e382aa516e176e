#pragma once
// The audio device: 16-bit stereo at a fixed rate, fed by a pull function that SDL calls on its
// own audio thread. Without a device (none could be opened) nothing pulls; owners that must run
// headless pull their mixers themselves.
//
// The device is the one SDL opens on the driver the user names (SDL_AUDIODRIVER); without one, on
// the first of SDL's drivers that opens a device (audioDriversToTry), or else on its silent driver,
// with one line that says the game plays silent.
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
#include <string>
#include <string_view>
#include <vector>

namespace platform::sound {

// SDL's silent driver, which takes the sound at a device's pace and plays none.
inline constexpr const char* kSilentDriver = "dummy";

// Whether the kernel's list of sound cards (the text of /proc/asound/cards) names a card.
bool listsSoundCard(std::string_view cards);
// The audio drivers of SDL (`available`, in SDL's order of preference) that an output tries in turn
// when the user names none (SDL_AUDIODRIVER): not those that play only when named (the disk
// writer, the silent driver), nor, on a machine without a sound card, ALSA and sndio (which plays
// through ALSA): ALSA finds no device there and reports each place it looked on the standard
// error, line after line.
std::vector<std::string> audioDriversToTry(const std::vector<std::string>& available, bool soundCard);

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
