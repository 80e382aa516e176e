#pragma once
// In-memory archives: the whole "VELKA FL" (plain) or "VELKAIDX" (indexed) file is read through
// the file manager, its table is parsed once the read has completed and sorted by the archive
// name order, and members are then found by binary search and handed out as pointers into the
// loaded data.
//
// Archive file (little-endian): magic (8), entry count n (4), 4 bytes not read; the indexed form
// then has n 16-bit index values, padded to a multiple of 4; then n 48-byte entries of a 40-byte
// lower-case name (no terminator at 40 characters), the size and the position of the member's
// data from the start of the file; then the data.
//
// Archives come from files that may be damaged: the parse checks the count, the table and every
// member's position and size against the real size of the data, and a damaged archive never
// becomes ready ("VELKA archive damaged\n").
//
// Threads: the parse runs on the main thread (a forwarded callback) or on the ring-1 caller; an
// archive is used from the main thread.
#include <cstdint>

#include "source/File/File.h"

namespace Dovk::File {

#pragma pack(push, 1)
struct SArchiveEntry {
  char name[40];
  std::uint32_t size;
  std::uint32_t position;
};
#pragma pack(pop)
static_assert(sizeof(SArchiveEntry) == 48);

class CArchive {
 public:
  static constexpr std::uint32_t kHeaderSize = 16;

  // Reads the whole file on the ring and parses it afterwards (on ring 1 before returning).
  // Starts with one reference, owned by the caller.
  CArchive(const CFileRef& file, std::int32_t ring);
  // An archive over data already in memory, parsed at once; the data is not copied or owned and
  // must outlive the archive.
  CArchive(const void* data, std::uint32_t size);

  // The data is in, the table parsed and not empty. Only then may the accessors be used.
  bool isReady();
  // Nothing more will happen to the archive: it is ready, or its read or parse failed (a damaged
  // or empty archive, which never becomes ready). Waiters poll this, not isReady, to stop waiting.
  bool isSettled();
  // The member's data, or null. The name is compared lower-cased; names of more than 40
  // characters are never found.
  const void* find(const char* name) const;
  // The member's position in the sorted table (for getData and getSize), or -1 when absent.
  std::int32_t findIndex(const char* name) const;
  // By position in the sorted table; null or 0 past the count. getName points at the 40 stored
  // bytes, which carry no terminator when the name has 40 characters.
  const void* getData(std::uint32_t index) const;
  const char* getName(std::uint32_t index) const;
  std::uint32_t getSize(std::uint32_t index) const;
  // The position in the file (plain form) or the stored index (indexed form) of a sorted entry.
  std::uint16_t getIndex(std::uint32_t index) const;
  std::uint32_t count() const { return m_count; }

  void retain();
  // At 0 the archive is destroyed, after waiting for a read still under way.
  void release();
  // Closes the archive's file; the loaded data stays valid.
  void close();

  // The archive name order: the 40 bytes as ten 32-bit little-endian words, word 0 first.
  static int compareNames(const char* a, const char* b);

 private:
  ~CArchive();
  static void parseCallback(void* self);
  bool parse();

  CFileRef m_file;
  std::uint8_t* m_data = nullptr;
  std::uint32_t m_count = 0;
  std::uint32_t m_fileSize = 0;
  SArchiveEntry* m_entries = nullptr;
  std::int32_t m_referenceCount = 1;
  std::uint16_t* m_index = nullptr;
  bool m_ownedData = false;
  bool m_parsed = false;
};

// Holds one archive reference; destruction releases it.
class CArchiveRef {
 public:
  CArchiveRef() = default;
  // Takes over a reference the caller owns (as openArchive gives).
  explicit CArchiveRef(CArchive* archive) : m_archive(archive) {}
  CArchiveRef(const CArchiveRef& other) : m_archive(other.m_archive) {
    if (m_archive != nullptr) m_archive->retain();
  }
  CArchiveRef& operator=(const CArchiveRef& other) {
    if (other.m_archive != nullptr) other.m_archive->retain();
    reset();
    m_archive = other.m_archive;
    return *this;
  }
  ~CArchiveRef() { reset(); }
  void reset() {
    if (m_archive != nullptr) m_archive->release();
    m_archive = nullptr;
  }
  // Replaces the held archive with one whose reference the caller owns.
  void adopt(CArchive* archive) {
    reset();
    m_archive = archive;
  }
  CArchive* get() const { return m_archive; }
  CArchive* operator->() const { return m_archive; }
  explicit operator bool() const { return m_archive != nullptr; }

 private:
  CArchive* m_archive = nullptr;
};

}  // namespace Dovk::File
