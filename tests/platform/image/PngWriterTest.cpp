/*
 * Writes small RGBA pictures with writePngRgba into a scratch folder and checks the outcome on
 * disk: the pixels through libpng's own reader, the refusals through the error text and the state
 * of the file that was there before. The tests share no files, since each makes its own folder,
 * which goes away with its contents when the test ends.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image/PngWriter.h"

namespace {

// mkdtemp replaces the X's in place and creates the folder, so the pattern has to be a writable
// array. The destructor also runs when an ASSERT leaves the test early.
struct ScratchFolder {
  ScratchFolder() {
    char pattern[] = "/tmp/pngwriter_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

TEST(PngWriter, PixelsReadBackAsWrittenTopRowFirst) {
  ScratchFolder folder;
  const std::string file = folder.path + "/shot.png";
  // 3 x 2: red, green, blue / white, black, half-transparent grey.
  const std::vector<std::uint8_t> pixels = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                                            255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 128};
  std::string error;
  ASSERT_TRUE(platform::writePngRgba(file, 3, 2, pixels, error)) << error;
  // No file named after the picture with .tmp added may be left behind.
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

  // libpng's simplified reader needs the version set before the header is read. The output format
  // is chosen after that and before PNG_IMAGE_SIZE, which depends on it.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, file.c_str()), 0);
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> read(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr), 0);
  EXPECT_EQ(read, pixels);
}

TEST(PngWriter, AMismatchedSizeOrAnUnwritableFolderFailsAndKeepsTheOldFile) {
  ScratchFolder folder;
  const std::string file = folder.path + "/shot.png";
  std::string error;
  const std::vector<std::uint8_t> one = {1, 2, 3, 4};
  ASSERT_TRUE(platform::writePngRgba(file, 1, 1, one, error));
  const auto before = std::filesystem::file_size(file);

  struct Case {
    std::string path;
    std::uint32_t width, height;
    std::size_t bytes;
  };
  // The byte count should be width * height * 4: 2 x 2 needs 16 and gets 4. For 0 x 1 the count of
  // 0 does match, so the zero width itself must be refused. The last case has a fitting size and
  // can fail only on its path.
  const Case cases[] = {
      {file, 2, 2, 4},                               // too few pixels
      {file, 1, 1, 8},                               // too many
      {file, 0, 1, 0},                               // no picture
      {folder.path + "/missing/shot.png", 1, 1, 4},  // no such folder
  };
  for (const Case& c : cases) {
    // Emptied so that each case must give an error text of its own.
    error.clear();
    EXPECT_FALSE(platform::writePngRgba(c.path, c.width, c.height, std::vector<std::uint8_t>(c.bytes, 7), error))
        << c.path;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(std::filesystem::file_size(file), before);
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST(PngWriter, AReadOnlyFileIsKeptAndALinkStaysALink) {
  ScratchFolder folder;
  namespace fs = std::filesystem;
  const std::vector<std::uint8_t> one = {1, 2, 3, 4};
  std::string error;

  const std::string kept = folder.path + "/kept.png";
  // The temporary stream is closed at the end of the statement, so the four bytes are on disk
  // before the permissions change.
  std::ofstream(kept, std::ios::binary) << "mine";
  fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(platform::writePngRgba(kept, 1, 1, one, error));
  EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
  EXPECT_EQ(fs::file_size(kept), 4u);
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const std::string target = folder.path + "/target.png";
  const std::string link = folder.path + "/link.png";
  std::ofstream(target, std::ios::binary) << "old";
  fs::create_symlink(target, link);
  ASSERT_TRUE(platform::writePngRgba(link, 1, 1, one, error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  std::ifstream in(target, std::ios::binary);
  char signature[8] = {};
  in.read(signature, sizeof signature);
  // The PNG signature, read through the target's own path, shows that writing to the link reached
  // the file behind it.
  EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1A\n");
}

}  // namespace
