/*
 * Exercises the profile reader and writer against real files in a temporary folder, plus the
 * in-memory document once on its own. The file tests put exact bytes on disk, call the lookup or
 * write functions, then compare the returned value or the whole file byte for byte, so line
 * endings and spacing count. Failures are provoked through a shared file fault hook that stays
 * installed until it is cleared, which the fixture does on teardown.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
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

// Gives each test its own folder, so a leftover file or a stray ".tmp" from one test cannot affect
// the next.
struct ProfileFixture : testing::Test {
  ProfileFixture() {
    char pattern[] = "/tmp/profile_XXXXXX";
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
    // rather than a pointer to a literal.
    folder = mkdtemp(pattern);
    file = folder + "/settings.ini";
  }
  ~ProfileFixture() override {
    platform::setFileFaultHookForTesting({});
    fs::remove_all(folder);
  }
  // Replaces any earlier contents. The temporary stream is closed at the end of the statement, so
  // the bytes are written out before the code under test opens the file.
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
  // "Width" has three decoys: 1 sits in another section, 999 is a later duplicate, and the
  // matching header is itself padded and in lower case. Only 640 satisfies all the rules at once.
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
      {"Width", "640"},          // case-insensitive names, trimmed, first key wins
      {"title", "quoted text"},  // quotes taken off
      {"Empty", ""},
      {"NoEquals", "dflt"},  // a line without '=' is no key
      {"Late", "dflt"},      // only the first section of a name counts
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
  // The lookup default is -1, so a rejected text shows up as -1; "12abc" must not yield its
  // leading 12. The lowest int is spelled as a subtraction because 2147483648 does not fit in an
  // int before the minus sign is applied.
  const Case cases[] = {
      {"42", 42},
      {" -7 ", -7},
      {"+5", 5},
      {"0", 0},
      {"2147483647", 2147483647},
      {"12abc", -1},
      {"", -1},
      {"abc", -1},
      {"1.5", -1},
      {"99999999999", -1},
      {"0x10", -1},
      {"- 3", -1},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    put(std::string("[S]\r\nV=") + c.text + "\r\n");
    EXPECT_EQ(platform::getProfileInt("S", "V", -1, file), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(platform::getProfileInt("S", "Other", 17, file), 17);
}

TEST_F(ProfileFixture, ReplacingASectionKeepsEverythingElseByteForByte) {
  // Mixes bare LF with CRLF and omits the final line ending, so normalising any untouched line
  // would break the comparison.
  put("[First]\nA=1\n\n[Settings]\r\nOld=1\r\nGone=2\r\n[Last]\r\nB=2");
  ASSERT_TRUE(platform::writeProfileSection("SETTINGS", {"New=3", "Also=4"}, file));
  EXPECT_EQ(contents(), "[First]\nA=1\n\n[Settings]\r\nNew=3\r\nAlso=4\r\n[Last]\r\nB=2");
  EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(ProfileFixture, WritingCreatesTheFileOrAppendsTheSection) {
  ASSERT_TRUE(platform::writeProfileSection("Settings", {"A=1"}, file));
  EXPECT_EQ(contents(), "[Settings]\r\nA=1\r\n");
  // The last line has no ending, so a CRLF must be added before the new header; otherwise the
  // result would contain "X=1[Settings]".
  put("[Other]\nX=1");
  ASSERT_TRUE(platform::writeProfileSection("Settings", {"A=1"}, file));
  EXPECT_EQ(contents(), "[Other]\nX=1\r\n[Settings]\r\nA=1\r\n");
}

TEST_F(ProfileFixture, WritingOneKeyRewritesItsLineOrAddsItAtTheSectionEnd) {
  // The rewritten line keeps the file's spelling "width" but loses its spaces. Depth goes before
  // the blank line that separates the sections, and the Width in [Other] stays 5.
  put("[Settings]\r\n  width = 1\r\nHeight=2\r\n\r\n[Other]\r\nWidth=5\r\n");
  ASSERT_TRUE(platform::writeProfileString("settings", "Width", "640", file));
  ASSERT_TRUE(platform::writeProfileString("Settings", "Depth", "32", file));
  EXPECT_EQ(contents(), "[Settings]\r\nwidth=640\r\nHeight=2\r\nDepth=32\r\n\r\n[Other]\r\nWidth=5\r\n");
  EXPECT_EQ(platform::getProfileInt("Settings", "width", 0, file), 640);
}

TEST_F(ProfileFixture, AFailedWriteLeavesTheOldFile) {
  put("[Settings]\r\nA=1\r\n");
  // The hook returns an errno value to make an operation fail, or 0 to let it proceed.
  platform::setFileFaultHookForTesting(
      [](platform::EFileOp op, const std::string&) { return op == platform::EFileOp::kRename ? EROFS : 0; });
  EXPECT_FALSE(platform::writeProfileSection("Settings", {"A=2"}, file));
  EXPECT_EQ(contents(), "[Settings]\r\nA=1\r\n");
}

TEST_F(ProfileFixture, AFileThatCannotBeReadIsNotOverwritten) {
  put("[Settings]\r\nA=1\r\n");
  // Opens of the ".tmp" path are let through, so the refusal has to come from failing to read the
  // existing file.
  platform::setFileFaultHookForTesting([](platform::EFileOp op, const std::string& path) {
    return op == platform::EFileOp::kOpen && path.find(".tmp") == std::string::npos ? EACCES : 0;
  });
  EXPECT_FALSE(platform::writeProfileSection("Settings", {"A=2"}, file));
  platform::setFileFaultHookForTesting({});
  EXPECT_EQ(contents(), "[Settings]\r\nA=1\r\n");
}

// "[Settings]\r\nA=1\r\n" in UTF-16 with its byte-order mark.
std::string utf16(bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : std::string("[Settings]\r\nA=1\r\n")) {
    // Built from character lists because a zero byte would end a C string early.
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

TEST_F(ProfileFixture, AFileThatIsNotAProfileIsNeitherReadNorWritten) {
  struct Case {
    const char* what;
    std::string text;
    std::string reason;
  };
  // The oversized text starts with a valid section, so reading just a prefix would wrongly find
  // A=1.
  const Case cases[] = {
      {"UTF-16 little-endian", utf16(false), "is UTF-16 text, which is not read"},
      {"UTF-16 big-endian", utf16(true), "is UTF-16 text, which is not read"},
      {"over the size limit", "[Settings]\r\nA=1\r\n" + std::string(platform::kMaxProfileFileBytes, ';'),
       "is larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(c.text);
    EXPECT_EQ(platform::getProfileString("Settings", "A", "none", file), "none");
    EXPECT_EQ(platform::getProfileInt("Settings", "A", -5, file), -5);
    std::string error;
    EXPECT_FALSE(platform::writeProfileSection("Settings", {"A=2"}, file, &error));
    EXPECT_EQ(error, "\"" + file + "\" " + c.reason + "; it is left as it is");
    EXPECT_FALSE(platform::writeProfileString("Settings", "A", "3", file));
    EXPECT_EQ(contents(), c.text);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
  }
  // A file of exactly the limit is still a profile file.
  const std::string largest = "[Settings]\r\nA=1\r\n" + std::string(platform::kMaxProfileFileBytes - 17, ';');
  // The section text takes 10 + 2 + 3 + 2 = 17 bytes, and the padding fills the rest up to the
  // limit.
  put(largest);
  EXPECT_EQ(platform::getProfileInt("Settings", "A", -5, file), 1);
}

TEST_F(ProfileFixture, AFifoUnderTheNameIsRefusedWithoutWaiting) {
  // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would hang
  // here instead of failing.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(platform::getProfileString("Settings", "A", "none", file), "none");
  std::string error;
  EXPECT_FALSE(platform::writeProfileSection("Settings", {"A=2"}, file, &error));
  EXPECT_EQ(error, "\"" + file + "\" is not a regular file; it is left as it is");
  EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
}

TEST_F(ProfileFixture, ChangesAfterALookupSeeTheSectionsAsTheyAreNow) {
  platform::ProfileDocument document =
      platform::ProfileDocument::parse(std::string_view("[A]\r\nx=1\r\n[B]\r\ny=2\r\n"));
  // Makes the document locate sections before the edits that follow. Replacing A then grows it
  // from one line to two and shifts B and C down, so a stale position would put v=6 in the wrong
  // place.
  document.setValue("C", "z", "3");
  document.replaceSection("A", {"x=4", "w=5"});
  document.setValue("B", "v", "6");
  EXPECT_EQ(document.text(), "[A]\r\nx=4\r\nw=5\r\n[B]\r\ny=2\r\nv=6\r\n[C]\r\nz=3\r\n");
  EXPECT_EQ(document.value("a", "w"), "5");
  EXPECT_EQ(document.value("b", "v"), "6");
  EXPECT_EQ(document.value("c", "z"), "3");
  EXPECT_EQ(document.value("a", "y"), std::nullopt);
}

}  // namespace
