/*
 * Mixes a set of PCM buffers into one stereo stream. BufferDevice and its SoundBuffers share one
 * DeviceShared, where each SoundBuffer is just an index into the list of states; its methods
 * change that state under the mutex, and mix reads it, moves the cursors and sets the notification
 * events. Sound reaches the mixer either from the audio thread, through the pull given to
 * AudioOutput, or from a caller of mix. Positions are bytes in the public calls and frames inside.
 */
#include "platform/sound/BufferDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sound/Sample.h"

namespace platform::sound {

// Held through a shared_ptr so that duplicates play the same bytes; a write through one is heard
// in the others, and the bytes go when the last state using them is reset.
struct BufferData {
  PcmFormat format;
  std::vector<std::uint8_t> bytes;
};

// One slot of the device. An unused slot has a null data pointer, so used must be checked before
// data is touched.
struct BufferState {
  bool used = false;
  std::shared_ptr<BufferData> data;
  // Fractional, because a buffer whose rate differs from the output's advances by part of a frame
  // per output frame.
  double cursor = 0.0;  // in frames of the buffer's format
  bool playing = false;
  bool looping = false;
  std::int32_t volume = 0;
  std::int32_t pan = 0;
  std::uint32_t loopStart = 0;  // frames
  std::uint32_t loopEnd = 0;    // frames; 0: the end
  std::vector<Notification> notifications;
};

struct DeviceShared {
  std::mutex mutex;
  PcmFormat primary;
  bool alive = true;
  std::vector<BufferState> buffers;

  // Takes the first free slot, or grows the list. The caller must hold the mutex. Growing may move
  // the states in memory, which is why buffers keep an index and not a pointer; used slots never
  // change their index.
  std::size_t add(BufferState state) {
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      if (!buffers[i].used) {
        buffers[i] = std::move(state);
        return i;
      }
    }
    buffers.push_back(std::move(state));
    return buffers.size() - 1;
  }
};

namespace {

using Lock = std::lock_guard<std::mutex>;

// For example, 16-bit stereo has 4 bytes a frame, so 400 bytes are 100 frames.
std::uint32_t frameCount(const BufferState& state) {
  return static_cast<std::uint32_t>(state.data->bytes.size() / state.data->format.blockAlign());
}

void notifyStop(const BufferState& state) {
  for (const Notification& n : state.notifications) {
    if (n.offset == kNotifyStop && n.event != nullptr) setEvent(n.event);
  }
}

// Sets the events of the offsets in [from, to) (bytes), the range not wrapping.
void notifyRange(const BufferState& state, std::uint32_t from, std::uint32_t to) {
  for (const Notification& n : state.notifications) {
    if (n.offset != kNotifyStop && n.offset >= from && n.offset < to && n.event != nullptr) setEvent(n.event);
  }
}

// Decibels to an amplitude factor: -2000 is -20 dB and gives 0.1, 0 gives 1. The lowest volume,
// -10000, gives 0.00001, which is tiny but not zero.
float gainOf(std::int32_t hundredthsDb) { return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0)); }

}  // namespace

SoundBuffer::SoundBuffer(std::shared_ptr<DeviceShared> shared, std::size_t slot)
    : shared_(std::move(shared)), slot_(slot) {}

// Resetting the slot clears used, so the mixer skips it and add can hand it out again. It also
// drops this buffer's share of the data.
SoundBuffer::~SoundBuffer() {
  Lock lock(shared_->mutex);
  shared_->buffers[slot_] = BufferState{};
}

std::uint32_t SoundBuffer::size() const {
  Lock lock(shared_->mutex);
  return static_cast<std::uint32_t>(shared_->buffers[slot_].data->bytes.size());
}

PcmFormat SoundBuffer::format() const {
  Lock lock(shared_->mutex);
  return shared_->buffers[slot_].data->format;
}

bool SoundBuffer::write(std::uint32_t offset, const void* data, std::uint32_t bytes) {
  Lock lock(shared_->mutex);
  std::vector<std::uint8_t>& target = shared_->buffers[slot_].data->bytes;
  // The sum is made in 64 bits, since a large offset plus bytes could wrap in 32 and pass the
  // test.
  if (std::uint64_t{offset} + bytes > target.size()) return false;
  if (bytes > 0) std::memcpy(target.data() + offset, data, bytes);
  return true;
}

// The cursor is left where it is, so playing after stop resumes; calling this on a playing buffer
// only changes the looping.
void SoundBuffer::play(bool loop) {
  Lock lock(shared_->mutex);
  BufferState& state = shared_->buffers[slot_];
  state.playing = true;
  state.looping = loop;
}

