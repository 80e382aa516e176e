#pragma once
// The animation component's run-time owner: the fixed pool of players, the loaded banks by bank
// id, the component's shaders and three worker threads "MirrowThread".
//
// Threads and phases. Each frame the main thread drives three phases:
//   calc     - the workers advance and build every active player's draw requests;
//   calcEnd  - the workers sort the requests and publish hit areas and per-layer results;
//   draw     - the main thread records every active player's draws into renderer_.
// In calc and calcEnd the main thread takes a snapshot of the active list (an array of the players
// in list order, made once with the pool and walked again only after a player joined or left the
// list), wakes the three workers and waits, without a time-out, until every player of the phase
// is done (fork-join). Worker k starts on the k-th of three runs of neighbouring players of the
// snapshot (the first runs one player longer when the count does not share out evenly) and claims
// its run from the front, kPlayersPerClaim players at a time (an atomic step of the run's
// cursor); a worker that finished its own run claims what is left of the others', so a worker
// that wakes late (or shares a processor with another) finds its run done by the others. A claim
// belongs to one thread, so no player is touched by two threads in a phase and players need no
// locks. A phase of few players is split in fewer runs (at least kPlayersPerRun players each),
// and a worker whose run is empty is not given the phase; a phase of fewer than
// kCallingThreadPlayers players runs on the calling thread and wakes none, so an idle game's
// workers sleep.
// Outside those two phases the workers compute nothing; everything else (load, unload,
// getPlayer, release, bind, the game's writes to players, draw, the resource step) runs on the
// main thread and so never overlaps a worker's reads of the lists, the banks or the players.
// The handoff: the main thread sets the phase's flags (mode, looking) and count of players left,
// and each run's cursor (the phase number and the run's first player) and end, gives each worker
// with a run the new phase number, then raises the wake-up count and wakes every worker sleeping on
// it with one call. A worker runs when it sees a phase number it has not run yet (it reads the
// wake-up count before the number, and sleeps on the count while the number stays) and claims only
// from cursors holding that number: a worker that comes after its phase ended finds the runs used
// up or set for a later phase, and touches no player. A claim keeps its phase open, so the
// snapshot, the flags and the players stay as they are while it runs. A thread counts its players
// off once it finds nothing left to claim; the one that counts the last off wakes the main thread.
// After its share a worker of a phase of many players looks at its number for about as long as the
// next phase took to come last time (bounded by kLongestWorkerLook, well under a frame) before it
// sleeps: calcEnd, which follows calc at once, finds it awake, and a next calc a frame away finds
// it asleep. While a phase of many players runs, the main thread looks at the count for about as
// long as the phase took last time. Each worker record and each count the threads look at lies on
// cache lines of its own. terminate sets the stop flag, wakes the workers and joins them before
// anything they read is destroyed.
//
// Locks, all leaves (nothing else is taken while one is held): the hit-area pool's mutex and the
// two scratch-arena chunk mutexes. Workers take them only when a player needs more hit-area nodes
// than it had last frame or gives some back, and once per 64 KiB of scratch; the main thread takes
// the pool's mutex in player resets.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

#include "source/Core/Thread.h"
#include "source/File/File.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/GraAnmPlayer.h"

namespace Dovk::Gra::Renderer {
class CGraRenderer;
}

namespace Dovk::Mirrow {

class CMirrowShaderSet;

struct CGraAnmInitParam {
  CGraAnmInitParam() = default;
  std::uint32_t workSize = 0x40000;  // stack bytes of each worker
  std::uint32_t playerCount = 256;
  std::uint32_t unused = 256;
};

class CGraAnmMgr {
 public:
  static constexpr int kWorkerCount = 3;
  static CGraAnmMgr* s_singleton;
  static void create(std::uint32_t workSize, std::uint32_t playerCount, std::uint32_t unused);
  static void release();

  CGraAnmMgr(std::uint32_t workSize, std::uint32_t playerCount);
  // Stops and joins the workers, then deletes the banks and the players.
  ~CGraAnmMgr();
  CGraAnmMgr(const CGraAnmMgr&) = delete;
  CGraAnmMgr& operator=(const CGraAnmMgr&) = delete;

