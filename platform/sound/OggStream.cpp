/*
 * Turns an Ogg Vorbis stream in memory into stereo 16-bit blocks at the output rate. probeOgg
 * accepts or refuses a stream and yields its format; OggStream::open then checks the bytes against
 * that format before playing them. From there data moves on demand: peek calls fillBlock when
 * position_ leaves the current block, fillBlock asks decodeThrough for source frames, and
 * decodeThrough pulls them from ov_read into source_. Source frames and output frames are numbered
 * separately, and decoded_ stays equal to sourceBase_ + sourceCount_, so the held range ends where
 * the decoder stands.
 */
#include "platform/sound/OggStream.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace platform::sound {

// Where vorbisfile reads a stream in memory. (Not in the anonymous namespace: the decoder, a
// member of a class every file sees, holds one.)
struct OggMemoryStream {
  const unsigned char* data;
  std::size_t size;
  std::size_t position;
};

namespace {

// Source frames held: a block's worth (a block at the stream's own rate is copied from them at
// once; the resampler needs two), and as much room again for the decoder to write into.
constexpr std::size_t kSourceFrames = 2 * OggStream::kBlockFrames;

// Follows fread: whole items only, and the number of items as the result. With 10 bytes left, a
// size of 4 and a count of 5, it copies 2 items (8 bytes). Dividing what is left avoids
// multiplying size by count, which could wrap.
std::size_t readMemoryStream(void* destination, std::size_t size, std::size_t count, void* source) {
  auto* stream = static_cast<OggMemoryStream*>(source);
  if (size == 0) return 0;
  const std::size_t left = stream->size - stream->position;
  const std::size_t items = std::min(count, left / size);
  if (items > 0) std::memcpy(destination, stream->data + stream->position, items * size);
  stream->position += items * size;
  return items;
}

// Follows fseek; SEEK_SET leaves the base at 0. The end itself is a valid target, because
// vorbisfile seeks there to learn the length. A refused seek leaves the position alone, so
// position never passes size and the subtraction in readMemoryStream cannot wrap.
int seekMemoryStream(void* source, ogg_int64_t offset, int whence) {
  auto* stream = static_cast<OggMemoryStream*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(stream->position);
  if (whence == SEEK_END) base = static_cast<ogg_int64_t>(stream->size);
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(stream->size)) return -1;
  stream->position = static_cast<std::size_t>(target);
  return 0;
}

long tellMemoryStream(void* source) { return static_cast<long>(static_cast<OggMemoryStream*>(source)->position); }

// Seekable: vorbisfile then finds the stream's links and their lengths when it opens it.
constexpr ov_callbacks kMemoryCallbacks{readMemoryStream, seekMemoryStream, nullptr, tellMemoryStream};

// The longest stream taken: a day at the highest rate. Only a stream whose last page lies claims
// more, and positions past it would no longer be exact in the resampler's arithmetic.
constexpr std::uint64_t kMaxStreamFrames = 192000ull * 86400ull;

bool playableFormat(const vorbis_info* info) {
  return info != nullptr && info->channels >= 1 && info->channels <= 2 && info->rate >= 1000 && info->rate <= 192000;
}

}  // namespace

// A stream of memory opened by vorbisfile, closed with it.
struct OggStream::Decoder {
  // vorbisfile keeps the address of this member as its data source, so a Decoder must stay where
  // it was opened; it is neither copied nor moved.
  OggMemoryStream stream{};
  OggVorbis_File file{};
  bool opened = false;
  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    if (opened) ov_clear(&file);
  }
  bool open(const void* data, std::size_t size) {
    stream = {static_cast<const unsigned char*>(data), size, 0};
    // The null pointer and 0 tell vorbisfile that no bytes were read ahead of it. opened records
    // success, since the destructor may clear only a file that was opened.
    opened = data != nullptr && ov_open_callbacks(&stream, &file, nullptr, 0, kMemoryCallbacks) == 0;
    return opened;
  }
};

