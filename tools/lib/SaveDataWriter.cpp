/*
 * Turns a stcSaveData into a save image of 100640 bytes, each field at a fixed offset and its
 * numbers written low byte first, and puts that image in a file. freshSaveImage gives a reset
 * structure to start from, and writeSaveImageFile encodes whatever structure it is handed and
 * passes on the result of the write.
 */
#include "tools/lib/SaveDataWriter.h"

#include <cstring>

#include "tools/lib/DatabaseWriter.h"

namespace tools {
namespace {

// The vector must already reach offset + 3, as indexing neither grows nor checks it. 0x01020304 is
// stored as 04 03 02 01.
void putSave32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void putSave16(std::vector<std::uint8_t>& out, std::size_t offset, std::uint16_t value) {
  out[offset] = static_cast<std::uint8_t>(value);
  out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
// Copies the bit pattern instead of converting the number: 1.0f becomes 0x3f800000, stored as 00
// 00 80 3f.
void putFloat(std::vector<std::uint8_t>& out, std::size_t offset, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  putSave32(out, offset, bits);
}

}  // namespace

std::vector<std::uint8_t> encodeSaveImage(const stcSaveData& image) {
  // The zero fill matters: bytes 100060 to 100063 and 100102 to 100103 are written by no step
  // below.
  std::vector<std::uint8_t> out(100640, 0);
  std::memcpy(out.data(), image.flags, 100000);
  const std::int32_t words[6] = {image.continueStage, image.savePointStage, image.continueEntry,
                                 image.savePoint,     image.girlColorState, image.areaTitle};
  for (int i = 0; i < 6; ++i) putSave32(out, 100000 + 4 * i, static_cast<std::uint32_t>(words[i]));
  for (int i = 0; i < 9; ++i) putSave32(out, 100024 + 4 * i, static_cast<std::uint32_t>(image.carried0[i]));
  for (int p = 0; p < 2; ++p) {
    const stcSavePosition& position = image.restart[p];
    const float values[4] = {position.x, position.y, position.depth, position.w};
    // Each position takes 16 bytes, so restart[1].x lands at 100080.
    for (int i = 0; i < 4; ++i) putFloat(out, 100064 + 16 * p + 4 * i, values[i]);
  }
  putSave16(out, 100096, static_cast<std::uint16_t>(image.bgmVolume));
  putSave16(out, 100098, static_cast<std::uint16_t>(image.seVolume));
  putSave16(out, 100100, static_cast<std::uint16_t>(image.menuValue));
  putSave16(out, 100104, static_cast<std::uint16_t>(image.retryCount));
  std::memcpy(out.data() + 100106, image.carried1, 18);
  for (int i = 0; i < 41; ++i) putSave32(out, 100124 + 4 * i, static_cast<std::uint32_t>(image.bestTimes[i]));
  putSave32(out, 100288, static_cast<std::uint32_t>(image.timeAttackId));
  putSave32(out, 100292, static_cast<std::uint32_t>(image.timeAttackTimer));
  putSave32(out, 100296, static_cast<std::uint32_t>(image.throwCount));
  // These 340 bytes end exactly at 100640, the end of the buffer.
  std::memcpy(out.data() + 100300, image.carried2, 340);
  return out;
}

stcSaveData freshSaveImage() {
  stcSaveData image;
  std::memset(&image, 0, sizeof image);
  resetSaveDataFull(image);
  // Set after the reset, so that it cannot overwrite them.
  image.restart[0].w = 1.0f;
  image.restart[1].w = 1.0f;
  return image;
}

bool writeSaveImageFile(const std::string& path, const stcSaveData& image) {
  return writeBytesFile(path, encodeSaveImage(image));
}

}  // namespace tools
