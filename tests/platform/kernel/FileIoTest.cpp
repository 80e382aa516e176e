/*
 * Checks whole-file replacing and reading and folder creation in platform::fileio on real files,
 * each test in its own temporary folder. A fault hook, called with the operation and a string,
 * makes a chosen step fail by returning an errno value, or lets it go ahead by returning 0. The
 * tests then compare the result, lastError() and what is left on disk.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/FileIo.h"

namespace {

namespace fileio = platform::fileio;
namespace fs = std::filesystem;

struct FileIoFixture : testing::Test {
  FileIoFixture() {
    char pattern[] = "/tmp/fileio_XXXXXX";
    folder = mkdtemp(pattern);
  }
  ~FileIoFixture() override {
    // Clearing the hook here also covers a test that leaves early or ends with its fault still
    // set.
    fileio::setFileFaultHookForTesting({});
    fs::remove_all(folder);
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The unnamed stream is closed at the end of the statement, so the text is in the file before
  // put returns.
  static void put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

  std::string folder;
};

TEST_F(FileIoFixture, ReplaceFileSwapsTheContentAndLeavesNoTemporaryFile) {
  put(path("a.sav"), "old");
  const std::string data(200000, 'n');  // several write pieces
  ASSERT_TRUE(fileio::replaceFile(path("a.sav"), data.data(), data.size()));
  EXPECT_EQ(contents(path("a.sav")), data);
  EXPECT_FALSE(fs::exists(path("a.sav.tmp")));
}

TEST_F(FileIoFixture, AFailureAtAnyStepKeepsTheOldFile) {
  struct Case {
    fileio::FileOp op;
    int failOnCall;  // 1 = the first call of that kind
  };
  const Case cases[] = {
      {fileio::FileOp::Open, 1},  {fileio::FileOp::Write, 1}, {fileio::FileOp::Write, 2},
      {fileio::FileOp::Sync, 1},  {fileio::FileOp::Close, 1}, {fileio::FileOp::Rename, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op) * 10 + c.failOnCall);
    put(path("a.sav"), "old save");
    int calls = 0;
    fileio::setFileFaultHookForTesting([&](fileio::FileOp op, const std::string&) {
      // The && counts only calls of the wanted kind: for {Write, 2} the first write gets 0 and the
      // second ENOSPC, whatever opens come between.
      return op == c.op && ++calls == c.failOnCall ? ENOSPC : 0;
    });
    // The data must need at least two write calls, or the {Write, 2} row would never meet its
    // fault.
    const std::string data(100640, 'x');
    EXPECT_FALSE(fileio::replaceFile(path("a.sav"), data.data(), data.size()));
    EXPECT_EQ(fileio::lastError(), ENOSPC);
    // The hook refers to this round's calls and c, so it must go before they do.
    fileio::setFileFaultHookForTesting({});
    EXPECT_EQ(contents(path("a.sav")), "old save");
    EXPECT_FALSE(fs::exists(path("a.sav.tmp")));
  }
}

TEST_F(FileIoFixture, MakeDirectoryAcceptsAnExistingFolderButNotAFile) {
  EXPECT_TRUE(fileio::makeDirectory(path("savedata")));
  EXPECT_TRUE(fileio::makeDirectory(path("savedata")));
  EXPECT_TRUE(fs::is_directory(path("savedata")));
  put(path("plain"), "x");
  EXPECT_FALSE(fileio::makeDirectory(path("plain")));
  EXPECT_EQ(fileio::lastError(), ENOTDIR);
}

TEST_F(FileIoFixture, ReadFileGivesEveryByteOrTheReason) {
  // The explicit length 3 keeps the zero byte; without it the string would end after "a".
  const std::string data = std::string("a\0b", 3) + std::string(40000, 'z');
  put(path("f"), data);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(fileio::readFile(path("f"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);

  EXPECT_FALSE(fileio::readFile(path("missing"), bytes));
  // bytes still held the 40,003 bytes of the read above, so a failed read has to empty it.
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(fileio::lastError(), ENOENT);

  fileio::setFileFaultHookForTesting([](fileio::FileOp op, const std::string&) { return op == fileio::FileOp::Read ? EIO : 0; });
  EXPECT_FALSE(fileio::readFile(path("f"), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(fileio::lastError(), EIO);
}

}  // namespace
