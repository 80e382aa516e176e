/*
 * Reads the IMY format: the header, the facts the file layer asks for, and the compressed pixel
 * stream. A stream starts with an offset, followed by control bytes and then a pool of literal
 * units; each control byte adds units from the pool or copies them from earlier output. runStream
 * handles a whole image at once, first as a check and then writing, and backs the imy functions.
 * CImyBandStream decodes the same stream in pieces, keeping its state between calls and relying on
 * a check made beforehand.
 */
#include "source/Gra/decoder/ImyFormat.h"

#include <algorithm>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/File/PackedData.h"

namespace Dovk::Gra {

namespace {

// Unlike CImgDecoderImy::widthFromRowBytes this tells 1 and 2 bits apart and counts 17 to 24 bits
// as 3 bytes: 96 row bytes at 24 bits are 32 pixels here and 24 there.
std::uint32_t fileLayerWidth(std::uint32_t rowBytes, std::uint32_t bitsPerPixel) {
  if (bitsPerPixel == 1) return rowBytes * 8;
  if (bitsPerPixel == 2) return rowBytes * 4;
  if (bitsPerPixel <= 4) return rowBytes * 2;
  if (bitsPerPixel <= 8) return rowBytes;
  if (bitsPerPixel <= 16) return rowBytes / 2;
  if (bitsPerPixel <= 24) return rowBytes / 3;
  return rowBytes / 4;
}

// One pass over the stream. The checking pass (write false) looks only at positions, so the
// writing pass that follows it cannot fail half-way.
template <bool kWrite>
const char* runStream(std::uint8_t* output, std::size_t outputSize, const std::uint8_t* stream, std::size_t streamSize,
                      std::size_t unit, std::size_t rowBytes) {
  // An image of no bytes is complete without a look at the stream.
  if (outputSize == 0) return nullptr;
  if (streamSize < 2) return "the compressed stream has no header";
  std::uint16_t offset16;
  std::memcpy(&offset16, stream, 2);
  std::size_t control = 2;
  std::size_t offset = offset16;
  // A 16-bit offset of 0 means that a 32-bit one follows it, and the control bytes then start at
  // byte 6 instead of 2.
  if (offset16 == 0) {
    if (streamSize < 6) return "the compressed stream's long offset is cut short";
    std::uint32_t offset32;
    std::memcpy(&offset32, stream + 2, 4);
    control = 6;
    offset = offset32;
  }
  // The offset counts from the first control byte. A short offset of 10 puts the control bytes at
  // 2 to 11 and the pool at 12.
  if (offset > streamSize - control) return "the literal pool starts past the end of the data";
  const std::size_t poolStart = control + offset;
  std::size_t pool = poolStart;
  std::size_t position = 0;

  while (position < outputSize) {
    // Control bytes must not run on into the pool, whose bytes would then be read as codes.
    if (control >= poolStart) return "the control bytes end before the image is complete";
    const std::uint8_t code = stream[control++];
    if (code <= kImyLiteralMax) {
      // A literal code c takes c + 1 units from the pool. The image may end before they are used
      // up, and its last unit may be shorter than the others.
      for (unsigned i = 0; i <= code && position < outputSize; ++i) {
        const std::size_t length = std::min(unit, outputSize - position);
        if (pool > streamSize || length > streamSize - pool) return "a literal runs past the end of the data";
        if constexpr (kWrite) std::memcpy(output + position, stream + pool, length);
        pool += unit;
        position += length;
      }
    } else if (code < kImyCopyLeft) {
      // Repeats an earlier literal: kImyPoolRefFirst means one unit before the next unread one,
      // and each higher code one unit more. pool itself does not move, so later literals are
      // unaffected.
      const std::size_t back = static_cast<std::size_t>(code - (kImyPoolRefFirst - 1)) * unit;
      if (back > pool - poolStart) return "a pool reference points before the literal pool";
      const std::size_t source = pool - back;
      const std::size_t length = std::min(unit, outputSize - position);
      if (source > streamSize || length > streamSize - source) return "a pool reference runs past the end of the data";
      if constexpr (kWrite) std::memcpy(output + position, stream + source, length);
      position += length;
    } else {
      // Distances count back from the byte being made. With rows of 8 bytes and units of 2, left
      // is 2, above 8, above left 10 and above right 6.
      std::size_t distance = 0;
      switch (code & 0xF0) {
        case kImyCopyLeft: distance = unit; break;
        case kImyCopyAbove: distance = rowBytes; break;
        case kImyCopyAboveLeft: distance = rowBytes + unit; break;
        default: distance = rowBytes > unit ? rowBytes - unit : 0; break;
      }
      if (distance == 0) return "a copy from above right needs rows longer than one unit";
      // The low four bits hold the number of units less one, so one code copies 1 to 16 units.
      for (unsigned i = 0; i <= (code & 0x0Fu) && position < outputSize; ++i) {
        // This also refuses a copy from above within the first row.
        if (distance > position) return "a copy reaches before the start of the image";
        const std::size_t length = std::min(unit, outputSize - position);
        // Byte by byte, front to back: a copy may read what it has just written (a run).
        if constexpr (kWrite) {
          for (std::size_t k = 0; k < length; ++k) output[position + k] = output[position + k - distance];
        }
        position += length;
      }
    }
  }
  return nullptr;
}

// Why the data cannot hold the image its header announces (header.rowBytes x header.height
// bytes of pixels after the palette), or null. Only reads.
const char* imageFault(const SImyHeader& header, const std::uint8_t* bytes, std::size_t size) {
  // The header must come from imyReadHeader, which ensures that size covers it. The palette is
  // tested first so that size - pixelsAt cannot wrap below.
  const std::size_t pixelsAt = sizeof header + 4u * header.paletteCount;
  const std::size_t outputSize = static_cast<std::size_t>(header.rowBytes) * header.height;
  if (pixelsAt > size) return "the palette runs past the end of the data";
  if ((header.flags & kImyFlagRaw) != 0) {
    return outputSize > size - pixelsAt ? "the pixel rows run past the end of the data" : nullptr;
  }
  const std::size_t unit = (header.flags & kImyFlagUnit32) != 0 ? 4 : 2;
  return runStream<false>(nullptr, outputSize, bytes + pixelsAt, size - pixelsAt, unit, header.rowBytes);
}

}  // namespace

bool imyCheckMagic(const void* bytes, std::size_t size) {
  return bytes != nullptr && size >= 4 && std::memcmp(bytes, "IMY\0", 4) == 0;
}

// The header is left untouched when the answer is false.
bool imyReadHeader(const void* data, std::size_t size, SImyHeader& header) {
  if (!imyCheckMagic(data, size) || size < sizeof(SImyHeader)) return false;
  std::memcpy(&header, data, sizeof header);
  return true;
}

// Answers 1 on success and 0 on refusal, and writes no output value when it refuses. Each output
// pointer may be null. A height of 0 is not refused here: such an image has no bytes to check, so
// callers must expect empty sizes.
int imyGetInfo(const void* data, std::size_t size, std::uint32_t* width, std::uint32_t* height,
               std::uint32_t* bitsPerPixel, std::uint32_t* paletteCount) {
  SImyHeader header;
  if (!imyReadHeader(data, size, header)) return 0;
  if (header.bitsPerPixel < 1 || header.bitsPerPixel > 32) return 0;
  // The file layer allocates the image on this answer: a damaged header must not make a few bytes
  // of data cost the memory of the image it claims.
  if (const char* fault = imageFault(header, static_cast<const std::uint8_t*>(data), size)) {
    Core::debugPrintf("imyGetInfo : IMY image refused: %s\n", fault);
    return 0;
  }
  if (width != nullptr) *width = fileLayerWidth(header.rowBytes, header.bitsPerPixel);
  if (height != nullptr) *height = header.height;
  if (bitsPerPixel != nullptr) *bitsPerPixel = header.bitsPerPixel;
  if (paletteCount != nullptr) *paletteCount = header.paletteCount;
  return 1;
}

const char* imyCheckStream(std::size_t outputSize, const std::uint8_t* stream, std::size_t streamSize,
                           std::size_t unitBytes, std::size_t rowBytes) {
  return runStream<false>(nullptr, outputSize, stream, streamSize, unitBytes, rowBytes);
}

// Because the check runs over the whole stream first, output is not touched when a fault is
// returned. The price is two passes over each good stream.
const char* imyDecompress(std::uint8_t* output, std::size_t outputSize, const std::uint8_t* stream,
                          std::size_t streamSize, std::size_t unitBytes, std::size_t rowBytes) {
  if (const char* fault = runStream<false>(output, outputSize, stream, streamSize, unitBytes, rowBytes)) {
    return fault;
  }
  return runStream<true>(output, outputSize, stream, streamSize, unitBytes, rowBytes);
}

std::uint32_t imyExpand(void* destination, std::size_t destinationSize, const void* data, std::size_t size,
                        std::uint32_t rowBytes, std::uint32_t rows) {
  SImyHeader header;
  if (!imyReadHeader(data, size, header)) return 0;
  // Row bytes must match exactly because copies from above reach back by that distance. More rows
  // than the header has may be asked for, but the data must then fill them all.
  if (rowBytes != header.rowBytes || rows < header.height) {
    Core::debugPrintf("imyExpand : IMY image refused: %u rows of %u bytes asked, the image has %u of %u\n", rows,
                      rowBytes, header.height, header.rowBytes);
    return 0;
  }
  const char* fault = nullptr;
  const std::size_t pixelsAt = sizeof header + 4u * header.paletteCount;
  const std::size_t outputSize = static_cast<std::size_t>(rowBytes) * rows;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (outputSize > destinationSize) {
    fault = "the image does not fit the destination";
  } else if (pixelsAt > size) {
    fault = "the palette runs past the end of the data";
  } else if ((header.flags & kImyFlagRaw) != 0) {
    if (outputSize > size - pixelsAt) {
      // Each refusal is decided before a byte is written, so a failed call leaves the destination
      // as it was. The palette is skipped, not copied.
      fault = "the pixel rows run past the end of the data";
    } else if (outputSize != 0) {
      std::memcpy(destination, bytes + pixelsAt, outputSize);
    }
  } else {
    const std::size_t unit = (header.flags & kImyFlagUnit32) != 0 ? 4 : 2;
    fault = imyDecompress(static_cast<std::uint8_t*>(destination), outputSize, bytes + pixelsAt, size - pixelsAt, unit,
                          rowBytes);
  }
  if (fault != nullptr) {
    Core::debugPrintf("imyExpand : IMY image refused: %s\n", fault);
    return 0;
  }
  // Asking for 0 rows also gives 0, the same answer as a refusal.
  return rows;
}

CImyBandStream::CImyBandStream(const std::uint8_t* stream, std::size_t streamSize, std::size_t unitBytes,
                               std::size_t rowBytes, std::size_t outputSize)
    : stream_(stream), streamSize_(streamSize), unit_(unitBytes), outputSize_(outputSize) {
  // A ring of the latest output, as long as the farthest copy: above left, one row and one unit
  // back. This lets a band be decoded without the bands before it.
  history_.assign(rowBytes + unitBytes, 0);
  if (streamSize < 2) {
    position_ = outputSize_;  // nothing to make (a checked stream of this size makes nothing)
    return;
  }
  std::uint16_t offset16;
  std::memcpy(&offset16, stream, 2);
  control_ = 2;
  std::size_t offset = offset16;
  if (offset16 == 0 && streamSize >= 6) {
    std::uint32_t offset32;
    std::memcpy(&offset32, stream + 2, 4);
    control_ = 6;
    offset = offset32;
  }
  // Held to the stream's size, so that startControl cannot read control bytes past the end.
  poolStart_ = std::min(control_ + offset, streamSize);
  pool_ = poolStart_;
}

// Loads the next control byte and the number of units it makes; false when the control bytes are
// used up.
bool CImyBandStream::startControl() {
  if (control_ >= poolStart_) return false;
  code_ = stream_[control_++];
  if (code_ <= kImyLiteralMax) {
    unitsLeft_ = std::size_t{code_} + 1;
  } else if (code_ < kImyCopyLeft) {
    unitsLeft_ = 1;
  } else {
    unitsLeft_ = (code_ & 0x0Fu) + 1;
    // The ring holds rowBytes + unit bytes, so the row length is found from its size. With rows of
    // 8 and units of 2 the ring is 10, and the distances are 2, 8, 10 and 6 as in runStream.
    switch (code_ & 0xF0) {
      case kImyCopyLeft: distance_ = unit_; break;
      case kImyCopyAbove: distance_ = history_.size() - unit_; break;
      case kImyCopyAboveLeft: distance_ = history_.size(); break;
      default: distance_ = history_.size() > 2 * unit_ ? history_.size() - 2 * unit_ : 0; break;
    }
  }
  return true;
}

// Continues where the last call stopped, even inside a unit: a first band of 5 bytes with units of
// 2 ends one byte into the third unit, and the next call begins with its second byte. If the image
// or the control bytes end early, the rest of out is not written.
void CImyBandStream::next(std::uint8_t* out, std::size_t count) {
  const std::size_t ring = history_.size();
  std::uint8_t* kept = history_.data();
  std::size_t written = 0;
  while (written < count && position_ < outputSize_) {
    if (position_ == unitStart_ + unitLength_) {
      // A unit is done (or none was begun): the next one, of the same control byte or the next.
      if (unitLength_ != 0) {
        // This must happen before startControl replaces code_, which still describes the finished
        // unit. The pool moves only after a whole literal, so inUnit stays a valid offset while a
        // unit is split between bands.
        if (code_ <= kImyLiteralMax) pool_ += unit_;
        --unitsLeft_;
      }
      if (unitsLeft_ == 0 && !startControl()) return;
      unitStart_ = position_;
      unitLength_ = std::min(unit_, outputSize_ - position_);
    }
    // What is left of the unit, as far as the band takes it: from the pool, or from the output a
    // copy's distance back. A copy from above right in rows shorter than two units reaches into
    // the unit it makes: each byte is kept as it is made, so the next can read it.
    const std::size_t inUnit = position_ - unitStart_;
    const std::size_t length = std::min(unitLength_ - inUnit, count - written);
    std::uint8_t* target = out + written;
    // This start value makes a pool reference that reaches too far give zero bytes instead of
    // reading outside the stream.
    std::size_t from = streamSize_;  // where in the stream, for the pool's units
    if (code_ <= kImyLiteralMax) {
      from = pool_ + inUnit;
    } else if (code_ < kImyCopyLeft) {
      const std::size_t back = static_cast<std::size_t>(code_ - (kImyPoolRefFirst - 1)) * unit_;
      if (back <= pool_) from = pool_ - back + inUnit;
    }
    const bool copy = code_ >= kImyCopyLeft && distance_ != 0 && distance_ <= position_;
    // With a ring of 10, position 23 and distance 8, reading starts at 15 % 10 = 5 and writing at
    // 3.
    std::size_t source = copy ? (position_ - distance_) % ring : 0;
    std::size_t at = position_ % ring;
    for (std::size_t k = 0; k < length; ++k) {
      std::uint8_t byte = 0;
      if (copy) {
        // The old byte has to be read before the new one is stored: for a copy from above left the
        // distance equals the ring's size, and source and at are the same slot.
        byte = kept[source];
        if (++source == ring) source = 0;
      } else if (code_ < kImyCopyLeft && from + k < streamSize_) {
        byte = stream_[from + k];
      }
      target[k] = byte;
      // Copies read from the ring and not from out, since out holds only the present band.
      kept[at] = byte;
      if (++at == ring) at = 0;
    }
    position_ += length;
    written += length;
  }
}

std::size_t imyExpandBlock(void* destination, std::size_t destinationSize, const void* block, std::size_t blockSize) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bitsPerPixel = 0;
  if (imyGetInfo(block, blockSize, &width, &height, &bitsPerPixel, nullptr) == 0) return 0;
  // The header's row bytes are not passed on by imyGetInfo, so they are worked out again from the
  // width and rounded up: 5 pixels of 4 stored bits take (20 + 7) / 8 = 3 bytes. imyExpand refuses
  // the block if the result differs from the header.
  const std::uint32_t rowBytes = (File::imyStoredBits(bitsPerPixel) * width + 7) / 8;
  if (imyExpand(destination, destinationSize, block, blockSize, rowBytes, height) == 0) return 0;
  return static_cast<std::size_t>(rowBytes) * height;
}

}  // namespace Dovk::Gra
