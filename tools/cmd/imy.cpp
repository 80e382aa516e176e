// dovk-imy: converts a PNG image into an IMY image.
//
//   dovk-imy [--bits 32|24|16|15|12|8|4] [--storage raw|c16|c32] [--mode] input.png output.imy
//
// Bits 32 store B8G8R8A8, 24 B8G8R8, 16 B5G6R5, 15 B5G5R5A1 and 12 B4G4R4A4 pixels; 8 and 4 store
// palette indices (4: two a byte, low nibble first) with a palette of red, green, blue, alpha words
// that libpng builds from the image (at most 16 colours for 4 bits). The storage is raw rows or a
// compressed stream in 16- or 32-bit units. The written file is decoded again as a check.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/File.h"
#include "source/Gra/decoder/ImgDecoderFactory.h"
#include "tools/cmd/Arguments.h"
#include "tools/lib/ImyWriter.h"

namespace {

// The member defaults stand for options left out, so a plain "input output" call gives raw 32-bit
// pixels. When an option is repeated, the last value wins.
struct Options {
  int bits = 32;
  tools::ImyStorage storage = tools::ImyStorage::Raw;
  bool mode = false;
  std::string input;
  std::string output;
};

int usage() {
  std::fprintf(stderr,
               "usage: dovk-imy [--bits 32|24|16|15|12|8|4] [--storage raw|c16|c32] [--mode] input.png output.imy\n");
  return 2;
}

bool parse(int argc, char** argv, Options& options) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An option without a value fails the i + 1 < argc test, falls through to the branch for a
    // leading '-' and is refused there, so argv is not read past its end.
    if (argument == "--bits" && i + 1 < argc) {
      long bits = 0;
      // The range only bounds the number; the list of known depths after the loop decides. With
      // 20, this test passes and that one refuses.
      if (!tools::wholeNumber(argv[++i], 0, 32, bits)) return false;
      options.bits = static_cast<int>(bits);
    } else if (argument == "--storage" && i + 1 < argc) {
      const std::string storage = argv[++i];
      if (storage == "raw") {
        options.storage = tools::ImyStorage::Raw;
      } else if (storage == "c16") {
        options.storage = tools::ImyStorage::Compressed16;
      } else if (storage == "c32") {
        options.storage = tools::ImyStorage::Compressed32;
      } else {
        return false;
      }
    } else if (argument == "--mode") {
      options.mode = true;
    } else if (!argument.empty() && argument[0] == '-') {
      return false;
    } else {
      files.push_back(argument);
    }
  }
  const int known[] = {32, 24, 16, 15, 12, 8, 4};
  if (std::find(std::begin(known), std::end(known), options.bits) == std::end(known)) return false;
  if (files.size() != 2) return false;
  options.input = files[0];
  options.output = files[1];
  return true;
}

// The decoded input, handed from readPng to packRow. Rows lie top first without padding: a 3 x 2
// picture takes 24 bytes as RGBA or 6 as indices.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;    // RGBA, or one index a pixel with a colour map
  std::vector<std::uint8_t> colorMap;  // RGBA entries
};

// Bytes of one stored row of width pixels.
std::size_t rowBytesFor(std::uint32_t width, int bits) {
  // Widened before the multiplications below, so that a 64-bit build cannot wrap on a huge claimed
  // width.
  const std::size_t pixels = width;
  switch (bits) {
    // The widest picture whose row fits 16 bits is 16383 pixels here (65532 bytes); 16384 would
    // need 65536.
    case 32: return pixels * 4;
    case 24: return pixels * 3;
    case 8: return pixels;
    // Rounds up, as an odd last pixel still takes a byte: 5 pixels need 3 bytes.
    case 4: return (pixels + 1) / 2;
    default: return pixels * 2;
  }
}

// Uses libpng's simplified reader in two steps: the header gives the size, then the pixels are
// converted to the requested format. After a false return the picture may be partly filled and
// must not be used.
bool readPng(const std::string& path, int bits, Picture& picture) {
  const bool indexed = bits <= 8;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    std::fprintf(stderr, "dovk-imy: %s: %s\n", path.c_str(), image.message);
    return false;
  }
  // Checked on the header, before the pixels are decoded: a small file can claim a huge picture.
  if (rowBytesFor(image.width, bits) > 0xFFFF || image.height > 0xFFFF) {
    std::fprintf(stderr, "dovk-imy: %u x %u pixels do not fit an IMY header\n", image.width, image.height);
    // This path leaves before png_image_finish_read, so libpng's read state has to be released
    // here.
    png_image_free(&image);
    return false;
  }
  // Must be set before the buffers are sized, because both size macros work from the format.
  image.format = indexed ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGBA;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  picture.colorMap.resize(indexed ? PNG_IMAGE_COLORMAP_SIZE(image) : 0);
  // A row stride of 0 asks libpng for rows without padding, which packRow relies on when it finds
  // row y at y * width.
  if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, indexed ? picture.colorMap.data() : nullptr) ==
      0) {
    std::fprintf(stderr, "dovk-imy: %s: %s\n", path.c_str(), image.message);
    png_image_free(&image);
    return false;
  }
  // Until the read is finished the entry count is only an upper bound. Cutting the map to the
  // entries in use makes its size / 4 the true colour count, which main checks for 4 bits.
  if (indexed) picture.colorMap.resize(static_cast<std::size_t>(image.colormap_entries) * 4);
  return true;
}

