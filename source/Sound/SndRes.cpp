/*
 * Turns a sound file, raw PCM or a text tune into a buffer that voices can play. A file is copied
 * whole into memory and decoded with vorbisfile; its comments give the loop points and decide
 * between decoding everything at once and streaming. A decoded sound drops its decoder and file
 * bytes, while a stream keeps both so that decodeStream can fill the buffer piece by piece.
 * Lifetime goes by reference count: the last release hands the resource to its manager, and reset
 * makes it ready for use again. Loop points, sizes and stream positions are all in bytes of
 * decoded sound, not in samples.
 */
#include "source/Sound/SndRes.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Debug/cvPrint.h"
#include "source/Core/Thread.h"
#include "source/File/FileMgr.h"
#include "source/Sound/SndMgr.h"
#include "source/Sound/SndText.h"

namespace Dovk::Sound {

namespace {

void report(int level, const char* text, const char* function) {
  cv::base::print(level, __FILE__, __LINE__, function, text, true);
}

// The value of a "NAME=123" comment, when the comment has that name.
bool tagValue(const char* comment, const char* name, long& value) {
  // The name includes its "=" and must match in case. "LOOPSTART=1000" gives 1000; a value without
  // digits gives 0.
  const std::size_t length = std::strlen(name);
  if (std::strncmp(comment, name, length) != 0) return false;
  value = std::strtol(comment + length, nullptr, 10);
  return true;
}

platform::EventHandle* makeEvent(const char* owner) {
  char name[64];
  // The counter makes every name different, so that two events do not end up sharing one named
  // system object.
  std::snprintf(name, sizeof name, "DovkEv%d_%s", Core::g_eventNameCounter.fetch_add(1), owner);
  return platform::createEvent(name, false, false);
}

}  // namespace

// The vorbisfile decoder reading the resource's own copy of the file.
struct CSndRes::Decoder {
  OggVorbis_File file{};
  // Borrowed from the resource: m_fileData must stay filled while the decoder is open, because
  // each read copies from it.
  const std::vector<std::uint8_t>* data = nullptr;
  std::size_t position = 0;
  bool open = false;

  // Follows fread: only whole items are copied and their number is returned. With 10 bytes left, a
  // request for 5 items of 4 bytes copies 8 bytes and returns 2.
  static std::size_t read(void* destination, std::size_t size, std::size_t count, void* self) {
    auto* decoder = static_cast<Decoder*>(self);
    if (size == 0) return 0;
    const std::size_t left = decoder->data->size() - decoder->position;
    const std::size_t items = std::min(count, left / size);
    if (items > 0) std::memcpy(destination, decoder->data->data() + decoder->position, items * size);
    decoder->position += items * size;
    return items;
  }
  static int seek(void* self, ogg_int64_t offset, int whence) {
    auto* decoder = static_cast<Decoder*>(self);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(decoder->position);
    if (whence == SEEK_END) base = static_cast<ogg_int64_t>(decoder->data->size());
    const ogg_int64_t target = base + offset;
    // Seeking exactly to the end is allowed, as with fseek. A target outside the data fails and
    // leaves the position as it was.
    if (target < 0 || target > static_cast<ogg_int64_t>(decoder->data->size())) return -1;
    decoder->position = static_cast<std::size_t>(target);
    return 0;
  }
  // There is nothing to close, since the bytes belong to the resource.
  static int close(void*) { return 0; }
  static long tell(void* self) { return static_cast<long>(static_cast<Decoder*>(self)->position); }

