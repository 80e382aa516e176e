#pragma once
// A sound resource of the engine's sound player: Ogg Vorbis data decoded through vorbisfile into a
// sound buffer, either whole ("on memory", kind 3) or streamed through a two-second buffer that a
// feeder refills half by half (kind 2), with its loop points from the stream's comment tags.
//
// Threads: opening runs under the manager's resource mutex; a streaming resource's decoder is used
// by the feeder thread of the one voice that plays it, everything else by the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/Sync.h"
#include "platform/sound/BufferDevice.h"
#include "source/File/File.h"

namespace Dovk::Sound {

class CSndMgr;
class CSndPlayWin;

// A sound described in memory: kind 1 is 16-bit PCM of the given format, used as it is; any
// other kind is Ogg Vorbis data, opened through an in-memory file like a file on disk (its tags
// choose between streaming and decoding it whole).
struct SSndMemDesc {
  std::int32_t kind = 0;
  platform::sound::PcmFormat format;
  std::uint32_t size = 0;
  const void* data = nullptr;
};

class CSndRes {
 public:
  enum EKind : std::int32_t { KIND_NONE = 0, KIND_STREAM = 2, KIND_MEMORY = 3, KIND_TEXT = 4 };
  static constexpr std::uint32_t kPieceSize = 4096;
  // The largest sound decoded whole: a minute of 48 kHz stereo.
  static constexpr std::uint32_t kWorkBufferSize = 48000u * 4u * 60u;
  // The highest sample rate played (the mixer's own limit).
  static constexpr std::uint32_t kMaxRate = 192000;

  // What the reader made of the data.
  enum EOpenResult {
    OPEN_OK,          // prepared (with a buffer, or without one after a warning)
    OPEN_UNREADABLE,  // vorbisfile cannot read it ("ov_info failed!")
    OPEN_FORMAT,      // readable, but more than two channels or a rate above kMaxRate
    OPEN_TOO_BIG,     // decodes longer than it claims, or longer than kWorkBufferSize
  };

  CSndRes();
  ~CSndRes();
  CSndRes(const CSndRes&) = delete;
  CSndRes& operator=(const CSndRes&) = delete;

  // Reads the whole file, then openData. A stream vorbisfile cannot read, or one that decodes
  // longer than it claims, is reported at level 3 (which ends the program); one of a format the
  // buffers cannot take is refused with a warning. A buffer that cannot be made leaves the
  // resource without a buffer, with a warning, and the open succeeds.
  // size: the data's length when the file does not know it (a file over memory).
  bool open(const File::CFileRef& file, std::uint32_t size = 0);
  // The reader itself, on the Ogg Vorbis data (kept by the resource while it streams): format,
  // tags, then prepareStreaming or prepareOnMemory. It reports nothing at level 3; open decides.
  EOpenResult openData(std::vector<std::uint8_t> data);
  bool prepareOnMemory();
  bool prepareStreaming();
  std::unique_ptr<platform::sound::SoundBuffer> createBuffer(const platform::sound::PcmFormat& format,
                                                             std::uint32_t size, bool notify);
  // PCM data in memory (kind 3, no file).
  bool makeFromPcm(const SSndMemDesc& description);
  // A text sound: the text upper-cased ("T40L1R&R&R" for an empty one), rendered into an
  // on-memory buffer (see SndText.h). False, with a warning, when the tune is longer than the
  // largest sound decoded whole; the resource then keeps its text but has no buffer.
  [[nodiscard]] bool makeFromText(const char* text);

  void retain() { ++m_refCount; }
  // At 0 the parent is let go and the resource goes back to its manager, which frees it at once
  // or, while its file still has commands that may write into it, at a later update.
  void release();
  // Frees everything and clears the kind and name (the pool's part of a release). A file that is
  // still busy gets its commands cancelled and its close queued.
  void reset();
  // True while the resource's file has queued, executing or forwarded commands.
  bool fileBusy();

  // The voice a streaming resource plays on: its decoder feeds one feeder thread, so a second
  // voice is refused while this is set. Set and cleared by the voice (main thread).
  CSndPlayWin* streamVoice() const { return m_streamVoice; }
  void setStreamVoice(CSndPlayWin* voice) { m_streamVoice = voice; }

  // A duplicate of an on-memory resource's buffer for one voice, and its return.
  std::unique_ptr<platform::sound::SoundBuffer> takeCloneBuffer();
  void ReturnCloneBuffer(std::unique_ptr<platform::sound::SoundBuffer> buffer);

  // Streaming: decodes the next bytes into out, going back to the loop start at the loop end (or
  // at the end of the stream when there is no loop); returns the bytes written (fewer only when a
  // stream without loop has ended).
  std::uint32_t decodeStream(std::uint8_t* out, std::uint32_t bytes);
  // Streaming: back to the first sample.
  void rewindStream();

  std::int32_t refCount() const { return m_refCount; }
  std::int32_t kind() const { return m_kind; }
  const char* name() const { return m_name; }
  const platform::sound::PcmFormat& format() const { return m_format; }
  std::uint32_t loopStart() const { return m_loopStart; }
  std::uint32_t loopLength() const { return m_loopLength; }
  std::uint32_t totalSize() const { return m_totalSize; }
  std::uint32_t halfSize() const { return m_halfSize[0]; }
  platform::sound::SoundBuffer* buffer() const { return m_buffer.get(); }
  platform::EventHandle* event(int index) const { return m_events[index]; }
  std::int32_t cloneCount() const { return m_cloneCount; }
  // The text of a text sound; empty for any other.
  const std::string& text() const { return m_text; }

  CSndMgr* m_manager = nullptr;
  CSndRes* m_nextFree = nullptr;

 private:
  struct Decoder;
  void readTags();
  bool openDecoder();
  void releaseParent();

  std::int32_t m_refCount = 0;
  File::CFileRef m_file;
  std::unique_ptr<platform::sound::SoundBuffer> m_buffer;
  platform::EventHandle* m_events[3] = {nullptr, nullptr, nullptr};
  std::unique_ptr<Decoder> m_decoder;
  std::vector<std::uint8_t> m_fileData;
  std::uint32_t m_loopStart = 0;   // bytes
  std::uint32_t m_loopLength = 0;  // bytes
  std::uint32_t m_halfSize[2] = {0, 0};
  std::int32_t m_kind = KIND_NONE;
  bool m_usingBgm = false;
  platform::sound::PcmFormat m_format;
  std::uint32_t m_totalSize = 0;
  std::uint64_t m_streamPosition = 0;  // bytes decoded since the start
  std::string m_text;
  char m_name[16] = {};
  CSndRes* m_parent = nullptr;
  std::int32_t m_cloneCount = 0;
  CSndPlayWin* m_streamVoice = nullptr;
};

}  // namespace Dovk::Sound
