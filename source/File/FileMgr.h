#pragma once
// The file manager: a pool of reference-counted file objects and three rings of queued file
// commands. The pool holds at most the count given at creation; its objects (each with its mutex)
// are made kFileChunk at a time as files are opened, so a game that keeps a few dozen files open
// makes a few dozen. Objects whose last reference went are put on a list as they go and given
// back by the next per-frame update, which looks at nothing else. Request operations (open, seekRq, readRq,
// readCacheRq, callbackRegistRq, closeRq) only queue commands; the dispatcher executes them later, one at a time in the
// whole manager, on whichever thread runs it:
//   ring 0 ("async") and ring 2 ("async high"): the checker thread "FileMgr_CheckerThread", or a
//     requesting thread that finds the dispatcher idle;
//   ring 1 ("sync high"): inside update, i.e. the main thread once per frame, or the thread
//     waiting in CFile::wait.
// The checker is woken ("FileMgr_EvtFlag") only for commands of rings 0 and 2 that the requesting
// thread's own pass left: a ring-1 request completes without waking another thread.
// Callbacks of rings 0 and 2 run on the main thread (the thread that created the manager: inside
// the per-frame update, or inside CFile::wait there) unless the request asked for the executing
// thread (direct); callbacks of ring 1 run on the thread that executes them. A forwarded callback
// counts as a command of its file until it has run, so the file stays busy until then.
//
// Locks and their order (a lock is only ever taken while holding locks to its left):
//   a ring's mutex -> the list mutex -> the forwarded-callback mutex;
//   a file's own mutex (reference count) is taken with nothing else below it.
// No thread holds two ring mutexes at once, and no command is executed, no callback called and
// no file reference dropped while a ring mutex is held: the dispatcher takes the next command out
// under the ring's mutex, runs it without locks, then retires its slot under the ring's mutex.
// Callbacks forwarded from rings 0 and 2 to the main thread go through their own queue under
// their own mutex, not through ring 1, so a completion on the checker thread never waits for
// ring 1's mutex while the main thread, inside ring 1, waits for ring 0's: that cycle cannot
// form. Who executes is decided by the busy flag, taken only by trying, never by waiting.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "platform/kernel/ThreadOwner.h"
#include "source/Core/Thread.h"
#include "source/File/File.h"

namespace Dovk::File {

class CArchiveRef;
class CFileTrans;
class CFileMgrInfoMenu;

// Command types of a ring slot.
enum EFileCommand : std::int32_t {
  FILE_CMD_NONE = 0,
  FILE_CMD_OPEN = 1,
  FILE_CMD_SEEK = 2,
  FILE_CMD_READ_CACHE = 3,
  FILE_CMD_READ = 4,
  FILE_CMD_WRITE = 5,
  FILE_CMD_CLOSE = 6,
  FILE_CMD_CALLBACK_ONLY = 7,
  FILE_CMD_CALLBACK = 8,
  FILE_CMD_CANCELLED = 10,
};

// Rings by number.
enum EFileRing : std::int32_t { FILE_RING_ASYNC = 0, FILE_RING_SYNC = 1, FILE_RING_ASYNC_HIGH = 2 };
// Open modes: 1 and 8 read, 2 writes (the file is created or emptied), 4 reads and writes; any
// other value reads.
enum EFileMode : std::int32_t {
  FILE_MODE_READ = 1,
  FILE_MODE_WRITE = 2,
  FILE_MODE_READ_WRITE = 4,
  FILE_MODE_READ_ALSO = 8
};

// One ring slot. The file reference is held from queueing until the slot is retired (a cancelled
// command drops it at once and keeps a null file).
struct SFileCommand {
  CFile* file = nullptr;
  std::int32_t type = FILE_CMD_NONE;
  std::int32_t route = 0;
  std::int32_t mode = 0;
  std::uint64_t position = 0;
  std::uint32_t size = 0;
  std::int32_t ringMask = 7;
  void* destination = nullptr;
  FileCallback callback = nullptr;
  void* argument = nullptr;
  bool direct = false;
  std::int32_t skip = 0;  // read-cache: following commands of the file to cancel on a hit
};

// An entry of a mounted archive. Names are lower case; a hashed mount compares hashes first.
struct SMountEntry {
  char name[48];
  std::uint32_t hashLow;
  std::uint32_t hashHigh;
  std::uint32_t storedSize;
  std::uint32_t unpackedSize;  // differs from storedSize for a packed member
  std::uint64_t position;      // of the member's data in the archive file
};

class CFileMgr {
 public:
  static constexpr std::uint32_t kRingSize = 4096;
  static constexpr int kRingCount = 3;
  static constexpr std::int32_t kDefaultFileCount = 1024;
  static constexpr std::int32_t kFileChunk = 32;
  static constexpr std::int32_t kDefaultRouteRequest = 5;
  static constexpr std::uint32_t kPathSize = 768;

