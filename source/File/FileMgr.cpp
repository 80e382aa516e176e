#include "source/File/FileMgr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/kernel/Clock.h"
#include "platform/kernel/File.h"
#include "source/Core/Core.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Debug/DeveMenu.h"
#include "source/Core/Debug/DeveProfiler.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Singleton.h"
#include "source/File/FileCacheMgr.h"
#include "source/File/FileDelayFreeMgr.h"
#include "source/File/FileMgrInfoMenu.h"
#include "source/File/FileTrans.h"
#include "source/File/PackedData.h"

namespace Dovk::File {

CFileMgr* CFileMgr::s_singleton = nullptr;

namespace {

thread_local char t_routePath[CFileMgr::kPathSize];

// Ring-mask bits (which rings may be served) and executing bits, by ring number.
constexpr std::int32_t ringMaskBit(std::int32_t ring) { return ring == 0 ? 4 : ring == 1 ? 2 : 1; }
constexpr std::int32_t executingBit(std::int32_t ring) { return ring == 0 ? 1 : ring == 2 ? 2 : 4; }

// The other platform's _O_BINARY and text translation do not exist here: every mode is binary.
platform::EFileOpen openHow(std::int32_t mode) {
  switch (mode) {
    case 2: return platform::EFileOpen::kWriteCreateTruncate;
    case 4: return platform::EFileOpen::kReadWrite;
    default: return platform::EFileOpen::kRead;
  }
}

void copyName(char (&out)[CFile::kNameSize], const char* name) { std::snprintf(out, sizeof out, "%s", name); }

void lowerInto(const char* in, char* out, std::size_t outSize) {
  std::size_t i = 0;
  for (; in[i] != '\0' && i + 1 < outSize; ++i) {
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(in[i])));
  }
  out[i] = '\0';
}

// How long the host route sleeps between looks at an outstanding answer.
constexpr std::uint32_t kHostPollMilliseconds = 1;

}  // namespace

void CFileMgr::create(std::int32_t fileCount) { Core::createSingleton(s_singleton, "CFileMgr", DOVK_HERE, fileCount); }
void CFileMgr::release() { Core::releaseSingleton(s_singleton, "CFileMgr", DOVK_HERE); }

CFileMgr::CFileMgr(std::int32_t fileCount) : m_fileCount(fileCount > 0 ? fileCount : kDefaultFileCount) {
  const std::int32_t chunks = (m_fileCount + kFileChunk - 1) / kFileChunk;
  m_chunks = std::make_unique<std::atomic<SFileChunk*>[]>(static_cast<std::size_t>(chunks));
  for (std::int32_t c = 0; c < chunks; ++c) m_chunks[static_cast<std::size_t>(c)] = nullptr;
  m_event.clear();
  m_mainThread.claim();
  m_infoMenu = new CFileMgrInfoMenu;
  if (Core::Debug::CDeveMenuMgr::s_singleton != nullptr) {
    Core::Debug::CDeveMenuMgr::s_singleton->addPage(m_infoMenu);
  } else {
    m_infoMenuOwned = true;
  }
}

CFileMgr::~CFileMgr() {
  stopHostRoute();
  if (m_checker != nullptr) {
    m_checkerRunning = false;
    {
      Core::CMutexLock lock(&m_listMutex);
      m_event.set();
    }
    m_checker->wait();
    delete m_checker;
    m_checker = nullptr;
  }
  // Queued commands and forwarded callbacks die with the manager: their references are dropped
  // without the close that a last release would queue.
  for (SRing& ring : m_rings) {
    for (SFileCommand& command : ring.slots) {
      if (command.file != nullptr) {
        Core::CMutexLock lock(&command.file->m_mutex);
        --command.file->m_referenceCount;
      }
      command = SFileCommand{};
    }
  }
  for (SForwarded& forwarded : m_forwarded) {
    Core::CMutexLock lock(&forwarded.file->m_mutex);
    --forwarded.file->m_referenceCount;
  }
  m_forwarded.clear();
  m_forwardedCount = 0;
  const std::int32_t made = madeCount();
  for (std::int32_t i = 0; i < made; ++i) {
    platform::closeFile(fileAt(i).m_descriptor.exchange(-1));
    fileAt(i).reset();
  }
  for (SMount& mount : m_mounts) platform::closeFile(mount.descriptor);
  for (std::int32_t c = 0; c * kFileChunk < made; ++c) delete m_chunks[static_cast<std::size_t>(c)].load();
  if (m_infoMenuOwned) delete m_infoMenu;
}

void CFileMgr::startChecker() {
  if (m_checker != nullptr) return;
  m_checkerRunning = true;
  m_checker = Core::CThread::start(checkerMain, this, 1048576, true, "FileMgr_CheckerThread");
  if (m_checker == nullptr) m_checkerRunning = false;
}

unsigned CFileMgr::checkerMain(void* self) {
  // The thread may start before create has published the manager.
  while (s_singleton == nullptr && static_cast<CFileMgr*>(self)->m_checkerRunning) Core::sleep(100);
  static_cast<CFileMgr*>(self)->checkerLoop();
  return 0;
}

