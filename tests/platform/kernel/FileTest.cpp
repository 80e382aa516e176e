#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/File.h"
#include "tests/support/NameSwap.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for each test; the fault hook is cleared when it goes.
struct PlatformFile : testing::Test {
  PlatformFile() {
    char pattern[] = "/tmp/platform_file_XXXXXX";
    folder = mkdtemp(pattern);
  }
  ~PlatformFile() override {
    platform::setFileFaultHookForTesting({});
    fs::remove_all(folder);
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

  std::string folder;
};

// The names in the test's folder that begin with prefix, sorted.
std::vector<std::string> namesStartingWith(const PlatformFile& t, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(t.folder)) {
    const std::string name = entry.path().filename();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PlatformFile, CreatedFileHasMode0644AndReadsBackAtAPosition) {
  const std::string created = path("created");
  const mode_t previous = umask(022);
  const int out = platform::openFile(created, platform::EFileOpen::kWriteCreateTruncate);
  umask(previous);
  ASSERT_GE(out, 0);
  EXPECT_TRUE(platform::writeFile(out, "0123456789", 10));
  platform::closeFile(out);

  struct stat status {};
  ASSERT_EQ(stat(created.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  std::uint64_t size = 0;
  EXPECT_TRUE(platform::statFile(created, &size));
  EXPECT_EQ(size, 10u);

  const int in = platform::openFile(created, platform::EFileOpen::kRead);
  char buffer[4] = {};
  EXPECT_TRUE(platform::seekFile(in, 6));
  EXPECT_TRUE(platform::readFile(in, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  platform::closeFile(in);
  EXPECT_TRUE(platform::removeFile(created));
}

TEST_F(PlatformFile, ShortReadIsAFailure) {
  const std::string file = path("short");
  const int out = platform::openFile(file, platform::EFileOpen::kWriteCreateTruncate);
  ASSERT_TRUE(platform::writeFile(out, "abc", 3));
  platform::closeFile(out);
  const int in = platform::openFile(file, platform::EFileOpen::kRead);
  char buffer[8];
  EXPECT_FALSE(platform::readFile(in, buffer, 8));
  EXPECT_TRUE(platform::seekFile(in, 0));
  EXPECT_TRUE(platform::readFile(in, buffer, 3));
  platform::closeFile(in);
}

TEST_F(PlatformFile, ReadUpToStopsAtTheEndOrAnswersMinusOneOnAnError) {
  put(path("f"), "abcde");
  const int in = platform::openFile(path("f"), platform::EFileOpen::kRead);
  ASSERT_GE(in, 0);
  char buffer[8] = {};
  EXPECT_EQ(platform::readFileUpTo(in, buffer, 3), 3);
  EXPECT_EQ(platform::readFileUpTo(in, buffer + 3, 5), 2);
  EXPECT_EQ(std::string(buffer, 5), "abcde");
  EXPECT_EQ(platform::readFileUpTo(in, buffer, 8), 0);
  platform::setFileFaultHookForTesting(
      [](platform::EFileOp op, const std::string&) { return op == platform::EFileOp::kRead ? EIO : 0; });
  EXPECT_TRUE(platform::seekFile(in, 0));
  EXPECT_EQ(platform::readFileUpTo(in, buffer, 8), -1);
  EXPECT_EQ(platform::lastFileError(), EIO);
  platform::closeFile(in);
}

TEST_F(PlatformFile, ReadAtTakesExactlyTheRangeWithoutTheFilePosition) {
  put(path("at"), "0123456789");
  const int in = platform::openFile(path("at"), platform::EFileOpen::kRead);
  ASSERT_GE(in, 0);
  struct Case {
    std::uint64_t position;
    std::size_t size;
    bool ok;
    std::string expected;
  };
  const Case cases[] = {
      {0, 4, true, "0123"}, {6, 4, true, "6789"}, {9, 1, true, "9"},
      {10, 0, true, ""},    {8, 3, false, ""},  // the file ends first
      {11, 1, false, ""},
  };
  for (const Case& c : cases) {
    char buffer[16] = {};
    EXPECT_EQ(platform::readFileAt(in, c.position, buffer, c.size), c.ok) << c.position << "+" << c.size;
    if (c.ok) {
      EXPECT_EQ(std::string(buffer, c.size), c.expected) << c.position;
    }
  }
  // The descriptor's own position was neither used nor moved.
  char first[3] = {};
  EXPECT_TRUE(platform::readFile(in, first, 3));
  EXPECT_EQ(std::string(first, 3), "012");
  // A failing read reported by the hook fails the call.
  platform::setFileFaultHookForTesting(
      [](platform::EFileOp op, const std::string&) { return op == platform::EFileOp::kRead ? EIO : 0; });
  char buffer[4];
  EXPECT_FALSE(platform::readFileAt(in, 0, buffer, 4));
  EXPECT_EQ(platform::lastFileError(), EIO);
  platform::setFileFaultHookForTesting({});
  EXPECT_FALSE(platform::readFileAt(-1, 0, buffer, 1));
  platform::closeFile(in);
}

TEST_F(PlatformFile, MissingFilesAndDirectoriesAreNotFound) {
  std::uint64_t size = 99;
  EXPECT_FALSE(platform::statFile(path("no_such_file_anywhere.bin"), &size));
  EXPECT_FALSE(platform::statFile(".", &size));
  EXPECT_EQ(size, 99u);
  EXPECT_EQ(platform::openFile(path("no_such_file_anywhere.bin"), platform::EFileOpen::kRead), -1);
  EXPECT_FALSE(platform::readFile(-1, &size, 1));
}

// Whatever is under a name (or at the end of its link), opening it in any way never waits for
// another process, opens only a regular file and leaves anything else as it was. A FIFO without
// a writer (or without a reader) would hold an open for reading (or writing) until one came.
TEST_F(PlatformFile, OpeningNeverWaitsAndOpensOnlyARegularFile) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink(path("fifo"), path("to-fifo"));
  fs::create_directory(path("folder"));
  testsupport::FifoWaitBackstop backstop({path("fifo")});
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {
      {path("fifo"), ENODEV},
      {path("to-fifo"), ENODEV},
      {path("folder"), EISDIR},
      {"/dev/null", ENODEV},
  };
  for (const auto how :
       {platform::EFileOpen::kRead, platform::EFileOpen::kWriteCreateTruncate, platform::EFileOpen::kReadWrite}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path + " opened as " + std::to_string(static_cast<int>(how)));
      const int descriptor = platform::openFile(c.path, how);
      backstop.step();
      EXPECT_EQ(descriptor, -1);
      EXPECT_EQ(platform::lastFileError(), c.code);
      platform::closeFile(descriptor);
    }
  }
  EXPECT_FALSE(backstop.released()) << "an open waited for the other end of the FIFO";
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
  EXPECT_TRUE(fs::is_symlink(path("to-fifo")));

  // A regular file opens as asked, its descriptor reads and writes as a plain one (no call of
  // it returns early for want of data), and only it is emptied.
  put(path("file"), "kept");
  const int in = platform::openFile(path("file"), platform::EFileOpen::kRead);
  ASSERT_GE(in, 0);
  EXPECT_EQ(fcntl(in, F_GETFL) & O_NONBLOCK, 0);
  platform::closeFile(in);
  const int out = platform::openFile(path("file"), platform::EFileOpen::kWriteCreateTruncate);
  ASSERT_GE(out, 0);
  EXPECT_EQ(fcntl(out, F_GETFL) & O_NONBLOCK, 0);
  platform::closeFile(out);
  EXPECT_EQ(contents(path("file")), "");
}

TEST_F(PlatformFile, ReplaceFileSwapsTheContentAndLeavesNoTemporaryFile) {
  put(path("a.sav"), "old");
  const std::string data(200000, 'n');  // several write pieces
  const mode_t previous = umask(002);
  ASSERT_TRUE(platform::replaceFile(path("a.sav"), data.data(), data.size()));
  // A new user file: the umask alone decides who else may read or write it (a replaced one keeps
  // its own bits, see below).
  ASSERT_TRUE(platform::replaceFile(path("b.sav"), data.data(), data.size()));
  umask(previous);
  EXPECT_EQ(contents(path("a.sav")), data);
  EXPECT_FALSE(fs::exists(path("a.sav.tmp")));
  struct stat status {};
  ASSERT_EQ(stat(path("b.sav").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0664u);
}

TEST_F(PlatformFile, AFailureAtAnyStepKeepsTheOldFileAndSaysWhichStep) {
  const std::string creating = "creating a temporary file beside \"" + path("a.sav") + "\"";
  struct Case {
    platform::EFileOp op;
    int failOnCall;  // 1 = the first call of that kind
    int code;
    std::string step;
  };
  const Case cases[] = {
      {platform::EFileOp::kOpen, 1, EACCES, creating},
      {platform::EFileOp::kOpen, 1, ENOSPC, creating},
      {platform::EFileOp::kWrite, 1, ENOSPC, "writing"},
      {platform::EFileOp::kWrite, 2, ENOSPC, "writing"},
      {platform::EFileOp::kSync, 1, EIO, "flushing"},
      {platform::EFileOp::kSync, 1, ENOSPC, "flushing"},
      {platform::EFileOp::kClose, 1, ENOSPC, "closing"},
      {platform::EFileOp::kRename, 1, EXDEV, "renaming over the store"},
      {platform::EFileOp::kRename, 1, ENOSPC, "renaming over the store"},
  };
  const std::string data(100640, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step + " " + std::to_string(c.failOnCall) + " " + std::strerror(c.code));
    put(path("a.sav"), "old save");
    int calls = 0;
    platform::setFileFaultHookForTesting(
        [&](platform::EFileOp op, const std::string&) { return op == c.op && ++calls == c.failOnCall ? c.code : 0; });
    std::string error;
    EXPECT_FALSE(platform::replaceFile(path("a.sav"), data.data(), data.size(), &error));
    EXPECT_EQ(platform::lastFileError(), c.code);
    EXPECT_EQ(error, c.step + " failed: " + std::strerror(c.code));
    platform::setFileFaultHookForTesting({});
    EXPECT_EQ(contents(path("a.sav")), "old save");
    EXPECT_EQ(namesStartingWith(*this, "a.sav"), std::vector<std::string>{"a.sav"});
  }

  // Without the fault the same call goes through.
  std::string error;
  ASSERT_TRUE(platform::replaceFile(path("a.sav"), data.data(), data.size(), &error)) << error;
  EXPECT_EQ(contents(path("a.sav")), data);
  EXPECT_EQ(namesStartingWith(*this, "a.sav"), std::vector<std::string>{"a.sav"});
}

TEST_F(PlatformFile, ReplaceFileOverAStaleTemporaryFile) {
  // A crash between create and rename leaves the temporary file; the next write must not append to
  // it, nor remove what it cannot tell from a file of the user's: it writes under the next free name.
  put(path("achievements.txt.tmp"), std::string(5000, 'x'));
  put(path("achievements.txt.tmp.1"), "also there");
  std::string error;
  const std::string data = "DovkAchievements 1\n";
  ASSERT_TRUE(platform::replaceFile(path("achievements.txt"), data.data(), data.size(), &error)) << error;
  EXPECT_EQ(contents(path("achievements.txt")), data);
  EXPECT_EQ(contents(path("achievements.txt.tmp")), std::string(5000, 'x'));
  EXPECT_EQ(contents(path("achievements.txt.tmp.1")), "also there");
  EXPECT_FALSE(fs::exists(path("achievements.txt.tmp.2")));
}

TEST_F(PlatformFile, AReadOnlyFileIsNotReplaced) {
  // The tests may run as the super-user, who could write the file anyway: the permission bits
  // decide.
  const mode_t modes[] = {0444, 0400, 0555};
  const std::string data = "new";
  for (const mode_t mode : modes) {
    SCOPED_TRACE(mode);
    put(path("settings.ini"), "mine");
    ASSERT_EQ(chmod(path("settings.ini").c_str(), mode), 0);
    std::string error;
    EXPECT_FALSE(platform::replaceFile(path("settings.ini"), data.data(), data.size(), &error));
    EXPECT_EQ(platform::lastFileError(), EACCES);
    EXPECT_EQ(error, "replacing the read-only file \"" + path("settings.ini") + "\" failed: " + std::strerror(EACCES));
    EXPECT_EQ(contents(path("settings.ini")), "mine");
    struct stat status {};
    ASSERT_EQ(stat(path("settings.ini").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, mode);
    EXPECT_FALSE(fs::exists(path("settings.ini.tmp")));
    ASSERT_EQ(chmod(path("settings.ini").c_str(), 0644), 0);
  }
}

TEST_F(PlatformFile, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
  fs::create_directory(path("kept"));
  put(path("kept/mine.ini"), "old");
  fs::create_symlink("kept/mine.ini", path("settings.ini"));
  const std::string data = "new";
  std::string error;
  ASSERT_TRUE(platform::replaceFile(path("settings.ini"), data.data(), data.size(), &error)) << error;
  EXPECT_TRUE(fs::is_symlink(path("settings.ini")));
  EXPECT_EQ(contents(path("kept/mine.ini")), "new");
  EXPECT_FALSE(fs::exists(path("settings.ini.tmp")));
  EXPECT_FALSE(fs::exists(path("kept/mine.ini.tmp")));
}

// A user file is replaced only when it is a regular file: what else is under its name, or at the
// end of its link, stays as it is (a device node the super-user renamed over would be gone).
TEST_F(PlatformFile, OnlyARegularFileIsReplacedEvenThroughALink) {
  struct Case {
    const char* what;
    std::function<void(const PlatformFile&)> place;  // puts something under "savedata.sav"
    std::string target;                              // what must keep its type
    int code;
  };
  const Case cases[] = {
      {"a FIFO", [](const PlatformFile& t) { ASSERT_EQ(mkfifo(t.path("savedata.sav").c_str(), 0600), 0); },
       "savedata.sav", ENODEV},
      {"a link to a FIFO",
       [](const PlatformFile& t) {
         ASSERT_EQ(mkfifo(t.path("fifo").c_str(), 0600), 0);
         fs::create_symlink("fifo", t.path("savedata.sav"));
       },
       "fifo", ENODEV},
      {"a folder", [](const PlatformFile& t) { fs::create_directory(t.path("savedata.sav")); }, "savedata.sav", EISDIR},
      {"a link to a folder",
       [](const PlatformFile& t) {
         fs::create_directory(t.path("folder"));
         fs::create_symlink("folder", t.path("savedata.sav"));
       },
       "folder", EISDIR},
  };
  const std::string data = "new";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.place(*this);
    const fs::file_type type = fs::status(path(c.target)).type();
    std::string error;
    EXPECT_FALSE(platform::replaceFile(path("savedata.sav"), data.data(), data.size(), &error));
    EXPECT_EQ(platform::lastFileError(), c.code);
    EXPECT_EQ(error, "replacing \"" + fs::canonical(path(c.target)).string() +
                         "\", which is not a regular file, failed: " + std::strerror(c.code));
    EXPECT_EQ(fs::status(path(c.target)).type(), type);
    EXPECT_EQ(fs::is_symlink(path("savedata.sav")), c.target != "savedata.sav");
    EXPECT_FALSE(fs::exists(fs::symlink_status(path(c.target + ".tmp"))));
    fs::remove_all(path("savedata.sav"));
    fs::remove_all(path(c.target));
  }
}

// A damaged file is kept under a name nothing else has, a link leading nowhere included, and the
// name it was kept under already is found by the file itself, not by a link to it or a copy.
TEST_F(PlatformFile, AsideNamesSkipWhatIsThereAndTheKeptFileIsFoundByItsSecondName) {
  put(path("save"), "damaged");
  EXPECT_EQ(platform::freeAsidePath(path("save")), path("save.damaged"));
  fs::create_symlink("nowhere", path("save.damaged"));
  EXPECT_TRUE(platform::nameTaken(path("save.damaged")));
  EXPECT_EQ(platform::freeAsidePath(path("save")), path("save.damaged.1"));
  EXPECT_EQ(platform::keptAsidePath(path("save")), "");
  // A link to the file and a copy of it are not the file kept aside.
  fs::create_symlink(path("save"), path("save.damaged.1"));
  fs::copy_file(path("save"), path("save.damaged.2"));
  EXPECT_EQ(platform::keptAsidePath(path("save")), "");
  ASSERT_TRUE(platform::linkFile(path("save"), path("save.damaged.3")));
  EXPECT_EQ(platform::keptAsidePath(path("save")), path("save.damaged.3"));
  EXPECT_EQ(platform::freeAsidePath(path("save")), path("save.damaged.4"));
  EXPECT_EQ(platform::keptAsidePath(path("missing")), "");
}

// Whether a file is there follows the links to it; whether a name is taken does not.
TEST_F(PlatformFile, AFileIsThereAtTheEndOfItsLinksAndANameIsTakenByWhateverHasIt) {
  put(path("plain"), "x");
  fs::create_directory(path("folder"));
  fs::create_symlink(path("plain"), path("to-plain"));
  fs::create_symlink("nowhere", path("to-nowhere"));
  struct Case {
    const char* name;
    bool exists;
    bool taken;
  };
  const Case cases[] = {
      {"plain", true, true},       {"folder", true, true},    {"to-plain", true, true},
      {"to-nowhere", false, true}, {"missing", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::fileExists(path(c.name)), c.exists);
    EXPECT_EQ(platform::nameTaken(path(c.name)), c.taken);
  }
}

TEST_F(PlatformFile, MakeDirectoryAcceptsAnExistingFolderButNotAFile) {
  EXPECT_TRUE(platform::makeDirectory(path("savedata")));
  EXPECT_TRUE(platform::makeDirectory(path("savedata")));
  EXPECT_TRUE(fs::is_directory(path("savedata")));
  EXPECT_TRUE(platform::fileExists(path("savedata")));
  EXPECT_FALSE(platform::fileExists(path("missing")));
  put(path("plain"), "x");
  EXPECT_FALSE(platform::makeDirectory(path("plain")));
  EXPECT_EQ(platform::lastFileError(), ENOTDIR);
}

TEST_F(PlatformFile, ReadWholeFileGivesEveryByteOrTheReason) {
  const std::string data = std::string("a\0b", 3) + std::string(40000, 'z');
  put(path("f"), data);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(platform::readWholeFile(path("f"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);

  EXPECT_FALSE(platform::readWholeFile(path("missing"), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(platform::lastFileError(), ENOENT);

  platform::setFileFaultHookForTesting(
      [](platform::EFileOp op, const std::string&) { return op == platform::EFileOp::kRead ? EIO : 0; });
  EXPECT_FALSE(platform::readWholeFile(path("f"), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(platform::lastFileError(), EIO);
}

}  // namespace

namespace {

TEST_F(PlatformFile, TheTemporaryFileIsMadeAfreshNeverWrittenThroughWhatWasThere) {
  struct Case {
    const char* what;
    std::function<void(const PlatformFile&)> place;  // puts something under "settings.ini.tmp"
  };
  const Case cases[] = {
      {"a stale temporary file",
       [](const PlatformFile& t) { put(t.path("settings.ini.tmp"), std::string(5000, 'x')); }},
      {"a link to another file",
       [](const PlatformFile& t) { fs::create_symlink(t.path("victim"), t.path("settings.ini.tmp")); }},
      {"a link to nowhere",
       [](const PlatformFile& t) { fs::create_symlink(t.path("nowhere"), t.path("settings.ini.tmp")); }},
  };
  const std::string data = "[Settings]\r\nBgmVolume=2\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(path("settings.ini"), "old");
    put(path("victim"), "not yours");
    c.place(*this);
    const fs::file_status placed = fs::symlink_status(path("settings.ini.tmp"));
    const std::string placedText = fs::is_regular_file(placed) ? contents(path("settings.ini.tmp")) : "";
    std::string error;
    ASSERT_TRUE(platform::replaceFile(path("settings.ini"), data.data(), data.size(), &error)) << error;
    EXPECT_FALSE(fs::is_symlink(path("settings.ini")));
    EXPECT_EQ(contents(path("settings.ini")), data);
    EXPECT_EQ(contents(path("victim")), "not yours");
    EXPECT_FALSE(fs::exists(path("nowhere")));
    // What was under the name is left as it was, and the replacement left nothing of its own.
    EXPECT_EQ(fs::symlink_status(path("settings.ini.tmp")).type(), placed.type());
    if (fs::is_regular_file(placed)) {
      EXPECT_EQ(contents(path("settings.ini.tmp")), placedText);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("settings.ini.tmp.1"))));
    fs::remove(path("settings.ini.tmp"));
  }
}

// A user file that is a link to a file outside the game's folder: only the file it leads to is
// written; a file of the user's beside it, under the name a temporary file would take, is kept.
TEST_F(PlatformFile, ALinkedUserFileChangesNothingButItsTarget) {
  fs::create_directory(path("game"));
  fs::create_directory(path("outside"));
  put(path("outside/notes.txt"), "my notes");
  put(path("outside/notes.txt.tmp"), "my other notes");
  fs::create_symlink("../outside/notes.txt", path("game/settings.ini"));
  const std::string data = "[Settings]\r\n";
  std::string error;
  ASSERT_TRUE(platform::replaceFile(path("game/settings.ini"), data.data(), data.size(), &error)) << error;
  EXPECT_TRUE(fs::is_symlink(path("game/settings.ini")));
  EXPECT_EQ(contents(path("outside/notes.txt")), data);
  EXPECT_EQ(contents(path("outside/notes.txt.tmp")), "my other notes");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path("outside"))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "notes.txt.tmp"}));
}

// Whether name has the form of the temporary names of "savedata.sav" ("savedata.sav.tavrin-<16 hex
// digits>.tmp").
bool isGamesTemporaryName(const std::string& name) {
  const std::string start = "savedata.sav.tavrin-";
  return name.size() == start.size() + 16 + 4 && name.rfind(start, 0) == 0 &&
         name.find_first_not_of("0123456789abcdef", start.size()) == start.size() + 16 &&
         name.compare(start.size() + 16, 4, ".tmp") == 0;
}

// Whether the fault hook's kOpen call with this number (counted from 1) is to be refused as a file
// system that makes no file without a name (O_TMPFILE) refuses it: a replacement opens twice there,
// first without a name and then under its temporary name, so every other open is that first one.
bool refusedAsNamelessOpen(bool nameless, platform::EFileOp op, int& opens) {
  return !nameless && op == platform::EFileOp::kOpen && ++opens % 2 == 1;
}

// Writes that a kill cuts short at each point of their work (in a child process, killed once it
// says it reached the point), five in a row at each point, then one clean write: a crash leaves one
// file at most beside the file, never anything under the file's own name but the old file, and the
// next write takes it away; also where the file system makes no file without a name.
TEST_F(PlatformFile, ACrashLeavesOneTemporaryFileAtMostAndTheNextWriteTakesItAway) {
  struct Case {
    const char* what;
    platform::EFileOp op;
    int onCall;  // 1 = the first call of that kind
  };
  const Case cases[] = {
      {"while the data are written", platform::EFileOp::kWrite, 2},
      {"while the data go to the disk", platform::EFileOp::kSync, 1},
      {"as the new file is closed", platform::EFileOp::kClose, 1},
      {"just before the rename", platform::EFileOp::kRename, 1},
  };
  put(path("savedata.sav"), "old save");
  const std::string data(100640, 's');
  // Whether the file system of the test's folder makes files without a name.
  const int probe = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  const bool namelessFiles = probe >= 0;
  if (probe >= 0) close(probe);
  for (const bool nameless : {true, false}) {
    for (const Case& c : cases) {
      for (int crash = 1; crash <= 5; ++crash) {
        SCOPED_TRACE(std::string(c.what) + ", crash " + std::to_string(crash) +
                     (nameless ? "" : ", no file without a name"));
        int word[2];
        ASSERT_EQ(pipe(word), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          close(word[0]);
          int calls = 0;
          int opens = 0;
          platform::setFileFaultHookForTesting([&](platform::EFileOp op, const std::string&) {
            if (refusedAsNamelessOpen(nameless, op, opens)) return EOPNOTSUPP;
            if (op == c.op && ++calls == c.onCall) {
              const char reached = 's';
              if (write(word[1], &reached, 1) == 1) {
                for (;;) pause();
              }
            }
            return 0;
          });
          _exit(platform::replaceFile(path("savedata.sav"), data.data(), data.size()) ? 0 : 1);
        }
        close(word[1]);
        // The child's word that it reached the point; the limit is only a backstop.
        pollfd ready{word[0], POLLIN, 0};
        char reached = 0;
        const bool said = poll(&ready, 1, 60000) == 1 && read(word[0], &reached, 1) == 1;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(word[0]);
        ASSERT_TRUE(said) << "the child never reached the point";
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(contents(path("savedata.sav")), "old save");
        // A file with no name yet leaves nothing; one with its name, that one.
        const bool named = !nameless || !namelessFiles || c.op == platform::EFileOp::kRename;
        const std::vector<std::string> names = namesStartingWith(*this, "savedata.sav");
        ASSERT_EQ(names.size(), named ? 2u : 1u) << names.back();
        EXPECT_EQ(names.front(), "savedata.sav");
        if (named) {
          EXPECT_TRUE(isGamesTemporaryName(names.back())) << names.back();
        }
      }
    }
  }
  std::string error;
  ASSERT_TRUE(platform::replaceFile(path("savedata.sav"), data.data(), data.size(), &error)) << error;
  EXPECT_EQ(contents(path("savedata.sav")), data);
  EXPECT_EQ(namesStartingWith(*this, "savedata.sav"), (std::vector<std::string>{"savedata.sav"}));
}

// Beside the file, only what a write of the game left is removed: a regular file of this user's with
// one name, under a temporary name of the file, whose lock nobody holds. Anything else is the
// user's (whatever its mode), another program's, or a write going on, and stays as it is.
TEST_F(PlatformFile, OnlyWhatAWriteOfTheGameLeftIsRemoved) {
  const std::string ours = "savedata.sav.tavrin-0123456789abcdef.tmp";
  int held = -1;  // a descriptor whose lock stands for a write going on in another process
  const auto sticky = [](const std::string& name) {
    put(name, "mine");
    ASSERT_EQ(chmod(name.c_str(), S_ISVTX), 0);
  };
  struct Case {
    const char* what;
    std::function<void(const PlatformFile&)> place;  // puts things under names starting "savedata.sav"
    std::vector<std::string> removed;                // what the save takes away
  };
  const Case cases[] = {
      {"files of the user's with only the sticky bit",
       [&](const PlatformFile& t) {
         for (const char* name : {"savedata.sav.tmp", "savedata.sav.tmp.1", "savedata.sav.tmp.7"}) {
           sticky(t.path(name));
         }
       },
       {}},
      {"a file of the user's without permissions",
       [](const PlatformFile& t) {
         put(t.path("savedata.sav.tmp"), "mine");
         ASSERT_EQ(chmod(t.path("savedata.sav.tmp").c_str(), 0), 0);
       },
       {}},
      {"what a write cut short left", [&](const PlatformFile& t) { put(t.path(ours), "left"); }, {ours}},
      {"what a write cut short left, and names close to its",
       [&](const PlatformFile& t) {
         put(t.path(ours), "left");
         for (const char* name :
              {"savedata.sav.tavrin-0123456789ABCDEF.tmp", "savedata.sav.tavrin-0123456789abcde.tmp",
               "savedata.sav.tavrin-0123456789abcdef.tmp.1", "savedata.sav.tmp.tavrin-0123456789abcdef"}) {
           sticky(t.path(name));
         }
       },
       {ours}},
      {"a write going on",
       [&](const PlatformFile& t) {
         put(t.path(ours), "half");
         held = open(t.path(ours).c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
       },
       {}},
      {"a file with a second name",
       [&](const PlatformFile& t) {
         put(t.path("savedata.sav.kept"), "kept");
         fs::create_hard_link(t.path("savedata.sav.kept"), t.path(ours));
       },
       {}},
      {"a link to a file",
       [&](const PlatformFile& t) {
         put(t.path("savedata.sav.kept"), "kept");
         fs::create_symlink(t.path("savedata.sav.kept"), t.path(ours));
       },
       {}},
  };
  const std::string data = "new";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(path("savedata.sav"), "old");
    c.place(*this);
    const std::vector<std::string> names = namesStartingWith(*this, "savedata.sav");
    std::vector<fs::file_status> placed;
    std::vector<std::string> placedText;
    for (const std::string& name : names) {
      placed.push_back(fs::symlink_status(path(name)));
      placedText.push_back(fs::is_regular_file(placed.back()) ? contents(path(name)) : "");
    }
    std::string error;
    ASSERT_TRUE(platform::replaceFile(path("savedata.sav"), data.data(), data.size(), &error)) << error;
    EXPECT_EQ(contents(path("savedata.sav")), data);
    std::vector<std::string> left;
    for (const std::string& name : names) {
      if (std::find(c.removed.begin(), c.removed.end(), name) == c.removed.end()) left.push_back(name);
    }
    EXPECT_EQ(namesStartingWith(*this, "savedata.sav"), left);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == "savedata.sav" || !fs::exists(fs::symlink_status(path(names[i])))) continue;
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(fs::symlink_status(path(names[i])).type(), placed[i].type());
      EXPECT_EQ(fs::symlink_status(path(names[i])).permissions(), placed[i].permissions());
      if (fs::is_regular_file(placed[i])) {
        EXPECT_EQ(contents(path(names[i])), placedText[i]);
      }
    }
    if (held >= 0) close(held);
    held = -1;
    for (const std::string& name : namesStartingWith(*this, "savedata.sav.")) fs::remove(path(name));
  }
}

