// The file-format commands as a user runs them: bad arguments and files are refused with the
// system's reason, and a write that fails is never reported as a success. Each case runs the
// command in a scratch folder of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Starts the command-line tools as child processes and checks their exit status, their printed
// text and the files they leave. runTool does the spawning and returns a ToolRun. The ToolCommands
// fixture supplies a folder with small inputs, which is also the child's working directory, so
// relative names in the argument lists resolve there. The expected statuses are 0 for success, 1
// for a file that cannot be used and 2 for refused arguments. Runs within one test share the
// folder, so checking that an output is absent relies on no earlier run having made it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  // Also kept when the command could not be started. Exit statuses lie in 0 to 255, so this value
  // cannot match an expected one.
  int exitCode = -1000;  // -1000: did not end normally (a crash, an abort)
  std::string output;    // standard output and error together
};

// Runs a command of the tools folder in folder and waits for it.
ToolRun runTool(const std::string& folder, const std::vector<std::string>& arguments) {
  // argv points into these strings, so args must outlive the spawn and must not be resized once
  // the pointers are taken.
  std::vector<std::string> args = arguments;
  args[0] = std::string(DOVK_TOOLS_DIR) + "/" + args[0];
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string outputPath = folder + "/tool.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they were added, before the program is
  // loaded, so a relative DOVK_TOOLS_DIR would be looked up inside folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Output goes to a file, not a pipe, so the parent can simply wait: a child that prints a lot
  // never blocks on a reader.
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Has to follow the open: descriptor 2 then shares the file and its write position with
  // descriptor 1, so neither stream overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  ToolRun run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(outputPath, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Leaves the folder with only the inputs and what the command itself made.
  fs::remove(outputPath);
  return run;
}

struct ToolCommands : testing::Test {
  ToolCommands() {
    char pattern[] = "/tmp/tool_commands_XXXXXX";
    // mkdtemp fills in the X characters in place, which is why pattern is a writable array.
    folder = mkdtemp(pattern);
    put("input.bin", "some bytes to pack, some bytes to pack");
    fs::create_directory(folder + "/folder");
    fs::create_directory(folder + "/upper");
    // With a.txt below, this gives two files whose last path parts differ only in case.
    put("upper/A.txt", "upper");
    put("a.txt", "lower");
  }
  ~ToolCommands() override { fs::remove_all(folder); }
  void put(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a command starts. The parent folder must already exist.
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  }
  std::string folder;
};

// A PNG that claims width x height pixels but holds only its header and one tiny data chunk.
std::string hugePngHeader(std::uint32_t width, std::uint32_t height) {
  // PNG stores its numbers high byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
  const auto be32 = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
  };
  const auto chunk = [&](const std::string& type, const std::string& body) {
    const std::string typed = type + body;
    // The checksum covers the chunk's type and body but not its length, so it is taken over typed.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    return be32(static_cast<std::uint32_t>(body.size())) + typed + be32(crc);
  };
  // 8-bit RGBA, no interlace.
  const std::string header = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  // The explicit lengths keep zero bytes that would otherwise end the literal early, such as the
  // last of the four IDAT bytes.
  return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) +
         chunk("IDAT", std::string("\x78\x9C\x03\x00", 4)) + chunk("IEND", "");
}

TEST_F(ToolCommands, AnOutputThatCannotBeWrittenFailsWithTheSystemsReason) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  // /dev/full is the Linux device that opens normally but fails writes for lack of space.
  // dovk-velka takes its output first, the other two take it last.
  const Case cases[] = {
      {{"dovk-mobru", "1", "input.bin", "/dev/full"}, "/dev/full: No space left on device"},
      {{"dovk-pack", "0", "1", "input.bin", "/dev/full"}, "/dev/full: No space left on device"},
      {{"dovk-velka", "/dev/full", "input.bin"}, "/dev/full: No space left on device"},
      {{"dovk-mobru", "1", "input.bin", "missing/out.bin"}, "missing/out.bin: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const ToolRun run = runTool(folder, c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
  }
}