void CFileMgr::checkerLoop() {
  m_event.wait();
  while (m_checkerRunning) {
    runAsyncPass();
    {
      Core::CMutexLock lock(&m_listMutex);
      if (commandsRemainForChecker() || !m_checkerRunning) {
        m_event.set();
      } else {
        m_event.clear();
      }
    }
    m_event.wait();
    // Commands may remain that another thread is executing or that wait for their ring: give
    // that thread the processor instead of spinning.
    if (m_checkerRunning) Core::sleep(1);
  }
}

bool CFileMgr::commandsRemainForChecker() {
  return m_rings[0].writeCount.load() != m_rings[0].readCount.load() ||
         m_rings[2].writeCount.load() != m_rings[2].readCount.load();
}

void CFileMgr::wakeCheckerIfNeeded() {
  // The counts are advanced under the list mutex before this runs: empty rings need no lock.
  if (!commandsRemainForChecker()) return;
  // Under the list mutex, like the checker's own look before it waits: one of the two sees the
  // other's command.
  Core::CMutexLock lock(&m_listMutex);
  if (commandsRemainForChecker()) m_event.set();
}

CFile& CFileMgr::fileAt(std::int32_t index) {
  SFileChunk* chunk = m_chunks[static_cast<std::size_t>(index / kFileChunk)].load(std::memory_order_acquire);
  return chunk->files[index % kFileChunk];
}

std::int32_t& CFileMgr::commandCount(const CFile* file) {
  SFileChunk* chunk =
      m_chunks[static_cast<std::size_t>(file->m_poolIndex / kFileChunk)].load(std::memory_order_relaxed);
  return chunk->commands[file->m_poolIndex % kFileChunk];
}

CFile* CFileMgr::takeFreeFile() {
  Core::CMutexLock lock(&m_listMutex);
  const std::int32_t made = m_madeCount.load(std::memory_order_relaxed);
  if (m_freeTop == nullptr && made < m_fileCount) {
    auto* chunk = new SFileChunk;
    const std::int32_t count = std::min(kFileChunk, m_fileCount - made);
    // Lowest index on top, as a pool made whole would hand them out.
    for (std::int32_t i = count - 1; i >= 0; --i) {
      chunk->files[i].m_poolIndex = made + i;
      chunk->files[i].m_nextFree = m_freeTop;
      m_freeTop = &chunk->files[i];
    }
    m_chunks[static_cast<std::size_t>(made / kFileChunk)].store(chunk, std::memory_order_release);
    m_madeCount.store(made + count, std::memory_order_release);
  }
  CFile* file = m_freeTop;
  if (file != nullptr) {
    m_freeTop = file->m_nextFree;
    file->m_nextFree = nullptr;
  }
  return file;
}

void CFileMgr::queueRecycle(CFile* file) {
  const std::int32_t index = file->m_poolIndex;
  if (index < 0 || index >= madeCount() || &fileAt(index) != file) return;
  Core::CMutexLock lock(&m_listMutex);
  if (file->m_inRecycleList) return;
  file->m_inRecycleList = true;
  m_recycleList.push_back(file);
  m_recyclePending.store(true, std::memory_order_release);
}

void CFileMgr::returnFreeFile(CFile* file) {
  Core::CMutexLock lock(&m_listMutex);
  file->m_nextFree = m_freeTop;
  m_freeTop = file;
}

std::int32_t CFileMgr::freeCount() {
  Core::CMutexLock lock(&m_listMutex);
  std::int32_t count = m_fileCount - m_madeCount.load(std::memory_order_relaxed);
  for (CFile* file = m_freeTop; file != nullptr; file = file->m_nextFree) ++count;
  return count;
}

const char* CFileMgr::makeRoutePath(std::int32_t route, const char* name) {
  if (route == kDefaultRouteRequest) route = m_defaultRoute;
  if (name == nullptr) name = "";
  switch (route) {
    case 0:
    case 1:
    case 2:
      std::memcpy(t_routePath, "./", 3);
      lowerInto(name, t_routePath + 2, sizeof t_routePath - 2);
      break;
    case 3: lowerInto(name, t_routePath, sizeof t_routePath); break;
    default: {
      // Cut like the other routes when longer than the buffer (open refuses such paths first).
      const std::size_t length = std::min(std::strlen(name), sizeof t_routePath - 1);
      std::memcpy(t_routePath, name, length);
      t_routePath[length] = '\0';
      break;
    }
  }
  return t_routePath;
}

