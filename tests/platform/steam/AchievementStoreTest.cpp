/*
 * Checks the text form of the achievement store from both sides: bytes made by the tools' writer
 * or spelled out by hand go through the parser, and parsed entries go back through the formatter.
 * A valid file is a header line, then one line of four tab-separated fields for each achievement,
 * every line ended by a line feed. Refused input must leave no entries behind and an error that
 * begins with the line at fault, where there is one. The last test loads from disk and tells apart
 * a missing file, one that cannot be read, one that does not parse and a good one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/steam/AchievementStore.h"
#include "tests/platform/steam/SteamTestSupport.h"
#include "tools/lib/AchievementStoreWriter.h"

namespace {

using platform::steam::AchievementEntry;
using platform::steam::StoreLoadResult;
using steamtest::writeFile;

// Passes the text with its own size, so a zero byte inside it reaches the parser instead of ending
// the input.
bool parse(const std::string& text, std::vector<AchievementEntry>& entries, std::string& error) {
  return platform::steam::parseAchievementStore(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                                entries, error);
}

TEST(AchievementStore, WrittenFileReadsBackWithEveryField) {
  // These names are not in sorted order. The parser keeps the order of the file, so entry 0 is
  // TROPHY_DEATH_100, while the formatter further down puts TROPHY_CAT first.
  const std::string file = tools::writeAchievementStore({
      {"TROPHY_DEATH_100", true, "Persistence", "Retry 100 times."},
      {"TROPHY_CAT", false, "", ""},
      {"TROPHY_RED_MOON", true, "赤い月", "Tab-free text; any other byte is fine: \xE2\x98\x85"},
  });
  std::vector<AchievementEntry> entries;
  std::string error;
  ASSERT_TRUE(parse(file, entries, error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].apiName, "TROPHY_DEATH_100");
  EXPECT_TRUE(entries[0].achieved);
  EXPECT_EQ(entries[0].displayName, "Persistence");
  EXPECT_EQ(entries[0].description, "Retry 100 times.");
  EXPECT_EQ(entries[1].apiName, "TROPHY_CAT");
  EXPECT_FALSE(entries[1].achieved);
  EXPECT_EQ(entries[1].displayName, "");
  EXPECT_EQ(entries[2].displayName, "赤い月");

  // The client writes the same entries sorted by API name, byte for byte in the documented layout.
  EXPECT_EQ(platform::steam::formatAchievementStore(entries),
            "DovkAchievements 1\n"
            "TROPHY_CAT\t0\t\t\n"
            "TROPHY_DEATH_100\t1\tPersistence\tRetry 100 times.\n"
            "TROPHY_RED_MOON\t1\t赤い月\tTab-free text; any other byte is fine: \xE2\x98\x85\n");
}

TEST(AchievementStore, EntriesAtTheirLimitsAreAccepted) {
  // The longest fields that pass are 127 bytes for either name and 255 for the description; the
  // table of damaged files tries one byte more of each.
  const std::string file = tools::writeAchievementStore({
      {std::string(127, 'A'), true, std::string(127, 'n'), std::string(255, 'd')},
  });
  std::vector<AchievementEntry> entries;
  std::string error;
  ASSERT_TRUE(parse(file, entries, error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].description.size(), 255u);

  ASSERT_TRUE(parse("DovkAchievements 1\n", entries, error)) << error;  // header only: an empty store
  // The vector still held the entry of the parse before, so this also shows that a parse replaces
  // the contents it is given instead of adding to them.
  EXPECT_TRUE(entries.empty());
}

TEST(AchievementStore, DamagedFilesAreRefusedNamingTheLine) {
  std::vector<tools::AchievementLine> tooMany;
  for (int i = 0; i <= 1024; ++i) tooMany.push_back({"A" + std::to_string(i), true, "", ""});
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"empty file", "", "line 1: the file is empty"},
      {"other header", "DovkAchievements 2\nTROPHY_CAT\t1\t\t\n", "line 1: not an achievement store"},
      {"header cut short", "DovkAchievements 1", "line 1: the line has no line feed"},
      {"carriage returns", "DovkAchievements 1\r\nTROPHY_CAT\t1\t\t\r\n", "line 1: not an achievement store"},
      {"last line cut short", "DovkAchievements 1\nTROPHY_CAT\t1\t\t", "line 2: the line has no line feed"},
      {"three fields", "DovkAchievements 1\nTROPHY_CAT\t1\t\n", "line 2: an achievement line has four fields"},
      {"five fields", "DovkAchievements 1\nTROPHY_CAT\t1\ta\tb\tc\n", "line 2: an achievement line has four fields"},
      {"empty line", "DovkAchievements 1\n\n", "line 2: an achievement line has four fields"},
      {"state 2", "DovkAchievements 1\nTROPHY_CAT\t2\t\t\n", "line 2: the state is neither 0 nor 1"},
      {"state empty", "DovkAchievements 1\nTROPHY_CAT\t\t\t\n", "line 2: the state is neither 0 nor 1"},
      {"name with hyphen", "DovkAchievements 1\nTROPHY-CAT\t1\t\t\n", "line 2: the API name"},
      {"empty name", "DovkAchievements 1\n\t1\t\t\n", "line 2: the API name"},
      {"name of 128 bytes", tools::writeAchievementStore({{std::string(128, 'A'), true, "", ""}}),
       "line 2: the API name"},
      {"display name of 128 bytes", tools::writeAchievementStore({{"A", true, std::string(128, 'n'), ""}}),
       "line 2: the display name or description is too long"},
      {"description of 256 bytes", tools::writeAchievementStore({{"A", true, "", std::string(256, 'd')}}),
       "line 2: the display name or description is too long"},
      {"control byte", tools::writeAchievementStore({{"A", true, "bell\a", ""}}),
       "line 2: the display name or description holds a control byte"},
      {"zero byte", std::string("DovkAchievements 1\nA\t1\tx\0y\t\n", 28),
       "line 2: the display name or description holds a control byte"},
      {"name twice",
       tools::writeAchievementStore(
           {{"TROPHY_CAT", true, "", ""}, {"TROPHY_HIGHEST", true, "", ""}, {"TROPHY_CAT", false, "", ""}}),
       "line 4: the API name appears twice"},
      {"1025 achievements", tools::writeAchievementStore(tooMany), "line 1026: more than 1024 achievements"},
      {"over 1 MiB", "DovkAchievements 1\n" + std::string(1024 * 1024, 'x'), "larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    // The entry left over from an earlier use must be gone after a refusal, so a caller cannot
    // mistake old entries for parsed ones.
    std::vector<AchievementEntry> entries = {{"LEFT_OVER", true, "", ""}};
    std::string error;
    EXPECT_FALSE(parse(c.bytes, entries, error)) << c.what;
    EXPECT_TRUE(entries.empty()) << c.what;
    // Searching backwards from position 0 can match only at the start, so this compares a prefix;
    // the message may go on, as the one for a missing line feed does with "(the file is cut
    // short)".
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
  }
}

TEST(AchievementStore, LoadTellsMissingUnreadableAndDamagedApart) {
  steamtest::ScopedStoreFolder folder;
  std::vector<AchievementEntry> entries;
  std::string error;
  EXPECT_EQ(platform::steam::loadAchievementStore("achievements.txt", entries, error), StoreLoadResult::Missing);

  // A directory exists under the name, so the result is Unreadable and not Missing.
  std::filesystem::create_directory("achievements.txt");
  EXPECT_EQ(platform::steam::loadAchievementStore("achievements.txt", entries, error), StoreLoadResult::Unreadable);
  EXPECT_EQ(error, "not a regular file");
  // The name has to be free again, or mkfifo would fail because it exists.
  std::filesystem::remove("achievements.txt");
  // A FIFO would block the open until a writer came: it is refused at once.
  ASSERT_EQ(mkfifo("achievements.txt", 0600), 0);
  EXPECT_EQ(platform::steam::loadAchievementStore("achievements.txt", entries, error), StoreLoadResult::Unreadable);
  EXPECT_EQ(error, "not a regular file");
  std::filesystem::remove("achievements.txt");

  // The file itself is valid from here on, so only the failing calls can make the next two loads
  // fail.
  writeFile("achievements.txt", "DovkAchievements 1\n");
  struct Case {
    platform::EFileOp op;
    int code;
    std::string error;
  };
  const Case cases[] = {
      {platform::EFileOp::kOpen, EACCES, std::string("open failed: ") + std::strerror(EACCES)},
      {platform::EFileOp::kRead, EIO, std::string("read failed: ") + std::strerror(EIO)},
  };
  for (const Case& c : cases) {
    // The second round replaces the failure of the first: "read failed" can be reached only when
    // the open works again.
    steamtest::failFileCalls(c.op, c.code);
    EXPECT_EQ(platform::steam::loadAchievementStore("achievements.txt", entries, error), StoreLoadResult::Unreadable);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(entries.empty());
  }
  steamtest::stopFailingFileCalls();

  writeFile("achievements.txt", "DovkAchievements 1\nTROPHY_CAT\t1\t\t");
  EXPECT_EQ(platform::steam::loadAchievementStore("achievements.txt", entries, error), StoreLoadResult::Damaged);
  EXPECT_EQ(error, "line 2: the line has no line feed (the file is cut short)");
  EXPECT_TRUE(entries.empty());

  // The same text with its last line feed in place loads, into the same vector and error string
  // that the failed loads used.
  writeFile("achievements.txt", "DovkAchievements 1\nTROPHY_CAT\t1\t\t\n");
  EXPECT_EQ(platform::steam::loadAchievementStore("achievements.txt", entries, error), StoreLoadResult::Loaded);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].apiName, "TROPHY_CAT");
}

}  // namespace