  ~Decoder() {
    // Only a decoder that opened successfully has state for ov_clear to free.
    if (open) ov_clear(&file);
  }
};

CSndRes::CSndRes() = default;

CSndRes::~CSndRes() { reset(); }

bool CSndRes::openDecoder() {
  m_decoder = std::make_unique<Decoder>();
  // The data must be set before the open call, which already reads the stream headers through the
  // callbacks. The decoder lives on the heap, so the address given to vorbisfile stays valid.
  m_decoder->data = &m_fileData;
  const ov_callbacks callbacks{&Decoder::read, &Decoder::seek, &Decoder::close, &Decoder::tell};
  m_decoder->open = ov_open_callbacks(m_decoder.get(), &m_decoder->file, nullptr, 0, callbacks) == 0;
  return m_decoder->open;
}

bool CSndRes::open(const File::CFileRef& file, std::uint32_t size) {
  // The lock covers reading and decoding as well, so opens under one manager run one after
  // another.
  Core::CMutexLock lock(m_manager != nullptr ? &m_manager->resourceMutex() : nullptr);
  m_file = file;
  // A longer name is cut to fit m_name with its terminator.
  const std::size_t nameLength = strnlen(file->name(), sizeof m_name - 1);
  std::memcpy(m_name, file->name(), nameLength);
  m_name[nameLength] = '\0';
  const std::uint32_t length = file->size() != 0 ? file->size() : size;
  std::vector<std::uint8_t> data(length, 0);
  // A failed read is passed on as empty data, which the decoder cannot open, so it ends as
  // OPEN_UNREADABLE.
  if (!data.empty() && !file->read(data.data(), 0, length, 1, nullptr, nullptr)) data.clear();
  switch (openData(std::move(data))) {
    case OPEN_OK: return true;
    case OPEN_UNREADABLE: report(3, "ov_info failed!", __func__); return false;
    case OPEN_TOO_BIG: report(3, "Sound file is too big.", __func__); return false;
    case OPEN_FORMAT: {
      // A sound the buffers cannot take is refused; the game goes on without it.
      char text[128];
      std::snprintf(text, sizeof text,
                    "%s: a sound of %u channels at %u Hz is not played (1 or 2 channels, %u Hz at most)", m_name,
                    static_cast<unsigned>(m_format.channels), static_cast<unsigned>(m_format.rate),
                    static_cast<unsigned>(kMaxRate));
      report(2, text, __func__);
      return false;
    }
  }
  return false;
}

CSndRes::EOpenResult CSndRes::openData(std::vector<std::uint8_t> data) {
  m_fileData = std::move(data);
  const vorbis_info* info = openDecoder() ? ov_info(&m_decoder->file, -1) : nullptr;
  if (info == nullptr || info->channels < 1 || info->rate < 1) return OPEN_UNREADABLE;
  // The format is filled in before the check below so that open can report the refused channels
  // and rate.
  m_format.channels = static_cast<std::uint16_t>(std::min(info->channels, 0xFFFF));
  m_format.rate = static_cast<std::uint32_t>(std::min<long>(info->rate, UINT32_MAX));
  m_format.bits = 16;
  // More channels than a buffer has, or a rate whose two-second stream buffer would not even fit
  // a size: the stream is readable but cannot be played here.
  if (info->channels > 2 || info->rate > static_cast<long>(kMaxRate)) return OPEN_FORMAT;
  const ogg_int64_t samples = ov_pcm_total(&m_decoder->file, -1);
  // Counted in 64 bits: a stream that claims more than the 4 GiB a size can hold is too big.
  const std::uint64_t total = static_cast<std::uint64_t>(std::max<ogg_int64_t>(samples, 0)) * m_format.blockAlign();
  m_totalSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX));
  // The tags come after the format, whose frame size they need, and before the choice between
  // streaming and memory, which they make.
  readTags();
  const bool prepared = m_usingBgm ? prepareStreaming() : prepareOnMemory();
  if (m_kind == KIND_MEMORY) {
    // The decoded sound is all the resource needs now.
    m_decoder.reset();
    // Swapping with an empty vector gives the memory back, which clear would not. The decoder goes
    // first because it points at these bytes.
    std::vector<std::uint8_t>().swap(m_fileData);
  }
  return prepared ? OPEN_OK : OPEN_TOO_BIG;
}