void CFileMgr::nameHash(const char* name, std::uint32_t* low, std::uint32_t* high) {
  static constexpr std::uint8_t kSeed[8] = {0x54, 0xA3, 0x8A, 0x2B, 0x36, 0x70, 0xDE, 0xEF};
  const std::size_t length = std::strlen(name);
  std::uint8_t hash[8];
  for (int i = 0; i < 8; ++i) hash[i] = static_cast<std::uint8_t>(length & 0xFF) ^ kSeed[i];
  for (std::size_t i = 0; i < length; ++i) {
    hash[i % 8] ^= static_cast<std::uint8_t>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  *low = static_cast<std::uint32_t>(hash[0]) | static_cast<std::uint32_t>(hash[1]) << 8 |
         static_cast<std::uint32_t>(hash[2]) << 16 | static_cast<std::uint32_t>(hash[3]) << 24;
  *high = static_cast<std::uint32_t>(hash[4]) | static_cast<std::uint32_t>(hash[5]) << 8 |
          static_cast<std::uint32_t>(hash[6]) << 16 | static_cast<std::uint32_t>(hash[7]) << 24;
}

std::int32_t CFileMgr::mountArchive(const char* path, std::vector<SMountEntry> entries, bool hashed) {
  const int descriptor = platform::openFile(makeRoutePath(m_mountedRoute, path), platform::EFileOpen::kRead);
  if (descriptor < 0 || m_mounts.size() >= 127) {
    platform::closeFile(descriptor);
    return -1;
  }
  for (SMountEntry& entry : entries) {
    entry.name[sizeof entry.name - 1] = '\0';
    lowerInto(entry.name, entry.name, sizeof entry.name);
    nameHash(entry.name, &entry.hashLow, &entry.hashHigh);
  }
  if (hashed) {
    std::stable_sort(entries.begin(), entries.end(), [](const SMountEntry& a, const SMountEntry& b) {
      return a.hashHigh != b.hashHigh ? a.hashHigh < b.hashHigh : a.hashLow < b.hashLow;
    });
  } else {
    std::sort(entries.begin(), entries.end(),
              [](const SMountEntry& a, const SMountEntry& b) { return std::strcmp(a.name, b.name) < 0; });
  }
  m_mounts.push_back(SMount{descriptor, hashed, std::move(entries)});
  return static_cast<std::int32_t>(m_mounts.size() - 1);
}

std::int32_t CFileMgr::findMounted(const char* name, std::int32_t route) {
  if (route == kDefaultRouteRequest) route = m_defaultRoute;
  if (route != m_mountedRoute || m_mounts.empty() || name == nullptr) return -1;
  char lower[48];
  if (std::strlen(name) >= sizeof lower) return -1;
  lowerInto(name, lower, sizeof lower);
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  nameHash(lower, &low, &high);
  for (std::size_t m = 0; m < m_mounts.size(); ++m) {
    const auto& entries = m_mounts[m].entries;
    std::size_t index = entries.size();
    if (m_mounts[m].hashed) {
      auto first = std::lower_bound(entries.begin(), entries.end(), std::make_pair(high, low),
                                    [](const SMountEntry& e, const std::pair<std::uint32_t, std::uint32_t>& key) {
                                      return e.hashHigh != key.first ? e.hashHigh < key.first : e.hashLow < key.second;
                                    });
      for (auto it = first; it != entries.end() && it->hashHigh == high && it->hashLow == low; ++it) {
        if (std::strcmp(it->name, lower) == 0) {
          index = static_cast<std::size_t>(it - entries.begin());
          break;
        }
      }
    } else {
      auto it = std::lower_bound(entries.begin(), entries.end(), lower,
                                 [](const SMountEntry& e, const char* key) { return std::strcmp(e.name, key) < 0; });
      if (it != entries.end() && std::strcmp(it->name, lower) == 0)
        index = static_cast<std::size_t>(it - entries.begin());
    }
    if (index < entries.size()) return static_cast<std::int32_t>(m * 16777216 + index);
  }
  return -1;
}

CFileRef& CFileMgr::open(CFileRef& out, const char* path, std::int32_t route, std::int32_t mode, std::int32_t ring,
                         std::int32_t cacheMode) {
  out.reset();
  if (path == nullptr || ring < 0 || ring >= kRingCount) return out;
  if (route == kDefaultRouteRequest) route = m_defaultRoute;
  // The route's path and the name are kept in buffers of kPathSize: a longer path would be cut
  // and might then name another file, so it is not found at all.
  const std::size_t prefix = route >= 0 && route <= 2 ? 2 : 0;
  if (std::strlen(path) + prefix >= kPathSize) {
    Core::debugPrintf("ファイル準備できなかった---------------!!!!(%s)\n", path);
    return out;
  }
  CFile* free = takeFreeFile();
  if (free == nullptr) return out;
  // From here a return without out drops the object's only reference and it is recycled.
  CFileRef file(free);

  if (cacheMode == 0 && (mode == 1 || mode == 4) && CFileCacheMgr::s_singleton != nullptr) {
    CFileCacheMgr::s_singleton->add(path, route);
  }

  const std::int32_t entry = findMounted(path, route);
  if (entry >= 0 && mode == 1) {
    const SMountEntry& member = mountedMember(entry);
    free->m_archiveEntry = entry;
    free->m_descriptor = -1;
    free->m_mode = 1;
    free->m_route = route;
    free->m_cacheMode = cacheMode;
    free->m_size = member.unpackedSize;
    free->m_packed = member.storedSize != member.unpackedSize;
    free->m_packedSize = member.storedSize;
    free->m_status = 0;
    copyName(free->m_name, path);
    free->m_state = CFile::STATE_OPEN;
    out = file;
    return out;
  }

  std::uint64_t size = 0;
  bool found;
  if (m_hostRoute) {
    found = hostFileSize(path, &size);
  } else {
    found = platform::statFile(makeRoutePath(route, path), &size);
  }
  if (found) {
    copyName(free->m_name, path);
  } else if (mode != 2) {
    // Names on Linux are case-sensitive: a file stored with capitals is only found as written.
    char asGiven[kPathSize];
    const int length = std::snprintf(asGiven, sizeof asGiven, "./%s", path);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof asGiven || !platform::statFile(asGiven, &size)) {
      Core::debugPrintf("ファイル準備できなかった---------------!!!!(%s)\n", asGiven);
      return out;
    }
    route = 4;
    copyName(free->m_name, asGiven);
  } else {
    size = 0;
    copyName(free->m_name, path);
  }
  // Sizes are 32-bit: a larger file is not offered rather than read cut short.
  if (size > 0xFFFFFFFFu) {
    Core::debugPrintf("ファイル準備できなかった---------------!!!!(%s)\n", path);
    return out;
  }
  free->m_size = static_cast<std::uint32_t>(size);
  free->m_descriptor = -1;
  free->m_archiveEntry = -1;
  free->m_route = route;
  free->m_mode = mode;
  free->m_cacheMode = cacheMode;
  free->m_packed = false;
  free->m_status = 0;
  free->m_state = CFile::STATE_OPEN_REQUESTED;

  SFileCommand command;
  command.file = free;
  command.type = FILE_CMD_OPEN;
  command.ringMask = 7;
  if (!queue(ring, command)) {
    // Nothing was opened: the object goes straight back to the pool, without a close that a
    // full ring 0 could refuse as well.
    free->m_state = CFile::STATE_CLOSED;
    return out;
  }
  if (ring == FILE_RING_SYNC) {
    free->wait();
  } else {
    runAsyncPass();
    wakeCheckerIfNeeded();
  }
  out = file;
  return out;
}