void SoundBuffer::stop() {
  Lock lock(shared_->mutex);
  BufferState& state = shared_->buffers[slot_];
  // Stop events are set only on the change from playing to stopped, so a second stop sets nothing.
  if (state.playing) notifyStop(state);
  state.playing = false;
}

BufferStatus SoundBuffer::status() const {
  Lock lock(shared_->mutex);
  const BufferState& state = shared_->buffers[slot_];
  return {state.playing, state.playing && state.looping};
}

std::uint32_t SoundBuffer::currentPosition() const {
  Lock lock(shared_->mutex);
  const BufferState& state = shared_->buffers[slot_];
  // The fraction is cut before scaling: cursor 10.7 with 4-byte frames reads as byte 40.
  return static_cast<std::uint32_t>(state.cursor) * state.data->format.blockAlign();
}

bool SoundBuffer::setCurrentPosition(std::uint32_t offset) {
  Lock lock(shared_->mutex);
  BufferState& state = shared_->buffers[slot_];
  if (offset > state.data->bytes.size()) return false;
  // Integer division rounds down to a whole frame: byte 10 with 4-byte frames becomes frame 2.
  state.cursor = offset / state.data->format.blockAlign();
  return true;
}

void SoundBuffer::setVolume(std::int32_t volume) {
  Lock lock(shared_->mutex);
  shared_->buffers[slot_].volume = std::clamp(volume, -10000, 0);
}

std::int32_t SoundBuffer::volume() const {
  Lock lock(shared_->mutex);
  return shared_->buffers[slot_].volume;
}

void SoundBuffer::setPan(std::int32_t pan) {
  Lock lock(shared_->mutex);
  shared_->buffers[slot_].pan = std::clamp(pan, -10000, 10000);
}

std::int32_t SoundBuffer::pan() const {
  Lock lock(shared_->mutex);
  return shared_->buffers[slot_].pan;
}

bool SoundBuffer::setLoopRegion(std::uint32_t start, std::uint32_t end) {
  Lock lock(shared_->mutex);
  BufferState& state = shared_->buffers[slot_];
  const std::uint32_t align = state.data->format.blockAlign();
  const std::uint32_t frames = frameCount(state);
  const std::uint32_t startFrame = start / align;
  // Storing the real frame count for end 0 keeps loopEnd above zero once a region is set; in the
  // mixer, loopEnd 0 means that none was set.
  const std::uint32_t endFrame = end == 0 ? frames : end / align;
  if (endFrame > frames || startFrame >= endFrame) return false;
  state.loopStart = startFrame;
  state.loopEnd = endFrame;
  return true;
}

bool SoundBuffer::setNotificationPositions(const std::vector<Notification>& positions) {
  Lock lock(shared_->mutex);
  BufferState& state = shared_->buffers[slot_];
  // The whole list is checked first, so a refused one leaves the earlier notifications in place.
  for (const Notification& n : positions) {
    if (n.offset != kNotifyStop && n.offset >= state.data->bytes.size()) return false;
  }
  state.notifications = positions;
  return true;
}

std::unique_ptr<SoundBuffer> SoundBuffer::duplicate() const {
  Lock lock(shared_->mutex);
  // Volume, pan, cursor and notifications keep their defaults; only the data and the loop region
  // are carried over.
  BufferState copy;
  copy.used = true;
  copy.data = shared_->buffers[slot_].data;
  copy.loopStart = shared_->buffers[slot_].loopStart;
  copy.loopEnd = shared_->buffers[slot_].loopEnd;
  const std::size_t slot = shared_->add(std::move(copy));
  return std::make_unique<SoundBuffer>(shared_, slot);
}

BufferDevice::BufferDevice() : shared_(std::make_shared<DeviceShared>()) {}

BufferDevice::~BufferDevice() {
  // Closed before the mutex is taken: close waits for a running pull, and that pull is mix, which
  // needs the same mutex. Once it returns, the audio thread no longer uses this object.
  output_.close();
  Lock lock(shared_->mutex);
  shared_->alive = false;
}

bool BufferDevice::setCooperativeLevel(const void* window) { return window != nullptr; }

bool BufferDevice::setPrimaryFormat(const PcmFormat& format, bool openAudioDevice) {
  if (format.bits != 16 || format.channels < 1 || format.channels > 2 || format.rate < 8000 || format.rate > 192000) {
    return false;
  }
  {
    Lock lock(shared_->mutex);
    shared_->primary = format;
  }
  // The lock above is released by now because open takes the outputs' lock, under which the audio
  // thread calls mix and waits for this mutex. Holding both in the opposite order could deadlock.
  if (openAudioDevice) {
    (void)output_.open(static_cast<int>(format.rate),
                       [this](std::int16_t* stereo, std::size_t frames) { mix(stereo, frames); });
  }
  return true;
}

