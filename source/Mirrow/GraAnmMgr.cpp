#include "source/Mirrow/GraAnmMgr.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/kernel/Thread.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Debug/DeveMenu.h"
#include "source/Core/Debug/DeveProfiler.h"
#include "source/Core/Singleton.h"
#include "source/File/FileMgr.h"
#include "source/Mirrow/GraAnmInfoMenu.h"
#include "source/Mirrow/GraAnmScratch.h"
#include "source/Mirrow/GraAnmShader.h"

namespace Dovk::Mirrow {

CGraAnmMgr* CGraAnmMgr::s_singleton = nullptr;

void CGraAnmMgr::create(std::uint32_t workSize, std::uint32_t playerCount, std::uint32_t) {
  Core::createSingleton(s_singleton, "CGraAnmMgr", DOVK_HERE, workSize, playerCount);
}

void CGraAnmMgr::release() { Core::releaseSingleton(s_singleton, "CGraAnmMgr", DOVK_HERE); }

CGraAnmMgr::CGraAnmMgr(std::uint32_t workSize, std::uint32_t playerCount) : playerCount_(playerCount) {
  active_.prev_ = active_.next_ = &active_;
  free_.prev_ = free_.next_ = &free_;
  shaders_ = std::make_unique<CMirrowShaderSet>();
  Core::debugPrintf("CGraAnmMgr Create : player=(%d x %.2f = %.2f)\n", static_cast<int>(playerCount), 0.359375,
                    playerCount * 0.359375);
  players_ = std::make_unique<CGraAnmPlayer[]>(playerCount);
  snapshot_ = std::make_unique<CGraAnmPlayer*[]>(playerCount);
  // With fewer processors than the workers and the main thread, a thread that looks instead of
  // sleeping takes the processor a worker needs. The processors the process may use count, not
  // the machine's: pinned to one, looking only delays the thread it waits for.
  canLook_ = platform::usableProcessorCount() > static_cast<unsigned>(kWorkerCount);
  for (std::uint32_t i = 0; i < playerCount; ++i) {
    players_[i].reset();
    pushFront(free_, &players_[i]);
  }
  for (int k = 0; k < kWorkerCount; ++k) {
    SWorker& worker = workers_[k];
    worker.manager = this;
    worker.index = k;
    worker.thread = Core::CThread::start(&CGraAnmMgr::workerMain, &worker, workSize, true, "MirrowThread");
  }
}

CGraAnmMgr::~CGraAnmMgr() {
  // The workers read the players and banks: they end before anything is destroyed.
  stop_ = true;
  wake_.fetch_add(1, std::memory_order_release);
  wake_.notify_all();
  for (SWorker& worker : workers_) {
    if (worker.thread == nullptr) continue;
    worker.thread->wait();
    delete worker.thread;
    worker.thread = nullptr;
  }
  // Players go back with their holders before the banks they point into.
  for (std::uint32_t i = 0; i < playerCount_; ++i) {
    players_[i].setHolder_.reset();
    players_[i].texOverride_.clear();
    players_[i].shaderOverride_.clear();
  }
  players_.reset();
  banks_.clear();
  files_.clear();
}

void CGraAnmMgr::unlink(CGraAnmPlayer* player) {
  player->prev_->next_ = player->next_;
  player->next_->prev_ = player->prev_;
  player->prev_ = player->next_ = nullptr;
}

void CGraAnmMgr::pushFront(CGraAnmPlayer& anchor, CGraAnmPlayer* player) {
  player->next_ = anchor.next_;
  player->prev_ = &anchor;
  anchor.next_->prev_ = player;
  anchor.next_ = player;
}

void CGraAnmMgr::runShare(int own, std::uint32_t phase) {
  resetScratch();
  constexpr std::uint32_t kNoFlags = ~0u;
  std::uint32_t flags = kNoFlags;
  std::uint32_t done = 0;
  // The thread's own run first, then what is left of the others': a worker that started late (a
  // slow wake-up, or put on a processor another worker holds) finds its run done by the others.
  for (int i = 0; i < kWorkerCount; ++i) {
    SWorker& run = workers_[(own + i) % kWorkerCount];
    std::uint64_t cursor = run.cursor.load(std::memory_order_acquire);
    for (;;) {
      // A cursor of another phase (this thread came late, or the phase is over) holds nothing
      // for it; the run's end is read after the cursor, and a claim on a cursor the main thread
      // has set for a later phase since then fails.
      if (static_cast<std::uint32_t>(cursor >> 32) != phase) break;
      const auto first = static_cast<std::uint32_t>(cursor);
      const std::uint32_t end = run.last.load(std::memory_order_acquire);
      if (first >= end) break;
      const std::uint32_t taken = std::min(kPlayersPerClaim, end - first);
      if (!run.cursor.compare_exchange_weak(cursor, cursor + taken, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
        continue;
      }
      // The claim holds the phase open, so its mode and players stay as they are until it is done.
      if (flags == kNoFlags) flags = phaseFlags_.load(std::memory_order_relaxed);
      for (std::uint32_t k = first; k < first + taken; ++k) {
        if ((flags & kFlagCalcEnd) == 0) {
          snapshot_[k]->calc();
        } else {
          snapshot_[k]->calcEnd();
        }
      }
      done += taken;
      cursor = run.cursor.load(std::memory_order_acquire);
    }
  }
  // Counted off once, when no run has players left to claim (the main thread looks at the count
  // while the workers run): the thread that counts the last ones off wakes the main thread, if it
  // sleeps.
  if (done != 0 && remaining_.fetch_sub(done, std::memory_order_acq_rel) == done) remaining_.notify_one();
}

std::uint32_t CGraAnmMgr::takeSnapshot() {
  // Walking the list reads a line of every player, which the workers wrote last: done again only
  // when a player was taken or given back since the last walk.
  if (snapshotValid_) return snapshotCount_;
  std::uint32_t count = 0;
  for (CGraAnmPlayer* p = active_.next_; p != &active_ && count < playerCount_; p = p->next_) snapshot_[count++] = p;
  snapshotCount_ = count;
  snapshotValid_ = true;
  return count;
}

template <class Ready>
void CGraAnmMgr::lookAWhile(Ready ready, std::chrono::steady_clock::duration length) {
  // The clock is read every 64 looks: a look is a few nanoseconds.
  const auto until = std::chrono::steady_clock::now() + length;
  for (std::uint32_t look = 1; !ready(); ++look) {
    platform::relaxWhileLooking();
    if ((look & 63) == 0 && std::chrono::steady_clock::now() >= until) return;
  }
}

unsigned CGraAnmMgr::workerMain(void* argument) {
  auto* worker = static_cast<SWorker*>(argument);
  CGraAnmMgr* manager = worker->manager;
  std::uint32_t seen = 0;
  // How long the next phase took to come after a share of each mode last time.
  std::chrono::steady_clock::duration gapAfter[2] = {};
  std::uint32_t lastMode = 0;
  bool looking = false;
  auto finished = std::chrono::steady_clock::now();
  for (;;) {
    // The next phase often comes soon (calcEnd right after calc; the next calc when frames follow
    // each other at once): the worker looks for it about as long as it took to come last time,
    // which spares a sleep and a wake-up. When it took long (a game's frame apart) the worker
    // sleeps at once.
    if (looking && gapAfter[lastMode] < kLongestWorkerLook) {
      const auto expected = gapAfter[lastMode];
      lookAWhile([&] { return worker->phase.load(std::memory_order_acquire) != seen || manager->stop_.load(); },
                 std::min<std::chrono::steady_clock::duration>(expected + expected / 4 + kLookBeforeSleep,
                                                               kLongestWorkerLook));
    }
    // The wake-up count is read before the phase number: a phase given after that read has
    // changed the count, and the wait returns at once.
    for (;;) {
      const std::uint32_t call = manager->wake_.load(std::memory_order_acquire);
      if (worker->phase.load(std::memory_order_acquire) != seen || manager->stop_.load()) break;
      manager->wake_.wait(call, std::memory_order_acquire);
    }
    if (manager->stop_) break;
    seen = worker->phase.load(std::memory_order_acquire);
    gapAfter[lastMode] = std::chrono::steady_clock::now() - finished;
    manager->runShare(worker->index, seen);
    // This phase's flags, or a later one's when this worker came late: either tells how soon the
    // next phase may come.
    const std::uint32_t flags = manager->phaseFlags_.load(std::memory_order_relaxed);
    lastMode = (flags & kFlagCalcEnd) != 0 ? 1 : 0;
    looking = (flags & kFlagLooking) != 0;
    finished = std::chrono::steady_clock::now();
  }
  return 0;
}

void CGraAnmMgr::runPhase(std::uint32_t mode, int workers) {
  if (workers < 0) workers = 0;
  if (workers > kWorkerCount) workers = kWorkerCount;
  const std::uint32_t count = takeSnapshot();
  if (mode == 0) {
    activeCount_ = count;
    if (count > peakCount_) peakCount_ = count;
  }
  // Each worker takes one run of neighbouring players (the first ones one more when the count
  // does not share out evenly): players that lie side by side in memory stay on one processor.
  // A run shorter than kPlayersPerRun costs less than waking a thread for it: a few players share
  // fewer runs, and a worker whose run is empty is not woken (a handful of players keeps one
  // worker busy). With no workers the calling thread takes the whole phase as worker 0's run.
  const std::uint32_t runs = std::max<std::uint32_t>(1, (count + kPlayersPerRun - 1) / kPlayersPerRun);
  const std::uint32_t share = std::min(static_cast<std::uint32_t>(std::max(workers, 1)), runs);
  const auto takes = [count, share](int k) {
    const auto index = static_cast<std::uint32_t>(k);
    if (index >= share) return 0u;
    return count / share + (index < count % share ? 1u : 0u);
  };
  // A phase of a few players takes less time than a wake-up: the threads sleep at once, as an idle
  // game should. A phase of many players is worth the looking.
  looking_ = workers != 0 && canLook_ && count >= kLookingPlayers;
  ++phase_;
  phaseFlags_.store((mode != 0 ? kFlagCalcEnd : 0u) | (looking_ ? kFlagLooking : 0u), std::memory_order_relaxed);
  remaining_.store(count, std::memory_order_relaxed);
  std::uint32_t next = 0;
  for (int k = 0; k < kWorkerCount; ++k) {
    SWorker& worker = workers_[k];
    const std::uint32_t take = takes(k);
    // The cursor before the end: a late thread that reads this end finds the cursor of this phase.
    worker.cursor.store((static_cast<std::uint64_t>(phase_) << 32) | next, std::memory_order_release);
    worker.last.store(next + take, std::memory_order_release);
    worker.handled = take;
    next += take;
  }
  if (workers == 0) {
    // The whole phase on this thread: no thread is woken.
    runShare(0, phase_);
    return;
  }
  const auto started = std::chrono::steady_clock::now();
  for (int k = 0; k < workers; ++k) {
    if (workers_[k].thread == nullptr || workers_[k].handled == 0) continue;
    workers_[k].phase.store(phase_, std::memory_order_release);
    workers_[k].wakeups.fetch_add(1, std::memory_order_relaxed);
  }
  // One call wakes every sleeping worker: waking them one by one costs the main thread a system
  // call each, and the last worker starts that much later. A worker without a run goes back to
  // sleep.
  wake_.fetch_add(1, std::memory_order_release);
  wake_.notify_all();
  // A worker that could not start leaves its run to this thread.
  for (int k = 0; k < workers; ++k) {
    if (workers_[k].thread == nullptr) runShare(k, phase_);
  }
  std::chrono::steady_clock::duration& last = lastPhase_[mode != 0 ? 1 : 0][workers - 1];
  waitForWorkers(last);
  last = std::chrono::steady_clock::now() - started;
}

void CGraAnmMgr::waitForWorkers(std::chrono::steady_clock::duration expected) {
  // Looking instead of sleeping spares the main thread a sleep and a wake-up per phase, which
  // cost as much as a phase of a hundred players. It looks as long as the same phase took last
  // time and a little more, so that it sees the phase end at once; a phase that runs far longer
  // (a worker held up) finds it asleep.
  if (looking_) {
    const auto length =
        std::min<std::chrono::steady_clock::duration>(expected + expected / 4 + kLookBeforeSleep, kLongestLook);
    lookAWhile([this] { return remaining_.load(std::memory_order_acquire) == 0; }, length);
  }
  for (std::uint32_t left = remaining_.load(std::memory_order_acquire); left != 0;
       left = remaining_.load(std::memory_order_acquire)) {
    remaining_.wait(left, std::memory_order_acquire);
  }
}

int CGraAnmMgr::phaseWorkers() { return takeSnapshot() < kCallingThreadPlayers ? 0 : kWorkerCount; }

void CGraAnmMgr::calc() {
  Core::Debug::CDeveProfiler::begin("ANM_CALC", false);
  // The walk gives every request its texture's size; a texture whose data is still being read
  // would be drawn at a wrong size this frame, and its draw would wait for the read anyway.
  for (auto& [id, bank] : banks_) {
    if (bank != nullptr) bank->finishTextureReads();
  }
  runPhase(0, phaseWorkers());
  Core::Debug::CDeveProfiler::end("ANM_CALC");
}

void CGraAnmMgr::calcEnd() {
  Core::Debug::CDeveProfiler::begin("ANM_CALC_END", false);
  if (!g_engineQuitFlag) runPhase(1, phaseWorkers());
  Core::Debug::CDeveProfiler::end("ANM_CALC_END");
}

void CGraAnmMgr::draw(int unused) {
  Core::Debug::CDeveProfiler::begin("ANM_DRAW", false);
  for (CGraAnmPlayer* p = active_.next_; p != &active_ && !g_engineQuitFlag; p = p->next_) {
    p->renderer_ = renderer_;
    p->draw(unused);
  }
  Core::Debug::CDeveProfiler::end("ANM_DRAW");
  Core::Debug::CDeveProfiler::begin("ANM_BANK_RES_MGR", false);
  updateResources();
  Core::Debug::CDeveProfiler::end("ANM_BANK_RES_MGR");
}

void CGraAnmMgr::updateResources() {
  for (auto& [id, bank] : banks_) {
    if (bank != nullptr) bank->step();
  }
}

bool CGraAnmMgr::load(std::int32_t bankId, const char* fileName, bool readWhole) {
  File::CFileMgr* files = File::CFileMgr::s_singleton;
  if (files == nullptr || fileName == nullptr) return false;
  File::CFileRef file;
  files->open(file, fileName, File::CFileMgr::kDefaultRouteRequest, 1, File::FILE_RING_ASYNC, 2);
  if (!file) return false;
  if (readWhole) {
    Core::Debug::CDeveProfiler::begin("CGraAnmMgr::load(file load)", false);
    file->wait();
    const bool loaded = file->load(File::FILE_RING_SYNC, true, nullptr, nullptr, nullptr);
    file->wait();
    Core::Debug::CDeveProfiler::end("CGraAnmMgr::load(file load)");
    if (!loaded || file->status() < 0 || file->buffer() == nullptr) {
      Core::debugPrintf("Mirrow: bank %d (%s) could not be read\n", static_cast<int>(bankId), fileName);
      return false;
    }
  }
  return loadFile(bankId, file);
}

bool CGraAnmMgr::loadFile(std::int32_t bankId, const File::CFileRef& file) {
  if (!file) return false;
  Core::Debug::CDeveProfiler::begin("CGraAnmMgr::load(expand)", false);
  auto bank = std::make_unique<CGraAnmDatBank>(file);
  Core::Debug::CDeveProfiler::end("CGraAnmMgr::load(expand)");
  if (!bank->ok()) {
    Core::debugPrintf("Mirrow: bank %d (%s) refused: %s\n", static_cast<int>(bankId), file->name(),
                      bank->error().c_str());
    return false;
  }
  if (banks_.count(bankId) != 0 && banks_[bankId] != nullptr) unload(bankId);
  banks_[bankId] = std::move(bank);
  files_[bankId] = file;
  return true;
}

bool CGraAnmMgr::loadImage(std::int32_t bankId, const void* image, std::uint32_t size) {
  auto bank = std::make_unique<CGraAnmDatBank>(image, size, true);
  if (!bank->ok()) return false;
  if (banks_.count(bankId) != 0 && banks_[bankId] != nullptr) unload(bankId);
  banks_[bankId] = std::move(bank);
  files_.erase(bankId);
  return true;
}

bool CGraAnmMgr::isLoaded(std::int32_t bankId) { return banks_[bankId] != nullptr; }

void CGraAnmMgr::unload(std::int32_t bankId) {
  const auto found = banks_.find(bankId);
  if (found == banks_.end() || found->second == nullptr) return;
  // A player still bound to this bank would keep pointers into it: it loses its set instead.
  for (CGraAnmPlayer* p = active_.next_; p != &active_; p = p->next_) {
    if (p->bank_ == found->second.get()) {
      p->setHolder_.reset();
      p->set_ = nullptr;
      p->pSeq_ = nullptr;
      p->bank_ = nullptr;
      p->pAnmINfo_.clear();
      p->rqCount_ = 0;
      p->mtxPlusCnt_ = 0;
    }
  }
  banks_.erase(found);
  const auto file = files_.find(bankId);
  if (file != files_.end()) files_.erase(file);
}

const File::CFileRef& CGraAnmMgr::file(std::int32_t bankId) const {
  static const File::CFileRef kNone;
  const auto found = files_.find(bankId);
  return found != files_.end() ? found->second : kNone;
}

CGraAnmDatBank* CGraAnmMgr::bank(std::int32_t bankId) const {
  const auto found = banks_.find(bankId);
  return found != banks_.end() ? found->second.get() : nullptr;
}

CGraAnmRes* CGraAnmMgr::getResource(std::int32_t bankId, std::int32_t index) const {
  CGraAnmDatBank* b = bank(bankId);
  return b != nullptr && index >= 0 ? b->resource(index) : nullptr;
}

std::shared_ptr<CGraAnmResHolder> CGraAnmMgr::holdResource(std::int32_t bankId, CGraAnmRes* resource) {
  CGraAnmDatBank* b = bank(bankId);
  return b != nullptr ? b->holder(resource) : nullptr;
}

CGraAnmRes* CGraAnmMgr::findResource(std::int32_t bankId, AnmTag name) const {
  CGraAnmDatBank* b = bank(bankId);
  return b != nullptr ? b->findResource(name) : nullptr;
}

CGraAnmPlayerRef& CGraAnmMgr::getPlayer(CGraAnmPlayerRef& out, std::int32_t bankId, const char* setName) {
  out.reset();
  CGraAnmPlayer* pPlay = free_.next_ != &free_ ? free_.next_ : nullptr;
  DOVK_ASSERT_TEXT(pPlay != nullptr, "pPlay!=NULL");
  if (pPlay == nullptr) return out;
  unlink(pPlay);
  pushFront(active_, pPlay);
  snapshotValid_ = false;
  out.adopt(pPlay);
  CGraAnmPlayer::retain(pPlay);
  pPlay->reset();
  pPlay->bind(bankId, setName);
  return out;
}

void CGraAnmMgr::returnPlayer(CGraAnmPlayer* player) {
  if (player == nullptr || g_engineQuitFlag) return;
  player->reset();
  unlink(player);
  pushFront(free_, player);
  snapshotValid_ = false;
}

// ---- module ----

namespace {
std::uint32_t g_updateCount = 0;
}  // namespace

int initialize(const CGraAnmInitParam* param) {
  Core::printLogHeader("Mirrow", "initialize", true);
  const CGraAnmInitParam defaults;
  const CGraAnmInitParam& p = param != nullptr ? *param : defaults;
  CGraAnmHitArea::initPool();
  CGraAnmMgr::create(p.workSize, p.playerCount, p.unused);
  if (Core::Debug::CDeveMenuMgr::s_singleton != nullptr)
    Core::Debug::CDeveMenuMgr::s_singleton->addPage(new CGraAnmInfoMenu());
  g_updateCount = 0;
  Core::printLogFooter();
  return 0;
}

int terminate() {
  CGraAnmMgr::release();
  CGraAnmHitArea::termPool();
  return 0;
}

std::uint32_t updateCount() { return g_updateCount; }

void update() {
  ++g_updateCount;
  resetScratch();
  if (CGraAnmMgr::s_singleton != nullptr) CGraAnmMgr::s_singleton->updateResources();
}

}  // namespace Dovk::Mirrow