bool CFileMgr::queueAndRun(std::int32_t ring, const SFileCommand& command, std::int32_t holdAfter) {
  if (!queue(ring, command, holdAfter, false)) return false;
  runAsyncPass();
  wakeCheckerIfNeeded();
  return true;
}

bool CFileMgr::queue(std::int32_t ring, SFileCommand command, std::int32_t holdAfter, bool wake) {
  CFile* file = command.file;
  if (file == nullptr || ring < 0 || ring >= kRingCount) return false;
  command.route = file->m_route;
  command.mode = file->m_mode;
  SRing& r = m_rings[ring];
  Core::CMutexLock lock(&r.mutex);
  DOVK_ASSERT_TEXT(r.writing == 0, "*pChecker == 0");
  ++r.writing;
  if (r.writeCount.load() - r.readCount.load() >= kRingSize - 1) {
    --r.writing;
    // A refused request must not leave the ring held for requests that will never come, and
    // the file must not look as if its data had arrived.
    r.holds.clear();
    r.holdCount = 0;
    Core::debugPrintf("コマンドリングバッファ不足");
    file->markFailed();
    return false;
  }
  for (auto it = r.holds.begin(); it != r.holds.end(); ++it) {
    if (it->file != file) continue;
    if (--it->remaining <= 0) r.holds.erase(it);
    break;
  }
  r.holdCount = r.holds.size();
  file->retain();
  r.slots[r.writeCount.load() % kRingSize] = command;
  {
    Core::CMutexLock list(&m_listMutex);
    r.writeCount.fetch_add(1);
    ++commandCount(file);
    ++m_totalCommands;
    // The checker serves rings 0 and 2 only: ring 1 completes on the requesting or main thread.
    if (wake && ring != FILE_RING_SYNC) m_event.set();
  }
  if (holdAfter > 0) r.holds.push_back(SHold{file, holdAfter});
  r.holdCount = r.holds.size();
  --r.writing;
  return true;
}

bool CFileMgr::seekRq(const CFileRef& file, std::uint32_t position, std::int32_t ring, FileCallback callback,
                      void* argument, bool direct, bool exclusive) {
  if (!file) return false;
  SFileCommand command;
  command.file = file.get();
  command.type = FILE_CMD_SEEK;
  command.ringMask = exclusive ? ringMaskBit(ring) : 7;
  DOVK_ASSERT_TEXT(command.ringMask != 0, "continueBuf != 0");
  command.position = position;
  const std::int32_t entry = file->m_archiveEntry;
  if (entry >= 0) {
    command.position += mountedMember(entry).position;
  }
  command.callback = callback;
  command.argument = argument;
  command.direct = direct;
  return queueAndRun(ring, command);
}

bool CFileMgr::readRq(const CFileRef& file, std::uint32_t size, void* destination, std::int32_t ring,
                      FileCallback callback, void* argument, bool direct) {
  if (!file) return false;
  SFileCommand command;
  command.file = file.get();
  command.type = FILE_CMD_READ;
  command.size = size;
  command.destination = destination;
  command.callback = callback;
  command.argument = argument;
  command.direct = direct;
  return queue(ring, command);
}

bool CFileMgr::readCacheRq(const CFileRef& file, std::uint32_t offset, std::uint32_t size, void* destination,
                           std::int32_t ring, std::int32_t skip) {
  if (!file) return false;
  SFileCommand command;
  command.file = file.get();
  command.type = FILE_CMD_READ_CACHE;
  command.position = offset;
  command.size = size;
  command.destination = destination;
  command.skip = skip;
  return queueAndRun(ring, command, skip > 0 ? skip : 0);
}