PcmFormat BufferDevice::primaryFormat() const {
  Lock lock(shared_->mutex);
  return shared_->primary;
}

std::unique_ptr<SoundBuffer> BufferDevice::createBuffer(const PcmFormat& format, std::uint32_t bytes) {
  // The channel and bit tests come first, so blockAlign cannot be zero in the remainder.
  if (format.bits != 16 || format.channels < 1 || format.channels > 2 || format.rate == 0 || bytes == 0 ||
      bytes % format.blockAlign() != 0) {
    return nullptr;
  }
  BufferState state;
  state.used = true;
  state.data = std::make_shared<BufferData>();
  state.data->format = format;
  state.data->bytes.assign(bytes, 0);
  Lock lock(shared_->mutex);
  const std::size_t slot = shared_->add(std::move(state));
  return std::make_unique<SoundBuffer>(shared_, slot);
}

void BufferDevice::mix(std::int16_t* stereo, std::size_t frames) {
  // Adding in float lets loud buffers exceed the 16-bit range together; the sum is clipped once,
  // at the end.
  std::vector<float> sum(frames * 2, 0.0f);
  {
    Lock lock(shared_->mutex);
    const double outRate = shared_->primary.rate;
    for (BufferState& state : shared_->buffers) {
      if (!state.used || !state.playing) continue;
      const PcmFormat format = state.data->format;
      const std::uint32_t align = format.blockAlign();
      const std::uint32_t total = frameCount(state);
      // A loop region counts only while looping; a buffer playing once runs to its end.
      const std::uint32_t loopEnd = state.looping && state.loopEnd != 0 ? state.loopEnd : total;
      const std::uint32_t loopStart = state.looping && state.loopEnd != 0 ? state.loopStart : 0;
      // Source frames per output frame: a 22050 Hz buffer in a 44100 Hz mix steps by 0.5, so each
      // frame is used twice. The nearest earlier frame is taken, without interpolation.
      const double step = format.rate / outRate;
      const float gain = gainOf(state.volume);
      // Pan only weakens the opposite side: at pan 2000 the left is scaled by 0.1 and the right
      // keeps the buffer's gain.
      const float left = gain * (state.pan > 0 ? gainOf(-state.pan) : 1.0f);
      const float right = gain * (state.pan < 0 ? gainOf(state.pan) : 1.0f);
      const auto* samples = reinterpret_cast<const std::int16_t*>(state.data->bytes.data());
      for (std::size_t f = 0; f < frames && state.playing; ++f) {
        const auto frame = static_cast<std::uint32_t>(state.cursor);
        const std::int16_t l = samples[std::size_t{frame} * format.channels];
        // The last channel of the frame: index 1 for stereo, and index 0 for mono, which puts the
        // same sample on both sides.
        const std::int16_t r = samples[std::size_t{frame} * format.channels + (format.channels - 1u)];
        sum[f * 2] += left * l;
        sum[f * 2 + 1] += right * r;
        const double next = state.cursor + step;
        const auto nextFrame = static_cast<std::uint32_t>(next);
        if (nextFrame >= loopEnd) {
          notifyRange(state, (frame + 1) * align, loopEnd * align + 1);
          if (state.looping) {
            // The overshoot is carried over to keep the pitch steady across the seam: with a
            // region of 20 to 100, a next cursor of 100.5 becomes 20.5.
            state.cursor = loopStart + (next - loopEnd);
            notifyRange(state, loopStart * align, static_cast<std::uint32_t>(state.cursor) * align + 1);
          } else {
            // Unlike stop, running out rewinds the cursor, so the next play starts from the
            // beginning. Clearing playing also ends the frame loop.
            state.cursor = 0;
            state.playing = false;
            notifyStop(state);
          }
        } else {
          // The frame being left is excluded and the one reached is included: from frame 10 to 12
          // with 4-byte frames, the range is bytes 44 to 48.
          if (nextFrame != frame) notifyRange(state, (frame + 1) * align, nextFrame * align + 1);
          state.cursor = next;
        }
      }
    }
  }
  for (std::size_t i = 0; i < frames * 2; ++i) {
    stereo[i] = clippedSample(sum[i]);
  }
}

}  // namespace platform::sound
