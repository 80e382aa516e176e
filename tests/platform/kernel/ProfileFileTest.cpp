#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kernel/File.h"
#include "platform/kernel/ProfileFile.h"

namespace {

namespace fs = std::filesystem;

struct ProfileFixture : testing::Test {
  ProfileFixture() {
    char pattern[] = "/tmp/profile_XXXXXX";
    folder = mkdtemp(pattern);
    file = folder + "/settings.ini";
  }
  ~ProfileFixture() override {
    platform::setFileFaultHookForTesting({});
    fs::remove_all(folder);
  }
  void put(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
  std::string contents() const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string folder;
  std::string file;
};

TEST_F(ProfileFixture, LookupFollowsTheWindowsRules) {
  put("; comment\r\n"
      "[Other]\r\n"
      "Width=1\r\n"
      " [ settings ] \r\n"
      "  WIDTH  =  640  \r\n"
      "width=999\r\n"
      "Title=\"quoted text\"\r\n"
      "Empty=\r\n"
      "NoEquals\r\n"
      "[Settings]\r\n"
      "Late=1\n");
  struct Case {
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"Width", "640"},         // case-insensitive names, trimmed, first key wins
      {"title", "quoted text"},  // quotes taken off
      {"Empty", ""},
      {"NoEquals", "dflt"},      // a line without '=' is no key
      {"Late", "dflt"},          // only the first section of a name counts
      {"Missing", "dflt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::getProfileString("Settings", c.key, "dflt", file), c.expected) << c.key;
  }
  EXPECT_EQ(platform::getProfileString("Nowhere", "Width", "dflt", file), "dflt");
  EXPECT_EQ(platform::getProfileString("Settings", "Width", "dflt", folder + "/missing.ini"), "dflt");
}

TEST_F(ProfileFixture, NumbersThatAreNotWholeDecimalsReadAsTheDefault) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"42", 42},   {" -7 ", -7}, {"+5", 5},          {"0", 0},          {"2147483647", 2147483647},
      {"12abc", -1}, {"", -1},    {"abc", -1},        {"1.5", -1},       {"99999999999", -1},
      {"0x10", -1},  {"- 3", -1}, {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    put(std::string("[S]\r\nV=") + c.text + "\r\n");
    EXPECT_EQ(platform::getProfileInt("S", "V", -1, file), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(platform::getProfileInt("S", "Other", 17, file), 17);
}

TEST_F(ProfileFixture, ReplacingASectionKeepsEverythingElseByteForByte) {
  put("[First]\nA=1\n\n[Settings]\r\nOld=1\r\nGone=2\r\n[Last]\r\nB=2");
  ASSERT_TRUE(platform::writeProfileSection("SETTINGS", {"New=3", "Also=4"}, file));
  EXPECT_EQ(contents(), "[First]\nA=1\n\n[Settings]\r\nNew=3\r\nAlso=4\r\n[Last]\r\nB=2");
  EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(ProfileFixture, WritingCreatesTheFileOrAppendsTheSection) {
  ASSERT_TRUE(platform::writeProfileSection("Settings", {"A=1"}, file));
  EXPECT_EQ(contents(), "[Settings]\r\nA=1\r\n");
  put("[Other]\nX=1");
  ASSERT_TRUE(platform::writeProfileSection("Settings", {"A=1"}, file));
  EXPECT_EQ(contents(), "[Other]\nX=1\r\n[Settings]\r\nA=1\r\n");
}

TEST_F(ProfileFixture, WritingOneKeyRewritesItsLineOrAddsItAtTheSectionEnd) {
  put("[Settings]\r\n  width = 1\r\nHeight=2\r\n\r\n[Other]\r\nWidth=5\r\n");
  ASSERT_TRUE(platform::writeProfileString("settings", "Width", "640", file));
  ASSERT_TRUE(platform::writeProfileString("Settings", "Depth", "32", file));
  EXPECT_EQ(contents(), "[Settings]\r\nwidth=640\r\nHeight=2\r\nDepth=32\r\n\r\n[Other]\r\nWidth=5\r\n");
  EXPECT_EQ(platform::getProfileInt("Settings", "width", 0, file), 640);
}

TEST_F(ProfileFixture, AFailedWriteLeavesTheOldFile) {
  put("[Settings]\r\nA=1\r\n");
  platform::setFileFaultHookForTesting(
      [](platform::EFileOp op, const std::string&) { return op == platform::EFileOp::kRename ? EROFS : 0; });
  EXPECT_FALSE(platform::writeProfileSection("Settings", {"A=2"}, file));
  EXPECT_EQ(contents(), "[Settings]\r\nA=1\r\n");
}

TEST_F(ProfileFixture, AFileThatCannotBeReadIsNotOverwritten) {
  put("[Settings]\r\nA=1\r\n");
  platform::setFileFaultHookForTesting([](platform::EFileOp op, const std::string& path) {
    return op == platform::EFileOp::kOpen && path.find(".tmp") == std::string::npos ? EACCES : 0;
  });
  EXPECT_FALSE(platform::writeProfileSection("Settings", {"A=2"}, file));
  platform::setFileFaultHookForTesting({});
  EXPECT_EQ(contents(), "[Settings]\r\nA=1\r\n");
}

}  // namespace
