/*
 * Keeps small files in memory and answers reads from them by lower-cased name and route. add opens
 * the file, reserves a block, starts an asynchronous load and lists the entry; loadDone later
 * copies the data into the block and lets the file go, after which read can serve it. add and read
 * also age the other entries, which decides what evictOverflow throws out. The list, its total and
 * the heap are shared under m_mutex, which find, unlink, destroy, ageOthers and evictOverflow
 * expect their caller to hold.
 */
#include "source/File/FileCacheMgr.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Singleton.h"
#include "source/File/FileMgr.h"
#include "source/File/PackedData.h"

namespace Dovk::File {

// The cache's developer page: its entries with their sizes and ages, scrolled with bytes 35 (on)
// and 34 (back) of the input record. Main thread only.
class CFileCacheInfoMenu : public Core::Debug::CDeveTextMenu {
 public:
  bool update(Core::Debug::SDeveInput* input) override {
    CFileCacheMgr* cache = CFileCacheMgr::s_singleton;
    if (input == nullptr || cache == nullptr) return false;
    const std::int32_t count = cache->entryCount();
    if (input->buttons[35] != 0 && m_scroll + 1 < count) ++m_scroll;
    if (input->buttons[34] != 0 && m_scroll > 0) --m_scroll;
    std::memset(input->buttons, 0, sizeof input->buttons);
    input->consumed = true;
    return false;
  }

  void draw() override {
    CFileCacheMgr* cache = CFileCacheMgr::s_singleton;
    if (cache == nullptr) return;
    Core::CMutexLock lock(&cache->m_mutex);
    std::int32_t count = 0;
    std::uint32_t counted = 0;
    for (auto* entry = cache->m_head; entry != nullptr; entry = entry->next) {
      ++count;
      counted += entry->storedSize;
    }
    print(0, 0, 0xFFFF00FFu, "File Cache Info(%d files)", count);
    print(0, 16, 0xFFFFFFFFu, " sz:0x%06X onEdram:0x%06X", cache->m_total, counted);
    std::int32_t line = 0;
    int y = 32;
    // Rows run from y 32 to 384, 23 in all; y moves only for a drawn line, so entries scrolled
    // past use up no row.
    for (auto* entry = cache->m_head; entry != nullptr && y < 32 + 23 * 16; entry = entry->next, ++line) {
      if (line < m_scroll) continue;
      print(5, y, 0xFFFFFFFFu, "%s%02d %s", entry->packed ? "c " : "  ", line, entry->name);
      print(200, y, 0xFFFFFFFFu, "%7.2fKB", entry->storedSize / 1024.0);
      print(400, y, 0xFFFFFFFFu, "pr:%4d", entry->age);
      y += 16;
    }
  }

