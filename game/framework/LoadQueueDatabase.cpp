#include "game/framework/LoadQueueDatabase.h"

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Thread.h"
#include "source/File/FileMgr.h"

namespace Tavrin {

namespace {

// How the database files are opened: the default route, for reading, on the asynchronous ring,
// past the file cache.
constexpr std::int32_t kRoute = Dovk::File::CFileMgr::kDefaultRouteRequest;
constexpr std::int32_t kModeRead = Dovk::File::FILE_MODE_READ;
constexpr std::int32_t kRing = Dovk::File::FILE_RING_ASYNC;
constexpr std::int32_t kCacheMode = 3;

}  // namespace

clsLoadQueueDatabaseFile::clsLoadQueueDatabaseFile(std::string path) : path_(std::move(path)) {}

clsLoadQueueDatabaseFile::~clsLoadQueueDatabaseFile() {
  // An item deleted unfinished (the manager's clear at shutdown) may still have its read running
  // on another thread, writing into buffer_: the buffer goes only once the file is idle. The
  // reference then goes with file_, which closes the file.
  if (!file_) return;
  while (file_->isBusy()) {
    file_->wait();
    Dovk::Core::sleep(0);
  }
}

void clsLoadQueueDatabaseFile::start() {
  Dovk::File::CFileMgr* manager = Dovk::File::CFileMgr::s_singleton;
  if (manager == nullptr) return;
  manager->open(file_, path_.c_str(), kRoute, kModeRead, kRing, kCacheMode);
  if (!file_) return;
  buffer_.assign(file_->size(), 0);
  if (!buffer_.empty())
    file_->read(buffer_.data(), 0, static_cast<std::uint32_t>(buffer_.size()), kRing, nullptr, nullptr);
}

bool clsLoadQueueDatabaseFile::isComplete() { return !file_ || !file_->isBusy(); }

const std::vector<std::uint8_t>* clsLoadQueueDatabaseFile::fileBytes() {
  if (!file_) {
    Dovk::Core::debugPrintf("Database: %s: cannot be opened\n", path_.c_str());
    return nullptr;
  }
  if (file_->status() < 0) {
    Dovk::Core::debugPrintf("Database: %s: read failed\n", path_.c_str());
    return nullptr;
  }
  return &buffer_;
}

void clsLoadQueueDatabaseFile::reportRefusal(const stcDbFileResult& result) const {
  Dovk::Core::debugPrintf("Database: %s: %s\n", path_.c_str(), result.message.c_str());
}

}  // namespace Tavrin