// Fills out only after the last check; a refused stream leaves it at its defaults, with 0 frames.
bool probeOgg(const void* data, std::size_t size, OggFormat& out, std::string& error) {
  out = OggFormat{};
  OggStream::Decoder decoder;
  if (!decoder.open(data, size)) {
    error = "not an Ogg Vorbis stream";
    return false;
  }
  const vorbis_info* first = ov_info(&decoder.file, 0);
  if (!playableFormat(first)) {
    error = "unsupported Ogg Vorbis format";
    return false;
  }
  const long links = ov_streams(&decoder.file);
  // A chained stream has several links, each with its own headers. They must agree with the first,
  // because the whole stream is played with one channel count and one step.
  for (long link = 1; link < links; ++link) {
    const vorbis_info* info = ov_info(&decoder.file, static_cast<int>(link));
    if (info == nullptr || info->channels != first->channels || info->rate != first->rate) {
      error = "Ogg Vorbis stream changes its format";
      return false;
    }
  }
  const ogg_int64_t frames = ov_pcm_total(&decoder.file, -1);
  if (frames < 0) {
    error = "damaged Ogg Vorbis stream";
    return false;
  }
  if (static_cast<std::uint64_t>(frames) > kMaxStreamFrames) {
    error = "Ogg Vorbis stream claims more than a day of sound";
    return false;
  }
  out.channels = first->channels;
  out.rate = static_cast<int>(first->rate);
  out.frames = static_cast<std::uint64_t>(frames);
  return true;
}

// Rounds down: 1000 frames at 22050 Hz last 2176 frames at 48000 Hz (2176.87 cut). Equal rates
// skip the floating-point path and keep the count exact.
std::size_t outputFrames(const OggFormat& format, int outputRate) {
  if (format.frames == 0 || format.rate <= 0 || outputRate <= 0) return 0;
  if (format.rate == outputRate) return static_cast<std::size_t>(format.frames);
  return static_cast<std::size_t>(static_cast<double>(format.frames) * static_cast<double>(outputRate) /
                                  static_cast<double>(format.rate));
}

// Defined here, where Decoder is complete, because unique_ptr needs the full type to destroy it.
OggStream::OggStream() = default;
OggStream::~OggStream() = default;

bool OggStream::open(const void* data, std::size_t size, const OggFormat& format, int outputRate, std::string& error) {
  decoder_ = std::make_unique<Decoder>();
  if (!decoder_->open(data, size)) {
    decoder_.reset();
    error = "not an Ogg Vorbis stream";
    return false;
  }
  const vorbis_info* info = ov_info(&decoder_->file, 0);
  // format.channels and format.frames later size buffers and bound the decoding, so they must
  // describe these very bytes. On a mismatch the decoder is dropped, after which peek and rewind
  // refuse to work.
  if (info == nullptr || info->channels != format.channels || info->rate != format.rate ||
      ov_pcm_total(&decoder_->file, -1) != static_cast<ogg_int64_t>(format.frames) || outputRate <= 0) {
    decoder_.reset();
    error = "Ogg Vorbis stream is not what its bank's load found";
    return false;
  }
  format_ = format;
  outputRate_ = outputRate;
  step_ = static_cast<double>(format.rate) / static_cast<double>(outputRate);
  frames_ = outputFrames(format, outputRate);
  position_ = 0;
  source_.assign(kSourceFrames * static_cast<std::size_t>(format.channels), 0);
  sourceBase_ = 0;
  sourceCount_ = 0;
  decoded_ = 0;
  block_.assign(kBlockFrames * 2, 0);
  blockStart_ = 0;
  blockCount_ = 0;
  return true;
}

bool OggStream::rewind(std::string& error) {
  if (!decoder_ || ov_pcm_seek(&decoder_->file, 0) != 0) {
    error = "Ogg Vorbis stream cannot go back to its start";
    return false;
  }
  // The decoder now stands at source frame 0, so every counter returns to 0 with it; a held frame
  // left over would be taken for one of the new pass.
  position_ = 0;
  sourceBase_ = 0;
  sourceCount_ = 0;
  decoded_ = 0;
  blockStart_ = 0;
  blockCount_ = 0;
  return true;
}