// What the looks of TwoProcessesWritingOneFile... found.
struct TwoWriterLooks {
  long looks = 0;
  long unreadable = 0;  // not there, or not with the mode the file had
  long partial = 0;     // another size than every write's
  long mixed = 0;       // bytes of more than one write, or of none
};

// A write's data: its writer and its number in every 8 bytes.
std::string twoWriterData(std::uint32_t writer, std::uint32_t write, std::size_t size) {
  const std::uint64_t word = (std::uint64_t{writer} << 32) | write;
  std::string data(size, '\0');
  for (std::size_t at = 0; at + sizeof word <= size; at += sizeof word) std::memcpy(&data[at], &word, sizeof word);
  return data;
}

// One look at the file under its own name, as a program reading it would take it.
void lookAtTwoWriterFile(const std::string& file, std::size_t size, mode_t mode, std::uint32_t writes,
                         std::vector<char>& buffer, TwoWriterLooks& found) {
  ++found.looks;
  const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0) {
    ++found.unreadable;
    if (descriptor >= 0) close(descriptor);
    return;
  }
  // (The super-user reads a file whatever its mode: its mode is looked at too.)
  if ((status.st_mode & 07777) != mode) ++found.unreadable;
  const std::size_t done =
      static_cast<std::size_t>(std::max(0L, platform::readFileUpTo(descriptor, buffer.data(), size)));
  close(descriptor);
  if (static_cast<std::size_t>(status.st_size) != size || done != size) {
    ++found.partial;
    return;
  }
  std::uint64_t first = 0;
  std::memcpy(&first, buffer.data(), sizeof first);
  bool whole = (first >> 32) <= 2 && (first & 0xFFFFFFFFu) < writes;
  for (std::size_t at = 0; whole && at + sizeof first <= size; at += sizeof first) {
    whole = std::memcmp(buffer.data() + at, &first, sizeof first) == 0;
  }
  if (!whole) ++found.mixed;
}

