#include "game/script/ScriptFile.h"

#include "source/File/FileMgr.h"

namespace Tavrin {

bool isDataTreePath(std::string_view path) {
  constexpr std::string_view kDataFolder = "data/";
  return path.substr(0, kDataFolder.size()) == kDataFolder && isSafeDataName(path.substr(kDataFolder.size()));
}

bool readScriptFile(const std::string& path, std::string& out) {
  out.clear();
  Dovk::File::CFileMgr* files = Dovk::File::CFileMgr::s_singleton;
  if (files == nullptr || !isDataTreePath(path)) return false;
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