TEST_F(ToolCommands, AnInputThatIsNotARegularFileIsRefusedAndNothingIsWritten) {
  const std::vector<std::vector<std::string>> cases = {
      {"dovk-mobru", "1", "folder", "out.bin"},
      {"dovk-pack", "0", "1", "folder", "out.bin"},
      {"dovk-velka", "out.bin", "input.bin", "folder"},
      {"dovk-mobru", "1", "missing.bin", "out.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    const ToolRun run = runTool(folder, c);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The input is the second to last argument for dovk-mobru and dovk-pack. In the dovk-velka row
    // that position holds input.bin, so the row correctly expects the message about the folder.
    const bool missing = c[c.size() - 2] == "missing.bin";
    EXPECT_NE(run.output.find(missing ? "No such file or directory" : "\"folder\" is not a regular file"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(folder + "/out.bin"));
  }
}

TEST_F(ToolCommands, MemberNamesThatDifferOnlyInCaseAreRefused) {
  // The refusal shows that members are compared without their folder: upper/A.txt collides with
  // a.txt.
  const ToolRun run = runTool(folder, {"dovk-velka", "out.vlk", "upper/A.txt", "a.txt"});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("a member named \"a.txt\" is already in the archive"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(folder + "/out.vlk"));
  // Different names still make an archive.
  EXPECT_EQ(runTool(folder, {"dovk-velka", "out.vlk", "upper/A.txt", "input.bin"}).exitCode, 0);
  EXPECT_TRUE(fs::exists(folder + "/out.vlk"));
}

TEST_F(ToolCommands, NumbersMustBeWholeAndInRange) {
  // 4294967297 is 2^32 + 1 and would turn into a valid 1 if cut to 32 bits; 4294967296 would turn
  // into 0. strtol alone would accept " 1" and "+8". No in.png exists, so those rows also show
  // that the number is checked before the picture is opened.
  const std::vector<std::vector<std::string>> refused = {
      {"dovk-mobru", "1x", "input.bin", "out.bin"},
      {"dovk-mobru", "4294967297", "input.bin", "out.bin"},
      {"dovk-mobru", " 1", "input.bin", "out.bin"},
      {"dovk-mobru", "", "input.bin", "out.bin"},
      {"dovk-pack", "0", "1x", "input.bin", "out.bin"},
      {"dovk-pack", "4294967296", "1", "input.bin", "out.bin"},
      {"dovk-pack", "-5", "1", "input.bin", "out.bin"},
      {"dovk-imy", "--bits", "32x", "in.png", "out.imy"},
      {"dovk-imy", "--bits", "+8", "in.png", "out.imy"},
      {"dovk-soundbank", "out.bin", "--music-seconds", "2x"},
      {"dovk-soundbank", "out.bin", "--music-seconds", "0"},
      {"dovk-soundbank", "out.bin", "--music-seconds", "nan"},
      {"dovk-soundbank", "out.bin", "--music-seconds", "3601"},
      {"dovk-soundbank", "out.bin", "--music-seconds"},
  };
  for (const auto& c : refused) {
    // A row needs at least three entries; only the fourth is optional here.
    SCOPED_TRACE(c[0] + " " + c[1] + " " + c[2] + (c.size() > 3 ? " " + c[3] : ""));
    const ToolRun run = runTool(folder, c);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("usage: "), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(folder + "/out.bin"));
  }
  // The same command line as the refused rows with a plain 1, showing that the number was what
  // they were refused for.
  EXPECT_EQ(runTool(folder, {"dovk-mobru", "1", "input.bin", "out.bin"}).exitCode, 0);
  EXPECT_TRUE(fs::exists(folder + "/out.bin"));
  // A bank's music of two seconds instead of the short tone: a longer stream.
  EXPECT_EQ(runTool(folder, {"dovk-soundbank", "short.bnk"}).exitCode, 0);
  EXPECT_EQ(runTool(folder, {"dovk-soundbank", "long.bnk", "--music-seconds", "2"}).exitCode, 0);
  EXPECT_GT(fs::file_size(folder + "/long.bnk"), fs::file_size(folder + "/short.bnk"));
}

TEST_F(ToolCommands, APictureTooLargeForTheFormatIsRefusedBeforeItIsDecoded) {
  // As four-byte pixels this would be 20000 x 20000 x 4 = 1,600,000,000 bytes. The file holds no
  // such data, so the expected message has to come from the size in the header.
  put("huge.png", hugePngHeader(20000, 20000));
  const ToolRun run = runTool(folder, {"dovk-imy", "huge.png", "out.imy"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("20000 x 20000 pixels do not fit an IMY header"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(folder + "/out.imy"));
}

}  // namespace

TEST_F(ToolCommands, ASaveIsWrittenIntoTheFoldersItNamesWithTheBestTimesGiven) {
  // The fixture makes no savedata folder, so the command has to create it.
  const ToolRun run = runTool(folder, {"dovk-savedata", "savedata/savedata.sav", "--stage", "102", "--flag", "2104",
                                       "--best-time", "3", "4567", "--best-time", "40", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::ifstream in(folder + "/savedata/savedata.sav", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // An assertion that stops the test, because the reads below index bytes directly, up to offset
  // 100287.
  ASSERT_EQ(bytes.size(), 100640u);
  // Reads a 32-bit number stored low byte first, starting from its highest byte: D7 11 00 00 gives
  // 0x11D7, which is 4567.
  const auto word = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
      value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
  };
  // The flag's number is itself the byte offset.
  EXPECT_EQ(bytes[2104], 1);
  EXPECT_EQ(word(100000), 102u) << "the stage to continue at";
  // The best times, a word per time attack id from offset 100124.
  EXPECT_EQ(word(100124 + 4 * 3), 4567u);
  EXPECT_EQ(word(100124 + 4 * 40), 1u);
  // Id 4 was not given, so its word stays zero; this also catches a time for id 3 written one
  // place too far.
  EXPECT_EQ(word(100124 + 4 * 4), 0u);

  // Ids 0 and 41 lie just outside the accepted range, whose upper end, 40, was used above.
  const std::vector<std::vector<std::string>> refused = {
      {"dovk-savedata", "out.sav", "--best-time", "0", "5"},
      {"dovk-savedata", "out.sav", "--best-time", "41", "5"},
      {"dovk-savedata", "out.sav", "--best-time", "3", "-1"},
      {"dovk-savedata", "out.sav", "--best-time", "3"},
      {"dovk-savedata", "--help"},
  };
  for (const auto& c : refused) {
    std::string trace;
    for (std::size_t i = 1; i < c.size(); ++i) trace += c[i] + " ";
    SCOPED_TRACE(trace);
    const ToolRun refusal = runTool(folder, c);
    EXPECT_EQ(refusal.exitCode, 2) << refusal.output;
    EXPECT_NE(refusal.output.find("usage: "), std::string::npos) << refusal.output;
    EXPECT_FALSE(fs::exists(folder + "/out.sav"));
    // A lone --help stands where the output path goes, so it must not be taken as a file name.
    EXPECT_FALSE(fs::exists(folder + "/--help"));
  }
}