  static CFileMgr* s_singleton;
  static void create(std::int32_t fileCount);
  static void release();

  explicit CFileMgr(std::int32_t fileCount);
  // Stops the checker thread, drops every queued command's reference, closes all descriptors.
  ~CFileMgr();
  CFileMgr(const CFileMgr&) = delete;
  CFileMgr& operator=(const CFileMgr&) = delete;

  // Starts "FileMgr_CheckerThread". Called once by Dovk::File::initialize.
  void startChecker();

  // Opens a file: route 5 means the default route; mode 1 and 8 read, 2 writes (created with mode
  // 0644 or emptied), 4 reads and writes, anything else reads; cacheMode 0 and 1 let the file cache
  // serve reads. On ring 1 the open has run when the call returns. out is null when no file
  // object is free or the file is missing ("ファイル準備できなかった---------------!!!!(%s)\n").
  // Only a regular file is opened, and the open never waits on what is under the name (a FIFO
  // swapped in after the look would hold it): anything else fails the open (status -1).
  CFileRef& open(CFileRef& out, const char* path, std::int32_t route, std::int32_t mode, std::int32_t ring,
                 std::int32_t cacheMode);
  // Queues a seek. exclusive: once it has run only this ring is served until the ring's next
  // command completes, so the following read runs without other rings' commands in between.
  bool seekRq(const CFileRef& file, std::uint32_t position, std::int32_t ring, FileCallback callback, void* argument,
              bool direct, bool exclusive);
  bool readRq(const CFileRef& file, std::uint32_t size, void* destination, std::int32_t ring, FileCallback callback,
              void* argument, bool direct);
  // Queues a read-cache command and holds the ring until skip more requests of the file are queued
  // on it; on a cache hit the next skip commands of the file on that ring are cancelled.
  bool readCacheRq(const CFileRef& file, std::uint32_t offset, std::uint32_t size, void* destination, std::int32_t ring,
                   std::int32_t skip);
  // Queues a callback that runs once the file's earlier commands on the ring have run. A null
  // callback queues nothing.
  bool callbackRegistRq(const CFileRef& file, std::int32_t ring, FileCallback callback, void* argument, bool direct);
  // Cancels every queued command of the file (not one executing now), and the callbacks of its
  // completed commands still waiting for the main thread, and queues its close on ring 0. An
  // archive member just becomes closed. False when ring 0 had no room for the close.
  bool closeRq(const CFileRef& file);
  // Clears this callback from every queued command and forwarded callback of the file.
  void cancelCallbacks(const CFileRef& file, FileCallback callback);
  // Opens a file (cache mode 2) and starts reading it whole as an archive; out is null when the
  // file is missing, else it holds the caller's reference. Defined with CArchive.
  CArchiveRef& openArchive(CArchiveRef& out, const char* path, std::int32_t route, std::int32_t mode,
                           std::int32_t ring);
  // A file object for data already in memory: copied into an owned buffer when length > 0, used
  // as it is when 0. State 10.
  CFileRef& openMemory(CFileRef& out, const void* data, std::uint32_t length);

  // Serves ring 1 (and, on the main thread, the forwarded callbacks) inside the profiler section
  // "FileMgr". perFrame (main thread, once per frame) also recycles released file objects.
  void update(bool perFrame);
  bool isBusy(const CFile* file);

  // The file-system path for a name on a route, in the calling thread's own buffer: routes 0 to 2
  // put "./" before the lower-cased name, 3 lower-cases it, 4 keeps it, 5 is the default route.
  const char* makeRoutePath(std::int32_t route, const char* name);
  // The mounted-archive entry for a name on a route: mount number x 16777216 + entry index, or -1.
  std::int32_t findMounted(const char* name, std::int32_t route);
  // The hash of a mounted lookup (lower-cased name), low word first.
  static void nameHash(const char* name, std::uint32_t* low, std::uint32_t* high);
  // Mounts an archive file for the mounted route with a table of its members (sorted here).
  // Returns the mount number, or -1 when the file cannot be opened. Main thread, before files of
  // the mounted route are opened: the mount list has no lock.
  std::int32_t mountArchive(const char* path, std::vector<SMountEntry> entries, bool hashed);

