#include "source/File/File.h"

#include <cstring>

#include "platform/kernel/File.h"
#include "source/Core/Core.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/File/FileCacheMgr.h"
#include "source/File/FileMgr.h"
#include "source/File/PackedData.h"

namespace Dovk::File {

namespace {
bool cacheServes(std::int32_t cacheMode) { return cacheMode == 0 || cacheMode == 1; }
}  // namespace

CFile::CFile() : m_mutex("LW_NO_NAME") {}

CFile::~CFile() = default;

void CFile::retain() {
  Core::CMutexLock lock(&m_mutex);
  ++m_referenceCount;
}

void CFile::release() {
  bool closeFirst = false;
  bool recycle = false;
  {
    Core::CMutexLock lock(&m_mutex);
    if (m_referenceCount <= 0) {
      DOVK_ASSERT_TEXT(false, "m_referenceCount > 0");
      return;
    }
    if (--m_referenceCount > 0) return;
    const std::int32_t state = m_state.load();
    if (state == STATE_CLOSED || state == STATE_IN_MEMORY) {
      m_recycle = true;
      recycle = true;
    } else if (state == STATE_OPEN_REQUESTED || state == STATE_OPEN) {
      // Retained again: the close command takes over and recycles the object when it is done.
      m_referenceCount = 1;
      closeFirst = true;
    }
  }
  // The file's mutex is taken with nothing below it: the manager's list is joined after it.
  if (recycle && CFileMgr::s_singleton != nullptr) CFileMgr::s_singleton->queueRecycle(this);
  if (!closeFirst) return;
  bool queued = false;
  if (CFileMgr::s_singleton != nullptr) {
    CFileRef self(this);
    queued = CFileMgr::s_singleton->closeRq(self);
  }
  if (queued) {
    release();
    return;
  }
  // No manager, or ring 0 full. At a count of 0 no command of the file is queued or executing
  // (each holds a reference), so it is closed here and recycled by the next per-frame update
  // rather than released into a loop or left holding its pool slot and descriptor.
  platform::closeFile(m_descriptor.exchange(-1));
  m_state = STATE_CLOSED;
  {
    Core::CMutexLock lock(&m_mutex);
    m_referenceCount = 0;
    m_recycle = true;
  }
  if (CFileMgr::s_singleton != nullptr) CFileMgr::s_singleton->queueRecycle(this);
}

std::int32_t CFile::referenceCount() {
  Core::CMutexLock lock(&m_mutex);
  return m_referenceCount;
}

bool CFile::isBusy() {
  if (m_state.load() == STATE_CLOSED || CFileMgr::s_singleton == nullptr) return false;
  return CFileMgr::s_singleton->isBusy(this);
}

void CFile::wait() {
  CFileMgr* manager = CFileMgr::s_singleton;
  if (manager == nullptr) return;
  // Looks first: a ring-1 request is served by this very update, without giving up the processor.
  while (m_state.load() != STATE_CLOSED) {
    manager->update(false);
    if (!manager->isBusy(this) || g_engineQuitFlag) break;
    Core::sleep(200);
  }
}

bool CFile::sendRead(void* destination, std::uint32_t offset, std::uint32_t size, std::int32_t ring,
                     FileCallback callback, void* argument) {
  CFileMgr* manager = CFileMgr::s_singleton;
  if (manager == nullptr) return false;
  CFileRef self(this);
  // The packed read's memory is taken first: once a read-cache command holds the ring, the two
  // requests it may skip must follow, or the ring waits for other callers' requests.
  void* packed = nullptr;
  SDecodeRecord* record = nullptr;
  if (m_packed) {
    packed = cv::memory::alloc(m_packedSize, 16);
    record = static_cast<SDecodeRecord*>(cv::memory::alloc(sizeof(SDecodeRecord), 16));
    if (packed == nullptr || record == nullptr) {
      cv::memory::free(packed);
      cv::memory::free(record);
      m_status = -1;
      return false;
    }
  }
  CFileCacheMgr* cache = CFileCacheMgr::s_singleton;
  if (cacheServes(m_cacheMode) && cache != nullptr) {
    if (cache->read(m_name, m_route, offset, size, destination)) {
      cv::memory::free(packed);
      cv::memory::free(record);
      // The data is there; the callback still runs where the ring's callbacks run.
      manager->callbackRegistRq(self, ring, callback, argument, false);
      if (ring == FILE_RING_SYNC) wait();
      return true;
    }
    manager->readCacheRq(self, offset, size, destination, ring, 2);
  }
  if (m_packed) {
    *record = SDecodeRecord{destination, size, packed, m_packedSize, offset, size, this};
    manager->seekRq(self, 0, ring, nullptr, nullptr, false, true);
    if (!manager->readRq(self, m_packedSize, packed, ring, decodeLoadedCallback, record, true)) {
      cv::memory::free(packed);
      cv::memory::free(record);
    }
  } else {
    manager->seekRq(self, offset, ring, nullptr, nullptr, false, true);
    manager->readRq(self, size, destination, ring, nullptr, nullptr, false);
  }
  manager->callbackRegistRq(self, ring, callback, argument, false);
  if (ring == FILE_RING_SYNC) wait();
  return m_status.load() >= 0;
}

bool CFile::load(std::int32_t ring, bool owned, FileCallback callback, void* argument, void* destination) {
  const std::int32_t state = m_state.load();
  if (state == STATE_CLOSED) return false;
  if (state == STATE_IN_MEMORY) {
    if (callback != nullptr) callback(argument);
    return true;
  }
  if (m_ownedBuffer) cv::memory::free(m_buffer.load());
  m_buffer = nullptr;
  m_ownedBuffer = false;
  if (destination != nullptr) {
    m_buffer = destination;
  } else {
    m_buffer = cv::memory::alloc(m_size.load(), 16);
    m_ownedBuffer = owned;
  }
  if (m_buffer.load() == nullptr) {
    m_status = -1;
    return false;
  }
  return sendRead(m_buffer.load(), 0, m_size.load(), ring, callback, argument);
}

bool CFile::read(void* destination, std::uint32_t offset, std::uint32_t size, std::int32_t ring, FileCallback callback,
                 void* argument) {
  const std::int32_t state = m_state.load();
  if (state == STATE_CLOSED) return false;
  if (state == STATE_IN_MEMORY) {
    // A copied memory file knows its length: a range past it is refused, not read beyond.
    if (m_memoryLength != 0 && static_cast<std::uint64_t>(offset) + size > m_memoryLength) {
      m_status = -1;
      return false;
    }
    std::memcpy(destination, static_cast<const std::uint8_t*>(m_buffer.load()) + offset, size);
    if (callback != nullptr) callback(argument);
    return true;
  }
  return sendRead(destination, offset, size, ring, callback, argument);
}

bool CFile::loadRaw(std::int32_t ring, FileCallback callback, void* argument) {
  CFileMgr* manager = CFileMgr::s_singleton;
  if (manager == nullptr || m_state.load() == STATE_CLOSED) return false;
  if (CFileCacheMgr::s_singleton != nullptr && CFileCacheMgr::s_singleton->contains(m_name, m_route)) return true;
  cv::memory::free(m_packedBuffer.exchange(nullptr));
  m_packedBuffer = cv::memory::alloc(m_packedSize, 16);
  if (m_packedBuffer.load() == nullptr) {
    m_status = -1;
    return false;
  }
  CFileRef self(this);
  manager->seekRq(self, 0, ring, nullptr, nullptr, false, true);
  manager->readRq(self, m_packedSize, m_packedBuffer.load(), ring, nullptr, nullptr, false);
  manager->callbackRegistRq(self, ring, callback, argument, false);
  if (ring == FILE_RING_SYNC) wait();
  return m_status.load() >= 0;
}

void CFile::callbackRegist(std::int32_t ring, FileCallback callback, void* argument, bool direct) {
  if (m_state.load() == STATE_IN_MEMORY) {
    if (callback != nullptr) callback(argument);
    return;
  }
  if (CFileMgr::s_singleton == nullptr) return;
  CFileRef self(this);
  CFileMgr::s_singleton->callbackRegistRq(self, ring, callback, argument, direct);
}

void CFile::reset() {
  if (m_ownedBuffer) cv::memory::free(m_buffer.load());
  cv::memory::free(m_packedBuffer.exchange(nullptr));
  m_buffer = nullptr;
  m_descriptor = -1;
  m_recycle = false;
  m_ownedBuffer = false;
  m_packed = false;
  m_status = 0;
  m_archiveEntry = -1;
  {
    Core::CMutexLock lock(&m_mutex);
    m_referenceCount = 0;
  }
  m_size = 0;
  m_state = STATE_CLOSED;
  m_route = 0;
  m_mode = 0;
  m_cacheMode = 0;
  // Names are written with their terminator over zeros: clearing up to it zeros the whole name.
  std::memset(m_name, 0, strnlen(m_name, sizeof m_name));
  m_position = 0;
  m_packedSize = 0;
  m_memoryLength = 0;
  m_cacheFlag = false;
}

}  // namespace Dovk::File
