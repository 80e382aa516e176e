// The sample stages played headless as the game plays them (the hooks the main function
// installs, with the gimmick factory and the script host), for STAGE_FRAMES frames (default 600)
// from the end of the loading overlay's opening, each case STAGE_RUNS times (default 5) in turn
// with the case it is compared with; every figure is the median of its runs, and every ratio the
// median of the ratios of runs made one after the other (they saw the same load on a shared
// machine). A frame that falls behind skips its drawing and only updates: the frames that drew
// and the update-only frames are counted apart ("drawn", "update_only"), and each figure below is
// per drawn frame, so that frames that drew nothing do not lower it:
//   process_us   processor time of every thread of the process: the main thread, the animation
//                workers, Mesa's driver thread that runs the OpenGL calls the game queues and its
//                rasterizer threads that draw the frame's pixels. What a frame costs the machine,
//                and what the frames and their growth are judged by.
//   main_us      processor time of the main thread over the whole frame (the update, the
//                recording, the flush, the present and the pacing);
//   frame_us     the main thread's update, recording and flush together, which
//   update_us, record_us, flush_us   are apart;
//   present_us   the main thread from the flush to the next frame (the copy to the window, the
//                present, the wait for the next frame);
//   wall_us      wall time (1/60 s while the game keeps up).
// Where frames fell behind, the same per update-only frame: "update_only_process_us",
// "update_only_main_us", "update_only_update_us" and "update_only_wall_us" (medians of the runs
// that had any).
// Processor time is the kernel's count for the thread or the process (clock_gettime).
//
// BM_SampleStageFrame's argument is the number of rows of the stage's three plain animated boxes
// the sample writer puts in: 1 (the sample as it is), 10, 100 and 1000, so 3 to 3,000 animated
// gimmicks; the four are played in turn, round after round. Each after the first also prints its
// figures over the run with ten times fewer rows of the same round ("process_x_previous",
// "main_x_previous", "frame_x_previous", "update_x_previous", "record_x_previous" per drawn frame,
// "update_only_process_x_previous" per update-only frame): 10 where the cost grows as the number
// of gimmicks does. The reference of a growth is the same stage with
// fewer gimmicks: what is left is what each gimmick costs.
//
// BM_PlatformStageFrame plays stage 104 of the sample tree (a lift, a pipe, a cart, texture
// gimmicks and a slime, which the game draws through a render target of its own) and
// BM_BossStageFrame the boss stage (the boss walks, attacks and lends out thorns, the stage
// restarts on a miss; nobody moves), each against the first stage 101, the stage a new game
// starts on and the plainest: "process_ratio", "main_ratio", "frame_ratio" and the update,
// record and flush ratios say what the stage costs beyond a plain one.
//
// BM_StageDrawShare plays the sample stage (arguments: rows of boxes as above, and whether Mesa's
// driver thread runs the OpenGL calls: 1 as the game has it, 0 as with mesa_glthread=false in
// the environment; Mesa decides that once per process, so a child of this program started with
// mesa_glthread=false plays the runs without it) on an OpenGL device wrapped to time its clears
// and its draw submission
// (TimedDevice.h), and prints the share of the main thread's processor time per frame (update,
// record and flush) spent in each, with the clears, depth-stencil clears and draw calls per
// frame, the frame's first draw (the first after the present, which the rasterizer makes begin
// its scene) apart from the later ones. With the driver thread, the draw calls only queue their
// work and the main thread's share drops, but the work is done all the same: the draw path is
// judged by "process_us", which the two runs print side by side ("process_x_glthread_off" in the
// run with the driver thread: its process time over the run without). Beside them the floor of
// the renderer: a minimal SDL2 + OpenGL loop (MinimalDrawLoop.h) on the same renderer, driver
// thread setting and target size, its clear and draws per call and the share they would take of
// our frame ("minimal_clear_share", "minimal_submit_share"), and the processor time per frame of
// the whole process while it runs ("minimal_process_us"). "program_changes" counts the draws per
// frame whose shaders differ from the draw before; the minimal loop run again switching programs
// as often ("minimal_switching_*") shows what each switch costs the renderer. The floor runs its
// frames back to back, so its caches stay warm: the game's update and recording between two of
// its frames leave the renderer's first calls colder. The other benchmarks run unwrapped.
//
// BM_PauseAfterPlay plays the first stage, pauses it a second in and closes the menu, plays on
// untouched for its argument's seconds (60 frames each) and presses Start again: the pause page's
// first frame (the frame whose update opened the menu, which draws the page over the stage)
// against the frame before it. "before_*", "pause_*" and "next_*" (the page's second frame) give
// process, main and wall as above; "main_pause_x_before" is the median of the runs' ratios of the
// main thread's time, the figure a stall inside the frame's drawing shows in (the driver's and
// rasterizer's threads finish a frame's work in the next frame as often as not, so that the
// process's time of one frame swings between about 0.5 and 6 ms on a plain stage);
// "pause_x_before" the same of the process's time, and "pause_x_second_before" the page's first
// frame over the median frame of the second before it ("second_before_process_us").
// "first_pause_main_us" is the main thread's time of the first opening's frame. Every frame of
// the run is counted, drawn or not; "pause_drawn" counts the runs whose pause frame drew. After
// ten seconds of play nothing of the pause page has been drawn for longer than a texture made on
// use stays unsampled.
//
// SIGTERM or SIGINT ends the play under way as it ends the game, and then the program, without
// figures; a second one ends it at once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/MinimalDrawLoop.h"
#include "bench/TimedDevice.h"
#include "bench/shim/ThreadWakeups.h"
#include "game/framework/GameMain.h"
#include "game/framework/GameState.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Task.h"
#include "game/stage/GameHooks.h"
#include "game/stage/StageHooks.h"
#include "game/stage/Task_MainGame.h"
#include "game/world/AnimeHooks.h"
#include "platform/SanitizerDefaults.h"
#include "platform/input/FakeInput.h"
#include "platform/ui/Window.h"
#include "source/Core/system/WinTargetSystem.h"
#include "tools/lib/SampleBlan.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SamplePlatforms.h"
#include "tools/lib/SaveDataWriter.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using namespace Tavrin;

int positiveFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text != nullptr ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}
int framesPerRun() { return positiveFromEnvironment("STAGE_FRAMES", 600); }
int runsPerCase() { return positiveFromEnvironment("STAGE_RUNS", 5); }

double clockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}
double threadSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }

double loadAverage() {
  double load[1] = {};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

bool stageRunning() {
  return g_currentTask != nullptr && g_currentTask->getKind() == kTaskKindMainGame &&
         g_taskSwitchState == kTaskSwitchRunning;
}

// What one kind of frame costs, in seconds per frame of that kind.
struct stcFrameCosts {
  int frames = 0;
  double update = 0, record = 0, flush = 0;
  double present = 0;
  double main = 0, process = 0, wall = 0;
  double frame() const { return update + record + flush; }
  void add(const stcFrameCosts& frame) {
    ++frames;
    update += frame.update;
    record += frame.record;
    flush += frame.flush;
    present += frame.present;
    main += frame.main;
    process += frame.process;
    wall += frame.wall;
  }
  // The sums made averages over the frames.
  stcFrameCosts perFrame() const {
    stcFrameCosts average = *this;
    if (frames == 0) return average;
    for (double stcFrameCosts::*field :
         {&stcFrameCosts::update, &stcFrameCosts::record, &stcFrameCosts::flush, &stcFrameCosts::present,
          &stcFrameCosts::main, &stcFrameCosts::process, &stcFrameCosts::wall}) {
      average.*field /= frames;
    }
    return average;
  }
};

// A run's figures: the frames that drew (recorded, flushed and presented a scene) apart from the
// frames that fell behind and only updated, whose costs would otherwise lower the average of a
// frame that draws. The device's counts and times are per drawn frame (only those draw).
struct stcStageTimes {
  int frames = 0;            // measured, whole frames from one frame's start to the next one's
  stcFrameCosts drawn;       // per drawn frame
  stcFrameCosts updateOnly;  // per frame that skipped its drawing
  bool driverThread = false;
  // With a timed device: the main thread's processor time in the device's clears and draw
  // submission, and their counts.
  double clear = 0, submit = 0;
  double clears = 0, depthClears = 0, draws = 0, programChanges = 0;
  double firstDraw = 0;                        // in the frame's first draw
  double vertices = 0, firstDrawVertices = 0;  // in all draws and in the first
  std::uint32_t width = 0, height = 0;         // of the swap chain
  // With a pause: every measured frame's costs in order (drawn or not), and the indexes of the
  // frames whose update opened the pause menu the first time and after the play (-1 while not).
  std::vector<stcFrameCosts> each;
  std::vector<bool> eachDrew;
  int firstPauseFrame = -1, pauseFrame = -1;
};

// A SIGTERM or SIGINT ends the play under way as it ends the game (its window goes); then no
// further play starts and the program ends here, without figures (a second signal ends it at once,
// as it does the game).
void endIfSignalled() {
  if (!platform::endSignalReceived()) return;
  std::fputs("ended by a signal\n", stderr);
  std::_Exit(128 + SIGTERM);
}

// Which stage a run plays.
struct stcStageCase {
  int rows = 1;   // rows of boxes in the sample stage
  int stage = 0;  // 0: a new game (the first stage); else a continue save at that stage
  // When above 0: the pause menu is opened and closed once, and opened again after that many
  // frames of play (clsPausePlay); the run ends kFramesAfterPause frames later.
  int playBeforePause = 0;
};
constexpr int kFramesAfterPause = 10;
// Measured frames of play before the first opening of the pause menu.
constexpr int kPlayBeforeFirstPause = 60;

// A player who pauses the stage once, closes the menu, plays on untouched and pauses again:
// Start goes down through the keyboard until the menu does what it was pressed for, and up
// between two presses. setKeys runs as a frame begins, noteUpdate after its update; frame is
// the index of the measured frame that runs.
class clsPausePlay {
 public:
  explicit clsPausePlay(int playBeforePause) : playBeforePause_(playBeforePause) {}
  void setKeys(int frame) {
    bool down = false;
    switch (step_) {
      case Step::FirstOpen: down = frame >= kPlayBeforeFirstPause; break;
      case Step::Close: down = keyWasUp_; break;
      case Step::Open: down = frame >= closed_ + playBeforePause_; break;
      default: break;
    }
    keyWasUp_ = !down;
    input_.setKey(static_cast<std::uint8_t>(g_keyBindings.keyboard[BUTTON_START].code), down);
  }
  void noteUpdate(int frame) {
    const auto* stage = static_cast<const clsTask_MainGame*>(g_currentTask);
    const clsPauseMenu& menu = stage->pauseMenu;
    switch (step_) {
      case Step::FirstOpen:
        if (menu.isOpen_ != 0) {
          firstPause = frame;
          step_ = Step::Opened;
        }
        break;
      case Step::Opened:
        if (menu.state_ == MENU_STATE_PAUSE) step_ = Step::Close;
        break;
      case Step::Close:
        if (menu.state_ == MENU_STATE_CLOSING) step_ = Step::Closing;
        break;
      case Step::Closing:
        if (menu.isOpen_ == 0) {
          closed_ = frame;
          step_ = Step::Open;
        }
        break;
      case Step::Open:
        if (menu.isOpen_ != 0) {
          pause = frame;
          step_ = Step::Done;
        }
        break;
      case Step::Done: break;
    }
  }
  bool done(int frames) const { return step_ == Step::Done && frames > pause + kFramesAfterPause; }

  int firstPause = -1;  // the frame of the first opening
  int pause = -1;       // the frame of the opening after the play

 private:
  enum class Step { FirstOpen, Opened, Close, Closing, Open, Done };
  platform::input::FakeInput input_;
  int playBeforePause_;
  Step step_ = Step::FirstOpen;
  bool keyWasUp_ = true;
  int closed_ = 0;
};

// Plays the sample tree headless; the averages over the frames measured. Empty (frames 0) with
// the reason in error when the tree could not be written or the stage never ran. With
// deviceTimes the device is made through the timed backend, which counts into it.
stcStageTimes playStage(const stcStageCase& which, std::string& error,
                        bench::stcDeviceCallTimes* deviceTimes = nullptr) {
  endIfSignalled();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dovk-stage-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  if (!tools::writeSampleDataTree(folder.string(), error, which.rows)) return {};
  if (which.stage != 0) {
    stcSaveData image = tools::freshSaveImage();
    image.flags[1003] = 1;
    image.flags[1000] = 1;
    image.continueStage = which.stage;
    std::filesystem::create_directories(folder / kSaveDataFolder);
    if (!tools::writeSaveImageFile((folder / kSaveDataPath).string(), image)) {
      error = "the save of stage " + std::to_string(which.stage) + " was not written";
      return {};
    }
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  std::optional<clsPausePlay> pausing;
  if (which.playBeforePause > 0) pausing.emplace(which.playBeforePause);
  // With a pause, a backstop: the run ends once the pause has been measured.
  const int frames = pausing ? kPlayBeforeFirstPause + which.playBeforePause + 600 : framesPerRun();
  stcStageTimes sum;  // sums until the end
  double mark = 0;
  // Clocks at the start of the frame that runs, and what it cost so far.
  double frameMain = 0, frameProcess = 0, frameWall = 0;
  stcFrameCosts frameCost;
  bool counting = false;  // the frame that runs is measured
  bool drew = false;      // it was flushed
  bench::stcDeviceCallTimes callsAtStart, calls;
  std::optional<bench::clsTimedBackend> timedBackend;
  if (deviceTimes != nullptr) {
    *deviceTimes = {};
    timedBackend.emplace(*deviceTimes);
    platform::gfx::setBackend(&*timedBackend);
  }
  // The animation objects' hooks go in before the load manager is first built, so that its
  // overlay plays its opening from the sample bank.
  installAnimeHooks();
  resetGameState();
  installGameHooks();
  g_framePhaseObserver = [&](eFRAME_PHASE phase) {
    const double now = threadSeconds();
    switch (phase) {
      case FRAME_PHASE_BEGIN: {
        const double process = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double wall = clockSeconds(CLOCK_MONOTONIC);
        if (counting) {  // the frame that ends here
          ++sum.frames;
          if (drew) frameCost.present = now - mark;
          frameCost.main = now - frameMain;
          frameCost.process = process - frameProcess;
          frameCost.wall = wall - frameWall;
          (drew ? sum.drawn : sum.updateOnly).add(frameCost);
          if (pausing) {
            sum.each.push_back(frameCost);
            sum.eachDrew.push_back(drew);
            if (pausing->done(sum.frames)) getScreenInfo().quit = 1;
          }
          if (sum.frames >= frames) getScreenInfo().quit = 1;  // ends after this frame, unmeasured
        }
        frameMain = now;
        frameProcess = process;
        frameWall = wall;
        frameCost = {};
        drew = false;
        // From the end of the loading overlay's opening on, the stage runs.
        counting = sum.frames < frames && stageRunning() && getLoadManager().overlay().getMotion() >= 1000;
        if (counting && sum.frames == 0) sum.driverThread = bench::countThreadWakeups().driverThreads > 0;
        if (pausing && counting) pausing->setKeys(sum.frames);
        if (counting && deviceTimes != nullptr) {
          deviceTimes->newFrame = true;
          callsAtStart = *deviceTimes;
        }
        break;
      }
      case FRAME_PHASE_UPDATED:
        if (counting) frameCost.update += now - mark;
        if (pausing && counting) pausing->noteUpdate(sum.frames);
        break;
      case FRAME_PHASE_RECORDED:
        if (counting) frameCost.record += now - mark;
        break;
      case FRAME_PHASE_FLUSHED:
        if (counting) {
          frameCost.flush += now - mark;
          drew = true;
          if (deviceTimes != nullptr) {
            calls.clears += deviceTimes->clears - callsAtStart.clears;
            calls.depthClears += deviceTimes->depthClears - callsAtStart.depthClears;
            calls.draws += deviceTimes->draws - callsAtStart.draws;
            calls.programChanges += deviceTimes->programChanges - callsAtStart.programChanges;
            calls.clearSeconds += deviceTimes->clearSeconds - callsAtStart.clearSeconds;
            calls.submitSeconds += deviceTimes->submitSeconds - callsAtStart.submitSeconds;
            calls.firstDrawSeconds += deviceTimes->firstDrawSeconds - callsAtStart.firstDrawSeconds;
            calls.vertices += deviceTimes->vertices - callsAtStart.vertices;
            calls.firstDrawVertices += deviceTimes->firstDrawVertices - callsAtStart.firstDrawVertices;
          }
        }
        break;
    }
    mark = threadSeconds();
  };
  Dovk::Core::System::winMain(gameMain);
  endIfSignalled();
  g_framePhaseObserver = nullptr;
  if (deviceTimes != nullptr) platform::gfx::setBackend(nullptr);
  releaseGameHooks();
  resetGameState();
  resetStageState();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  if (sum.drawn.frames == 0) {
    error = "the stage never ran";
    return {};
  }
  if (pausing) {
    sum.firstPauseFrame = pausing->firstPause;
    sum.pauseFrame = pausing->pause;
  }
  stcStageTimes times = sum;
  times.drawn = sum.drawn.perFrame();
  times.updateOnly = sum.updateOnly.perFrame();
  const double drawn = sum.drawn.frames;
  times.clear = calls.clearSeconds / drawn;
  times.submit = calls.submitSeconds / drawn;
  times.clears = static_cast<double>(calls.clears) / drawn;
  times.depthClears = static_cast<double>(calls.depthClears) / drawn;
  times.draws = static_cast<double>(calls.draws) / drawn;
  times.programChanges = static_cast<double>(calls.programChanges) / drawn;
  times.firstDraw = calls.firstDrawSeconds / drawn;
  times.vertices = static_cast<double>(calls.vertices) / drawn;
  times.firstDrawVertices = static_cast<double>(calls.firstDrawVertices) / drawn;
  if (deviceTimes != nullptr) {
    times.width = deviceTimes->width;
    times.height = deviceTimes->height;
  }
  return times;
}

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median of one figure over runs, of those that have it (a figure below 0 is missing: the
// update-only frames' figures of a run where no frame fell behind).
double median(const std::vector<stcStageTimes>& runs, const std::function<double(const stcStageTimes&)>& figure) {
  std::vector<double> values;
  for (const stcStageTimes& run : runs) {
    if (figure(run) >= 0.0) values.push_back(figure(run));
  }
  return medianOf(values);
}

// The median of the ratios of one figure over runs made in turn, of the pairs that have it.
double medianRatio(const std::vector<stcStageTimes>& runs, const std::vector<stcStageTimes>& references,
                   const std::function<double(const stcStageTimes&)>& figure) {
  std::vector<double> ratios;
  for (std::size_t k = 0; k < runs.size() && k < references.size(); ++k) {
    const double reference = figure(references[k]);
    if (reference > 0.0 && figure(runs[k]) >= 0.0) ratios.push_back(figure(runs[k]) / reference);
  }
  return medianOf(ratios);
}

// A figure of the update-only frames; missing (-1) in a run that has none.
std::function<double(const stcStageTimes&)> ofUpdateOnly(double stcFrameCosts::*field) {
  return [field](const stcStageTimes& t) { return t.updateOnly.frames > 0 ? t.updateOnly.*field : -1.0; };
}

// The figures of the drawn frames and of the update-only frames apart, with the count of each,
// the medians of the runs.
void reportTimes(benchmark::State& state, const std::vector<stcStageTimes>& runs) {
  state.counters["runs"] = static_cast<double>(runs.size());
  state.counters["frames"] = runs.front().frames;
  state.counters["drawn"] = median(runs, [](const stcStageTimes& t) { return t.drawn.frames; });
  state.counters["update_only"] = median(runs, [](const stcStageTimes& t) { return t.updateOnly.frames; });
  state.counters["process_us"] = median(runs, [](const stcStageTimes& t) { return t.drawn.process; }) * 1e6;
  state.counters["main_us"] = median(runs, [](const stcStageTimes& t) { return t.drawn.main; }) * 1e6;
  state.counters["frame_us"] = median(runs, [](const stcStageTimes& t) { return t.drawn.frame(); }) * 1e6;
  state.counters["update_us"] = median(runs, [](const stcStageTimes& t) { return t.drawn.update; }) * 1e6;
  state.counters["record_us"] = median(runs, [](const stcStageTimes& t) { return t.drawn.record; }) * 1e6;
  state.counters["flush_us"] = median(runs, [](const stcStageTimes& t) { return t.drawn.flush; }) * 1e6;
  state.counters["present_us"] = median(runs, [](const stcStageTimes& t) { return t.drawn.present; }) * 1e6;
  state.counters["wall_us"] = median(runs, [](const stcStageTimes& t) { return t.drawn.wall; }) * 1e6;
  if (median(runs, ofUpdateOnly(&stcFrameCosts::process)) <= 0.0) return;  // no frame fell behind
  state.counters["update_only_process_us"] = median(runs, ofUpdateOnly(&stcFrameCosts::process)) * 1e6;
  state.counters["update_only_main_us"] = median(runs, ofUpdateOnly(&stcFrameCosts::main)) * 1e6;
  state.counters["update_only_update_us"] = median(runs, ofUpdateOnly(&stcFrameCosts::update)) * 1e6;
  state.counters["update_only_wall_us"] = median(runs, ofUpdateOnly(&stcFrameCosts::wall)) * 1e6;
}

// The ratios of every figure of runs over their references' runs: of the drawn frames, and of the
// update-only frames where both runs of a pair had some.
void reportRatios(benchmark::State& state, const std::vector<stcStageTimes>& runs,
                  const std::vector<stcStageTimes>& references, const std::string& suffix) {
  state.counters["process" + suffix] =
      medianRatio(runs, references, [](const stcStageTimes& t) { return t.drawn.process; });
  state.counters["main" + suffix] = medianRatio(runs, references, [](const stcStageTimes& t) { return t.drawn.main; });
  state.counters["frame" + suffix] =
      medianRatio(runs, references, [](const stcStageTimes& t) { return t.drawn.frame(); });
  state.counters["update" + suffix] =
      medianRatio(runs, references, [](const stcStageTimes& t) { return t.drawn.update; });
  state.counters["record" + suffix] =
      medianRatio(runs, references, [](const stcStageTimes& t) { return t.drawn.record; });
  const double updateOnly = medianRatio(runs, references, ofUpdateOnly(&stcFrameCosts::process));
  if (updateOnly > 0.0) state.counters["update_only_process" + suffix] = updateOnly;
}

constexpr int kGrowthRows[] = {1, 10, 100, 1000};

// The runs of every row count, round after round; made by the first case that asks.
struct stcGrowthRuns {
  std::map<int, std::vector<stcStageTimes>> byRows;
  std::string error;
  double loadBefore = 0, loadAfter = 0;
};

const stcGrowthRuns& growthRuns() {
  static const stcGrowthRuns made = [] {
    stcGrowthRuns runs;
    runs.loadBefore = loadAverage();
    for (int round = 0; round < runsPerCase() && runs.error.empty(); ++round) {
      for (const int rows : kGrowthRows) {
        const stcStageTimes times = playStage({rows}, runs.error);
        if (times.frames == 0) break;
        runs.byRows[rows].push_back(times);
      }
    }
    runs.loadAfter = loadAverage();
    return runs;
  }();
  return made;
}

void BM_SampleStageFrame(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) growthRuns();
  const stcGrowthRuns& runs = growthRuns();
  const auto found = runs.byRows.find(rows);
  if (!runs.error.empty() || found == runs.byRows.end()) {
    state.SkipWithError(runs.error.empty() ? "the stage never ran" : runs.error.c_str());
    return;
  }
  reportTimes(state, found->second);
  state.counters["boxes"] = 3 * rows;
  state.counters["load_before"] = runs.loadBefore;
  state.counters["load_after"] = runs.loadAfter;
  const auto fewer = runs.byRows.find(rows / 10);
  if (rows % 10 == 0 && fewer != runs.byRows.end()) reportRatios(state, found->second, fewer->second, "_x_previous");
}
BENCHMARK(BM_SampleStageFrame)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A stage against the first stage, played in turn.
void runAgainstFirstStage(benchmark::State& state, int stage) {
  std::vector<stcStageTimes> runs, references;
  std::string error;
  const double loadBefore = loadAverage();
  for (auto _ : state) {
    for (int round = 0; round < runsPerCase(); ++round) {
      references.push_back(playStage({1}, error));
      runs.push_back(playStage({1, stage}, error));
      if (runs.back().frames == 0 || references.back().frames == 0) {
        state.SkipWithError(error.c_str());
        return;
      }
    }
  }
  reportTimes(state, runs);
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = loadAverage();
  state.counters["first_stage_process_us"] =
      median(references, [](const stcStageTimes& t) { return t.drawn.process; }) * 1e6;
  state.counters["first_stage_main_us"] = median(references, [](const stcStageTimes& t) { return t.drawn.main; }) * 1e6;
  reportRatios(state, runs, references, "_ratio");
  state.counters["flush_ratio"] = medianRatio(runs, references, [](const stcStageTimes& t) { return t.drawn.flush; });
}

void BM_PlatformStageFrame(benchmark::State& state) { runAgainstFirstStage(state, tools::kSamplePlatformStage); }
BENCHMARK(BM_PlatformStageFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BossStageFrame(benchmark::State& state) { runAgainstFirstStage(state, tools::kSampleBossStage); }
BENCHMARK(BM_BossStageFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PauseAfterPlay(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  std::vector<stcStageTimes> runs;
  std::string error;
  const double loadBefore = loadAverage();
  for (auto _ : state) {
    for (int round = 0; round < runsPerCase(); ++round) {
      runs.push_back(playStage({1, 0, 60 * seconds}, error));
      const stcStageTimes& run = runs.back();
      if (run.frames == 0 || run.pauseFrame < 0) {
        state.SkipWithError(run.frames == 0 ? error.c_str() : "the pause menu did not open");
        return;
      }
    }
  }
  const auto pause = [](const stcStageTimes& t) { return t.each[static_cast<std::size_t>(t.pauseFrame)]; };
  const auto before = [](const stcStageTimes& t) { return t.each[static_cast<std::size_t>(t.pauseFrame) - 1]; };
  const auto next = [](const stcStageTimes& t) { return t.each[static_cast<std::size_t>(t.pauseFrame) + 1]; };
  for (const auto& figure : {std::pair{"process", &stcFrameCosts::process}, std::pair{"main", &stcFrameCosts::main},
                             std::pair{"wall", &stcFrameCosts::wall}}) {
    const std::string name = figure.first;
    double stcFrameCosts::*field = figure.second;
    state.counters["before_" + name + "_us"] =
        median(runs, [&](const stcStageTimes& t) { return before(t).*field; }) * 1e6;
    state.counters["pause_" + name + "_us"] =
        median(runs, [&](const stcStageTimes& t) { return pause(t).*field; }) * 1e6;
    state.counters["next_" + name + "_us"] = median(runs, [&](const stcStageTimes& t) { return next(t).*field; }) * 1e6;
  }
  std::vector<double> ratios, mainRatios;
  double drawnPauses = 0;
  for (const stcStageTimes& t : runs) {
    ratios.push_back(pause(t).process / before(t).process);
    mainRatios.push_back(pause(t).main / before(t).main);
    drawnPauses += t.eachDrew[static_cast<std::size_t>(t.pauseFrame)] ? 1 : 0;
  }
  state.counters["pause_x_before"] = medianOf(ratios);
  state.counters["main_pause_x_before"] = medianOf(mainRatios);
  state.counters["second_before_process_us"] = median(runs,
                                                      [](const stcStageTimes& t) {
                                                        std::vector<double> second;
                                                        for (int k = t.pauseFrame - 60; k < t.pauseFrame; ++k)
                                                          second.push_back(t.each[static_cast<std::size_t>(k)].process);
                                                        return medianOf(second);
                                                      }) *
                                               1e6;
  state.counters["pause_x_second_before"] =
      state.counters["pause_process_us"] / state.counters["second_before_process_us"];
  state.counters["first_pause_main_us"] =
      median(runs, [](const stcStageTimes& t) { return t.each[static_cast<std::size_t>(t.firstPauseFrame)].main; }) *
      1e6;
  state.counters["runs"] = static_cast<double>(runs.size());
  state.counters["pause_drawn"] = drawnPauses;
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = loadAverage();
}
BENCHMARK(BM_PauseAfterPlay)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

// Mesa decides once per process whether its driver thread runs the OpenGL calls (the game's
// window system asks for it unless mesa_glthread=false is in the environment): the draw-share
// runs without it are made by a child of this program started with mesa_glthread=false, which
// writes each run's figures to the file STAGE_RESULTS names, one line a run.
const bool g_driverThreadOffHere = [] {
  const char* setting = std::getenv("mesa_glthread");
  return setting != nullptr && std::strcmp(setting, "false") == 0;
}();

struct stcDrawShareRun {
  stcStageTimes stage;
  bench::stcMinimalDrawTimes floor, switching;
};

// The frame costs of a kind of frame, as the draw-share runs' file holds them.
void writeFrameCosts(std::FILE* file, const stcFrameCosts& c) {
  std::fprintf(file, " %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g", c.frames, c.update, c.record, c.flush, c.present, c.main,
               c.process, c.wall);
}

bool readFrameCosts(std::FILE* file, stcFrameCosts& c) {
  return std::fscanf(file, "%d %lf %lf %lf %lf %lf %lf %lf", &c.frames, &c.update, &c.record, &c.flush, &c.present,
                     &c.main, &c.process, &c.wall) == 8;
}

void writeDrawShareRun(std::FILE* file, const stcDrawShareRun& run) {
  const stcStageTimes& t = run.stage;
  std::fprintf(file, "%d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %u %u", t.frames, t.driverThread ? 1 : 0,
               t.clear, t.submit, t.clears, t.depthClears, t.draws, t.programChanges, t.firstDraw, t.vertices,
               t.firstDrawVertices, t.width, t.height);
  writeFrameCosts(file, t.drawn);
  writeFrameCosts(file, t.updateOnly);
  for (const bench::stcMinimalDrawTimes& f : {run.floor, run.switching}) {
    std::fprintf(file, " %d %.9g %.9g %.9g %.9g %.9g", f.frames, f.clear, f.firstDraw, f.laterDraws, f.present,
                 f.process);
  }
  std::fputc('\n', file);
}

bool readDrawShareRun(std::FILE* file, stcDrawShareRun& run) {
  stcStageTimes& t = run.stage;
  int driverThread = 0;
  if (std::fscanf(file, "%d %d %lf %lf %lf %lf %lf %lf %lf %lf %lf %u %u", &t.frames, &driverThread, &t.clear,
                  &t.submit, &t.clears, &t.depthClears, &t.draws, &t.programChanges, &t.firstDraw, &t.vertices,
                  &t.firstDrawVertices, &t.width, &t.height) != 13 ||
      !readFrameCosts(file, t.drawn) || !readFrameCosts(file, t.updateOnly))
    return false;
  t.driverThread = driverThread != 0;
  for (bench::stcMinimalDrawTimes* f : {&run.floor, &run.switching}) {
    if (std::fscanf(file, "%d %lf %lf %lf %lf %lf", &f->frames, &f->clear, &f->firstDraw, &f->laterDraws, &f->present,
                    &f->process) != 6)
      return false;
  }
  return true;
}

// The runs of one draw-share case made in this process: the stage on the timed device, then the
// floor on the same renderer and target size, alone and switching programs.
std::vector<stcDrawShareRun> drawShareRunsHere(int rows, std::string& error) {
  std::vector<stcDrawShareRun> runs;
  for (int round = 0; round < runsPerCase(); ++round) {
    stcDrawShareRun run;
    bench::stcDeviceCallTimes deviceTimes;
    run.stage = playStage({rows}, error, &deviceTimes);
    if (run.stage.frames == 0 || run.stage.drawn.frame() <= 0.0) {
      if (error.empty()) error = "no frame was measured";
      return {};
    }
    const int width = static_cast<int>(run.stage.width), height = static_cast<int>(run.stage.height);
    run.floor = bench::runMinimalDrawLoop(run.stage.frames, width, height);
    run.switching = bench::runMinimalDrawLoop(run.stage.frames, width, height, true);
    runs.push_back(run);
  }
  return runs;
}

// The same runs made by a child of this program without Mesa's driver thread.
std::vector<stcDrawShareRun> drawShareRunsWithoutDriverThread(int rows, std::string& error) {
  char path[] = "/tmp/dovk-draw-share-XXXXXX";
  const int descriptor = mkstemp(path);
  if (descriptor < 0) {
    error = "no file for the child's results";
    return {};
  }
  close(descriptor);
  const std::string filter = "--benchmark_filter=^BM_StageDrawShare/" + std::to_string(rows) + "/0/";
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // it ends with this program
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    setenv("mesa_glthread", "false", 1);
    setenv("STAGE_RESULTS", path, 1);
    execl("/proc/self/exe", "bench_StageBench", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  std::vector<stcDrawShareRun> runs;
  // A signal that asks this program to end is passed on to the child, which ends as it would.
  pid_t ended = 0;
  while (child > 0 && (ended = waitpid(child, &status, WNOHANG)) == 0) {
    if (platform::endSignalReceived()) {
      kill(child, SIGTERM);
      waitpid(child, &status, 0);
      endIfSignalled();
    }
    usleep(50'000);
  }
  if (child > 0 && ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (std::FILE* file = std::fopen(path, "r")) {
      stcDrawShareRun run;
      while (readDrawShareRun(file, run)) runs.push_back(run);
      std::fclose(file);
    }
  }
  std::remove(path);
  if (runs.empty()) error = "the run without the driver thread failed";
  return runs;
}

// Process time per frame of the draw-share runs without the driver thread, by rows of boxes: the
// runs with it compare against them.
std::map<int, std::vector<stcStageTimes>> g_withoutDriverThread;

// The share of the main thread's frame in the device's clears and draw submission, and the
// process's time per frame.
void BM_StageDrawShare(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const bool glthread = state.range(1) != 0;
  std::vector<stcDrawShareRun> made;
  std::string error;
  const double loadBefore = loadAverage();
  for (auto _ : state) {
    made = glthread || g_driverThreadOffHere ? drawShareRunsHere(rows, error)
                                             : drawShareRunsWithoutDriverThread(rows, error);
  }
  if (made.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (const char* results = std::getenv("STAGE_RESULTS")) {
    if (std::FILE* file = std::fopen(results, "w")) {
      for (const stcDrawShareRun& run : made) writeDrawShareRun(file, run);
      std::fclose(file);
    }
  }
  std::vector<stcStageTimes> runs;
  for (const stcDrawShareRun& run : made) runs.push_back(run.stage);
  reportTimes(state, runs);
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = loadAverage();
  // Whether the driver thread ran, as seen in the process that played.
  state.counters["glthread"] = median(runs, [](const stcStageTimes& t) { return t.driverThread ? 1.0 : 0.0; });
  const auto figure = [&](const std::function<double(const stcStageTimes&)>& of) { return median(runs, of); };
  const double frame = figure([](const stcStageTimes& t) { return t.drawn.frame(); });
  const double draws = figure([](const stcStageTimes& t) { return t.draws; });
  const double clears = figure([](const stcStageTimes& t) { return t.clears; });
  state.counters["clear_us"] = figure([](const stcStageTimes& t) { return t.clear; }) * 1e6;
  state.counters["submit_us"] = figure([](const stcStageTimes& t) { return t.submit; }) * 1e6;
  state.counters["clear_share"] = figure([](const stcStageTimes& t) { return t.clear / t.drawn.frame(); });
  state.counters["submit_share"] = figure([](const stcStageTimes& t) { return t.submit / t.drawn.frame(); });
  state.counters["clears"] = clears;
  state.counters["depth_clears"] = figure([](const stcStageTimes& t) { return t.depthClears; });
  state.counters["draws"] = draws;
  state.counters["program_changes"] = figure([](const stcStageTimes& t) { return t.programChanges; });
  // Per call: the frame's first draw apart from the others.
  state.counters["first_draw_us"] = figure([](const stcStageTimes& t) { return t.firstDraw; }) * 1e6;
  state.counters["vertices"] = figure([](const stcStageTimes& t) { return t.vertices; });
  state.counters["first_draw_vertices"] = figure([](const stcStageTimes& t) { return t.firstDrawVertices; });
  state.counters["later_draw_us"] =
      figure([](const stcStageTimes& t) { return t.draws > 1.0 ? (t.submit - t.firstDraw) / (t.draws - 1.0) : 0.0; }) *
      1e6;
  if (glthread) {
    const auto without = g_withoutDriverThread.find(rows);
    if (without != g_withoutDriverThread.end())
      state.counters["process_x_glthread_off"] =
          medianRatio(runs, without->second, [](const stcStageTimes& t) { return t.drawn.process; });
  } else {
    g_withoutDriverThread[rows] = runs;
  }
  // The renderer's floor beside ours: a minimal program's clear and draws (the same count of
  // draws, bar the first, costed at its later draws) on the same renderer and target size, and
  // the share they would take of our frame.
  std::vector<double> floorClear, floorFirst, floorLater, floorPresent, floorProcess, switchFirst, switchLater;
  for (const stcDrawShareRun& run : made) {
    if (run.floor.frames == 0 || run.switching.frames == 0) return;
    floorClear.push_back(run.floor.clear);
    floorFirst.push_back(run.floor.firstDraw);
    floorLater.push_back(run.floor.laterDraws / 2.0);
    floorPresent.push_back(run.floor.present);
    floorProcess.push_back(run.floor.process);
    switchFirst.push_back(run.switching.firstDraw);
    switchLater.push_back(run.switching.laterDraws / 2.0);
  }
  const double later = medianOf(floorLater);
  const double first = medianOf(floorFirst);
  const double floorSubmit = draws >= 1.0 ? first + later * (draws - 1.0) : 0.0;
  state.counters["minimal_clear_us"] = medianOf(floorClear) * 1e6;
  state.counters["minimal_first_draw_us"] = first * 1e6;
  state.counters["minimal_later_draw_us"] = later * 1e6;
  state.counters["minimal_clear_share"] = medianOf(floorClear) * clears / frame;
  state.counters["minimal_submit_share"] = floorSubmit / frame;
  state.counters["minimal_present_us"] = medianOf(floorPresent) * 1e6;
  state.counters["minimal_process_us"] = medianOf(floorProcess) * 1e6;
  // The same loop switching programs as the stage does (its last draw untextured): what the
  // switches add to the floor's draws.
  state.counters["minimal_switching_first_draw_us"] = medianOf(switchFirst) * 1e6;
  state.counters["minimal_switching_later_draw_us"] = medianOf(switchLater) * 1e6;
}
// Without the driver thread first: the runs with it are compared with those.
BENCHMARK(BM_StageDrawShare)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