  // The host file-transfer route: while on, sizes and data come from a host over TCP. Off unless
  // switched on; the server listens on address (127.0.0.1 when null) and port. Stopping fails a
  // command that is waiting for the host.
  bool startHostRoute(const char* root, const char* address, std::uint16_t port);
  void stopHostRoute();
  CFileTrans* hostTransfer() const { return m_hostTrans; }

  // The most file objects the pool holds, and how many it has made so far (the objects of pool
  // index 0 to madeCount() - 1, which fileAt reaches).
  std::int32_t fileCount() const { return m_fileCount; }
  std::int32_t madeCount() const { return m_madeCount.load(std::memory_order_acquire); }
  CFile& fileAt(std::int32_t index);
  // Objects that can still be handed out: the free ones and those not made yet.
  std::int32_t freeCount();
  std::int32_t defaultRoute() const { return m_defaultRoute; }
  std::int32_t mountedRoute() const { return m_mountedRoute; }
  void setMountedRoute(std::int32_t route) { m_mountedRoute = route; }
  // Commands queued (not yet retired) on a ring, and the ring's counters (tests, info page).
  std::uint32_t queuedCount(std::int32_t ring);
  std::uint32_t ringWriteCount(std::int32_t ring);
  std::uint32_t ringReadCount(std::int32_t ring);
  std::int32_t totalCommands();
  // Commands of one file object still counted (queued, executing or forwarded).
  std::int32_t fileCommands(const CFile* file);
  // Tests only: the counts can drift apart only through a fault elsewhere, which isBusy must
  // survive; this sets them as such a fault would leave them.
  void setCommandCountsForTesting(const CFile* file, std::int32_t fileCommands, std::int32_t totalCommands);
  std::int32_t ringMask() const { return m_ringMask.load(); }
  bool checkerRunning() const { return m_checkerRunning.load(); }

 private:
  friend class CFile;

  struct SHold {
    const CFile* file;
    std::int32_t remaining;
  };
  struct SRing {
    SFileCommand slots[kRingSize];
    std::atomic<std::uint32_t> writeCount{0};
    std::atomic<std::uint32_t> readCount{0};
    std::int32_t writing = 0;  // requests being written into the ring ("*pChecker == 0")
    // Requests still to come, per file, before the ring is served: each read-cache request adds
    // its file's skip count and only that file's later requests lower it, so the groups of two
    // requesters queued on one ring at the same time do not release each other.
    std::vector<SHold> holds;
    std::atomic<std::size_t> holdCount{0};  // holds.size(), written under the mutex, read without it
    std::int32_t executing = -1;            // slot executing now
    Core::CMutex mutex{"LW_NO_NAME"};
  };
  struct SForwarded {
    CFile* file;  // holds one reference
    FileCallback callback;
    void* argument;
  };
  struct SMount {
    std::int32_t descriptor;
    bool hashed;
    std::vector<SMountEntry> entries;
  };
  // The mount and the member a mounted-archive entry number (see findMounted) names.
  SMount& mountOf(std::int32_t entry) { return m_mounts[static_cast<std::size_t>(entry >> 24)]; }
  const SMountEntry& mountedMember(std::int32_t entry) {
    return mountOf(entry).entries[static_cast<std::size_t>(entry & 0xFFFFFF)];
  }

  // Writes a command into a ring (retaining its file); holdAfter holds the ring for that many more
  // requests of the same file. With wake, a command of ring 0 or 2 wakes the checker; a caller
  // that runs a pass itself wakes it afterwards only for what is left (wakeCheckerIfNeeded).
  // False (and status -1 on the file) when the ring is full.
  bool queue(std::int32_t ring, SFileCommand command, std::int32_t holdAfter = 0, bool wake = true);
  // Queues the command and runs an asynchronous pass at once, waking the checker only for what
  // that pass left; false when the ring is full.
  bool queueAndRun(std::int32_t ring, const SFileCommand& command, std::int32_t holdAfter = 0);
  // A free object, making the next chunk when none is free and the pool has room. Under the list
  // mutex.
  CFile* takeFreeFile();
  void returnFreeFile(CFile* file);
  // Called by CFile::release (any thread, holding no lock) when the file's recycle flag was set:
  // the next per-frame update gives it back. Objects of no pool of this manager are left alone.
  void queueRecycle(CFile* file);
  // The count of queued and executing commands of a file object; under the list mutex.
  std::int32_t& commandCount(const CFile* file);