bool CFileMgr::callbackRegistRq(const CFileRef& file, std::int32_t ring, FileCallback callback, void* argument,
                                bool direct) {
  if (!file || callback == nullptr) return false;
  SFileCommand command;
  command.file = file.get();
  command.type = FILE_CMD_CALLBACK;
  command.callback = callback;
  command.argument = argument;
  command.direct = direct;
  return queueAndRun(ring, command);
}

void CFileMgr::cancelSlot(SFileCommand& command) {
  // A packed read owns its decode record and packed buffer until its callback runs.
  if (command.callback == decodeLoadedCallback && command.argument != nullptr) {
    auto* record = static_cast<SDecodeRecord*>(command.argument);
    delayFree(const_cast<void*>(record->packed));
    delayFree(record);
  }
  {
    Core::CMutexLock list(&m_listMutex);
    --commandCount(command.file);
    --m_totalCommands;
  }
  command.type = FILE_CMD_CANCELLED;
  command.callback = nullptr;
  command.argument = nullptr;
  command.file = nullptr;
  // A cancelled exclusive seek must not keep the other rings waiting.
  command.ringMask = 7;
}

bool CFileMgr::closeRq(const CFileRef& file) {
  if (!file) return false;
  CFile* target = file.get();
  dropHolds(target);
  if (target->m_archiveEntry >= 0) {
    target->m_state = CFile::STATE_CLOSED;
    return true;
  }
  // The caller's reference keeps the file alive while the cancelled commands drop theirs.
  std::int32_t dropped = 0;
  for (std::int32_t ring : {0, 1, 2}) dropped += cancelQueued(ring, target, INT32_MAX);
  // A callback forwarded to the main thread stands for a command queued on ring 1: it goes too.
  dropped += cancelForwarded(target);
  SFileCommand close;
  close.file = target;
  close.type = FILE_CMD_CLOSE;
  // The state changes before the close becomes visible: once queued, another thread may execute
  // it at once, and its closed state must not be overwritten afterwards.
  const std::int32_t previous = target->m_state.exchange(CFile::STATE_CLOSE_REQUESTED);
  const bool queued = queue(FILE_RING_ASYNC, close, 0, false);
  if (!queued) target->m_state = previous;
  for (std::int32_t i = 0; i < dropped; ++i) target->release();
  if (queued) {
    runAsyncPass();
    wakeCheckerIfNeeded();
  }
  return queued;
}

void CFileMgr::cancelCallbacks(const CFileRef& file, FileCallback callback) {
  if (!file || callback == nullptr) return;
  for (SRing& r : m_rings) {
    Core::CMutexLock lock(&r.mutex);
    for (std::uint32_t count = r.readCount.load(); count != r.writeCount.load(); ++count) {
      SFileCommand& command = r.slots[count % kRingSize];
      if (command.file == file.get() && command.callback == callback) {
        command.callback = nullptr;
        command.argument = nullptr;
      }
    }
  }
  Core::CMutexLock lock(&m_forwardMutex);
  for (SForwarded& forwarded : m_forwarded) {
    if (forwarded.file == file.get() && forwarded.callback == callback) {
      forwarded.callback = nullptr;
      forwarded.argument = nullptr;
    }
  }
}

CFileRef& CFileMgr::openMemory(CFileRef& out, const void* data, std::uint32_t length) {
  out.reset();
  CFile* free = takeFreeFile();
  if (free == nullptr) return out;
  CFileRef file(free);
  if (length > 0) {
    void* copy = cv::memory::alloc(length, 16);
    if (copy == nullptr) return out;
    std::memcpy(copy, data, length);
    free->m_buffer = copy;
    free->m_ownedBuffer = true;
  } else {
    free->m_buffer = const_cast<void*>(data);
    free->m_ownedBuffer = false;
  }
  free->m_memoryLength = length;
  free->m_descriptor = -1;
  free->m_archiveEntry = -1;
  free->m_status = 0;
  free->m_state = CFile::STATE_IN_MEMORY;
  out = file;
  return out;
}