  // Opens the bank file and builds the bank under the id, replacing an earlier one. False (and
  // nothing loaded) when the file does not open or the bank is refused.
  [[nodiscard]] bool load(std::int32_t bankId, const char* fileName, bool readWhole);
  // Builds a bank from a file already open (whole in memory), as load does after opening.
  [[nodiscard]] bool loadFile(std::int32_t bankId, const File::CFileRef& file);
  // Builds a bank from a copy of an image in memory (tools, fuzzing), as loadFile does.
  [[nodiscard]] bool loadImage(std::int32_t bankId, const void* image, std::uint32_t size);
  bool isLoaded(std::int32_t bankId);
  // Deletes the bank; players still bound to it lose their set.
  void unload(std::int32_t bankId);
  CGraAnmDatBank* bank(std::int32_t bankId) const;
  CGraAnmRes* getResource(std::int32_t bankId, std::int32_t index) const;
  std::shared_ptr<CGraAnmResHolder> holdResource(std::int32_t bankId, CGraAnmRes* resource);
  CGraAnmRes* findResource(std::int32_t bankId, AnmTag name) const;

  // A fresh player bound to the named set of the bank, holding one reference for the caller;
  // null (with the assertion "pPlay!=NULL") when the pool is empty.
  CGraAnmPlayerRef& getPlayer(CGraAnmPlayerRef& out, std::int32_t bankId, const char* setName);
  void returnPlayer(CGraAnmPlayer* player);

  void calc();
  void calcEnd();
  void draw(int unused);
  void updateResources();

  // Runs one phase on a given number of workers (1 to 3) instead of all three, or with 0 on the
  // calling thread alone (counted as worker 0's): the benchmark compares worker counts with it.
  void runPhase(std::uint32_t mode, int workers);

  CGraAnmPlayer* activeHead() const { return active_.next_ != &active_ ? active_.next_ : nullptr; }
  CGraAnmPlayer* nextActive(CGraAnmPlayer* player) const { return player->next_ != &active_ ? player->next_ : nullptr; }
  std::uint32_t activeCount() const { return activeCount_; }
  std::uint32_t peakCount() const { return peakCount_; }
  std::uint32_t playerCount() const { return playerCount_; }
  // Players of each worker's run in the last phase (a worker that finished its own run helps
  // with the others', so a run can be computed by more than one thread).
  std::uint32_t handled(int worker) const { return workers_[worker].handled.load(); }
  // Phases each worker thread has been given since the manager was made (its wake-ups for work;
  // a worker that comes late to a phase may find it done by the others).
  std::uint32_t wakeups(int worker) const { return workers_[worker].wakeups.load(); }
  CMirrowShaderSet* shaders() const { return shaders_.get(); }
  const std::map<std::int32_t, std::unique_ptr<CGraAnmDatBank>>& banks() const { return banks_; }
  // The bank's file (empty for a bank built from an image).
  const File::CFileRef& file(std::int32_t bankId) const;

  Gra::Renderer::CGraRenderer* renderer_ = nullptr;

 private:
  // Each on cache lines of its own: a worker's counters are written while the others run.
  struct alignas(64) SWorker {
    CGraAnmMgr* manager = nullptr;
    int index = 0;
    // The number of the last phase the worker was woken for.
    std::atomic<std::uint32_t> phase{0};
    // This worker's run of the snapshot: the number of the phase it belongs to (high half) and
    // the first player no thread has claimed yet (low half), and the run's end. Threads claim
    // players by moving the cursor on; a thread of another phase never matches its number.
    std::atomic<std::uint64_t> cursor{0};
    std::atomic<std::uint32_t> last{0};
    std::atomic<std::uint32_t> handled{0};
    std::atomic<std::uint32_t> wakeups{0};
    Core::CThread* thread = nullptr;
  };
  static unsigned workerMain(void* argument);
  // Claims and computes players of the phase, from run `own` first, then from the others (on
  // whichever thread calls it); returns once no run of the phase has players left to claim.
  void runShare(int own, std::uint32_t phase);
  // The workers a phase of the active players is given: none (the calling thread) for a few.
  int phaseWorkers();
  // Fills the snapshot from the active list when the list changed since the last fill; returns
  // the number of players in it.
  std::uint32_t takeSnapshot();
  // Main thread: returns once every player of the phase is done; looks first for about the
  // expected length of the phase when the phase is worth it.
  void waitForWorkers(std::chrono::steady_clock::duration expected);
  // Returns when ready() holds or length has passed.
  template <class Ready>
  static void lookAWhile(Ready ready, std::chrono::steady_clock::duration length);
  static void unlink(CGraAnmPlayer* player);
  static void pushFront(CGraAnmPlayer& anchor, CGraAnmPlayer* player);

