#include "game/script/ScriptFile.h"

#include "platform/kernel/File.h"
#include "source/File/FileMgr.h"

namespace Tavrin {

namespace {

// A file of the tree opened on the disk must lie inside the tree's own folder once every link is
// followed: a link placed under "data/" could otherwise lead anywhere. The open file itself is
// checked, not its name before the open (another process may swap the name for a link at any
// moment): the system's path of the open file lies inside the folder; where the system cannot name
// it, the name it was opened by leads inside the folder and that path, its last link not followed,
// is the very file that is open. A member of a mounted archive (or a file of the host route) has
// no descriptor and holds no link.
bool openedInsideDataFolder(Dovk::File::CFileMgr& files, const Dovk::File::CFile& file) {
  if (file.descriptor() < 0) return file.archiveEntry() >= 0 || file.state() == Dovk::File::CFile::STATE_OPEN;
  std::string folder;
  if (!platform::resolvePath(files.makeRoutePath(Dovk::File::CFileMgr::kDefaultRouteRequest, "data"), folder)) {
    return false;
  }
  std::string opened;
  if (!platform::openFilePath(file.descriptor(), opened)) {
    if (!platform::resolvePath(files.makeRoutePath(file.route(), file.name()), opened) ||
        !platform::isOpenFileAt(file.descriptor(), opened)) {
      return false;
    }
  }
  return opened.size() > folder.size() + 1 && opened.compare(0, folder.size(), folder) == 0 &&
         opened[folder.size()] == '/';
}

}  // namespace

bool isDataTreePath(std::string_view path) {
  constexpr std::string_view kDataFolder = "data/";
  return path.substr(0, kDataFolder.size()) == kDataFolder && isSafeDataName(path.substr(kDataFolder.size()));
}

bool readScriptFile(const std::string& path, std::string& out, std::string* refusal) {
  out.clear();
  Dovk::File::CFileMgr* files = Dovk::File::CFileMgr::s_singleton;
  if (files == nullptr || !isDataTreePath(path)) return false;
  Dovk::File::CFileRef file;
  files->open(file, path.c_str(), Dovk::File::CFileMgr::kDefaultRouteRequest, Dovk::File::FILE_MODE_READ,
              Dovk::File::FILE_RING_SYNC, 2);
  if (!file) return false;
  file->wait();
  if (file->status() < 0) return false;
  if (!openedInsideDataFolder(*files, *file.get())) {
    if (refusal != nullptr) *refusal = "script file " + path + " leads outside the data folder";
    return false;
  }
  if (file->size() > kMaxScriptFileBytes) return false;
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