// Appends the low 16 bits, low byte first: 0xF800 becomes 00 F8.
void put16(std::vector<std::uint8_t>& row, std::uint32_t value) {
  row.push_back(static_cast<std::uint8_t>(value));
  row.push_back(static_cast<std::uint8_t>(value >> 8));
}

// One stored row of the picture in the chosen bits.
std::vector<std::uint8_t> packRow(const Picture& picture, std::uint32_t y, int bits) {
  std::vector<std::uint8_t> row;
  if (bits == 8 || bits == 4) {
    const std::uint8_t* indices = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    if (bits == 8) return {indices, indices + picture.width};
    for (std::uint32_t x = 0; x < picture.width; x += 2) {
      // Indices 1, 2, 3 pack to 0x21, 0x03: the missing partner of an odd last pixel counts as 0.
      // Each index must be below 16 or it would spill into its neighbour, hence the palette check
      // in main before packing.
      const std::uint8_t high = x + 1 < picture.width ? indices[x + 1] : 0;
      row.push_back(static_cast<std::uint8_t>(indices[x] | high << 4));
    }
    return row;
  }
  for (std::uint32_t x = 0; x < picture.width; ++x) {
    const std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
    const std::uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
    switch (bits) {
      // libpng delivers red first while the stored pixel starts with blue, so the two change
      // places.
      case 32: row.insert(row.end(), {p[2], p[1], p[0], p[3]}); break;
      case 24: row.insert(row.end(), {p[2], p[1], p[0]}); break;
      // The low bits of each channel are dropped, not rounded. Red 255, green 128, blue 0 gives
      // 31, 32, 0 and so 0xFC00.
      case 16: put16(row, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3); break;
      // Alpha keeps its top bit only: 128 and above is opaque, 127 and below is transparent.
      case 15: put16(row, (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3); break;
      default: put16(row, (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4); break;
    }
  }
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) return usage();
  Picture picture;
  if (!readPng(options.input, options.bits, picture)) return 1;
  if (options.bits == 4 && picture.colorMap.size() > 16 * 4) {
    std::fprintf(stderr, "dovk-imy: %s has %zu colours, 4 bits hold 16\n", options.input.c_str(),
                 picture.colorMap.size() / 4);
    return 1;
  }

  tools::ImyImage image;
  image.bitsPerPixel = static_cast<std::uint8_t>(options.bits);
  image.storage = options.storage;
  image.mode = options.mode;
  // Measured on a packed row, so that the header agrees with the bytes appended below; rows of one
  // width all pack to the same size.
  const std::size_t rowBytes = packRow(picture, 0, options.bits).size();
  if (rowBytes > 0xFFFF || picture.height > 0xFFFF) {
    std::fprintf(stderr, "dovk-imy: %u x %u pixels do not fit an IMY header\n", picture.width, picture.height);
    return 1;
  }
  image.rowBytes = static_cast<std::uint16_t>(rowBytes);
  image.height = static_cast<std::uint16_t>(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::vector<std::uint8_t> row = packRow(picture, y, options.bits);
    image.pixels.insert(image.pixels.end(), row.begin(), row.end());
  }
  // For direct colour the map is empty, and the palette stays empty too.
  for (std::size_t i = 0; i < picture.colorMap.size(); i += 4) {
    const std::uint8_t* entry = picture.colorMap.data() + i;
    // Red ends in the lowest byte: 11 22 33 44 becomes 0x44332211. Alpha is cast before its shift
    // because, as a signed int, a value of 128 or more would run into the sign bit.
    image.palette.push_back(entry[0] | entry[1] << 8 | entry[2] << 16 | static_cast<std::uint32_t>(entry[3]) << 24);
  }

  const std::vector<std::uint8_t> file = tools::writeImy(image);
  // Through a temporary file, so that a failed write never leaves a half image.
  std::string error;
  if (!platform::replaceFile(options.output, file.data(), file.size(), &error)) {
    std::fprintf(stderr, "dovk-imy: cannot write %s: %s\n", options.output.c_str(), error.c_str());
    return 1;
  }
  // Decodes the bytes still in memory rather than reading the file back. A failure changes the
  // message but not the exit code, since the image has been written by then.
  Dovk::Gra::SDecodedImage decoded;
  if (Dovk::Gra::decodeImage(file.data(), file.size(), options.output.c_str(), decoded)) {
    std::printf("%s: %u bytes, %u x %u as a texture, format 0x%x, %u palette entries\n", options.output.c_str(),
                static_cast<unsigned>(file.size()), decoded.width, decoded.height,
                static_cast<unsigned>(decoded.format), decoded.paletteCount);
    Dovk::Gra::freeDecodedImage(decoded);
  } else {
    std::printf("%s: %u bytes, not decodable as a texture (read through the file layer only)\n", options.output.c_str(),
                static_cast<unsigned>(file.size()));
  }
  return 0;
}
