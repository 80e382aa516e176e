/*
 * Exercises how settings.ini is loaded into the global g_settings and saved again, and where each
 * value comes from on the way out. A typical test writes a file, calls settingsLoad and compares
 * fields; the tests that save call runSession in between, because the save reads live state such
 * as g_keyBindings and not only g_settings. The same globals, the LC_ALL variable and the faked
 * screen serve all the tests, so the fixture sets them up and resets them around each one.
 * Failures are checked by the returned flag, by the debug text and by the file staying as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "platform/ui/Window.h"
#include "source/Core/system/WinTargetSystem.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/SettingsWriter.h"

using namespace Tavrin;

namespace {

namespace fs = std::filesystem;

// Unsorted and with 1280x720 twice. On the fixture's 1920x1080 screen half is 960x540, so 640x480
// and 800x600 are too small and 960x540 is the default window.
const std::vector<platform::DisplayMode> kModes = {{640, 480},  {800, 600},   {960, 540},
                                                   {1280, 720}, {1920, 1080}, {1280, 720}};

// Gives each test the same start: reset globals, a 1920x1080 screen, the kModes list and a
// non-Japanese locale. The destructor resets the shared state again, so that a test does not hand
// its changes to the next one.
struct SettingsFixture : testing::Test {
  SettingsFixture() {
    frameworktest::resetFrameworkGlobals();
    resetScreenInfo();
    platform::setScreenSizeForTesting(1920, 1080);
    platform::setDisplayModesForTesting(&kModes);
    setLocale("C");
  }
  ~SettingsFixture() override {
    platform::setScreenSizeForTesting(-1, -1);
    platform::setDisplayModesForTesting(nullptr);
    unsetenv("LC_ALL");
    resetScreenInfo();
    frameworktest::resetFrameworkGlobals();
  }
  // The last argument makes setenv overwrite. The constructor has already set "C", so without it a
  // later call in a test body would change nothing.
  static void setLocale(const char* name) { setenv("LC_ALL", name, 1); }
  static void resetScreenInfo() {
    clsScreenInfo& info = getScreenInfo();
    info.fullScreen = 0;
    info.borderless = 0;
    // Neither size is the 960x540 that the faked screen leads to, so a value left over from here
    // would show in a saved file.
    info.clientWidth = 1280;
    info.clientHeight = 720;
    info.bufferWidth = 960;
    info.bufferHeight = 544;
    info.savedWidth = 0;
    info.savedHeight = 0;
    info.windowX = 0;
    info.windowY = 0;
    info.freeDisplayModes();
  }
  // What the rest of the game does with the settings during a run: the window gets the
  // resolution, the key map the bindings, the save image the volumes.
  static void runSession() {
    clsScreenInfo& info = getScreenInfo();
    // Client and buffer sizes are both set because the save picks between them by mode: in
    // borderless mode, which customFile uses, it takes the buffer size.
    info.clientWidth = g_settings.windowWidth;
    info.clientHeight = g_settings.windowHeight;
    info.bufferWidth = g_settings.windowWidth;
    info.bufferHeight = g_settings.windowHeight;
    // Fills g_keyBindings from the codes in g_settings, not from fixed defaults: the custom codes
    // of the round trip test pass through here and must come out in the saved file.
    inputSetDefaultBindings();
    g_saveData.bgmVolume = static_cast<std::int16_t>(g_settings.bgmVolume);
    g_saveData.seVolume = static_cast<std::int16_t>(g_settings.seVolume);
  }
  // Returns the lines of settings.ini without their carriage returns, and fails the test for a
  // line that does not end in one.
  static std::vector<std::string> fileLines() {
    std::vector<std::string> lines = testsupport::splitLines(frameworktest::readText("settings.ini"));
    for (std::string& line : lines) {
      EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
      // EXPECT_TRUE does not stop the function, so the condition is repeated: pop_back on an empty
      // string is undefined.
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return lines;
  }

  // As a member it is built before the constructor body and destroyed after the destructor body,
  // so it spans the whole test.
  frameworktest::ScratchDirectory scratch;
};

// Every key the game writes, with values other than the defaults.
tools::SettingsFileBuilder customFile() {
  // The calls follow the order in which the game writes its keys. The round trip test compares the
  // texts byte for byte, so a key moved here would break it.
  tools::SettingsFileBuilder file;
  file.set("ResolutionWidth", 1600).set("ResolutionHeight", 900).set("WindowPosX", -20).set("WindowPosY", 35);
  file.set("WindowMode", 2).set("Vsync", "true").set("BgmVolume", 5).set("SeVolume", 0);
  file.set("Language", "Japanese").set("PadType", 1);
  // Only Start to R get controller lines, as in the game's own file. The value is a bit number
  // counted from 1: Start has index 4, after Up, Down, Left and Right, so it gets 16, and R with
  // index 11 gets 9.
  for (int button = BUTTON_START; button <= BUTTON_R; ++button) {
    file.set(std::string("Controller") + kGameButtonNames[button], 20 - button);
  }
  // The 24 buttons get the codes 100 to 123, each different, so two swapped keys would be noticed.
  for (int button = 0; button < kGameButtonCount; ++button) {
    file.set(std::string("Keyboard") + kGameButtonNames[button], 100 + button);
  }
  return file;
}

// Compares g_settings with the values of customFile. skippedKey names a key to leave out, so that
// a test can damage one value and still prove that the others came through.
void expectCustomSettings(const char* skippedKey = "") {
  const stcSettings& s = g_settings;
  const auto check = [&](const char* key, long long value, long long expected) {
    // One side is made a std::string so that the text is compared; two const char pointers would
    // compare addresses.
    if (std::string(key) != skippedKey) {
      EXPECT_EQ(value, expected) << key;
    }
  };
  check("ResolutionWidth", s.windowWidth, 1600);
  check("ResolutionHeight", s.windowHeight, 900);
  check("WindowPosX", s.windowX, -20);
  check("WindowPosY", s.windowY, 35);
  check("WindowMode", s.windowMode, 2);
  check("Vsync", s.vsync, 1);
  check("BgmVolume", s.bgmVolume, 5);
  check("SeVolume", s.seVolume, 0);
  check("Language", s.language, 1);
  check("PadType", s.padType, 1);
  for (int button = 0; button < kGameButtonCount; ++button) {
    const std::string name = kGameButtonNames[button];
    const bool written = button >= BUTTON_START && button <= BUTTON_R;
    // A bit number n in the file becomes the mask 1 << (n - 1). Start is written as 20 - 4 = 16
    // and loads as 1 << 15, or 0x8000. Buttons without a controller line keep their default mask.
    const std::uint32_t mask = written ? 1u << (19 - button) : kDefaultControllerMasks[button];
    if ("Controller" + name != skippedKey) {
      EXPECT_EQ(static_cast<std::uint32_t>(s.controllerMasks[button]), mask) << name;
    }
    if ("Keyboard" + name != skippedKey) {
      EXPECT_EQ(s.keyboardCodes[button], 100 + button) << name;
    }
  }
}

// settingsLoad returns false without a file but still fills g_settings with usable defaults. The
// later save must then create the file with every key the game writes.
TEST_F(SettingsFixture, AMissingFileGivesTheDefaultsAndIsWrittenAtExitInTheGamesKeyOrder) {
  EXPECT_FALSE(settingsLoad());
  const stcSettings& s = g_settings;
  // The first listed 16:9 size of at least half the screen, centred.
  EXPECT_EQ(s.windowWidth, 960);
  EXPECT_EQ(s.windowHeight, 540);
  // Centring gives (1920 - 960) / 2 = 480 across and (1080 - 540) / 2 = 270 down.
  EXPECT_EQ(s.windowX, 480);
  EXPECT_EQ(s.windowY, 270);
  EXPECT_EQ(s.windowMode, 0);
  EXPECT_FALSE(s.vsync);
  EXPECT_EQ(s.bgmVolume, 3);
  EXPECT_EQ(s.seVolume, 3);
  EXPECT_EQ(s.language, 0);
  EXPECT_EQ(s.padType, 0);
  EXPECT_EQ(g_displayModeIndex, 2);  // sorted list: 640x480, 800x600, 960x540, ...
  inputSetDefaultBindings();
  for (int button = 0; button < kGameButtonCount; ++button) {
    // The kind tells how to read the code: 0 goes with a controller mask, 1 with a plain keyboard
    // code.
    EXPECT_EQ(g_keyBindings.controller[button].kind, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(g_keyBindings.controller[button].code), kDefaultControllerMasks[button]);
    EXPECT_EQ(g_keyBindings.keyboard[button].kind, 1);
    EXPECT_EQ(g_keyBindings.keyboard[button].code, kDefaultKeyboardCodes[button]);
  }

  runSession();
  ASSERT_TRUE(settingsSave());
  // Controller masks are written as bit numbers and keyboard codes in decimal: Start's 0x80
  // becomes 8, Up's 0x13 becomes 19. Spellings such as KeyboardLSUpS are part of the file format
  // and have to stay as they are.
  const std::vector<std::string> expected = {
      "[Settings]",         "ResolutionWidth=960",  "ResolutionHeight=540", "WindowPosX=480",      "WindowPosY=270",
      "WindowMode=0",       "Vsync=false",          "BgmVolume=3",          "SeVolume=3",          "Language=English",
      "PadType=0",          "ControllerStart=8",    "ControllerSelect=7",   "ControllerSquare=3",  "ControllerCross=1",
      "ControllerCircle=2", "ControllerTriangle=4", "ControllerL=5",        "ControllerR=6",       "KeyboardUp=19",
      "KeyboardDown=33",    "KeyboardLeft=23",      "KeyboardRight=24",     "KeyboardStart=1",     "KeyboardSelect=15",
      "KeyboardSquare=37",  "KeyboardCross=36",     "KeyboardCircle=38",    "KeyboardTriangle=46", "KeyboardL=16",
      "KeyboardR=18",       "KeyboardL2=2",         "KeyboardR2=3",         "KeyboardL3=4",        "KeyboardR3=42",
      "KeyboardLSUpS=17",   "KeyboardLSDown=31",    "KeyboardLSLeft=30",    "KeyboardLSRight=32",  "KeyboardRSUp=200",
      "KeyboardRSDown=208", "KeyboardRSLeft=203",   "KeyboardRSRight=205"};
  EXPECT_EQ(fileLines(), expected);
  // Ties the tools' default file to what the game writes, down to the line ends that fileLines
  // strips.
  EXPECT_EQ(frameworktest::readText("settings.ini"), tools::defaultSettingsFile(960, 540, 480, 270).text());
}

TEST_F(SettingsFixture, ARoundTripKeepsEveryValue) {
  // customFile asks for Japanese, which loads as language 1 only on a Japanese system. Under the
  // fixture's "C" locale it would load as 0.
  setLocale("ja_JP.UTF-8");
  ASSERT_TRUE(customFile().write("settings.ini"));
  EXPECT_TRUE(settingsLoad());
  expectCustomSettings();
  runSession();
  ASSERT_TRUE(settingsSave());
  // The file comes back byte for byte, and reads back to the same values.
  EXPECT_EQ(frameworktest::readText("settings.ini"), customFile().text());
  // Wiped so that the second check sees what the second load read, not what the first one left
  // behind.
  g_settings = stcSettings{};
  EXPECT_TRUE(settingsLoad());
  expectCustomSettings();
}

// Each row spoils one value of an otherwise good file. The load still succeeds, only that field
// takes its default, and a debug line names the key with the rejected text. Width and height fall
// back separately: a bad width gives 960 while the height stays 900.
TEST_F(SettingsFixture, ADamagedValueFallsBackToItsDefaultAndKeepsTheOthers) {
  setLocale("ja_JP.UTF-8");
  struct Case {
    const char* key;
    const char* damage;
    // Called after the load, so it reads the new value; a value stored in the table would date
    // from before it.
    std::function<long long()> field;
    long long expected;
  };
  // The rows cover text that is no number, trailing characters, an empty value and numbers out of
  // range. For the window position 32768 and -32769 are the first values beyond a signed 16-bit
  // number, and both are refused.
  const Case cases[] = {
      {"ResolutionWidth", "wide", [] { return g_settings.windowWidth; }, 960},
      {"ResolutionHeight", "0", [] { return g_settings.windowHeight; }, 540},
      {"ResolutionHeight", "99999", [] { return g_settings.windowHeight; }, 540},
      {"WindowPosX", "12x", [] { return g_settings.windowX; }, 480},
      {"WindowPosX", "2147483647", [] { return g_settings.windowX; }, 480},
      {"WindowPosX", "32768", [] { return g_settings.windowX; }, 480},
      {"WindowPosY", "-2147483648", [] { return g_settings.windowY; }, 270},
      {"WindowPosY", "-32769", [] { return g_settings.windowY; }, 270},
      {"WindowPosY", "", [] { return g_settings.windowY; }, 270},
      {"WindowMode", "7", [] { return g_settings.windowMode; }, 0},
      {"BgmVolume", "9", [] { return g_settings.bgmVolume; }, 3},
      {"SeVolume", "-1", [] { return g_settings.seVolume; }, 3},
      {"PadType", "2", [] { return g_settings.padType; }, 0},
      {"ControllerStart", "40", [] { return g_settings.controllerMasks[BUTTON_START]; }, 0x80},
      {"ControllerL", "1e3", [] { return g_settings.controllerMasks[BUTTON_L]; }, 0x10},
      {"KeyboardUp", "300", [] { return g_settings.keyboardCodes[BUTTON_UP]; }, 0x13},
      {"KeyboardRSRight", "-4", [] { return g_settings.keyboardCodes[BUTTON_RS_RIGHT]; }, 0xCD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.damage);
    std::string text = customFile().text();
    // The line feed in front ties the match to the start of a line, and the equals sign keeps a
    // key from matching a longer one, as KeyboardL would match KeyboardL2.
    const std::string key = std::string("\n") + c.key + "=";
    // The position of the first character of the value. The search result is not checked, so every
    // key in the table must be one that customFile writes.
    const std::size_t at = text.find(key) + key.size();
    // Replaces up to the carriage return and leaves the line end whole. For "BgmVolume=5" only the
    // "5" goes, giving "BgmVolume=9".
    text.replace(at, text.find('\r', at) - at, c.damage);
    {
      std::FILE* file = std::fopen("settings.ini", "wb");
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
    // Made anew for each row, so a message from an earlier row cannot satisfy the check below.
    testsupport::DebugCapture capture;
    g_settings = stcSettings{};
    EXPECT_TRUE(settingsLoad());
    EXPECT_EQ(c.field(), c.expected);
    expectCustomSettings(c.key);
    EXPECT_NE(capture.text().find(std::string(c.key) + "=" + c.damage + " is not valid"), std::string::npos);
  }
}

TEST_F(SettingsFixture, LanguageAndVerticalSyncFollowTheirTextRules) {
  struct Case {
    const char* locale;
    const char* line;
    int language;
    bool vsync;
  };
  const Case cases[] = {
      {"C", "Language=Japanese", 0, false},  // Japanese needs a Japanese system
      {"ja_JP.UTF-8", "Language=Japanese", 1, false},
      {"ja_JP.UTF-8", "Language=English", 0, false},
      {"ja_JP.UTF-8", "Language=english", 1, false},  // only the exact text is English
      {"ja_JP.UTF-8", "Other=1", 1, false},           // missing: "Default"
      {"C", "VSync=true", 0, true},
      {"C", "vsync=true", 0, true},      // keys are found in any case
      {"C", "VSync=True", 0, false},     // only the exact text "true" is on
      {"C", "VSync=\"true\"", 0, true},  // quotes are taken off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.line);
    setLocale(c.locale);
    tools::SettingsFileBuilder().line(c.line).write("settings.ini");
    // g_settings is not wiped between the rows, so a load must set both fields even when a key is
    // missing. The fourth row turns the language back to 1 after the third set it to 0.
    settingsLoad();
    EXPECT_EQ(g_settings.language, c.language);
    // The load also sets the global language id, which has to agree with the settings.
    EXPECT_EQ(g_languageId, c.language);
    EXPECT_EQ(g_settings.vsync, c.vsync);
  }
}

TEST_F(SettingsFixture, ControllerKeysReadAsBitNumbersAndOnlyStartToRAreWritten) {
  // Bit number 3 gives the mask 1 << 2 = 4, while 0 and -2 both give an empty mask. A controller
  // key outside Start to R is read but not written back.
  tools::SettingsFileBuilder()
      .set("ControllerCross", 0)
      .set("ControllerUp", 3)
      .set("ControllerL2", -2)
      .write("settings.ini");
  settingsLoad();
  EXPECT_EQ(g_settings.controllerMasks[BUTTON_CROSS], 0);  // no button
  EXPECT_EQ(g_settings.controllerMasks[BUTTON_UP], 4);     // holds for this run
  EXPECT_EQ(g_settings.controllerMasks[BUTTON_L2], 0);
  runSession();
  // 0x90 has bits 7 and 4 set. The file holds one number per button, so bit 7 is written as 8 and
  // comes back as 0x80.
  g_keyBindings.controller[BUTTON_CIRCLE].code = 0x90;  // several bits: the highest one is kept
  ASSERT_TRUE(settingsSave());
  const std::string text = frameworktest::readText("settings.ini");
  // Searching with both line ends makes the whole line match; without the last one, "=8" would
  // also accept "=80".
  EXPECT_NE(text.find("\r\nControllerCross=0\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nControllerCircle=8\r\n"), std::string::npos);
  EXPECT_EQ(text.find("ControllerUp"), std::string::npos);
  settingsLoad();
  EXPECT_EQ(g_settings.controllerMasks[BUTTON_CROSS], 0);
  EXPECT_EQ(g_settings.controllerMasks[BUTTON_CIRCLE], 0x80);
  EXPECT_EQ(g_settings.controllerMasks[BUTTON_UP], 0x1000);  // lost: back to the default
}

TEST_F(SettingsFixture, TheWriteReplacesOnlyTheSettingsSection) {
  const std::string other = "; notes\r\n[Mods]\r\nEnabled=1\r\n";
  {
    std::FILE* file = std::fopen("settings.ini", "wb");
    // The section name is in lower case, and the save must find it, keep that spelling and put no
    // second section beside it. Stale is a key the game does not know.
    const std::string text = other + "[settings]\r\nResolutionWidth=1280\r\nStale=1\r\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  settingsLoad();
  runSession();
  ASSERT_TRUE(settingsSave());
  const std::string text = frameworktest::readText("settings.ini");
  // With position 0, rfind can match only at the very start, so this tests a prefix: the foreign
  // text is unchanged, and the section follows with the width that was loaded.
  EXPECT_EQ(text.rfind(other + "[settings]\r\nResolutionWidth=1280\r\n", 0), 0u);
  EXPECT_EQ(text.find("Stale"), std::string::npos);
}

// settings.ini as a link to a file elsewhere: only that file is written, and a file of the user's
// beside it, under the name a temporary file would take, is kept as it was.
TEST_F(SettingsFixture, ALinkedSettingsFileChangesNothingButItsTarget) {
  fs::create_directory("outside");
  const auto write = [](const char* name, const std::string& text) {
    std::FILE* file = std::fopen(name, "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  };
  write("outside/notes.ini", "[Settings]\r\nBgmVolume=5\r\n");
  write("outside/notes.ini.tmp", "my other notes");
  // A relative link target is resolved from the folder of the link, so this leads to the file
  // written above.
  fs::create_symlink("outside/notes.ini", "settings.ini");
  settingsLoad();
  EXPECT_EQ(g_settings.bgmVolume, 5);
  runSession();
  ASSERT_TRUE(settingsSave());
  EXPECT_TRUE(fs::is_symlink("settings.ini"));
  // The target held only BgmVolume before, so a section that begins with ResolutionWidth proves
  // that the save went through the link.
  EXPECT_EQ(frameworktest::readText("outside/notes.ini").rfind("[Settings]\r\nResolutionWidth=", 0), 0u);
  EXPECT_EQ(frameworktest::readText("outside/notes.ini.tmp"), "my other notes");
  // Two entries, the target and the neighbour: no temporary file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator("outside"), fs::directory_iterator{}), 2);
}

TEST_F(SettingsFixture, AReadOnlyFileIsKeptAndTheReasonIsReported) {
  const std::string mine = "[Settings]\r\nBgmVolume=5\r\n";
  {
    std::FILE* file = std::fopen("settings.ini", "wb");
    std::fwrite(mine.data(), 1, mine.size(), file);
    std::fclose(file);
  }
  // fs::permissions replaces the whole mode by default, so this takes the owner's write permission
  // away as well.
  fs::permissions("settings.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  settingsLoad();
  runSession();
  testsupport::DebugCapture capture;
  EXPECT_FALSE(settingsSave());
  EXPECT_EQ(frameworktest::readText("settings.ini"), mine);
  // Matched from the last slash on, as the folder in front belongs to the scratch directory.
  EXPECT_NE(capture.text().find("/settings.ini: the settings could not be written: replacing the read-only file \""),
            std::string::npos)
      << capture.text();
  EXPECT_NE(capture.text().find("/settings.ini\" failed: Permission denied\n"), std::string::npos) << capture.text();
}

TEST_F(SettingsFixture, AFileThatIsNotASettingsFileGivesTheDefaultsAndIsLeftAsItIs) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string reason;
  };
  const auto write = [](const std::string& text) {
    std::FILE* file = std::fopen("settings.ini", "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  };
  // A valid section with a size other than the default: if a refused file were read after all, the
  // width would be 1600 and not 960.
  const std::string mine = "[Settings]\r\nResolutionWidth=1600\r\nResolutionHeight=900\r\n";
  std::string wide = "\xFF\xFE";
  // The two bytes FF FE mark little-endian UTF-16. There each of these ASCII characters is its own
  // byte followed by a zero byte, which the two-element string supplies.
  for (const char c : mine) wide += std::string{c, '\0'};
  // The second file keeps the valid section in front and passes the limit through 2 MiB of spaces.
  // The FIFO has no writer, so a load or save that waited for one would hang the test.
  const Case cases[] = {
      {"UTF-16", [&] { write(wide); }, "is UTF-16 text, which is not read"},
      {"too large", [&] { write(mine + std::string(2 * 1024 * 1024, ' ')); }, "is larger than 1048576 bytes"},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("settings.ini", 0600), 0); }, "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears away the file of the row before, because mkfifo fails when the name is taken.
    fs::remove("settings.ini");
    c.make();
    const auto before = fs::status("settings.ini").type();
    // Reading a FIFO without a writer would block, so contents are kept only for a regular file.
    const std::string text = before == fs::file_type::regular ? frameworktest::readText("settings.ini") : "";
    testsupport::DebugCapture capture;
    settingsLoad();
    EXPECT_EQ(g_settings.windowWidth, 960);
    EXPECT_EQ(g_settings.windowHeight, 540);
    EXPECT_NE(capture.text().find("/settings.ini\" " + c.reason), std::string::npos) << capture.text();
    runSession();
    EXPECT_FALSE(settingsSave());
    EXPECT_NE(capture.text().find("the settings could not be written: \""), std::string::npos) << capture.text();
    EXPECT_EQ(fs::status("settings.ini").type(), before);
    if (before == fs::file_type::regular) {
      EXPECT_EQ(frameworktest::readText("settings.ini"), text);
    }
    EXPECT_FALSE(fs::exists("settings.ini.tmp"));
  }
  fs::remove("settings.ini");
}

TEST_F(SettingsFixture, TheDefaultWindowComesFromTheScreenAndItsModes) {
  struct Case {
    const char* name;
    int screenWidth, screenHeight;
    std::vector<platform::DisplayMode> modes;
    int width, height, x, y;
  };
  // In the first row half the screen is 1280x720, which wins although 1920x1080 is listed before
  // it, since the list is sorted first. In the second, 1280x1024 is not 16:9 and 640x360 is too
  // small, so half the screen is taken; (1050 - 525) / 2 = 262.5 is cut to 262. Without a screen
  // size the window is 1280x720 at 0, 0.
  const Case cases[] = {
      {"first 16:9 mode of half the screen", 2560, 1440, {{1920, 1080}, {1280, 720}, {1366, 768}}, 1280, 720, 640, 360},
      {"no such mode: half the screen", 1680, 1050, {{800, 600}, {1280, 1024}, {640, 360}}, 840, 525, 420, 262},
      {"no screen to measure", 0, 0, {}, 1280, 720, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::setScreenSizeForTesting(c.screenWidth, c.screenHeight);
    platform::setDisplayModesForTesting(&c.modes);
    // No settings.ini is written in this test, so each load works out the defaults again from the
    // screen just set.
    settingsLoad();
    EXPECT_EQ(g_settings.windowWidth, c.width);
    EXPECT_EQ(g_settings.windowHeight, c.height);
    EXPECT_EQ(g_settings.windowX, c.x);
    EXPECT_EQ(g_settings.windowY, c.y);
  }
}

TEST_F(SettingsFixture, TheWindowModeReachesTheTargetSystemAndTheScreenInformation) {
  // Must exist before the first load, which passes the window mode and vertical sync on to the
  // singleton.
  Dovk::Core::System::CWinTargetSystem::create(nullptr);
  struct Case {
    int mode;
    bool full, borderless;
  };
  // Mode 0 comes last on purpose of the check: both flags have been on by then, so the load must
  // also clear them.
  for (const Case& c : {Case{1, true, false}, Case{2, false, true}, Case{0, false, false}}) {
    tools::SettingsFileBuilder().set("WindowMode", c.mode).set("VSync", "true").write("settings.ini");
    settingsLoad();
    EXPECT_EQ(getScreenInfo().fullScreen != 0, c.full) << c.mode;
    EXPECT_EQ(getScreenInfo().borderless != 0, c.borderless) << c.mode;
    EXPECT_EQ(Dovk::Core::System::CWinTargetSystem::s_singleton->m_fullScreen, c.full);
    EXPECT_EQ(Dovk::Core::System::CWinTargetSystem::s_singleton->m_borderless, c.borderless);
    EXPECT_TRUE(Dovk::Core::System::CWinTargetSystem::s_singleton->m_vsync);
  }
  Dovk::Core::System::CWinTargetSystem::release();
}

TEST_F(SettingsFixture, AtExitTheWindowStateIsTakenBackFromTheScreenAndTheGame) {
  settingsLoad();
  runSession();
  clsScreenInfo& info = getScreenInfo();
  // Client and buffer sizes differ, so the stored size shows which of the two was read.
  info.clientWidth = 1111;
  info.clientHeight = 555;
  info.bufferWidth = 1600;
  info.bufferHeight = 900;
  info.borderless = 1;
  g_saveData.bgmVolume = 1;
  g_saveData.seVolume = 2;
  g_lastInputDevice = 1;
  g_keyBindings.keyboard[BUTTON_CROSS].code = 0x39;
  // Vertical sync is taken from this hook: the load without a file left it off, and only the hook
  // answers true.
  g_frameworkHooks.graphicsVsync = [] { return true; };
  settingsStoreWindowState();
  EXPECT_EQ(g_settings.windowWidth, 1600);  // borderless: the back buffer's size
  EXPECT_EQ(g_settings.windowHeight, 900);
  EXPECT_EQ(g_settings.windowMode, 2);
  EXPECT_TRUE(g_settings.vsync);
  EXPECT_EQ(g_settings.bgmVolume, 1);
  EXPECT_EQ(g_settings.seVolume, 2);
  EXPECT_EQ(g_settings.padType, 1);
  EXPECT_EQ(g_settings.keyboardCodes[BUTTON_CROSS], 0x39);
  // Full screen: the window's own size and place from before the switch, not the screen's.
  info.borderless = 0;
  // The client and buffer sizes from above are still in place, so 800x450 can only come from the
  // saved size.
  info.fullScreen = 1;
  info.savedWidth = 800;
  info.savedHeight = 450;
  info.windowX = 10;
  info.windowY = 20;
  settingsStoreWindowState();
  EXPECT_EQ(g_settings.windowWidth, 800);
  EXPECT_EQ(g_settings.windowHeight, 450);
  EXPECT_EQ(g_settings.windowX, 10);
  EXPECT_EQ(g_settings.windowY, 20);
  EXPECT_EQ(g_settings.windowMode, 1);
}

}  // namespace
