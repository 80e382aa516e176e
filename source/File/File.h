#pragma once
// The pooled, reference-counted file object of the file manager and the holder of one
// reference. File objects are owned by CFileMgr; callers only ever hold references.
//
// Threads: the reference count changes under the file's own mutex. The state, status,
// descriptor, size and buffer are atomics: they are written by whichever thread executes the
// file's commands and read by requesters and the main thread. The name, route, mode and cache
// mode are written by open before its command is queued and only read afterwards.
#include <atomic>
#include <cstdint>

#include "source/Core/Thread.h"

namespace Dovk::File {

class CFileMgr;

// A completion callback; the argument is the one given with the request.
using FileCallback = void (*)(void* argument);

class CFile {
 public:
  enum EState : std::int32_t {
    STATE_CLOSED = 0,
    STATE_OPEN_REQUESTED = 1,
    STATE_OPEN = 2,
    STATE_CLOSE_REQUESTED = 3,
    STATE_IN_MEMORY = 10,
  };
  static constexpr std::uint32_t kNameSize = 768;  // 767 characters and a terminator

  CFile();
  ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Any thread. When release brings the count to 0: a closed or in-memory file is marked for
  // recycling at the next per-frame update; an open or opening file is closed first (a close
  // is queued holding the last reference) and recycled once the close has run; when ring 0 has
  // no room for that close, the file is closed at once on the releasing thread instead.
  void retain();
  void release();

  // True while the file has queued or executing commands (false once closed).
  bool isBusy();
  // Serves the synchronous ring on this thread until the file has no commands left, the file
  // is closed or the engine is quitting.
  void wait();

  // Reads the whole file into the destination, or (destination null) into a new 16-byte aligned
  // buffer of the file's size; owned makes that new buffer the file's (freed with it), else the
  // caller takes it from buffer() and frees it with cv::memory::free. The callback follows the
  // data. On ring 1 the call returns after the callback ran; on rings 0 and 2 at once, with the
  // callback run later on the main thread. Returns whether the status is not negative (on rings
  // 0 and 2 that is the status before this load).
  bool load(std::int32_t ring, bool owned, FileCallback callback, void* argument, void* destination);
  // Reads size bytes from offset into the destination; the callback and rings as for load.
  bool read(void* destination, std::uint32_t offset, std::uint32_t size, std::int32_t ring, FileCallback callback,
            void* argument);
  // Reads a packed file's data as stored into a new packed buffer (for the file cache).
  bool loadRaw(std::int32_t ring, FileCallback callback, void* argument);
  // Calls the callback once the commands queued so far on the ring have run (at once for a
  // file in memory).
  void callbackRegist(std::int32_t ring, FileCallback callback, void* argument, bool direct);

  std::int32_t state() const { return m_state.load(); }
  std::int32_t status() const { return m_status.load(); }
  std::uint32_t size() const { return m_size.load(); }
  void* buffer() const { return m_buffer.load(); }
  const char* name() const { return m_name; }
  std::int32_t descriptor() const { return m_descriptor.load(); }
  std::int32_t route() const { return m_route; }
  std::int32_t mode() const { return m_mode; }
  std::int32_t cacheMode() const { return m_cacheMode; }
  std::int32_t archiveEntry() const { return m_archiveEntry; }
  bool packed() const { return m_packed; }
  std::uint32_t packedSize() const { return m_packedSize; }
  void* packedBuffer() const { return m_packedBuffer.load(); }
  std::int32_t poolIndex() const { return m_poolIndex; }
  std::int32_t referenceCount();
  bool recycleRequested() const { return m_recycle.load(); }
  bool openedByCache() const { return m_cacheFlag.load(); }
  void setOpenedByCache(bool value) { m_cacheFlag = value; }
  // Records a failed read (status -1); used by the after-load step on the executing thread.
  void markFailed() { m_status = -1; }
  // The position the next read starts at; written by the executing thread.
  std::uint64_t position() const { return m_position.load(); }

 private:
  friend class CFileMgr;

  // Frees owned and packed buffers and clears every field; the manager then puts the object
  // back on its free list.
  void reset();
  void setStatus(std::int32_t status) { m_status = status; }
  bool sendRead(void* destination, std::uint32_t offset, std::uint32_t size, std::int32_t ring, FileCallback callback,
                void* argument);

  std::atomic<std::int32_t> m_descriptor{-1};
  std::atomic<bool> m_recycle{false};
  bool m_ownedBuffer = false;
  bool m_packed = false;
  std::atomic<std::int32_t> m_status{0};
  std::int32_t m_archiveEntry = -1;
  std::int32_t m_referenceCount = 0;  // guarded by m_mutex
  std::atomic<std::uint32_t> m_size{0};
  std::atomic<void*> m_buffer{nullptr};
  std::atomic<std::int32_t> m_state{STATE_CLOSED};
  std::int32_t m_route = 0;
  std::int32_t m_mode = 0;
  std::int32_t m_cacheMode = 0;
  std::int32_t m_poolIndex = -1;
  char m_name[kNameSize] = {};
  std::atomic<std::uint64_t> m_position{0};
  std::atomic<void*> m_packedBuffer{nullptr};
  std::uint32_t m_packedSize = 0;
  // Bytes of the buffer of an in-memory file whose length is known (0: borrowed, unknown).
  std::uint32_t m_memoryLength = 0;
  Core::CMutex m_mutex;
  std::atomic<bool> m_cacheFlag{false};
  CFile* m_nextFree = nullptr;   // guarded by the manager's list mutex
  bool m_inRecycleList = false;  // likewise
};

// Holds one reference of a file. Assignment retains the new file before releasing the old one.
class CFileRef {
 public:
  CFileRef() = default;
  explicit CFileRef(CFile* file) : m_file(file) {
    if (m_file != nullptr) m_file->retain();
  }
  CFileRef(const CFileRef& other) : CFileRef(other.m_file) {}
  CFileRef& operator=(const CFileRef& other) { return assign(other.m_file); }
  CFileRef& operator=(CFile* file) { return assign(file); }
  ~CFileRef() {
    if (m_file != nullptr) m_file->release();
  }

  CFile* get() const { return m_file; }
  CFile* operator->() const { return m_file; }
  explicit operator bool() const { return m_file != nullptr; }
  void reset() { assign(nullptr); }

 private:
  CFileRef& assign(CFile* file) {
    if (file != nullptr) file->retain();
    CFile* old = m_file;
    m_file = file;
    if (old != nullptr) old->release();
    return *this;
  }
  CFile* m_file = nullptr;
};

}  // namespace Dovk::File
