/*
 * Starts an asynchronous read of a whole file into the caller's holder, then polls that file's
 * busy state to tell when the item is done.
 */
#include "game/framework/LoadQueueFile.h"

#include <utility>

#include "source/File/FileMgr.h"

namespace Tavrin {

clsLoadQueueFile::clsLoadQueueFile(std::string path, Dovk::File::CFileRef* holder)
    : path_(std::move(path)), holder_(holder) {}

void clsLoadQueueFile::start() {
  if (holder_ == nullptr) return;
  // Emptied before the manager is looked up, so with no manager the old file is gone and
  // isComplete returns true.
  holder_->reset();
  Dovk::File::CFileMgr* files = Dovk::File::CFileMgr::s_singleton;
  if (files == nullptr) return;
  files->open(*holder_, path_.c_str(), Dovk::File::CFileMgr::kDefaultRouteRequest, 1, Dovk::File::FILE_RING_ASYNC, 2);
  if (*holder_) (*holder_)->load(Dovk::File::FILE_RING_ASYNC, true, nullptr, nullptr, nullptr);
}

bool clsLoadQueueFile::isComplete() { return holder_ == nullptr || !*holder_ || !(*holder_)->isBusy(); }

}  // namespace Tavrin
