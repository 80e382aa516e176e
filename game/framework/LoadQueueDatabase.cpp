#include "game/framework/LoadQueueDatabase.h"

#include "platform/kernel/FileIo.h"
#include "source/Core/Debug/DebugPrint.h"

clsLoadQueueDatabaseFile::clsLoadQueueDatabaseFile(std::string path) : path_(std::move(path)) {}

clsLoadQueueDatabaseFile::~clsLoadQueueDatabaseFile() = default;

void clsLoadQueueDatabaseFile::start() {
  opened_ = platform::fileio::exists(path_);
  readOk_ = opened_ && platform::fileio::readFile(path_, buffer_);
}

bool clsLoadQueueDatabaseFile::isComplete() { return true; }

const std::vector<std::uint8_t>* clsLoadQueueDatabaseFile::fileBytes() {
  if (!opened_) {
    Dovk::Core::debugPrintf("Database: %s: cannot be opened\n", path_.c_str());
    return nullptr;
  }
  if (!readOk_) {
    Dovk::Core::debugPrintf("Database: %s: read failed\n", path_.c_str());
    return nullptr;
  }
  return &buffer_;
}

void clsLoadQueueDatabaseFile::reportRefusal(const stcDbFileResult& result) const {
  Dovk::Core::debugPrintf("Database: %s: %s\n", path_.c_str(), result.message.c_str());
}