// Two processes replace one file at once, each many times, while this one looks at the file's name
// in a loop: every write succeeds (a writer may wait for the other) and every look finds the whole
// file of one write, readable as the file always was. DOVK_TWO_WRITERS_WRITES and
// DOVK_TWO_WRITERS_BYTES set the writes of each writer and their size for a longer run
// (scripts/stress-tests files), which prints its figures.
TEST_F(PlatformFile, TwoProcessesWritingOneFileLeaveOnlyWholeFilesAndEveryWriteSucceeds) {
  const char* writesSet = std::getenv("DOVK_TWO_WRITERS_WRITES");
  const char* bytesSet = std::getenv("DOVK_TWO_WRITERS_BYTES");
  const std::uint32_t writes = writesSet != nullptr ? static_cast<std::uint32_t>(std::atol(writesSet)) : 40;
  const std::size_t size = bytesSet != nullptr ? static_cast<std::size_t>(std::atol(bytesSet)) : 1024 * 1024;
  ASSERT_GT(writes, 0u);
  ASSERT_GE(size, 8u);
  std::vector<char> buffer(size);
  const std::string file = path("savedata.sav");
  // Each writer's count of failed writes, in memory the writers share with the test.
  void* const shared = mmap(nullptr, 2 * sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  int* const failedWrites = static_cast<int*>(shared);
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "" : "no file without a name");
    failedWrites[0] = failedWrites[1] = -1;
    put(file, twoWriterData(2, 0, size));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t writers[2];
    for (std::uint32_t writer = 0; writer < 2; ++writer) {
      writers[writer] = fork();
      ASSERT_GE(writers[writer], 0);
      if (writers[writer] == 0) {
        close(start[1]);
        char go = 0;
        // Both begin together: the end of the pipe closed by the test.
        if (read(start[0], &go, 1) != 0) _exit(100);
        int opens = 0;
        platform::setFileFaultHookForTesting([&](platform::EFileOp op, const std::string&) {
          return refusedAsNamelessOpen(nameless, op, opens) ? EOPNOTSUPP : 0;
        });
        int failed = 0;
        for (std::uint32_t write = 0; write < writes; ++write) {
          const std::string data = twoWriterData(writer, write, size);
          std::string error;
          if (!platform::replaceFile(file, data.data(), data.size(), &error)) {
            if (failed++ < 3) std::fprintf(stderr, "writer %u, write %u: %s\n", writer, write, error.c_str());
          }
        }
        failedWrites[writer] = failed;
        _exit(0);
      }
    }
    close(start[0]);
    close(start[1]);
    TwoWriterLooks found;
    int status[2] = {0, 0};
    bool running[2] = {true, true};
    while (running[0] || running[1]) {
      lookAtTwoWriterFile(file, size, 0640, writes, buffer, found);
      for (int writer = 0; writer < 2; ++writer) {
        if (running[writer] && waitpid(writers[writer], &status[writer], WNOHANG) == writers[writer]) {
          running[writer] = false;
        }
      }
    }
    lookAtTwoWriterFile(file, size, 0640, writes, buffer, found);
    std::printf(
        "two writers%s: %u writes of %zu bytes each; failed writes %d and %d; %ld looks: %ld unreadable, "
        "%ld partial, %ld mixed\n",
        nameless ? "" : " (no file without a name)", writes, size, failedWrites[0], failedWrites[1], found.looks,
        found.unreadable, found.partial, found.mixed);
    for (int writer = 0; writer < 2; ++writer) {
      SCOPED_TRACE(writer);
      EXPECT_TRUE(WIFEXITED(status[writer]) && WEXITSTATUS(status[writer]) == 0);
      EXPECT_EQ(failedWrites[writer], 0);
    }
    EXPECT_EQ(found.unreadable, 0);
    EXPECT_EQ(found.partial, 0);
    EXPECT_EQ(found.mixed, 0);
    // The last write of one of the two is the file, and nothing is left beside it.
    const std::string last = contents(file);
    EXPECT_TRUE(last == twoWriterData(0, writes - 1, size) || last == twoWriterData(1, writes - 1, size));
    EXPECT_EQ(namesStartingWith(*this, "savedata.sav"), std::vector<std::string>{"savedata.sav"});
  }
  munmap(shared, 2 * sizeof(int));
}

