/*
 * Turns an archive file into a table that can be searched by name. openArchive opens the file and
 * builds a CArchive, whose constructor requests the read and then a callback on the same ring;
 * that callback runs parse. parse checks the table in temporary copies, then fills m_entries and
 * m_index in the same sorted order and sets m_count last, so a failed parse leaves the lookups
 * empty. Requests hold raw pointers to the archive, so release settles them before deleting it.
 */
#include "source/File/Archive.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>
#include <vector>

#include "source/Core/ByteReader.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/File/FileMgr.h"

namespace Dovk::File {

// Not alphabetical: the first character is the lowest byte of its word. "ab" loads as 0x6261 and
// "ba" as 0x6162, so "ba" sorts first. Sorting and searching must both use this order.
int CArchive::compareNames(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const std::uint8_t*>(a);
  const auto* y = reinterpret_cast<const std::uint8_t*>(b);
  for (int word = 0; word < 10; ++word) {
    const std::uint32_t left = Core::loadU32(x + word * 4);
    const std::uint32_t right = Core::loadU32(y + word * 4);
    if (left != right) return left < right ? -1 : 1;
  }
  return 0;
}

CArchiveRef& CFileMgr::openArchive(CArchiveRef& out, const char* path, std::int32_t route, std::int32_t mode,
                                   std::int32_t ring) {
  out.reset();
  CFileRef file;
  open(file, path, route, mode, ring, 2);
  if (!file) return out;
  // A new archive starts with one reference and adopt takes it over without a retain. A non-null
  // result means the file opened, not that the data loaded.
  out.adopt(new CArchive(file, ring));
  return out;
}

CArchive::CArchive(const CFileRef& file, std::int32_t ring) : m_file(file) {
  m_fileSize = file->size();
  m_data = static_cast<std::uint8_t*>(cv::memory::alloc(m_fileSize, 16));
  if (m_data == nullptr) return;
  m_ownedData = true;
  // Clears the header bytes, so if the read delivers nothing, leftover memory cannot pass for a
  // magic. The minimum covers files shorter than 16 bytes.
  std::memset(m_data, 0, std::min<std::uint32_t>(m_fileSize, 16));
  m_file->read(m_data, 0, m_fileSize, ring, nullptr, nullptr);
  // Registered after the read so that it runs behind it. The read's result is not tested here
  // because the callback looks at the file's status.
  m_file->callbackRegist(ring, parseCallback, this, false);
  // On ring 1 the parse is the next command of the ring: it runs before the constructor returns.
  if (ring == FILE_RING_SYNC) m_file->wait();
}

CArchive::CArchive(const void* data, std::uint32_t size)
    : m_data(static_cast<std::uint8_t*>(const_cast<void*>(data))), m_fileSize(size) {
  parse();
}

CArchive::~CArchive() {
  cv::memory::free(m_entries);
  cv::memory::free(m_index);
  if (m_ownedData) cv::memory::free(m_data);
}

void CArchive::retain() { ++m_referenceCount; }

void CArchive::release() {
  if (--m_referenceCount > 0) return;
  if (m_file) {
    // The read and the parse may still be queued: they write into this object.
    if (!m_parsed) m_file->wait();
    // A callback left registered would call parse on a deleted object.
    if (CFileMgr::s_singleton != nullptr) CFileMgr::s_singleton->cancelCallbacks(m_file, parseCallback);
  }
  delete this;
}

void CArchive::close() {
  if (m_file && CFileMgr::s_singleton != nullptr) CFileMgr::s_singleton->closeRq(m_file);
}

void CArchive::parseCallback(void* self) {
  auto* archive = static_cast<CArchive*>(self);
  // A failed read leaves the data incomplete: nothing is parsed from it.
  if (archive->m_file && archive->m_file->status() < 0) {
    Core::debugPrintf("VELKA archive damaged\n");
    // Marked as parsed even on failure, so that isSettled can end a wait.
    archive->m_parsed = true;
    return;
  }
  archive->parse();
}

bool CArchive::parse() {
  m_parsed = true;
  cv::memory::free(m_index);
  m_index = nullptr;
  cv::memory::free(m_entries);
  m_entries = nullptr;
  m_count = 0;
  const Core::CByteReader file(m_data, m_fileSize);
  if (!file.contains(0, kHeaderSize)) return false;
  const std::uint32_t count = file.u32(8).value_or(0);
  if (count == 0) return false;
  const bool plain = std::memcmp(m_data, "VELKA FL", 8) == 0;
  const bool indexed = !plain && std::memcmp(m_data, "VELKAIDX", 8) == 0;
  if (!plain && !indexed) return false;

  std::uint64_t tableAt = kHeaderSize;
  // An odd count leaves the index 2 bytes short of a multiple of 4: with 3 entries the table
  // starts at 16 + 6 + 2 = 24.
  if (indexed) tableAt += 2ull * count + (count % 2 != 0 ? 2 : 0);
  // Computed in 64 bits, as 48 times a damaged count can exceed 32 bits. Passing this also bounds
  // the allocations below by the file size.
  if (tableAt + 48ull * count > m_fileSize) {
    Core::debugPrintf("VELKA archive damaged\n");
    return false;
  }
  std::vector<SArchiveEntry> entries(count);
  std::memcpy(entries.data(), m_data + tableAt, 48ull * count);
  for (const SArchiveEntry& entry : entries) {
    // The sum needs 64 bits: position 0xFFFFFFF0 with size 0x20 would wrap to 0x10 and pass.
    if (static_cast<std::uint64_t>(entry.position) + entry.size > m_fileSize) {
      Core::debugPrintf("VELKA archive damaged\n");
      return false;
    }
  }
  std::vector<std::uint16_t> index(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    index[i] = indexed ? file.u16(kHeaderSize + 2ull * i).value_or(0) : static_cast<std::uint16_t>(i);
  }
  // Sorted by the name order; index values move with their entries.
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  // Sorts positions rather than entries, so one order can rearrange both tables. Entries with
  // equal names keep their file order.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return compareNames(entries[a].name, entries[b].name) < 0;
  });
  m_entries = static_cast<SArchiveEntry*>(cv::memory::alloc(static_cast<std::uint32_t>(48ull * count), 16));
  m_index = static_cast<std::uint16_t*>(cv::memory::alloc(static_cast<std::uint32_t>(2ull * count), 16));
  if (m_entries == nullptr || m_index == nullptr) {
    cv::memory::free(m_entries);
    cv::memory::free(m_index);
    m_entries = nullptr;
    m_index = nullptr;
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    m_entries[i] = entries[order[i]];
    m_index[i] = index[order[i]];
  }
  m_count = count;
  return true;
}

