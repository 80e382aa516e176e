#include "game/script/ScriptFile.h"

#include "platform/kernel/File.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/File/FileMgr.h"

namespace Tavrin {

namespace {

// A file of the tree that is on the disk must lie inside the tree's own folder once every link is
// followed: a link placed under "data/" could otherwise lead anywhere. A name the disk does not
// have (a member of a mounted archive, or nothing) holds no link; the file manager decides.
bool staysInsideDataFolder(Dovk::File::CFileMgr& files, const std::string& path) {
  constexpr std::int32_t route = Dovk::File::CFileMgr::kDefaultRouteRequest;
  std::string resolved;
  if (!platform::resolvePath(files.makeRoutePath(route, path.c_str()), resolved)) return true;
  std::string folder;
  if (!platform::resolvePath(files.makeRoutePath(route, "data"), folder)) return false;
  return resolved.size() > folder.size() + 1 && resolved.compare(0, folder.size(), folder) == 0 &&
         resolved[folder.size()] == '/';
}

}  // namespace

bool isDataTreePath(std::string_view path) {
  constexpr std::string_view kDataFolder = "data/";
  return path.substr(0, kDataFolder.size()) == kDataFolder && isSafeDataName(path.substr(kDataFolder.size()));
}

bool readScriptFile(const std::string& path, std::string& out) {
  out.clear();
  Dovk::File::CFileMgr* files = Dovk::File::CFileMgr::s_singleton;
  if (files == nullptr || !isDataTreePath(path)) return false;
  if (!staysInsideDataFolder(*files, path)) {
    Dovk::Core::debugPrintf("script file %s leads outside the data folder\n", path.c_str());
    return false;
  }
  Dovk::File::CFileRef file;
  files->open(file, path.c_str(), Dovk::File::CFileMgr::kDefaultRouteRequest, Dovk::File::FILE_MODE_READ,
              Dovk::File::FILE_RING_SYNC, 2);
  if (!file) return false;
  file->wait();
  if (file->status() < 0 || file->size() > kMaxScriptFileBytes) return false;
  const std::uint32_t size = file->size();
  if (size == 0) return true;
  std::string text(size, '\0');
  if (!file->read(text.data(), 0, size, Dovk::File::FILE_RING_SYNC, nullptr, nullptr)) return false;
  file->wait();
  if (file->status() < 0) return false;
  out = std::move(text);
  return true;
}

}  // namespace Tavrin
