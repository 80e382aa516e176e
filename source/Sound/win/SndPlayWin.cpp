/*
 * Carries one voice from start to stop, moving its volumes and noticing its end once per frame. An
 * on-memory sound borrows a clone buffer and hands it back on stop, while a stream fills both
 * halves of the resource's own buffer and leaves the refills to a feeder thread. That thread
 * shares the resource, the buffer and two atomics with the main thread, so stop joins it before
 * giving any of them up. The resource stays retained after a stop, until reset or the next
 * setResource lets it go.
 */
#include "source/Sound/win/SndPlayWin.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "source/Core/Debug/cvPrint.h"
#include "source/Sound/SndRes.h"

namespace Dovk::Sound {

namespace {

// Silence is handled first because log10(0) has no finite value. 255 gives 0, and 128 gives
// log10(128 / 255) x 3320, about -993.
std::int32_t hundredthsOfDecibel(std::int32_t volume) {
  if (volume <= 0) return -10000;
  const double value = std::log10(static_cast<double>(volume) / 255.0) * 3320.0;
  return static_cast<std::int32_t>(std::clamp(value, -10000.0, 0.0));
}

void warn(const char* text, const char* function) { cv::base::print(2, __FILE__, __LINE__, function, text, true); }

}  // namespace

CSndPlayWin::~CSndPlayWin() { reset(); }

// A paused stream still counts as busy, since pausing leaves m_state alone.
bool CSndPlayWin::isBusy() const {
  return m_fadeLength > 0 || m_state == STATE_PLAYING_MEMORY || m_state == STATE_STREAMING || m_state == 1 ||
         m_state == 9;
}

void CSndPlayWin::setResource(CSndRes* resource) {
  // Retaining before releasing keeps the count above 0 when the same resource is set again.
  if (resource != nullptr) resource->retain();
  if (m_resource != nullptr) m_resource->release();
  m_resource = resource;
}

bool CSndPlayWin::play_(bool loop, bool restart) {
  if (m_buffer == nullptr) return false;
  if (restart && !m_buffer->setCurrentPosition(0)) {
    warn("SetCurrentPosition failed!", __func__);
    return false;
  }
  m_buffer->play(loop);
  return true;
}

bool CSndPlayWin::start(CSndRes* resource, std::int32_t volume, bool loop) {
  if (resource == nullptr || resource->buffer() == nullptr) return false;
  // One decoder cannot feed two feeder threads, nor one buffer play two sounds.
  if (resource->kind() == CSndRes::KIND_STREAM && resource->streamVoice() != nullptr) {
    warn("A streaming sound plays on one voice at a time.", __func__);
    return false;
  }
  // Comes after the refusals, so a refused start leaves the voice with the resource it had.
  setResource(resource);
  if (resource->kind() == CSndRes::KIND_STREAM) {
    resource->setStreamVoice(this);
    m_buffer = resource->buffer();
    m_buffer->stop();
    resource->rewindStream();
    m_feedCount = 0;
    // Both halves are filled before the buffer starts; the feeder refills each half as the cursor
    // leaves it.
    feed(0);
    feed(1);
    m_state = STATE_STREAMING;
    m_feeding = true;
    m_feeder = Core::CThread::start(&CSndPlayWin::feederMain, this, 0, true, "SndFeeder");
    setVolume(volume, volume);
    // The buffer is a ring and has to loop whatever the caller's loop says; decodeStream decides
    // whether the sound itself repeats.
    return play_(true, true);
  }
  m_clone = resource->takeCloneBuffer();
  m_buffer = m_clone.get();
  if (m_buffer == nullptr) return false;
  m_state = STATE_PLAYING_MEMORY;
  setVolume(volume, volume);
  return play_(loop, true);
}

void CSndPlayWin::feed(int half) {
  const std::uint32_t size = m_resource->halfSize();
  // Zeroed first, so when a stream without loop runs out, the rest of the half is silence.
  std::vector<std::uint8_t> data(size, 0);
  m_resource->decodeStream(data.data(), size);
  (void)m_buffer->write(static_cast<std::uint32_t>(half) * size, data.data(), size);
  ++m_feedCount;
}

unsigned CSndPlayWin::feederMain(void* self) {
  auto* voice = static_cast<CSndPlayWin*>(self);
  CSndRes* resource = voice->m_resource;
  // The waits time out, so the loop gets back to this flag even when no event comes.
  while (voice->m_feeding) {
    // The cursor reaching 0 means the second half has just played, reaching one second the first.
    if (platform::waitEventFor(resource->event(0), 5)) voice->feed(1);
    if (platform::waitEventFor(resource->event(1), 5)) voice->feed(0);
    // A stop of the buffer also comes with a pause of the streaming voices, after which the voice
    // plays on: only the voice's own stop ends the feeder.
    (void)platform::waitEventFor(resource->event(2), 0);
  }
  return 0;
}

void CSndPlayWin::pause() {
  if (m_state != STATE_STREAMING || m_buffer == nullptr) return;
  m_buffer->stop();
  m_paused = true;
}

void CSndPlayWin::resume() {
  if (m_state != STATE_STREAMING) return;
  m_paused = false;
  play_(true, false);
}

void CSndPlayWin::stop() {
  if (m_state == STATE_PLAYING_MEMORY) {
    if (m_buffer != nullptr) m_buffer->stop();
    if (m_resource != nullptr) m_resource->ReturnCloneBuffer(std::move(m_clone));
    m_clone.reset();
  } else if (m_state == STATE_STREAMING) {
    // The flag is cleared before the join, or the wait would not end. The stream voice is cleared
    // after it, so no other voice can claim the decoder while this feeder may still use it.
    m_feeding = false;
    if (m_buffer != nullptr) m_buffer->stop();
    if (m_feeder != nullptr) {
      m_feeder->wait();
      m_feeder->close();
      delete m_feeder;
      m_feeder = nullptr;
    }
    if (m_resource != nullptr && m_resource->streamVoice() == this) m_resource->setStreamVoice(nullptr);
  } else {
    return;
  }
  m_state = STATE_STOPPED;
  m_buffer = nullptr;
  m_paused = false;
}

void CSndPlayWin::setVolume(std::int32_t volume, std::int32_t second) {
  m_volume[0] = volume;
  m_volume[1] = second;
  if (m_buffer != nullptr) m_buffer->setVolume(std::max(hundredthsOfDecibel(volume), hundredthsOfDecibel(second)));
}

void CSndPlayWin::fade(std::int32_t left, std::int32_t right, std::int32_t frames) {
  if (frames > 0) {
    m_fadeStart[0] = m_volume[0];
    m_fadeStart[1] = m_volume[1];
    m_fadeTarget[0] = left;
    m_fadeTarget[1] = right;
    m_fadeLength = frames;
    m_fadeCounter = 0;
    return;
  }
  // One side is enough here, and a small negative target such as -1 has this bit set too.
  if ((left & kFadeStopBit) != 0 || (right & kFadeStopBit) != 0) {
    stop();
    return;
  }
  setVolume(left, right);
}

void CSndPlayWin::run() {
  if (m_state != STATE_PLAYING_MEMORY && m_state != STATE_STREAMING) return;
  if (m_fadeLength > 0) {
    ++m_fadeCounter;
    std::int32_t next[2];
    for (int i = 0; i < 2; ++i) {
      // Linear from the start to the target over the fade's frames.
      const double share = static_cast<double>(m_fadeCounter) / static_cast<double>(m_fadeLength);
      next[i] = m_fadeCounter >= m_fadeLength
                    ? m_fadeTarget[i]
                    : static_cast<std::int32_t>(m_fadeStart[i] - (m_fadeStart[i] - m_fadeTarget[i]) * share);
    }
    // Both sides must be below 0, which can happen before the last frame: from 10 to -10 over 4
    // frames gives 5, 0, -5 and stops on the third.
    if (next[0] < 0 && next[1] < 0) {
      m_fadeLength = 0;
      stop();
      return;
    }
    // A side that has gone below 0 alone is held at 0 while the other fades on.
    setVolume(std::clamp(next[0], 0, 255), std::clamp(next[1], 0, 255));
    if (m_fadeCounter >= m_fadeLength) {
      const bool stopAtEnd = m_fadeTarget[0] < 0 && m_fadeTarget[1] < 0;
      m_fadeLength = 0;
      if (stopAtEnd) {
        stop();
        return;
      }
    }
  }
  // A buffer that stopped by itself ends the voice; one stopped by a pause of the streaming
  // voices does not.
  if (!m_paused && m_buffer != nullptr && !m_buffer->status().playing) stop();
}

void CSndPlayWin::reset() {
  // Must come before the resource is let go, as stop returns the clone or clears the stream voice
  // through it.
  stop();
  setResource(nullptr);
  m_state = STATE_IDLE;
  m_volume[0] = m_volume[1] = 255;
  m_fadeLength = 0;
  m_fadeCounter = 0;
  held = false;
  m_paused = false;
  refCount = 0;
  list = -1;
}

}  // namespace Dovk::Sound
