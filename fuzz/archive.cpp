// Feeds arbitrary bytes to the VELKA archive parser as a whole archive in memory, then looks up
// and walks every member the parse accepted.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzQuiet.h"
#include "source/File/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  if (size > 1u << 20) return 0;
  // A copy of exactly the input's size, so that any read past it is caught.
  auto* copy = new std::uint8_t[size];
  if (size > 0) std::memcpy(copy, data, size);
  auto* archive = new Dovk::File::CArchive(copy, static_cast<std::uint32_t>(size));
  if (archive->isReady()) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < archive->count(); ++i) {
      const auto* member = static_cast<const std::uint8_t*>(archive->getData(i));
      const std::uint32_t length = archive->getSize(i);
      for (std::uint32_t b = 0; b < length; ++b) sum += member[b];
      char name[41] = {};
      std::memcpy(name, archive->getName(i), 40);
      if (archive->find(name) == nullptr && std::strlen(name) == 40) sum += 1;
      sum += archive->getIndex(i);
    }
    archive->find("a.imy");
    (void)sum;
  }
  archive->release();
  delete[] copy;
  return 0;
}
