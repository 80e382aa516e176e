#pragma once
// A device of sound buffers mixed in software: each buffer holds 16-bit PCM of its own format,
// plays once or looping (optionally looping over a region only), has a volume in hundredths of a
// decibel (-10000 silent .. 0 full) and a pan (-10000 left .. 10000 right), a play cursor that can
// be read and moved, and notification positions whose events are set as the cursor passes them
// (kNotifyStop when the buffer stops). Duplicates share the data and play on their own cursor.
// The device mixes into 16-bit stereo at its primary format's rate, through the audio device
// (AudioOutput) or into a caller's buffer.
//
// Threads: every call takes the device's one mutex, so buffers may be used from any thread (a
// streaming feeder writes while the main thread plays); the audio thread pulls the mixer under the
// same mutex and sets notification events while holding it. Buffers keep their device's state
// alive, so they may outlive the device object (they then play nothing).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/Sync.h"
#include "platform/sound/AudioOutput.h"

namespace platform::sound {

struct PcmFormat {
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;
  std::uint16_t bits = 16;
  std::uint32_t blockAlign() const { return channels * (bits / 8u); }
  std::uint32_t bytesPerSecond() const { return blockAlign() * rate; }
};

inline constexpr std::uint32_t kNotifyStop = 0xFFFFFFFFu;

struct Notification {
  std::uint32_t offset;  // bytes into the buffer, or kNotifyStop
  EventHandle* event;
};

struct BufferStatus {
  bool playing = false;
  bool looping = false;
};

struct DeviceShared;

class SoundBuffer {
 public:
  SoundBuffer(std::shared_ptr<DeviceShared> shared, std::size_t slot);
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  std::uint32_t size() const;
  PcmFormat format() const;
  // Copies data into the buffer at offset; false when it does not fit.
  [[nodiscard]] bool write(std::uint32_t offset, const void* data, std::uint32_t bytes);
  // Plays from the cursor; looping wraps at the end (or at the loop region's end).
  void play(bool loop);
  void stop();
  BufferStatus status() const;
  std::uint32_t currentPosition() const;
  [[nodiscard]] bool setCurrentPosition(std::uint32_t offset);
  // Hundredths of a decibel, clamped to -10000..0.
  void setVolume(std::int32_t volume);
  std::int32_t volume() const;
  void setPan(std::int32_t pan);
  std::int32_t pan() const;
  // While looping, the cursor goes back to start when it reaches end (bytes; end 0: the buffer's
  // end). False when the region is outside the buffer or empty.
  [[nodiscard]] bool setLoopRegion(std::uint32_t start, std::uint32_t end);
  // False when an offset is outside the buffer; replaces earlier notifications.
  [[nodiscard]] bool setNotificationPositions(const std::vector<Notification>& positions);
  // A new buffer over the same data, stopped, with the cursor at 0 and full volume.
  std::unique_ptr<SoundBuffer> duplicate() const;

 private:
  std::shared_ptr<DeviceShared> shared_;
  std::size_t slot_;
};

class BufferDevice {
 public:
  BufferDevice();
  ~BufferDevice();
  BufferDevice(const BufferDevice&) = delete;
  BufferDevice& operator=(const BufferDevice&) = delete;

  // The window the device plays for; false when it is null.
  [[nodiscard]] bool setCooperativeLevel(const void* window);
  // The mixing format: 16-bit, 1 or 2 channels, 8000..192000 Hz; false otherwise. Opens the audio
  // device when asked to (tests pull the mixer themselves).
  [[nodiscard]] bool setPrimaryFormat(const PcmFormat& format, bool openAudioDevice);
  PcmFormat primaryFormat() const;
  // A silent buffer of bytes bytes (whole frames of a 16-bit format); null when refused.
  std::unique_ptr<SoundBuffer> createBuffer(const PcmFormat& format, std::uint32_t bytes);
  // Mixes the next frames of every playing buffer into interleaved stereo.
  void mix(std::int16_t* stereo, std::size_t frames);

 private:
  std::shared_ptr<DeviceShared> shared_;
  AudioOutput output_;
};

}  // namespace platform::sound