const std::int16_t* OggStream::peek(std::size_t& available, std::string& error) {
  available = 0;
  if (!decoder_ || position_ >= frames_) return nullptr;
  // Decodes only when position_ lies outside the block. With a block of 1024 frames from 1024 and
  // position_ at 1500, 548 frames are available, starting 476 frames into the block.
  if (position_ < blockStart_ || position_ >= blockStart_ + blockCount_) {
    if (!fillBlock(error)) return nullptr;
  }
  available = blockStart_ + blockCount_ - position_;
  return block_.data() + (position_ - blockStart_) * 2;
}

// The frame must be among those held; nothing checks it here. The remainder doubles mono: channel
// 1 of a one-channel stream becomes 0, while in stereo it stays 1.
std::int16_t OggStream::sourceSample(std::uint64_t frame, int channel) const {
  const auto channels = static_cast<std::size_t>(format_.channels);
  return source_[static_cast<std::size_t>(frame - sourceBase_) * channels +
                 static_cast<std::size_t>(channel % format_.channels)];
}

bool OggStream::decodeThrough(std::uint64_t keepFrom, std::uint64_t last, std::string& error) {
  const auto channels = static_cast<std::size_t>(format_.channels);
  while (decoded_ <= last) {
    if (sourceCount_ == kSourceFrames) {
      // Frames before keepFrom are behind the resampler for good.
      const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(keepFrom - sourceBase_, sourceCount_));
      // The ranges can overlap, hence memmove. The factor 2 is the bytes in a sample. Callers keep
      // at most a block's worth of frames, so a full buffer always gains room here.
      std::memmove(source_.data(), source_.data() + drop * channels, (sourceCount_ - drop) * channels * 2);
      sourceBase_ += drop;
      sourceCount_ -= drop;
    }
    const std::size_t room = (kSourceFrames - sourceCount_) * channels * 2;
    int section = 0;
    // One call may give fewer bytes than there is room for, so the loop repeats until `last` is
    // held. The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
    const long got = ov_read(&decoder_->file, reinterpret_cast<char*>(source_.data() + sourceCount_ * channels),
                             static_cast<int>(room), 0, 2, 1, &section);
    // Callers ask for no frame past the length in format_, so an end of data here means the stream
    // is shorter than that.
    if (got == 0) {
      error = "Ogg Vorbis stream ends before its length";
      return false;
    }
    if (got < 0) {
      error = got == OV_HOLE ? "Ogg Vorbis stream misses a page" : "damaged Ogg Vorbis stream";
      return false;
    }
    const std::size_t frames = static_cast<std::size_t>(got) / (channels * 2);
    sourceCount_ += frames;
    decoded_ += frames;
  }
  return true;
}

bool OggStream::fillBlock(std::string& error) {
  blockStart_ = position_;
  // Stays 0 until the block is complete, so after a failed fill peek does not hand out
  // half-written frames.
  blockCount_ = 0;
  const std::size_t count = std::min(kBlockFrames, frames_ - position_);
  // Cannot wrap: a stream of 0 frames has 0 output frames, and peek returns before coming here.
  const std::uint64_t lastSource = format_.frames - 1;
  if (format_.rate == outputRate_) {
    if (!decodeThrough(position_, position_ + count - 1, error)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t frame = position_ + i;
      block_[i * 2] = sourceSample(frame, 0);
      block_[i * 2 + 1] = sourceSample(frame, 1);
    }
    blockCount_ = count;
    return true;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Computed from the frame number rather than summed, so rounding errors do not build up. From
    // 22050 to 44100 Hz step_ is 0.5: output frame 3 lies at 1.5, halfway between source frames 1
    // and 2.
    const double at = static_cast<double>(position_ + i) * step_;
    const std::uint64_t first = std::min(static_cast<std::uint64_t>(at), lastSource);
    // At the end there is no next frame, so the last one is blended with itself and simply held.
    const std::uint64_t second = std::min(first + 1, lastSource);
    if (second >= decoded_ && !decodeThrough(first, second, error)) return false;
    const double t = at - static_cast<double>(first);
    for (int c = 0; c < 2; ++c) {
      const double value = sourceSample(first, c) * (1.0 - t) + sourceSample(second, c) * t;
      block_[i * 2 + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(value);
    }
  }
  blockCount_ = count;
  return true;
}

}  // namespace platform::sound
