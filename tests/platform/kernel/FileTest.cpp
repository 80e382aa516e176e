#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/kernel/File.h"

namespace {

std::string scratchPath(const char* name) { return "platform_file_" + std::to_string(getpid()) + "_" + name; }

TEST(PlatformFile, CreatedFileHasMode0644AndReadsBackAtAPosition) {
  const std::string path = scratchPath("created");
  const mode_t previous = umask(022);
  const int out = platform::openFile(path.c_str(), platform::EFileOpen::kWriteCreateTruncate);
  umask(previous);
  ASSERT_GE(out, 0);
  EXPECT_TRUE(platform::writeFile(out, "0123456789", 10));
  platform::closeFile(out);

  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  std::uint64_t size = 0;
  EXPECT_TRUE(platform::statFile(path.c_str(), &size));
  EXPECT_EQ(size, 10u);

  const int in = platform::openFile(path.c_str(), platform::EFileOpen::kRead);
  char buffer[4] = {};
  EXPECT_TRUE(platform::seekFile(in, 6));
  EXPECT_TRUE(platform::readFile(in, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  platform::closeFile(in);
  EXPECT_TRUE(platform::removeFile(path.c_str()));
}

TEST(PlatformFile, ShortReadIsAFailure) {
  const std::string path = scratchPath("short");
  const int out = platform::openFile(path.c_str(), platform::EFileOpen::kWriteCreateTruncate);
  platform::writeFile(out, "abc", 3);
  platform::closeFile(out);
  const int in = platform::openFile(path.c_str(), platform::EFileOpen::kRead);
  char buffer[8];
  EXPECT_FALSE(platform::readFile(in, buffer, 8));
  EXPECT_TRUE(platform::seekFile(in, 0));
  EXPECT_TRUE(platform::readFile(in, buffer, 3));
  platform::closeFile(in);
  platform::removeFile(path.c_str());
}

TEST(PlatformFile, MissingFilesAndDirectoriesAreNotFound) {
  std::uint64_t size = 99;
  EXPECT_FALSE(platform::statFile("no_such_file_anywhere.bin", &size));
  EXPECT_FALSE(platform::statFile(".", &size));
  EXPECT_EQ(size, 99u);
  EXPECT_EQ(platform::openFile("no_such_file_anywhere.bin", platform::EFileOpen::kRead), -1);
  EXPECT_FALSE(platform::readFile(-1, &size, 1));
}

}  // namespace