void CSndRes::readTags() {
  m_loopStart = 0;
  m_loopLength = 0;
  m_usingBgm = false;
  const vorbis_comment* comments = ov_comment(&m_decoder->file, -1);
  if (comments == nullptr) return;
  const std::uint32_t align = m_format.blockAlign();
  for (int i = 0; i < comments->comments; ++i) {
    const char* comment = comments->user_comments[i];
    long value = 0;
    if (tagValue(comment, "LOOPSTART=", value)) {
      // The comments count sample frames. With 4-byte frames, LOOPSTART=1000 becomes byte 4000;
      // negative values count as 0.
      m_loopStart = static_cast<std::uint32_t>(std::max(value, 0L)) * align;
    } else if (tagValue(comment, "LOOPLENGTH=", value)) {
      m_loopLength = static_cast<std::uint32_t>(std::max(value, 0L)) * align;
    } else if (tagValue(comment, "USING_BGM=", value)) {
      m_usingBgm = value != 0;
    } else if (tagValue(comment, "STREAMING=", value)) {
      // Read for completeness; the choice of streaming is USING_BGM's.
    }
  }
}

// Decodes the whole stream into one block and copies it into a buffer of exactly that size. It
// fails only when the sound outgrows the smaller of its announced size and the work limit.
bool CSndRes::prepareOnMemory() {
  std::vector<std::uint8_t> work;
  work.reserve(std::min(m_totalSize, kWorkBufferSize));
  char piece[kPieceSize];
  int section = 0;
  for (;;) {
    // The arguments after the size ask for little-endian, 16-bit, signed samples, matching the 16
    // bits set in m_format.
    const long got = ov_read(&m_decoder->file, piece, sizeof piece, 0, 2, 1, &section);
    // A gap or a bad link ends the sound here and keeps what was decoded so far; decodeStream, by
    // contrast, reads on after a gap.
    if (got == 0 || got == OV_HOLE || got == OV_EBADLINK) break;
    if (got < 0) break;
    if (work.size() + static_cast<std::size_t>(got) > std::min(m_totalSize, kWorkBufferSize)) return false;
    work.insert(work.end(), piece, piece + got);
  }
  // Whole frames only.
  const std::size_t whole = work.size() / m_format.blockAlign() * m_format.blockAlign();
  // With 4-byte frames, 10 decoded bytes are cut to 8.
  work.erase(work.begin() + static_cast<std::ptrdiff_t>(whole), work.end());
  m_kind = KIND_MEMORY;
  if (work.empty()) return true;
  m_buffer = createBuffer(m_format, static_cast<std::uint32_t>(work.size()), false);
  // A buffer that cannot be made is a warning: the resource stays, without sound.
  if (m_buffer == nullptr) return true;
  if (!m_buffer->write(0, work.data(), static_cast<std::uint32_t>(work.size()))) {
    report(2, "Sound Buffer Lock failed!", __func__);
  }
  // The region is given as start and end: a start of 4000 and a length of 8000 loop over bytes
  // 4000 to 12000.
  if (m_loopLength > 0 && !m_buffer->setLoopRegion(m_loopStart, m_loopStart + m_loopLength)) {
    // Loop points outside the sound: the whole sound loops.
    m_loopStart = 0;
    m_loopLength = 0;
  }
  return true;
}

bool CSndRes::prepareStreaming() {
  // The buffer holds two halves of one second each: at 44100 Hz in 16-bit stereo, 176400 bytes per
  // half and 352800 in all. Nothing is decoded yet; decodeStream supplies the data later.
  m_halfSize[0] = m_format.bytesPerSecond();
  m_halfSize[1] = m_format.bytesPerSecond();
  m_buffer = createBuffer(m_format, 2 * m_format.bytesPerSecond(), true);
  m_kind = KIND_STREAM;
  // A buffer that cannot be made is a warning: the resource stays, without sound.
  if (m_buffer == nullptr) return true;
  for (auto& event : m_events) event = makeEvent("SndRes");
  // The events signal the start of the first half, the start of the second half, and the stop.
  const std::vector<platform::sound::Notification> positions = {
      {0, m_events[0]}, {m_halfSize[0], m_events[1]}, {platform::sound::kNotifyStop, m_events[2]}};
  if (!m_buffer->setNotificationPositions(positions)) report(2, "SetNotificationPositions failed!", __func__);
  return true;
}