// A link that leads nowhere stays a link: the file is made where it leads, through a chain of links
// too. Where it leads into a folder that is not there, nothing is made and the message names the
// file it could not make and why.
TEST_F(PlatformFile, ALinkLeadingNowhereStaysALinkAndTheFileIsMadeWhereItLeads) {
  fs::create_directory(path("game"));
  fs::create_directory(path("outside"));
  const std::string data = "[Settings]\r\n";
  struct Case {
    const char* what;
    const char* link;     // under game/settings.ini
    const char* second;   // a link game/second leads to, or null
    const char* written;  // the file made, or null when none can be
  };
  const Case cases[] = {
      {"a link to nowhere", "../outside/nothere", nullptr, "outside/nothere"},
      {"a chain of links to nowhere", "second", "../outside/further", "outside/further"},
      {"a link into a missing folder", "../missing/nothere", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink(c.link, path("game/settings.ini"));
    if (c.second != nullptr) fs::create_symlink(c.second, path("game/second"));
    std::string error;
    const bool written = platform::replaceFile(path("game/settings.ini"), data.data(), data.size(), &error);
    EXPECT_TRUE(fs::is_symlink(path("game/settings.ini")));
    EXPECT_EQ(fs::read_symlink(path("game/settings.ini")), c.link);
    if (c.written != nullptr) {
      ASSERT_TRUE(written) << error;
      EXPECT_EQ(contents(path(c.written)), data);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(c.written))));
    } else {
      EXPECT_FALSE(written);
      EXPECT_EQ(error, "creating a temporary file beside \"" + path("game/../missing/nothere") +
                           "\" failed: " + std::strerror(ENOENT));
      EXPECT_FALSE(fs::exists(path("missing")));
    }
    std::vector<std::string> outside;
    for (const auto& entry : fs::directory_iterator(path("outside"))) outside.push_back(entry.path().filename());
    EXPECT_EQ(outside, c.written != nullptr ? std::vector<std::string>{fs::path(c.written).filename()}
                                            : std::vector<std::string>{});
    fs::remove_all(path("outside"));
    fs::create_directory(path("outside"));
    fs::remove(path("game/settings.ini"));
    fs::remove(path("game/second"));
  }
}