 private:
  std::int32_t m_scroll = 0;
};

CFileCacheMgr* CFileCacheMgr::s_singleton = nullptr;

void CFileCacheMgr::create() { Core::createSingleton(s_singleton, "CFileCacheMgr", DOVK_HERE); }
void CFileCacheMgr::release() { Core::releaseSingleton(s_singleton, "CFileCacheMgr", DOVK_HERE); }

namespace {
// The entry name: the lower-cased name, or false when it does not fit.
bool entryName(const char* name, char (&out)[64]) {
  // The terminator needs a place too, so 63 characters is the longest name that can be cached.
  if (name == nullptr || std::strlen(name) >= sizeof out) return false;
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  out[i] = '\0';
  return true;
}
}  // namespace

CFileCacheMgr::CFileCacheMgr() {
  m_memory = cv::memory::alloc(kHeapSize, 16);
  if (m_memory != nullptr) m_heap.init(m_memory, kHeapSize);
  auto* page = new CFileCacheInfoMenu;
  m_infoMenu = page;
  if (Core::Debug::CDeveMenuMgr::s_singleton != nullptr) {
    Core::Debug::CDeveMenuMgr::s_singleton->addPage(page);
  } else {
    // With no menu manager to take the page, the destructor has to delete it.
    m_infoMenuOwned = true;
  }
}

CFileCacheMgr::~CFileCacheMgr() {
  {
    // A read-cache command on the checker thread may still be inside read: the entries go only
    // once it has left.
    Core::CMutexLock lock(&m_mutex);
    while (m_head != nullptr) {
      SEntry* entry = m_head;
      unlink(entry);
      destroy(entry);
    }
  }
  // Goes after the entries, because destroy hands their blocks back to the heap that lies in this
  // memory.
  cv::memory::free(m_memory);
  if (m_infoMenuOwned) delete m_infoMenu;
}

CFileCacheMgr::SEntry* CFileCacheMgr::find(const char* lowerName, std::int32_t route) {
  for (SEntry* entry = m_head; entry != nullptr; entry = entry->next) {
    if (entry->route == route && std::strcmp(entry->name, lowerName) == 0) return entry;
  }
  return nullptr;
}

void CFileCacheMgr::unlink(SEntry* entry) {
  if (entry->previous != nullptr) {
    entry->previous->next = entry->next;
  } else {
    m_head = entry->next;
  }
  if (entry->next != nullptr) entry->next->previous = entry->previous;
  entry->previous = entry->next = nullptr;
}

void CFileCacheMgr::destroy(SEntry* entry) {
  if (entry->block != nullptr) m_heap.free(entry->block);
  if (entry->file && CFileMgr::s_singleton != nullptr) {
    // An entry that still holds its file has not completed its load. The callback is cleared first
    // because closeRq passes over a command already executing, and a late completion would carry
    // an address that a newer entry may have been given.
    CFileMgr::s_singleton->cancelCallbacks(entry->file, loadDone);
    CFileMgr::s_singleton->closeRq(entry->file);
  }
  delete entry;
}

void CFileCacheMgr::ageOthers(SEntry* keep) {
  for (SEntry* entry = m_head; entry != nullptr; entry = entry->next) {
    // An age stops at 32767: one more step would wrap to -32768, which is kPinned, and eviction
    // would then pass the entry over.
    if (entry == keep || entry->age == kPinned || entry->age == 0x7FFF) continue;
    ++entry->age;
  }
}

// Drops the highest age first until the total is within 4194304: at 4300000, losing an entry of
// 200000 leaves 4100000 and ends the loop. When only pinned entries remain it gives up, and the
// total stays above the limit.
void CFileCacheMgr::evictOverflow() {
  while (m_total > kMaxTotal) {
    SEntry* oldest = nullptr;
    for (SEntry* entry = m_head; entry != nullptr; entry = entry->next) {
      if (entry->age == kPinned) continue;
      if (oldest == nullptr || entry->age > oldest->age) oldest = entry;
    }
    if (oldest == nullptr) return;
    m_total -= oldest->storedSize;
    unlink(oldest);
    destroy(oldest);
  }
}

void CFileCacheMgr::add(const char* name, std::int32_t route) {
  char key[64];
  if (!entryName(name, key) || CFileMgr::s_singleton == nullptr) return;
  {
    Core::CMutexLock lock(&m_mutex);
    // Looked up before the m_caching test, so an existing entry can be pinned even while caching
    // is off.
    if (SEntry* existing = find(key, route)) {
      if (m_pinNewEntries) existing->age = kPinned;
      return;
    }
    if (!m_caching || m_memory == nullptr) return;
  }
  // Opened outside the mutex: open may itself come back here (cache mode 2 does not).
  CFileRef file;
  CFileMgr::s_singleton->open(file, name, route, 1, FILE_RING_ASYNC, 2);
  if (!file) return;
  // open sets the sizes before it queues its command, so they can be tested at once. A packed file
  // is judged by its stored size: 200000 bytes pass even if they unpack to 900000.
  const bool small = file->packed() ? file->packedSize() <= kMaxFileSize : file->size() <= kMaxFileSize;
  if (!small) {
    CFileMgr::s_singleton->closeRq(file);
    return;
  }
  auto* entry = new SEntry;
  std::memcpy(entry->name, key, sizeof key);
  entry->route = route;
  entry->packed = file->packed();
  entry->storedSize = entry->packed ? file->packedSize() : file->size();
  entry->unpackedSize = file->size();
  entry->file = file;
  Core::CMutexLock lock(&m_mutex);
  if (find(key, route) != nullptr) {  // another thread was quicker
    entry->file.reset();
    delete entry;
    CFileMgr::s_singleton->closeRq(file);
    return;
  }
  // An empty file still asks for one byte, as a null block means failure. Eviction comes only
  // after listing, so the heap must hold the old entries, normally up to 4194304 bytes, together
  // with up to 262144 new ones.
  entry->block = static_cast<std::uint8_t*>(m_heap.alloc(entry->storedSize > 0 ? entry->storedSize : 1, 16));
  if (entry->block == nullptr) {
    CFileMgr::s_singleton->closeRq(file);
    entry->file.reset();
    delete entry;
    return;
  }
  file->setOpenedByCache(true);
  // The load starts before the entry is listed (a listed entry would make loadRaw see a cached
  // file); the completion runs on the main thread under this mutex, so it still finds the entry.
  if (entry->packed) {
    file->loadRaw(FILE_RING_ASYNC, loadDone, entry);
  } else {
    // The file owns this buffer, so it is freed with the file once loadDone has copied it.
    file->load(FILE_RING_ASYNC, true, loadDone, entry, nullptr);
  }
  entry->next = m_head;
  if (m_head != nullptr) m_head->previous = entry;
  m_head = entry;
  m_total += entry->storedSize;
  entry->age = m_pinNewEntries ? kPinned : 0;
  ageOthers(entry);
  evictOverflow();
}

void CFileCacheMgr::loadDone(void* argument) {
  CFileCacheMgr* cache = s_singleton;
  if (cache == nullptr) return;
  Core::CMutexLock lock(&cache->m_mutex);
  // The entry may have been evicted since: only a listed entry is touched.
  SEntry* entry = cache->m_head;
  while (entry != nullptr && entry != argument) entry = entry->next;
  if (entry == nullptr || !entry->file) return;
  const void* data = entry->packed ? entry->file->packedBuffer() : entry->file->buffer();
  // After a failed load the entry stays listed with loaded false, and read keeps refusing it.
  if (data != nullptr && entry->file->status() >= 0) {
    std::memcpy(entry->block, data, entry->storedSize);
    entry->loaded = true;
  }
  // The last reference of the open file: dropping it closes the file and recycles the object.
  entry->file.reset();
  // Additions and reads during the load have aged the entry; it starts again as fresh.
  if (entry->age != kPinned) entry->age = 0;
}

// On true, the read-cache command cancels up to its skip count of the same file's commands queued
// behind it; on false they stay queued and run. False is therefore a normal answer, also given
// while the load is unfinished.
bool CFileCacheMgr::read(const char* name, std::int32_t route, std::uint32_t offset, std::uint32_t size,
                         void* destination) {
  char key[64];
  if (!entryName(name, key) || destination == nullptr) return false;
  Core::CMutexLock lock(&m_mutex);
  SEntry* entry = find(key, route);
  if (entry == nullptr || entry->block == nullptr || !entry->loaded) return false;
  if (entry->packed) {
    const SDecodeRecord record{destination, size, entry->block, entry->storedSize, offset, size, nullptr};
    if (!decodeLoaded(record)) return false;
  } else {
    // Summed in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and pass
    // the test.
    if (static_cast<std::uint64_t>(offset) + size > entry->storedSize) return false;
    std::memcpy(destination, entry->block + offset, size);
  }
  if (entry->age != kPinned) entry->age = 0;
  ageOthers(entry);
  return true;
}

bool CFileCacheMgr::contains(const char* name, std::int32_t route) {
  char key[64];
  if (!entryName(name, key)) return false;
  Core::CMutexLock lock(&m_mutex);
  return find(key, route) != nullptr;
}

std::uint32_t CFileCacheMgr::totalSize() {
  Core::CMutexLock lock(&m_mutex);
  return m_total;
}

std::int32_t CFileCacheMgr::entryCount() {
  Core::CMutexLock lock(&m_mutex);
  std::int32_t count = 0;
  for (SEntry* entry = m_head; entry != nullptr; entry = entry->next) ++count;
  return count;
}

std::int32_t CFileCacheMgr::entryAge(const char* name, std::int32_t route) {
  char key[64];
  if (!entryName(name, key)) return -1;
  Core::CMutexLock lock(&m_mutex);
  SEntry* entry = find(key, route);
  // -1 cannot be mistaken for an age: those run from 0 to 32767, or are -32768 when pinned.
  return entry == nullptr ? -1 : (entry->age == kPinned ? kPinned : entry->age);
}

bool CFileCacheMgr::entryLoaded(const char* name, std::int32_t route) {
  char key[64];
  if (!entryName(name, key)) return false;
  Core::CMutexLock lock(&m_mutex);
  SEntry* entry = find(key, route);
  return entry != nullptr && entry->loaded;
}

}  // namespace Dovk::File
