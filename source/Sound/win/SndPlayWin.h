#pragma once
// A voice of the engine's sound player: plays one resource on its own buffer (a duplicate of an
// on-memory resource's buffer, or the streaming resource's buffer fed by a feeder thread), with
// two volumes 0..255 and frame-counted fades. Main thread, except the feeder.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sound/BufferDevice.h"
#include "source/Core/Thread.h"

namespace Dovk::Sound {

class CSndRes;

class CSndPlayWin {
 public:
  enum EState : std::int32_t {
    STATE_IDLE = 0,
    STATE_PLAYING_MEMORY = 13,
    STATE_STREAMING = 14,
    STATE_STOPPED = 15,
  };
  // A fade target with this bit stops the voice when the fade has no frames.
  static constexpr std::int32_t kFadeStopBit = 0x8000;

  CSndPlayWin() = default;
  virtual ~CSndPlayWin();
  CSndPlayWin(const CSndPlayWin&) = delete;
  CSndPlayWin& operator=(const CSndPlayWin&) = delete;

  virtual void stop();
  // Fades both volumes to the targets over frames (a negative target stops the voice at the end);
  // with 0 frames a target with kFadeStopBit stops the voice, any other is set at once.
  virtual void fade(std::int32_t left, std::int32_t right, std::int32_t frames);
  // Each volume 0..255 is log10(v / 255) x 3320 hundredths of a decibel (-10000..0); the buffer
  // gets the louder one.
  virtual void setVolume(std::int32_t volume, std::int32_t second);
  virtual void setResource(CSndRes* resource);
  // Once per frame: the fade, then a buffer that stopped by itself (not by a pause) stops the
  // voice.
  virtual void run();
  // Stops, lets the resource go and clears every field.
  virtual void reset();

  // Starts the buffer: from 0 when restart is set; looping with loop.
  bool play_(bool loop, bool restart);
  // Starts the resource: on-memory ones on a duplicate of their buffer, streaming ones on their
  // own buffer with a feeder thread.
  bool start(CSndRes* resource, std::int32_t volume, bool loop);
  bool isBusy() const;
  // Streaming voices only: stops the buffer without ending the voice, and plays it on (looping,
  // from where it stood).
  void pause();
  void resume();

  std::int32_t state() const { return m_state; }
  std::int32_t volume(int index) const { return m_volume[index]; }
  bool fading() const { return m_fadeLength > 0; }
  platform::sound::SoundBuffer* buffer() const { return m_buffer; }
  // Halves written into a streaming buffer since the voice started (two before it plays).
  std::int32_t feedCount() const { return m_feedCount.load(); }
  CSndRes* resource() const { return m_resource; }
  std::int32_t list = -1;
  // The manager's hold of a busy PlayNormal voice (a reference in refCount).
  bool held = false;
  std::int32_t refCount = 0;

 private:
  static unsigned feederMain(void* self);
  void feed(int half);

  CSndRes* m_resource = nullptr;
  std::int32_t m_state = STATE_IDLE;
  bool m_paused = false;
  std::int32_t m_volume[2] = {255, 255};
  std::int32_t m_fadeStart[2] = {0, 0};
  std::int32_t m_fadeTarget[2] = {0, 0};
  std::int32_t m_fadeLength = 0;
  std::int32_t m_fadeCounter = 0;
  std::unique_ptr<platform::sound::SoundBuffer> m_clone;
  platform::sound::SoundBuffer* m_buffer = nullptr;
  Core::CThread* m_feeder = nullptr;
  std::atomic<bool> m_feeding{false};
  std::atomic<std::int32_t> m_feedCount{0};
};

}  // namespace Dovk::Sound
