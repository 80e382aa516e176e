/*
 * Brings the file singletons up, updates them and takes them down. Creation runs delayed free,
 * manager, cache, and terminate releases in the reverse order, so the manager is there for the
 * cache's whole life.
 */
#include "source/File/FileModule.h"

#include "source/Core/Debug/DebugPrint.h"
#include "source/File/FileCacheMgr.h"
#include "source/File/FileDelayFreeMgr.h"
#include "source/File/FileMgr.h"

namespace Dovk::File {

int initialize(const SFileParam* param) {
  const SFileParam defaults{CFileMgr::kDefaultFileCount, 1, 0};
  if (param == nullptr) param = &defaults;
  Core::printLogHeader("File", "initialize", true);
  CFileDelayFreeMgr::create();
  CFileMgr::create(param->fileCount);
  CFileCacheMgr::create();
  // The route is set before the checker thread starts, so that thread never runs ahead of it.
  if (CFileMgr::s_singleton != nullptr) {
    CFileMgr::s_singleton->setMountedRoute(param->mountedRoute);
    CFileMgr::s_singleton->startChecker();
  }
  Core::printLogFooter();
  return 0;
}

int terminate() {
  CFileCacheMgr::release();
  CFileMgr::release();
  CFileDelayFreeMgr::release();
  return 0;
}

void update() {
  if (CFileMgr::s_singleton != nullptr) CFileMgr::s_singleton->update(true);
  if (CFileDelayFreeMgr::s_singleton != nullptr) CFileDelayFreeMgr::s_singleton->update();
}

}  // namespace Dovk::File
