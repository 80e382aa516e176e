// The process's outputs share one audio device. SDL's disk driver writes the device's stream to a
// file, which shows what a listener would hear.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/AudioOutput.h"
#include "tests/support/TestSupport.h"

namespace platform::sound {
namespace {

using testsupport::ScopedVariable;

// A pull that plays one level on both channels and counts its calls.
AudioOutput::Pull constantPull(std::int16_t level, std::shared_ptr<std::atomic<int>> calls) {
  return [level, calls](std::int16_t* stereo, std::size_t frames) {
    std::fill(stereo, stereo + frames * 2, level);
    ++*calls;
  };
}

TEST(AudioOutput, TwoOutputsAreHeardTogetherThroughOneDevice) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("dovk-audio-output-" + std::to_string(getpid()) + ".raw");
  std::filesystem::remove(file);
  {
    ScopedVariable driver("SDL_AUDIODRIVER", "disk");
    ScopedVariable path("SDL_DISKAUDIOFILE", file.string());
    auto firstCalls = std::make_shared<std::atomic<int>>(0);
    auto secondCalls = std::make_shared<std::atomic<int>>(0);
    AudioOutput first;
    AudioOutput second;
    ASSERT_TRUE(first.open(44100, constantPull(1000, firstCalls)));
    ASSERT_TRUE(second.open(44100, constantPull(2000, secondCalls)));
    // One device plays at one rate.
    AudioOutput other;
    EXPECT_FALSE(other.open(22050, constantPull(4000, std::make_shared<std::atomic<int>>(0))));
    EXPECT_FALSE(other.isOpen());
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
    while (*secondCalls < 4 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(*secondCalls, 4) << "the device never pulled";
    first.close();
    second.close();
    // The first may have been pulled alone before the second joined.
    EXPECT_GE(*firstCalls, *secondCalls);
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
  // Each buffer the device wrote after the second output joined holds both outputs at once; a
  // second device would have written one output's level over the other's.
  EXPECT_GE(std::count(samples.begin(), samples.end(), std::int16_t{3000}), 4 * 1024 * 2);
  EXPECT_EQ(std::count(samples.begin(), samples.end(), std::int16_t{2000}), 0);
}

// A later output joins the device the first opened and leaves it to the first when it closes; the
// last one to close closes the device, and the next open opens it again.
TEST(AudioOutput, OutputsOpenAndCloseInAnyOrder) {
  ScopedVariable driver("SDL_AUDIODRIVER", "dummy");
  auto calls = std::make_shared<std::atomic<int>>(0);
  AudioOutput first;
  AudioOutput second;
  ASSERT_TRUE(first.open(48000, constantPull(1, calls)));
  ASSERT_TRUE(second.open(48000, constantPull(2, calls)));
  first.close();
  EXPECT_FALSE(first.isOpen());
  EXPECT_TRUE(second.isOpen());
  // The device is still second's: another rate is refused until it closes.
  EXPECT_FALSE(first.open(22050, constantPull(3, calls)));
  second.close();
  EXPECT_TRUE(first.open(22050, constantPull(3, calls)));
  EXPECT_TRUE(first.isOpen());
}

// The kernel's card list as a machine shows it, and whether it names a card.
TEST(AudioOutput, TheCardListNamesACardByItsNumberedLine) {
  const struct {
    const char* what;
    const char* cards;
    bool card;
  } cases[] = {
      {"no list (no sound support)", "", false},
      {"no card", "--- no soundcards ---\n", false},
      {"one card",
       " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf7f10000 irq 33\n",
       true},
      {"a second card only", "--- no soundcards ---\n 1 [Device         ]: USB-Audio - USB Audio Device\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(listsSoundCard(c.cards), c.card);
  }
}

// Without a driver named, an output tries SDL's drivers in SDL's order, less those that play only
// when named and, without a sound card, those that look for one through ALSA.
TEST(AudioOutput, WithoutACardALSAIsNotTriedNorAreTheDriversThatPlayOnlyWhenNamed) {
  const std::vector<std::string> sdl = {"pulseaudio", "alsa", "sndio", "pipewire", "dsp", "disk", "dummy"};
  EXPECT_EQ(audioDriversToTry(sdl, true), (std::vector<std::string>{"pulseaudio", "alsa", "sndio", "pipewire", "dsp"}));
  EXPECT_EQ(audioDriversToTry(sdl, false), (std::vector<std::string>{"pulseaudio", "pipewire", "dsp"}));
}

// Collects what is written straight to the process's standard error (file descriptor 2, where
// alsa-lib reports) while alive.
class StandardErrorCapture {
 public:
  StandardErrorCapture() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    if (file_ != nullptr) dup2(fileno(file_), 2);
  }
  ~StandardErrorCapture() {
    restore();
    if (file_ != nullptr) std::fclose(file_);
  }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
  // Puts the standard error back and gives what was written meanwhile.
  std::string take() {
    restore();
    std::string text;
    if (file_ == nullptr) return text;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

// With no driver named the device opens on whatever this machine has, and what it says about it
// is one line of the game's own at most: a machine without a sound card gets no report from ALSA
// of each place it looked for one.
TEST(AudioOutput, WithoutADriverNamedTheDeviceOpensWithOneLineAtMost) {
  ScopedVariable driver("SDL_AUDIODRIVER", "");
  testsupport::DebugCapture said;
  StandardErrorCapture errors;
  auto calls = std::make_shared<std::atomic<int>>(0);
  AudioOutput output;
  const bool opened = output.open(44100, constantPull(0, calls));
  output.close();
  const std::string written = errors.take();
  EXPECT_TRUE(opened);
  EXPECT_EQ(written.find("ALSA lib"), std::string::npos) << written;
  const std::string own = said.text();
  EXPECT_LE(std::count(own.begin(), own.end(), '\n'), 1) << own;
}

}  // namespace
}  // namespace platform::sound