std::unique_ptr<platform::sound::SoundBuffer> CSndRes::createBuffer(const platform::sound::PcmFormat& format,
                                                                    std::uint32_t size, bool) {
  platform::sound::BufferDevice* device = m_manager != nullptr ? m_manager->device() : nullptr;
  std::unique_ptr<platform::sound::SoundBuffer> buffer =
      device != nullptr ? device->createBuffer(format, size) : nullptr;
  // A missing device and a failed creation look the same to the caller: a warning and null.
  if (buffer == nullptr) report(2, "CreateSoundBuffer failed!", __func__);
  return buffer;
}

bool CSndRes::makeFromPcm(const SSndMemDesc& description) {
  m_format = description.format;
  m_kind = KIND_MEMORY;
  m_totalSize = description.size;
  // Without data the call fails, and makeFromMemory of the manager then releases the resource.
  if (description.data == nullptr || description.size == 0) return false;
  m_buffer = createBuffer(m_format, description.size, false);
  // A buffer that cannot be made is a warning: the resource stays, without sound.
  if (m_buffer != nullptr && !m_buffer->write(0, description.data, description.size)) {
    report(2, "Sound Buffer Lock failed!", __func__);
  }
  return true;
}

bool CSndRes::makeFromText(const char* text) {
  m_text = text != nullptr && text[0] != '\0' ? text : "T40L1R&R&R";
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  std::transform(m_text.begin(), m_text.end(), m_text.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  m_kind = KIND_MEMORY;
  m_format.channels = 1;
  m_format.rate = kTextSoundRate;
  m_format.bits = 16;
  std::vector<std::int16_t> samples;
  if (!renderTextSound(m_text.c_str(), kWorkBufferSize, samples)) {
    report(2, "Sound text is too long.", __func__);
    return false;
  }
  m_totalSize = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
  // A tune that renders to no samples still succeeds, but has no buffer.
  if (samples.empty()) return true;
  m_buffer = createBuffer(m_format, m_totalSize, false);
  if (m_buffer == nullptr) return false;
  if (!m_buffer->write(0, samples.data(), m_totalSize)) report(2, "Sound Buffer Lock failed!", __func__);
  return true;
}

// The object itself is not deleted here, since the manager's pool owns it. The parent is let go
// first, so a resource waiting for its file does not keep its parent in use.
void CSndRes::release() {
  if (--m_refCount > 0) return;
  releaseParent();
  if (m_manager != nullptr) {
    m_manager->returnResource(this);
  } else {
    reset();
  }
}

void CSndRes::releaseParent() {
  CSndRes* parent = m_parent;
  // Cleared before the call so that the parent is released only once, even if this is reached
  // again through reset.
  m_parent = nullptr;
  if (parent != nullptr) parent->release();
}

bool CSndRes::fileBusy() { return m_file && File::CFileMgr::s_singleton != nullptr && m_file->isBusy(); }

// Puts the fields of one use back to their starting state. The manager pointer and the free-list
// link are left alone, because the pool manages them.
void CSndRes::reset() {
  releaseParent();
  // Only a forced free (the manager going away) finds the file busy here.
  if (fileBusy()) (void)File::CFileMgr::s_singleton->closeRq(m_file);
  m_file.reset();
  // The buffer goes before the events, since its notification positions refer to them.
  m_buffer.reset();
  for (auto& event : m_events) {
    if (event != nullptr) platform::closeEvent(event);
    event = nullptr;
  }
  m_decoder.reset();
  std::vector<std::uint8_t>().swap(m_fileData);
  m_text.clear();
  m_kind = KIND_NONE;
  m_name[0] = '\0';
  m_loopStart = 0;
  m_loopLength = 0;
  m_usingBgm = false;
  m_streamPosition = 0;
  m_cloneCount = 0;
  m_streamVoice = nullptr;
  m_refCount = 0;
}

std::unique_ptr<platform::sound::SoundBuffer> CSndRes::takeCloneBuffer() {
  if (m_buffer == nullptr) return nullptr;
  // The count rises even if the duplicate comes out null; ReturnCloneBuffer accepts a null pointer
  // and lowers it again.
  ++m_cloneCount;
  return m_buffer->duplicate();
}

void CSndRes::ReturnCloneBuffer(std::unique_ptr<platform::sound::SoundBuffer> buffer) {
  Core::debugPrintf("%s()\n", "Dovk::Sound::CSndRes::ReturnCloneBuffer");
  buffer.reset();
  // The count may already be 0 when a clone comes back after reset, so it is kept from going
  // negative.
  if (m_cloneCount > 0) --m_cloneCount;
}

void CSndRes::rewindStream() {
  // Goes to the very beginning of the sound, not to the loop start.
  if (m_decoder != nullptr && m_decoder->open) ov_pcm_seek(&m_decoder->file, 0);
  m_streamPosition = 0;
}

// Fills the output across as many loop passes as it takes, continuing from where the last call
// stopped. It returns fewer bytes than asked only when the stream cannot go on, so the caller must
// check the result.
std::uint32_t CSndRes::decodeStream(std::uint8_t* out, std::uint32_t bytes) {
  if (m_decoder == nullptr || !m_decoder->open) return 0;
  const std::uint32_t align = m_format.blockAlign();
  const std::uint64_t loopEnd = m_loopLength > 0 ? std::uint64_t{m_loopStart} + m_loopLength : 0;
  std::uint32_t written = 0;
  // Set when going back to the loop start and cleared by the next data. Without it, a loop that
  // yields nothing would spin here forever.
  bool wrappedWithoutData = false;
  int section = 0;
  while (written < bytes) {
    std::uint32_t want = std::min(bytes - written, kPieceSize);
    // Reading stops exactly at the loop end: with the end at 12000, the position at 10000 and 4096
    // bytes wanted, only 2000 are asked for. The next pass then wants 0 and goes back to the loop
    // start.
    if (loopEnd > 0 && m_streamPosition + want > loopEnd) want = static_cast<std::uint32_t>(loopEnd - m_streamPosition);
    long got = 0;
    if (want > 0) {
      got =
          ov_read(&m_decoder->file, reinterpret_cast<char*>(out + written), static_cast<int>(want), 0, 2, 1, &section);
    }
    // vorbisfile reports a gap in the data once and can decode on after it, so the read is simply
    // repeated.
    if (got == OV_HOLE) continue;
    if (got > 0) {
      written += static_cast<std::uint32_t>(got);
      m_streamPosition += static_cast<std::uint64_t>(got);
      wrappedWithoutData = false;
      continue;
    }
    // The loop end or the stream's end: back to the loop start, once without data in between.
    if (wrappedWithoutData) break;
    // A sound marked USING_BGM without loop points starts over from its beginning; any other sound
    // without them ends here.
    if (loopEnd == 0 && m_loopStart == 0 && m_loopLength == 0 && !m_usingBgm) break;
    wrappedWithoutData = true;
    // Seeking counts sample frames, so the byte offset is divided back: 4000 / 4 = 1000.
    if (ov_pcm_seek(&m_decoder->file, m_loopStart / align) != 0) break;
    m_streamPosition = m_loopStart;
  }
  return written;
}

}  // namespace Dovk::Sound