// Files of the user's under names like those of temporary files, however many, neither stop a write
// nor are touched by it.
TEST_F(PlatformFile, FilesOfTheUsersUnderTemporaryLookingNamesNeitherStopNorMeetAWrite) {
  put(path("savedata.sav"), "old");
  put(path("savedata.sav.tmp"), "mine");
  for (int n = 1; n < 1000; ++n) put(path("savedata.sav.tmp." + std::to_string(n)), "mine");
  const std::string data = "new";
  std::string error;
  ASSERT_TRUE(platform::replaceFile(path("savedata.sav"), data.data(), data.size(), &error)) << error;
  EXPECT_EQ(contents(path("savedata.sav")), data);
  const std::vector<std::string> names = namesStartingWith(*this, "savedata.sav.");
  EXPECT_EQ(names.size(), 1000u);
  for (const std::string& name : names) {
    ASSERT_EQ(contents(path(name)), "mine") << name;
  }
}

TEST_F(PlatformFile, AReplacedFileKeepsItsPermissionBits) {
  const mode_t previous = umask(022);
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0666}, mode_t{0700}}) {
    SCOPED_TRACE(mode);
    put(path("settings.ini"), "old");
    ASSERT_EQ(chmod(path("settings.ini").c_str(), mode), 0);
    const std::string data = "new";
    std::string error;
    ASSERT_TRUE(platform::replaceFile(path("settings.ini"), data.data(), data.size(), &error)) << error;
    struct stat status {};
    ASSERT_EQ(stat(path("settings.ini").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, mode);
    EXPECT_EQ(contents(path("settings.ini")), "new");
  }
  umask(previous);
}

TEST_F(PlatformFile, ReadWholeFileRefusesWhatIsNotASmallRegularFile) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directory(path("folder"));
  put(path("big"), std::string(1001, 'b'));
  put(path("fits"), std::string(1000, 'f'));
  struct Case {
    std::string path;
    int code;
    std::string reason;
  };
  const Case cases[] = {
      {path("fifo"), ENODEV, "is not a regular file"},
      {"/dev/zero", ENODEV, "is not a regular file"},
      {path("folder"), EISDIR, "is not a regular file"},
      {path("big"), EFBIG, "is larger than 1000 bytes"},
      {path("missing"), ENOENT, std::string("cannot be opened: ") + std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::uint8_t> bytes{1, 2, 3};
    std::string error;
    EXPECT_FALSE(platform::readWholeFile(c.path, bytes, 1000, &error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(platform::lastFileError(), c.code);
    EXPECT_EQ(error, "\"" + c.path + "\" " + c.reason);
  }
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(platform::readWholeFile(path("fits"), bytes, 1000));
  EXPECT_EQ(bytes.size(), 1000u);
}

}  // namespace
