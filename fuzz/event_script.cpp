// Event script text of any content, as the script file of an event: it loads as text or is
// refused, and whatever its code does with the host's functions (yields, coroutines in new states
// that load the same file, argument words, includes, loaders, files large and small) and the
// interface functions (ids, points, flags over any range, camera, effects, motion, emitters, and on
// a map of its own generators, drops, liquid and joints between its objects 4, 5 and 7) ends within
// the work and memory bounds and the caps of the managers and worlds that keep what it makes,
// without touching memory outside the states. The host's work counts against the bound: an input
// whose updates take seconds fails the run (a timeout of a few seconds is the default of this
// target), as an uncounted cost of a host call would. What the script makes the game write
// (reports of any kind, print) stays within the script's log bound: an input that writes more
// fails the run.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptFile.h"
#include "game/script/ScriptStage.h"
#include "game/world/Box2DWorld.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/Object.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleManager.h"
#include "platform/kernel/DebugOutput.h"
#include "source/File/FileModule.h"

using namespace Tavrin;

namespace {

// The data tree the inputs run in, made once and removed at the end of the run: files for
// Include, dofile and loadfile to read (small, large, raising, endless), and the input itself as
// the event's script file.
struct stcScriptTree {
  stcScriptTree() : folder(std::filesystem::temp_directory_path() / ("dovk-fuzz-event-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder / "data" / "script");
    std::ofstream(folder / "data/script/small.lua")
        << "included = (included or 0) + 1\nfunction Helper() Yield() end\n";
    std::ofstream(folder / "data/script/large.lua") << "--" << std::string(10000, 'x') << "\nlarge = true\n";
    std::ofstream(folder / "data/script/raise.lua") << "error('raised')\n";
    std::ofstream(folder / "data/script/spin.lua") << "while true do end\n";
  }
  ~stcScriptTree() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
};

const std::filesystem::path& scriptTree() {
  static const stcScriptTree tree;
  return tree.folder;
}

// The current folder is the data tree for the guard's life (script files are read relative to
// it), the folder of the run again afterwards.
class clsInScriptTree {
 public:
  clsInScriptTree() : before_(std::filesystem::current_path()) { std::filesystem::current_path(scriptTree()); }
  ~clsInScriptTree() { std::filesystem::current_path(before_); }
  clsInScriptTree(const clsInScriptTree&) = delete;
  clsInScriptTree& operator=(const clsInScriptTree&) = delete;

 private:
  std::filesystem::path before_;
};

// The bytes written to the debug output and by print, counted instead of shown.
std::size_t g_loggedBytes = 0;

// The most an input may write: its script's log bound over the frames it runs, and the few lines
// said past it (the stop of a broken bound, the counts of repeated reports and of held-back lines,
// a compile error), each cut at the debug output's buffer of 16 KiB.
constexpr int kFrames = 8;
constexpr std::size_t kMostLoggedBytes =
    kScriptLogBurstBytes + kFrames * kScriptLogBytesPerFrame + 8 * std::size_t{16384};

// print writes to the standard output: it goes through a pipe whose bytes are counted.
int g_printedOut = -1;
std::size_t drainPrinted() {
  std::fflush(stdout);
  std::size_t bytes = 0;
  char buffer[4096];
  for (ssize_t got; (got = ::read(g_printedOut, buffer, sizeof buffer)) > 0;) bytes += static_cast<std::size_t>(got);
  return bytes;
}

// The stage an input plays on, made afresh for each: a map with its layers, objects 4 and 5 with
// boxes in layer 3 (joints join them, drops fall onto them, generators stick to them) and object 7
// without a body there.
class clsFuzzStage : public clsScriptStage {
 public:
  clsFuzzStage() {
    map_.createLayers(0);
    addBodied(a_, 0.0f);
    addBodied(b_, 200.0f);
    plain_.init(&map_);
    plain_.setLayer(3, false);
    plain_.setPositionValue(clsVector3{30.0f, 40.0f, 0.0f, 1.0f});
    setScriptStage(this);
  }
  ~clsFuzzStage() override {
    setScriptStage(nullptr);
    for (clsObject* o : {&a_, &b_, &plain_}) o->release();
  }
  clsFuzzStage(const clsFuzzStage&) = delete;
  clsFuzzStage& operator=(const clsFuzzStage&) = delete;

