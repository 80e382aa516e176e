#pragma once
// The file cache: small files opened with cache mode 0 are loaded once into a private 6 MiB heap
// and later reads of them are served from there. Entries are kept most recently added first; when
// their stored sizes pass 4 MiB the unpinned entry read least recently (the highest age) goes.
// The game asks for no caching, so in this program the cache stays empty.
//
// Threads: add runs on the thread that opens a file, read on the thread executing a read-cache
// command or a requester, the load completion on the main thread. The entry list is guarded by
// the cache's own mutex; under it the cache may take the file manager's ring mutexes (to cancel
// callbacks), never the other way round.
#include <cstdint>

#include "source/Core/Debug/DeveMenu.h"
#include "source/Core/Memory/LinkBlockHeap.h"
#include "source/Core/Thread.h"
#include "source/File/File.h"

namespace Dovk::File {

class CFileCacheMgr {
 public:
  static constexpr std::uint32_t kHeapSize = 6291456;
  static constexpr std::uint32_t kMaxTotal = 4194304;
  static constexpr std::uint32_t kMaxFileSize = 262144;
  static constexpr std::int16_t kPinned = static_cast<std::int16_t>(0x8000);

  static CFileCacheMgr* s_singleton;
  static void create();
  static void release();

  CFileCacheMgr();
  ~CFileCacheMgr();
  CFileCacheMgr(const CFileCacheMgr&) = delete;
  CFileCacheMgr& operator=(const CFileCacheMgr&) = delete;

  // Starts caching a file (no effect when an entry exists, caching is off or the file is too big).
  void add(const char* name, std::int32_t route);
  // Serves size bytes from offset out of a loaded entry; false when there is none.
  bool read(const char* name, std::int32_t route, std::uint32_t offset, std::uint32_t size, void* destination);
  // An entry exists, loaded or not.
  bool contains(const char* name, std::int32_t route);

  void setCaching(bool on) { m_caching = on; }
  void setPinNewEntries(bool on) { m_pinNewEntries = on; }
  std::uint32_t totalSize();
  std::int32_t entryCount();
  // The age of an entry (kPinned for a pinned one), -1 when there is none (tests, info page).
  std::int32_t entryAge(const char* name, std::int32_t route);
  bool entryLoaded(const char* name, std::int32_t route);

 private:
  friend class CFileCacheInfoMenu;
  struct SEntry {
    std::uint8_t* block = nullptr;
    std::uint32_t storedSize = 0;
    std::uint32_t unpackedSize = 0;
    bool packed = false;
    bool loaded = false;
    CFileRef file;
    char name[64] = {};
    std::int32_t route = 0;
    std::int16_t age = 0;
    SEntry* previous = nullptr;
    SEntry* next = nullptr;
  };

  static void loadDone(void* entry);
  SEntry* find(const char* lowerName, std::int32_t route);
  void ageOthers(SEntry* keep);
  void evictOverflow();
  void unlink(SEntry* entry);
  void destroy(SEntry* entry);

  void* m_memory = nullptr;
  Core::Memory::CLinkBlockHeap m_heap;
  SEntry* m_head = nullptr;
  std::uint32_t m_total = 0;
  bool m_caching = true;
  bool m_pinNewEntries = false;
  Core::CMutex m_mutex{"LW_NO_NAME"};
  Core::Debug::CDeveTextMenu* m_infoMenu = nullptr;
  bool m_infoMenuOwned = false;
};

}  // namespace Dovk::File
