#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
  const std::string temporary = path("a.sav.tmp");
  struct Case {
    platform::EFileOp op;
    int failOnCall;  // 1 = the first call of that kind
    int code;
    std::string step;
  };
  const Case cases[] = {
      {platform::EFileOp::kOpen, 1, EACCES, "creating \"" + temporary + "\""},
      {platform::EFileOp::kOpen, 1, ENOSPC, "creating \"" + temporary + "\""},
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
    EXPECT_FALSE(fs::exists(temporary));
  }

  // Without the fault the same call goes through.
  std::string error;
  ASSERT_TRUE(platform::replaceFile(path("a.sav"), data.data(), data.size(), &error)) << error;
  EXPECT_EQ(contents(path("a.sav")), data);
  EXPECT_FALSE(fs::exists(temporary));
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

// Writes that a kill cuts short while their data go to the disk (in a child process, killed once it
// says it reached the flush), five in a row, then one clean write: a crash leaves one file at most
// beside the file, the next write takes it away, and the old file stays whole until the new one
// takes its place.
TEST_F(PlatformFile, ACrashLeavesOneTemporaryFileAtMostAndTheNextWriteTakesItAway) {
  put(path("savedata.sav"), "old save");
  const std::string data(100640, 's');
  for (int crash = 1; crash <= 5; ++crash) {
    SCOPED_TRACE(crash);
    int word[2];
    ASSERT_EQ(pipe(word), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(word[0]);
      platform::setFileFaultHookForTesting([&word](platform::EFileOp op, const std::string&) {
        if (op == platform::EFileOp::kSync) {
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
    // The child's word that it reached the flush; the limit is only a backstop.
    pollfd ready{word[0], POLLIN, 0};
    char reached = 0;
    const bool said = poll(&ready, 1, 60000) == 1 && read(word[0], &reached, 1) == 1;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(word[0]);
    ASSERT_TRUE(said) << "the child never reached the flush";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(contents(path("savedata.sav")), "old save");
    EXPECT_EQ(namesStartingWith(*this, "savedata.sav"), (std::vector<std::string>{"savedata.sav", "savedata.sav.tmp"}));
  }
  std::string error;
  ASSERT_TRUE(platform::replaceFile(path("savedata.sav"), data.data(), data.size(), &error)) << error;
  EXPECT_EQ(contents(path("savedata.sav")), data);
  EXPECT_EQ(namesStartingWith(*this, "savedata.sav"), (std::vector<std::string>{"savedata.sav"}));
}

// Under a temporary name only what a write of the game left is removed: a file of that name with no
// permissions but the sticky bit, one name only. Anything else there is the user's and stays: the
// write goes under the next name.
TEST_F(PlatformFile, OnlyWhatAWriteOfTheGameLeftIsRemovedFromATemporaryName) {
  struct Case {
    const char* what;
    std::function<void(const PlatformFile&)> place;  // puts something under "savedata.sav.tmp"
    bool removed;
  };
  const auto marked = [](const std::string& name) {
    put(name, "left");
    ASSERT_EQ(chmod(name.c_str(), S_ISVTX), 0);
  };
  const Case cases[] = {
      {"what a write cut short left", [&](const PlatformFile& t) { marked(t.path("savedata.sav.tmp")); }, true},
      {"a file of the user's", [](const PlatformFile& t) { put(t.path("savedata.sav.tmp"), "mine"); }, false},
      {"a file of the user's without permissions",
       [](const PlatformFile& t) {
         put(t.path("savedata.sav.tmp"), "mine");
         ASSERT_EQ(chmod(t.path("savedata.sav.tmp").c_str(), 0), 0);
       },
       false},
      {"a marked file with a second name",
       [&](const PlatformFile& t) {
         marked(t.path("kept"));
         fs::create_hard_link(t.path("kept"), t.path("savedata.sav.tmp"));
       },
       false},
      {"a link to a marked file",
       [&](const PlatformFile& t) {
         marked(t.path("kept"));
         fs::create_symlink(t.path("kept"), t.path("savedata.sav.tmp"));
       },
       false},
  };
  const std::string data = "new";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(path("savedata.sav"), "old");
    c.place(*this);
    const fs::file_status placed = fs::symlink_status(path("savedata.sav.tmp"));
    std::string error;
    ASSERT_TRUE(platform::replaceFile(path("savedata.sav"), data.data(), data.size(), &error)) << error;
    EXPECT_EQ(contents(path("savedata.sav")), data);
    if (c.removed) {
      EXPECT_EQ(namesStartingWith(*this, "savedata.sav"), (std::vector<std::string>{"savedata.sav"}));
    } else {
      EXPECT_EQ(namesStartingWith(*this, "savedata.sav"),
                (std::vector<std::string>{"savedata.sav", "savedata.sav.tmp"}));
      EXPECT_EQ(fs::symlink_status(path("savedata.sav.tmp")).type(), placed.type());
      EXPECT_EQ(fs::symlink_status(path("savedata.sav.tmp")).permissions(), placed.permissions());
    }
    fs::remove(path("savedata.sav.tmp"));
    fs::remove(path("kept"));
  }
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
      EXPECT_EQ(error, "creating \"" + path("game/../missing/nothere.tmp") + "\" failed: " + std::strerror(ENOENT));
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

// When every temporary name is taken by files the game did not make, the write fails and says so
// in words: the names, and that they are not the game's.
TEST_F(PlatformFile, WhenNoTemporaryNameIsFreeTheMessageSaysWhichAndWhy) {
  put(path("savedata.sav"), "old");
  put(path("savedata.sav.tmp"), "mine");
  for (int n = 1; n < 1000; ++n) put(path("savedata.sav.tmp." + std::to_string(n)), "mine");
  const std::string data = "new";
  std::string error;
  EXPECT_FALSE(platform::replaceFile(path("savedata.sav"), data.data(), data.size(), &error));
  EXPECT_EQ(platform::lastFileError(), EEXIST);
  EXPECT_EQ(error, "creating a temporary file beside \"" + path("savedata.sav") + "\" (\"" + path("savedata.sav.tmp") +
                       "\" to \"" + path("savedata.sav.tmp.999") +
                       "\" are all files the game did not make) failed: " + std::strerror(EEXIST));
  EXPECT_EQ(contents(path("savedata.sav")), "old");
  EXPECT_EQ(contents(path("savedata.sav.tmp.999")), "mine");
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