bool CArchive::isReady() {
  if (m_data == nullptr || m_count == 0 || m_entries == nullptr) return false;
  if (m_file && m_file->isBusy()) return false;
  return true;
}

bool CArchive::isSettled() {
  if (isReady()) return true;
  // Without data (an empty file, or no memory for it) no read was queued: nothing is to come.
  if (m_data == nullptr) return true;
  return m_parsed && !(m_file && m_file->isBusy());
}

const void* CArchive::find(const char* name) const {
  const std::int32_t index = findIndex(name);
  return index >= 0 ? m_data + m_entries[index].position : nullptr;
}

std::int32_t CArchive::findIndex(const char* name) const {
  if (name == nullptr || m_entries == nullptr) return -1;
  const std::size_t length = std::strlen(name);
  if (length > 40) return -1;
  // The zero fill matters because all 40 bytes are compared: a shorter name matches when the
  // stored name is zero-padded too.
  char probe[48] = {};
  for (std::size_t i = 0; i < length; ++i)
    probe[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  std::uint32_t low = 0;
  std::uint32_t high = m_count;
  while (low < high) {
    // The range is low up to but excluding high. high is at least 1 here, so the subtraction
    // cannot wrap; with 5 entries the first probe is 2.
    const std::uint32_t middle = (low + high - 1) / 2;
    const int order = compareNames(probe, m_entries[middle].name);
    if (order == 0) return static_cast<std::int32_t>(middle);
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

const void* CArchive::getData(std::uint32_t index) const {
  return index < m_count ? m_data + m_entries[index].position : nullptr;
}

const char* CArchive::getName(std::uint32_t index) const { return index < m_count ? m_entries[index].name : nullptr; }

std::uint32_t CArchive::getSize(std::uint32_t index) const { return index < m_count ? m_entries[index].size : 0; }

// 0 is also a valid index value, so compare against count() to recognise a position out of range.
std::uint16_t CArchive::getIndex(std::uint32_t index) const { return index < m_count ? m_index[index] : 0; }

}  // namespace Dovk::File