  std::unique_ptr<CGraAnmPlayer[]> players_;
  std::uint32_t playerCount_ = 0;
  CGraAnmPlayer active_;
  CGraAnmPlayer free_;
  std::map<std::int32_t, std::unique_ptr<CGraAnmDatBank>> banks_;
  std::map<std::int32_t, File::CFileRef> files_;
  std::uint32_t activeCount_ = 0;
  std::uint32_t peakCount_ = 0;
  std::unique_ptr<CMirrowShaderSet> shaders_;
  SWorker workers_[kWorkerCount];
  // Written by the main thread before it wakes the workers, read by them until they are done.
  std::unique_ptr<CGraAnmPlayer*[]> snapshot_;
  std::uint32_t snapshotCount_ = 0;
  // The snapshot still lists the active players: cleared whenever a player joins or leaves them.
  bool snapshotValid_ = false;
  // Players of the running phase not done yet (a line of its own: the main thread looks at it
  // while the workers run). The phase ends when it is 0; a worker woken for it that has not
  // started yet finds nothing to claim and does not hold it up.
  alignas(64) std::atomic<std::uint32_t> remaining_{0};
  // The running phase's mode and whether its threads look before they sleep (kFlag...).
  alignas(64) std::atomic<std::uint32_t> phaseFlags_{0};
  static constexpr std::uint32_t kFlagCalcEnd = 1;
  static constexpr std::uint32_t kFlagLooking = 2;
  // Counts the main thread's calls that wake the workers; the sleeping workers wait on it.
  alignas(64) std::atomic<std::uint32_t> wake_{0};
  // How long the last calc and the last calcEnd on 1, 2 and 3 workers took (main thread).
  std::chrono::steady_clock::duration lastPhase_[2][kWorkerCount] = {};
  // Phases started since construction (main thread).
  std::uint32_t phase_ = 0;
  // How long a thread looks at a number before it sleeps on it: longer than waking a sleeping
  // thread takes, short beside a frame.
  static constexpr std::chrono::microseconds kLookBeforeSleep{300};
  // The longest a worker looks for the next phase: well under a frame, so that a worker never
  // looks from one of a game's frames to the next.
  static constexpr std::chrono::microseconds kLongestWorkerLook{1000};
  // The longest the main thread looks for the end of a phase: a quarter of a frame.
  static constexpr std::chrono::microseconds kLongestLook{4000};
  // Players a thread takes from a run at a time: a claim costs one compare-exchange on the run's
  // cursor, far less than a few players' work.
  static constexpr std::uint32_t kPlayersPerClaim = 8;
  // The fewest players worth a run of their own (a wake-up costs about as much as that many).
  static constexpr std::uint32_t kPlayersPerRun = 16;
  // Below this many players a whole phase on the calling thread takes less time than waking the
  // workers and waiting for them (BM_PhaseOnCallingThread against BM_PhaseOnWorkers on four
  // processors of a busy 8-processor machine: a frame's two phases of 128 players took 0.21 ms on
  // the calling thread and 0.32 ms on the workers, of 256 players 0.45 ms and 0.34 ms).
  static constexpr std::uint32_t kCallingThreadPlayers = 256;
  // Players from which a phase is long enough for the threads to look before they sleep.
  static constexpr std::uint32_t kLookingPlayers = 512;
  // There are processors enough for every worker and the main thread.
  bool canLook_ = false;
  // The threads look in this phase (main thread).
  bool looking_ = false;
  std::atomic<bool> stop_{false};
};

// The module: initialize creates the manager (param null: the defaults) and the hit-area pool;
// terminate releases them; update runs the resource step once per frame. Main thread.
int initialize(const CGraAnmInitParam* param);
int terminate();
void update();
// Calls of update since the module started.
std::uint32_t updateCount();

}  // namespace Dovk::Mirrow