  clsCharacter* character(clsTask_MainGame*, int) override { return nullptr; }
  clsMap* map(clsTask_MainGame*) override { return &map_; }
  clsMapCamera* camera(clsTask_MainGame*) override { return nullptr; }
  clsTask_MemoryFlagment* calledStage(clsTask_MainGame*) override { return nullptr; }

  void bind(clsScript& script) {
    script.objectIds_[4] = &a_;
    script.objectIds_[5] = &b_;
    script.objectIds_[7] = &plain_;
  }
  // The world's step after each update, as the stage task's frame does.
  void step() { map_.stepPhysics(); }

 private:
  void addBodied(clsObject& object, float x) {
    object.init(&map_);
    object.setLayer(3, false);
    object.setPositionValue(clsVector3{x, 0.0f, 0.0f, 1.0f});
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(x / 100.0f, 0.0f);
    b2Body* body = map_.getLayerWorld(3)->world().CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(0.2f, 0.2f);
    body->CreateFixture(&shape, 1.0f);
    object.setBody(body, false);
  }

  clsMap map_;
  clsObject a_;
  clsObject b_;
  clsObject plain_;
};

// Stands for the stage task; the fuzz stage never looks behind it.
clsTask_MainGame* fuzzStageTask() {
  static int token = 0;
  return reinterpret_cast<clsTask_MainGame*>(&token);
}

bool hasFlag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
  }
  return false;
}

}  // namespace

// The flags this target runs with unless given: a timeout that fails an input taking seconds,
// and crash files in the folder the run started in (an input runs in the data tree's folder).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args(*argv, *argv + *argc);
  static std::string timeout = "-timeout=10";
  static std::string artifacts = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
  if (!hasFlag(*argc, *argv, "-timeout=")) args.push_back(timeout.data());
  if (!hasFlag(*argc, *argv, "-artifact_prefix=")) args.push_back(artifacts.data());
  *argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  *argv = args.data();
  platform::setDebugOutputSink([](std::string_view text) { g_loggedBytes += text.size(); });
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) std::abort();
  ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
  g_printedOut = ends[0];
  Dovk::File::initialize(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static_cast<void>(isSafeDataName(text));
  // A queued save writes the save file when the queue is emptied: no files from the fuzzer.
  if (text.find("Save") != std::string::npos) return 0;
  const clsInScriptTree inTree;
  std::ofstream("data/script/event.lua", std::ios::binary | std::ios::trunc) << text;
  g_scriptInstructionLimit = 20000;
  // All the states of a script together stop at this much memory, however fast its code asks.
  g_scriptMemoryLimit = std::size_t{4} << 20;
  static_cast<void>(drainPrinted());
  g_loggedBytes = 0;
  std::size_t printed = 0;
  {
    clsFuzzStage stage;
    clsScript script;
    if (script.load("data/script/event.lua")) {
      stcDemoRequest args{};
      args.eventId = 201000;
      args.values[0] = 13;
      script.setup(args, fuzzStageTask());
      stage.bind(script);
      script.start();
      for (int frame = 0; frame < kFrames && !script.update(); ++frame) {
        Dovk::File::update();
        getParticleManager().update();
        stage.step();
        printed += drainPrinted();
      }
      script.stop();
    }
    // What the script made outlives it until the stage ends, as the stage's end frees it.
    getParticleManager().clear();
  }
  printed += drainPrinted();
  if (g_loggedBytes + printed > kMostLoggedBytes) std::abort();
  // What the interface functions leave in the game's managers and globals goes with the input.
  Dovk::File::update();
  getEffectManager().clear();
  getParticleManager().clear();
  screenFadeReset();
  resetTimeChannels();
  resetSaveDataState();
  return 0;
}
