#pragma once
// Decoding of the Ogg Vorbis streams a sound bank holds in memory (vorbisfile). A bank's load reads
// each stream's headers and length (probeOgg) and keeps the stream encoded; each voice decodes its
// own stream as it plays (OggStream), a block ahead of the mixer, into stereo at the output rate:
// mono is doubled, another rate is resampled linearly over the stream's whole length.
//
// Threads: none of its own. An OggStream is used by one thread at a time (the sound engine's, under
// its mutex); probeOgg may run on any thread. Both only read the stream's bytes, which must stay
// unchanged while they are used.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::sound {

// What a stream's headers say.
struct OggFormat {
  int channels = 0;
  int rate = 0;
  std::uint64_t frames = 0;  // at the stream's own rate
};

// Reads the headers of a stream of `size` bytes and its length (the granule of its last page).
// False with a reason in `error` when the stream is damaged or claims more than a day of sound, has
// more than two channels or a rate outside 1000..192000 Hz, or is chained of streams of different
// formats: this engine plays one format per medium.
[[nodiscard]] bool probeOgg(const void* data, std::size_t size, OggFormat& out, std::string& error);

// How many frames a stream of that format lasts at the output rate.
std::size_t outputFrames(const OggFormat& format, int outputRate);

class OggStream {
 public:
  // Output frames resampled at a time: the block a voice holds ahead of the mixer.
  static constexpr std::size_t kBlockFrames = 1024;

  OggStream();
  ~OggStream();
  OggStream(const OggStream&) = delete;
  OggStream& operator=(const OggStream&) = delete;

  // Opens the stream, whose headers probeOgg read as `format`, to play at outputRate from its first
  // frame. False with a reason when vorbisfile cannot open it or it is not what the probe found.
  [[nodiscard]] bool open(const void* data, std::size_t size, const OggFormat& format, int outputRate,
                          std::string& error);
  // The stream's length and the next frame to play, at the output rate.
  std::size_t frames() const { return frames_; }
  std::size_t position() const { return position_; }
  // The next output frames (interleaved stereo) from position() on: at least one while position()
  // is before the end, none at the end. Null, with a reason in `error`, when the stream turns out
  // damaged: a page is missing or it ends before the length its headers gave.
  const std::int16_t* peek(std::size_t& available, std::string& error);
  // Moves position() on by frames that peek gave.
  void advance(std::size_t frames) { position_ += frames; }
  // Back to the first frame (a loop's start); false with a reason when the stream cannot seek.
  [[nodiscard]] bool rewind(std::string& error);

 private:
  // vorbisfile over the stream's memory; the probe opens one of its own.
  struct Decoder;
  friend bool probeOgg(const void* data, std::size_t size, OggFormat& out, std::string& error);
  // Resamples the block that starts at position_.
  bool fillBlock(std::string& error);
  // Decodes until the source frame `last` is held, keeping the frames from `keepFrom` on.
  bool decodeThrough(std::uint64_t keepFrom, std::uint64_t last, std::string& error);
  std::int16_t sourceSample(std::uint64_t frame, int channel) const;

  std::unique_ptr<Decoder> decoder_;
  OggFormat format_;
  int outputRate_ = 0;
  double step_ = 1.0;  // source frames per output frame
  std::size_t frames_ = 0;
  std::size_t position_ = 0;
  // Decoded source frames [sourceBase_, sourceBase_ + sourceCount_), interleaved in the stream's
  // channels, and how far the decoder has gone.
  std::vector<std::int16_t> source_;
  std::uint64_t sourceBase_ = 0;
  std::size_t sourceCount_ = 0;
  std::uint64_t decoded_ = 0;
  // Output frames [blockStart_, blockStart_ + blockCount_), interleaved stereo.
  std::vector<std::int16_t> block_;
  std::size_t blockStart_ = 0;
  std::size_t blockCount_ = 0;
};

}  // namespace platform::sound