  bool tryBeginPass();
  void endPass();
  // One command of ring 0 or 2; false when the pass must stop (a failed read or write).
  bool serveAsync(std::int32_t ring);
  void runAsyncPass();
  void runSyncPass(bool drainForwarded);
  // Takes the command at the ring's read count and marks it executing; with onlyWhenServed, not
  // while the ring mask leaves the ring out or a hold is open.
  bool takeCommand(std::int32_t ring, SFileCommand& command, std::int32_t& slot, bool onlyWhenServed);
  // Executes a taken command, runs its callback (read again: cancelCallbacks may have cleared it)
  // and retires it. With forward, a callback not marked direct goes to the main thread instead.
  // False when a read or write failed.
  bool runTaken(std::int32_t ring, std::int32_t slot, SFileCommand& command, bool forward);
  // Executes one command without locks; false when a read or write failed.
  bool execute(std::int32_t ring, SFileCommand& command);
  void retireCommand(std::int32_t ring, std::int32_t slot, const SFileCommand& command);
  void forwardCallback(CFile* file, FileCallback callback, void* argument);
  void drainForwarded();
  // Ends the holds of the file on every ring: its remaining requests will not come.
  void dropHolds(const CFile* file);
  // Drops the forwarded callbacks of the file that have not started; returns how many (the
  // caller drops their references outside the locks).
  std::int32_t cancelForwarded(const CFile* file);
  // Cancels the next count commands of the file behind the ring's executing read-cache command.
  void cancelFollowing(std::int32_t ring, CFile* file, std::int32_t count);
  // Cancels up to limit queued commands of the file on the ring, never the one executing, under
  // the ring's lock. Returns how many: the caller drops their references outside the lock.
  std::int32_t cancelQueued(std::int32_t ring, const CFile* file, std::int32_t limit);
  void cancelSlot(SFileCommand& command);
  bool commandsRemainForChecker();
  // Sets the wake-up event when rings 0 or 2 hold commands.
  void wakeCheckerIfNeeded();
  // Host route, under the host mutex.
  bool hostFileSize(const char* name, std::uint64_t* size);
  bool hostTransfer(const SFileCommand& command);
  bool hostAnswer();
  void replaceBrokenHost();

  static unsigned checkerMain(void* self);
  void checkerLoop();

  // kFileChunk file objects and their command counts (the counts guarded by the list mutex).
  struct SFileChunk {
    CFile files[kFileChunk];
    std::int32_t commands[kFileChunk] = {};
  };

  std::int32_t m_fileCount;
  // The chunks made, in pool-index order; a pointer is written once, under the list mutex, before
  // m_madeCount counts its objects.
  std::unique_ptr<std::atomic<SFileChunk*>[]> m_chunks;
  std::atomic<std::int32_t> m_madeCount{0};
  CFile* m_freeTop = nullptr;
  std::vector<CFile*> m_recycleList;          // guarded by the list mutex
  std::atomic<bool> m_recyclePending{false};  // the list is not empty
  SRing m_rings[kRingCount];
  std::int32_t m_totalCommands = 0;  // guarded by the list mutex
  Core::CMutex m_listMutex{"LW_NO_NAME"};
  Core::CEvent m_event{"FileMgr_EvtFlag"};
  std::atomic<std::int32_t> m_ringMask{7};
  std::atomic<std::int32_t> m_executingBits{0};
  std::atomic<bool> m_busy{false};
  Core::CThread* m_checker = nullptr;
  std::atomic<bool> m_checkerRunning{false};
  std::int32_t m_defaultRoute = 1;
  std::int32_t m_mountedRoute = 1;
  std::vector<SMount> m_mounts;
  std::atomic<bool> m_hostRoute{false};
  CFileTrans* m_hostTrans = nullptr;
  Core::CMutex m_hostMutex{"LW_NO_NAME"};
  // Raised by stopHostRoute before it takes the host mutex: a command waiting for a host that may
  // never come (a replaced transfer object listens for a new one) gives the mutex up.
  std::atomic<bool> m_hostStopping{false};
  std::deque<SForwarded> m_forwarded;            // guarded by m_forwardMutex
  std::atomic<std::size_t> m_forwardedCount{0};  // its size, written under m_forwardMutex, read without it
  Core::CMutex m_forwardMutex{"LW_NO_NAME"};
  platform::ThreadOwner m_mainThread;
  CFileMgrInfoMenu* m_infoMenu = nullptr;
  bool m_infoMenuOwned = false;
};

}  // namespace Dovk::File