bool CFileMgr::tryBeginPass() {
  bool expected = false;
  return m_busy.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

void CFileMgr::endPass() { m_busy.store(false, std::memory_order_release); }

bool CFileMgr::takeCommand(std::int32_t ring, SFileCommand& command, std::int32_t& slot, bool onlyWhenServed) {
  SRing& r = m_rings[ring];
  // An empty ring needs no lock: a command queued after this look waits for the next pass, as it
  // would had it come after the lock.
  if (r.readCount.load() == r.writeCount.load()) return false;
  Core::CMutexLock lock(&r.mutex);
  if (r.readCount.load() == r.writeCount.load()) return false;
  // Checked under the same lock as the take: a read-cache request that raises the hold between a
  // check and the take would otherwise run before the commands it may skip are queued.
  if (onlyWhenServed && ((m_ringMask.load() & ringMaskBit(ring)) == 0 || !r.holds.empty())) return false;
  slot = static_cast<std::int32_t>(r.readCount.load() % kRingSize);
  command = r.slots[slot];
  r.executing = slot;
  m_executingBits.fetch_or(executingBit(ring));
  return true;
}

void CFileMgr::runAsyncPass() {
  // Nothing queued for these rings: the pass would do nothing, so it does not take the
  // dispatcher away from a ring-1 pass either.
  if (!commandsRemainForChecker()) return;
  if (!tryBeginPass()) return;
  if (serveAsync(FILE_RING_ASYNC_HIGH)) serveAsync(FILE_RING_ASYNC);
  endPass();
}

bool CFileMgr::serveAsync(std::int32_t ring) {
  SFileCommand command;
  std::int32_t slot = -1;
  if (!takeCommand(ring, command, slot, true)) return true;
  return runTaken(ring, slot, command, true);
}

bool CFileMgr::runTaken(std::int32_t ring, std::int32_t slot, SFileCommand& command, bool forward) {
  SRing& r = m_rings[ring];
  const bool ok = execute(ring, command);
  FileCallback callback = nullptr;
  void* argument = nullptr;
  // cancelCallbacks may have cleared the callback while the command ran (it never sets one).
  if (command.callback != nullptr) {
    Core::CMutexLock lock(&r.mutex);
    callback = r.slots[slot].callback;
    argument = r.slots[slot].argument;
  }
  if (callback != nullptr && command.file != nullptr) {
    if (forward && !command.direct) {
      forwardCallback(command.file, callback, argument);
    } else {
      callback(argument);
    }
  }
  retireCommand(ring, slot, command);
  return ok;
}

void CFileMgr::runSyncPass(bool drainForwarded) {
  if (!tryBeginPass()) {
    if (drainForwarded) this->drainForwarded();
    return;
  }
  SRing& r = m_rings[FILE_RING_SYNC];
  std::uint32_t due = 0;
  {
    Core::CMutexLock lock(&r.mutex);
    if ((m_ringMask.load() & ringMaskBit(FILE_RING_SYNC)) != 0 && r.holds.empty()) {
      due = r.writeCount.load() - r.readCount.load();
    }
  }
  // Only the commands queued before the pass began: those queued by its callbacks wait for the
  // next pass.
  for (std::uint32_t i = 0; i < due; ++i) {
    SFileCommand command;
    std::int32_t slot = -1;
    if (!takeCommand(FILE_RING_SYNC, command, slot, false)) break;
    runTaken(FILE_RING_SYNC, slot, command, false);
  }
  endPass();
  // Forwarded callbacks are no file I/O: they run even when another thread is executing a
  // command, so a long read on the checker thread does not hold them back for frames.
  if (drainForwarded) this->drainForwarded();
}

void CFileMgr::retireCommand(std::int32_t ring, std::int32_t slot, const SFileCommand& command) {
  SRing& r = m_rings[ring];
  CFile* file = nullptr;
  {
    Core::CMutexLock lock(&r.mutex);
    file = r.slots[slot].file;
    {
      Core::CMutexLock list(&m_listMutex);
      if (file != nullptr) {
        --commandCount(file);
        --m_totalCommands;
      }
      m_ringMask = command.ringMask;
      r.slots[slot] = SFileCommand{};
      r.executing = -1;
      r.readCount.fetch_add(1);
      // An empty ring starts its counts again below the ring size.
      if (r.readCount.load() == r.writeCount.load()) {
        r.readCount = r.readCount.load() % kRingSize;
        r.writeCount = r.writeCount.load() % kRingSize;
      }
    }
  }
  m_executingBits.fetch_and(~executingBit(ring));
  // Dropped outside every lock: a last release may queue a close.
  if (file != nullptr) file->release();
}

void CFileMgr::forwardCallback(CFile* file, FileCallback callback, void* argument) {
  file->retain();
  {
    Core::CMutexLock list(&m_listMutex);
    ++commandCount(file);
    ++m_totalCommands;
  }
  Core::CMutexLock lock(&m_forwardMutex);
  m_forwarded.push_back(SForwarded{file, callback, argument});
  m_forwardedCount = m_forwarded.size();
}

void CFileMgr::drainForwarded() {
  if (m_forwardedCount.load() == 0) return;
  std::size_t due;
  {
    Core::CMutexLock lock(&m_forwardMutex);
    due = m_forwarded.size();
  }
  for (std::size_t i = 0; i < due; ++i) {
    SForwarded forwarded;
    {
      Core::CMutexLock lock(&m_forwardMutex);
      if (m_forwarded.empty()) break;
      forwarded = m_forwarded.front();
      m_forwarded.pop_front();
      m_forwardedCount = m_forwarded.size();
    }
    if (forwarded.callback != nullptr) forwarded.callback(forwarded.argument);
    {
      Core::CMutexLock list(&m_listMutex);
      --commandCount(forwarded.file);
      --m_totalCommands;
    }
    forwarded.file->release();
  }
}

void CFileMgr::dropHolds(const CFile* file) {
  for (SRing& r : m_rings) {
    if (r.holdCount.load() == 0) continue;
    Core::CMutexLock lock(&r.mutex);
    std::erase_if(r.holds, [file](const SHold& hold) { return hold.file == file; });
    r.holdCount = r.holds.size();
  }
}

std::int32_t CFileMgr::cancelForwarded(const CFile* file) {
  std::int32_t dropped = 0;
  if (m_forwardedCount.load() == 0) return 0;
  {
    Core::CMutexLock lock(&m_forwardMutex);
    for (auto it = m_forwarded.begin(); it != m_forwarded.end();) {
      if (it->file == file) {
        it = m_forwarded.erase(it);
        ++dropped;
      } else {
        ++it;
      }
    }
    m_forwardedCount = m_forwarded.size();
  }
  if (dropped > 0) {
    // The list mutex comes before the forwarded-callback mutex: the counts are lowered after it.
    Core::CMutexLock list(&m_listMutex);
    commandCount(file) -= dropped;
    m_totalCommands -= dropped;
  }
  return dropped;
}

std::int32_t CFileMgr::cancelQueued(std::int32_t ring, const CFile* file, std::int32_t limit) {
  SRing& r = m_rings[ring];
  // An empty ring holds nothing to cancel (a command queued after this look would have come
  // after the lock as well).
  if (r.readCount.load() == r.writeCount.load()) return 0;
  Core::CMutexLock lock(&r.mutex);
  std::int32_t dropped = 0;
  for (std::uint32_t at = r.readCount.load(); at != r.writeCount.load() && dropped < limit; ++at) {
    const std::int32_t slot = static_cast<std::int32_t>(at % kRingSize);
    SFileCommand& command = r.slots[slot];
    if (command.file != file || slot == r.executing) continue;
    cancelSlot(command);
    ++dropped;
  }
  return dropped;
}

void CFileMgr::cancelFollowing(std::int32_t ring, CFile* file, std::int32_t count) {
  // The read-cache command itself is the one executing, at the ring's read count.
  const std::int32_t dropped = cancelQueued(ring, file, count);
  for (std::int32_t i = 0; i < dropped; ++i) file->release();
}

bool CFileMgr::execute(std::int32_t ring, SFileCommand& command) {
  CFile* file = command.file;
  if (file == nullptr) return true;  // cancelled: its reference is already gone
  switch (command.type) {
    case FILE_CMD_OPEN: {
      const int descriptor = platform::openFile(makeRoutePath(command.route, file->m_name), openHow(command.mode));
      file->m_descriptor = descriptor;
      if (descriptor < 0 && !m_hostRoute) file->markFailed();
      file->m_state = CFile::STATE_OPEN;
      return true;
    }
    case FILE_CMD_SEEK: file->m_position = command.position; return true;
    case FILE_CMD_READ_CACHE:
      if (CFileCacheMgr::s_singleton != nullptr &&
          CFileCacheMgr::s_singleton->read(file->m_name, command.route, static_cast<std::uint32_t>(command.position),
                                           command.size, command.destination)) {
        cancelFollowing(ring, file, command.skip);
      }
      return true;
    case FILE_CMD_READ:
    case FILE_CMD_WRITE: {
      bool ok;
      if (m_hostRoute) {
        ok = hostTransfer(command);
      } else {
        int descriptor = file->m_descriptor;
        if (file->m_archiveEntry >= 0) descriptor = mountOf(file->m_archiveEntry).descriptor;
        // Reads do not need the descriptor's position: one call instead of a seek and a read.
        ok = command.type == FILE_CMD_READ
                 ? platform::readFileAt(descriptor, file->m_position, command.destination, command.size)
                 : platform::seekFile(descriptor, file->m_position) &&
                       platform::writeFile(descriptor, command.destination, command.size);
      }
      file->m_status = ok ? 0 : -1;
      if (!ok && ring == FILE_RING_ASYNC_HIGH) Core::debugPrintf("Ioライブラリの関数に失敗\n");
      return ok;
    }
    case FILE_CMD_CLOSE:
      file->m_state = CFile::STATE_CLOSED;
      platform::closeFile(file->m_descriptor.exchange(-1));
      return true;
    case FILE_CMD_CALLBACK:
    case FILE_CMD_CALLBACK_ONLY:
    case FILE_CMD_CANCELLED: return true;
    default: DOVK_BAD_ROUTE(); return true;
  }
}

void CFileMgr::update(bool perFrame) {
  Core::Debug::CDeveProfileScope scope("FileMgr");
  runSyncPass(perFrame || m_mainThread.isCurrent());
  // Only commands of rings 0 and 2 are the checker's: ring 1 and forwarded callbacks are served here.
  wakeCheckerIfNeeded();
  if (!perFrame || !m_recyclePending.load(std::memory_order_acquire)) return;
  std::vector<CFile*> due;
  {
    Core::CMutexLock lock(&m_listMutex);
    due.swap(m_recycleList);
    for (CFile* file : due) file->m_inRecycleList = false;
    m_recyclePending.store(false, std::memory_order_relaxed);
  }
  for (CFile* file : due) {
    // Taken up again since its last release (its flag was cleared): not this object's turn.
    if (!file->m_recycle.load()) continue;
    file->reset();
    returnFreeFile(file);
  }
}

bool CFileMgr::isBusy(const CFile* file) {
  if (file == nullptr) return false;
  Core::CMutexLock list(&m_listMutex);
  std::int32_t& count = commandCount(file);
  if (count > 0 && m_totalCommands == 0) count = 0;
  return count > 0;
}

std::uint32_t CFileMgr::queuedCount(std::int32_t ring) {
  SRing& r = m_rings[ring];
  Core::CMutexLock lock(&r.mutex);
  return r.writeCount.load() - r.readCount.load();
}

std::uint32_t CFileMgr::ringWriteCount(std::int32_t ring) { return m_rings[ring].writeCount.load(); }
std::uint32_t CFileMgr::ringReadCount(std::int32_t ring) { return m_rings[ring].readCount.load(); }

std::int32_t CFileMgr::totalCommands() {
  Core::CMutexLock list(&m_listMutex);
  return m_totalCommands;
}

std::int32_t CFileMgr::fileCommands(const CFile* file) {
  Core::CMutexLock list(&m_listMutex);
  return commandCount(file);
}

void CFileMgr::setCommandCountsForTesting(const CFile* file, std::int32_t fileCommands, std::int32_t totalCommands) {
  Core::CMutexLock list(&m_listMutex);
  commandCount(file) = fileCommands;
  m_totalCommands = totalCommands;
}

// ---- host route -------------------------------------------------------------------------------

bool CFileMgr::startHostRoute(const char* root, const char* address, std::uint16_t port) {
  Core::CMutexLock lock(&m_hostMutex);
  if (m_hostTrans != nullptr) return false;
  m_hostTrans = new CFileTrans(root, address, port);
  if (!m_hostTrans->start()) {
    delete m_hostTrans;
    m_hostTrans = nullptr;
    return false;
  }
  m_hostRoute = true;
  return true;
}

void CFileMgr::stopHostRoute() {
  m_hostStopping = true;
  Core::CMutexLock lock(&m_hostMutex);
  m_hostRoute = false;
  delete m_hostTrans;
  m_hostTrans = nullptr;
  m_hostStopping = false;
}

bool CFileMgr::hostAnswer() {
  // The host is a person's tool on another computer: wait for it, but not past the quit or the
  // end of the route.
  while (!m_hostTrans->done() && !m_hostTrans->broken() && !g_engineQuitFlag && !m_hostStopping) {
    platform::sleepMilliseconds(kHostPollMilliseconds);
  }
  return m_hostTrans->done() && !m_hostTrans->broken();
}

void CFileMgr::replaceBrokenHost() {
  // A lost connection: a new transfer object for the same root serves the next commands.
  auto* fresh = new CFileTrans(m_hostTrans->root(), m_hostTrans->listenAddress(), m_hostTrans->port());
  delete m_hostTrans;
  m_hostTrans = fresh;
  if (!m_hostTrans->start()) Core::debugPrintf("file transfer: the host route could not listen again\n");
}

bool CFileMgr::hostFileSize(const char* name, std::uint64_t* size) {
  Core::CMutexLock lock(&m_hostMutex);
  if (m_hostTrans == nullptr) return false;
  if (m_hostTrans->broken()) {
    replaceBrokenHost();
    return false;
  }
  if (m_hostTrans->requestRead(name, 0, 0, true) < 0 || !hostAnswer()) return false;
  const std::int32_t fileSize = m_hostTrans->fileSize();
  if (fileSize <= 0) return false;
  *size = static_cast<std::uint32_t>(fileSize);
  return true;
}

bool CFileMgr::hostTransfer(const SFileCommand& command) {
  Core::CMutexLock lock(&m_hostMutex);
  if (m_hostTrans == nullptr) return false;
  if (m_hostTrans->broken()) {
    replaceBrokenHost();
    return false;
  }
  CFile* file = command.file;
  const auto position = static_cast<std::uint32_t>(file->m_position.load());
  if (command.type == FILE_CMD_WRITE) {
    // The previous answer gets half a second (5000000 ticks of 100 ns).
    const std::uint64_t start = platform::queryPerformanceCounter();
    while (!m_hostTrans->done() && !m_hostTrans->broken() && platform::queryPerformanceCounter() - start < 5000000) {
      platform::sleepMilliseconds(kHostPollMilliseconds);
    }
    return m_hostTrans->requestWrite(file->m_name, command.destination, static_cast<std::int32_t>(command.size),
                                     position, 0) >= 0;
  }
  if (command.size > static_cast<std::uint32_t>(CFileTrans::kMaxAnswerLength)) return false;
  if (m_hostTrans->requestRead(file->m_name, static_cast<std::int32_t>(command.size), position, false) < 0 ||
      !hostAnswer()) {
    return false;
  }
  const std::int32_t length = m_hostTrans->dataLength();
  if (m_hostTrans->fileSize() <= 0 || length != static_cast<std::int32_t>(command.size)) return false;
  if (static_cast<std::uint32_t>(m_hostTrans->fileSize()) != file->m_size.load()) {
    file->m_size = static_cast<std::uint32_t>(m_hostTrans->fileSize());
  }
  if (length > 0) std::memcpy(command.destination, m_hostTrans->data(), static_cast<std::size_t>(length));
  return true;
}

}  // namespace Dovk::File
