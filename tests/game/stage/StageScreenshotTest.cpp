// The game binary on the sample data tree, headless: after the loading overlay's opening and the
// stage's fade-in, the last frame shows the stage's background, its three plain objects and the two characters in their
// colours. The picture is also left in the test's working folder ("sample-stage-101.png") for a look.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/framework/FrameworkTestSupport.h"
#include "tools/lib/SampleData.h"

extern char** environ;

namespace {

// Runs the game in folder with the arguments and waits for it; its exit status, or -1000.
int runGame(const std::string& folder, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = {TAVRIN_BINARY};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
        entry.rfind("SDL_AUDIODRIVER=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + folder);
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string output = folder + "/game.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1000;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1000;
  return WEXITSTATUS(status);
}

TEST(StageScreenshot, TheSampleStageShowsItsBackgroundAndObjects) {
  const std::filesystem::path workFolder = std::filesystem::current_path();
  frameworktest::ScratchDirectory scratch;
  std::string error;
  ASSERT_TRUE(tools::writeSampleDataTree(scratch.path(), error)) << error;
  {
    std::ofstream settings(scratch.path() + "/settings.ini");
    settings << "[Settings]\nResolutionWidth=480\nResolutionHeight=272\nWindowMode=0\n";
  }
  ASSERT_EQ(runGame(scratch.path(), {"--frames", "240", "--screenshot", "stage.png"}), 0);
  const std::string file = scratch.path() + "/stage.png";
  std::error_code ignored;
  std::filesystem::copy_file(file, workFolder / "sample-stage-101.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, file.c_str()), 0);
  ASSERT_EQ(image.width, 480u);
  ASSERT_EQ(image.height, 272u);
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
  // The sample background is dark blue (0x10, 0x30, 0x70) over the whole screen; the corners and
  // the middle of each edge are away from anything drawn over it.
  const int points[][2] = {{10, 10}, {470, 10}, {10, 262}, {470, 262}, {240, 10}, {10, 136}};
  for (const auto& point : points) {
    const std::size_t at = (static_cast<std::size_t>(point[1]) * image.width + point[0]) * 4;
    SCOPED_TRACE(std::to_string(point[0]) + "," + std::to_string(point[1]));
    EXPECT_NEAR(pixels[at], 0x10, 2);
    EXPECT_NEAR(pixels[at + 1], 0x30, 2);
    EXPECT_NEAR(pixels[at + 2], 0x70, 2);
  }
  // The plain objects: 80-pixel boxes at world x 600, 750 and 900, y 240, drawn at half size. The
  // view of entry 0 is centred on world (480, 400) and world x grows to the left of the screen, so
  // their centres fall at screen (180, 216), (105, 216) and (30, 216); each box's centre and a
  // point just inside its corner show its own colour.
  const struct {
    int x, y;
    std::uint8_t red, green, blue;
  } boxes[] = {{180, 216, 0xf0, 0x80, 0x20}, {105, 216, 0x40, 0xc0, 0x40}, {30, 216, 0xa0, 0x40, 0xc0}};
  for (const auto& box : boxes) {
    for (const int offset : {0, -17, 17}) {
      const int x = box.x + offset;
      const int y = box.y + offset;
      const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
      SCOPED_TRACE("box at " + std::to_string(x) + "," + std::to_string(y));
      EXPECT_NEAR(pixels[at], box.red, 2);
      EXPECT_NEAR(pixels[at + 1], box.green, 2);
      EXPECT_NEAR(pixels[at + 2], box.blue, 2);
    }
  }
  // The two characters are colour-only quads of their own colours (never black): the girl, in
  // control, at world x 300 (screen x 330) in her pink, the giant at world x 200 (screen x 380) in
  // his slate blue.
  const struct {
    const char* who;
    int x, y;
    std::uint8_t red, green, blue;
  } characters[] = {{"girl", 330, 215, 0xe6, 0x50, 0x8c}, {"giant", 380, 200, 0x3c, 0x5a, 0x7a}};
  for (const auto& character : characters) {
    const std::size_t at = (static_cast<std::size_t>(character.y) * image.width + character.x) * 4;
    SCOPED_TRACE(character.who);
    EXPECT_NEAR(pixels[at], character.red, 2);
    EXPECT_NEAR(pixels[at + 1], character.green, 2);
    EXPECT_NEAR(pixels[at + 2], character.blue, 2);
  }
}

}  // namespace
