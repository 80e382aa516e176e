#include "game/framework/TextureManager.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "game/framework/ButtonIcons.h"
#include "game/framework/DataName.h"
#include "game/framework/LoadManager.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/File/FileMgr.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/win/GraTexWin.h"

namespace Tavrin {

namespace {

using Dovk::Gra::CGraTexWin;

struct stcTexturePack {
  Dovk::File::CArchiveRef archive;
  std::string path;  // as opened
};

// g_texturePacks: built on first use, emptied at exit.
std::vector<std::unique_ptr<stcTexturePack>>& texturePacks() {
  static std::vector<std::unique_ptr<stcTexturePack>> packs = [] {
    std::vector<std::unique_ptr<stcTexturePack>> made;
    made.reserve(30);
    return made;
  }();
  return packs;
}

// A name field of a record: up to its first terminator, never past its own size.
std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

clsTextureManager::~clsTextureManager() { releaseAll(); }

void clsTextureManager::requestTexture(std::int32_t recordId) {
  stcTextureEntry& e = entry(recordId);
  if (e.useCount > 0) {
    ++e.useCount;
    return;
  }
  const stcTextureData* record = dbFindTextureData(recordId);
  if (record == nullptr) return;
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueTexture>(recordId, textureName(*record)));
  e.useCount = 1;
}

void clsTextureManager::requestResidentTextures() {
  // Requests never change the record table, but copy the ids so that no reference into it is held.
  std::vector<std::int32_t> ids;
  for (const stcTextureData& record : g_dbTables.textureData) {
    if (record.residentMode == 0) ids.push_back(record.id);
  }
  for (const std::int32_t id : ids) requestTexture(id);
}

CGraTexWin* clsTextureManager::getTexture(std::int32_t textureNumber) {
  CGraTexWin* texture = entry(textureResolveId(textureNumber)).texture;
  CGraTexWin::retain(texture);
  return texture;
}

void clsTextureManager::releaseTexture(std::int32_t recordId) {
  const auto found = entries_.find(recordId);
  if (found == entries_.end() || found->second.useCount <= 0) return;
  stcTextureEntry& e = found->second;
  if (--e.useCount > 0) return;
  CGraTexWin::release(e.texture);
  e.texture = nullptr;
}

void clsTextureManager::releaseAll() {
  for (auto& [id, e] : entries_) {
    CGraTexWin::release(e.texture);
    e.texture = nullptr;
    e.useCount = 0;
  }
  entries_.clear();
}

const stcTextureEntry* clsTextureManager::findEntry(std::int32_t recordId) const {
  const auto found = entries_.find(recordId);
  return found != entries_.end() ? &found->second : nullptr;
}

clsTextureManager& getTextureManager() {
  static clsTextureManager manager;
  return manager;
}

bool textureShownAtAnyFrame(std::int32_t textureNumber) {
  return textureNumber == kIconSheetTexture || textureNumber == kUnseenMarkTexture;
}

std::int32_t textureResolveId(std::int32_t textureNumber) {
  for (const stcTextureData& record : g_dbTables.textureData) {
    if (record.residentMode == 0 && record.textureNumber == textureNumber) return record.id;
  }
  return 0;
}

std::string textureName(const stcTextureData& record) {
  return fieldText(record.packName, sizeof record.packName) + "-" +
         fieldText(record.memberName, sizeof record.memberName) +
         fieldText(record.memberSuffix, sizeof record.memberSuffix);
}

bool textureNameSplit(const std::string& name, std::string& packPath, std::string& member) {
  const std::size_t dash = name.find('-');
  // The pack's name comes from the database and becomes a path: it must stay in data/texture/.
  if (dash == std::string::npos || (dash > 0 && !isSafeDataName(std::string_view(name).substr(0, dash)))) {
    packPath.clear();
    member.clear();
    return false;
  }
  packPath = "data/texture/" + name.substr(0, dash) + ".dat";
  member = name.substr(dash + 1);
  return true;
}

std::int32_t texturePackFind(const std::string& path) {
  auto& packs = texturePacks();
  for (std::size_t i = 0; i < packs.size(); ++i) {
    if (packs[i]->path == path) return static_cast<std::int32_t>(i);
  }
  Dovk::File::CFileMgr* files = Dovk::File::CFileMgr::s_singleton;
  if (files == nullptr) return -1;
  Dovk::File::CArchiveRef archive;
  files->openArchive(archive, path.c_str(), Dovk::File::CFileMgr::kDefaultRouteRequest, 1, Dovk::File::FILE_RING_ASYNC);
  if (!archive) return -1;
  auto pack = std::make_unique<stcTexturePack>();
  pack->archive = archive;
  pack->path = path;
  packs.push_back(std::move(pack));
  return static_cast<std::int32_t>(packs.size() - 1);
}

Dovk::File::CArchiveRef texturePackGet(std::int32_t index) {
  const auto& packs = texturePacks();
  if (index < 0 || static_cast<std::size_t>(index) >= packs.size()) return {};
  return packs[static_cast<std::size_t>(index)]->archive;
}

std::int32_t texturePackCount() { return static_cast<std::int32_t>(texturePacks().size()); }

void texturePacksRelease() { texturePacks().clear(); }

clsLoadQueueTexture::clsLoadQueueTexture(std::int32_t recordId, std::string name)
    : recordId_(recordId), name_(std::move(name)) {
  stcTextureEntry& e = getTextureManager().entry(recordId_);
  CGraTexWin::release(e.texture);
  e.texture = nullptr;
  if (!textureNameSplit(name_, packPath_, member_)) {
    Dovk::Core::debugPrintf("texture \"%s\": no pack name, or one that leads out of data/texture/\n", name_.c_str());
  }
}

void clsLoadQueueTexture::start() {
  packIndex_ = packPath_.empty() ? -1 : texturePackFind(packPath_);
  archive_ = texturePackGet(packIndex_);
  if (packIndex_ < 0 && !packPath_.empty()) {
    Dovk::Core::debugPrintf("texture \"%s\": pack \"%s\" cannot be opened\n", name_.c_str(), packPath_.c_str());
  }
}

bool clsLoadQueueTexture::isComplete() { return !archive_ || archive_->isSettled(); }

void clsLoadQueueTexture::finish() {
  if (packIndex_ < 0 || !archive_) return;
  const std::int32_t index = archive_->isReady() ? archive_->findIndex(member_.c_str()) : -1;
  const void* data = index >= 0 ? archive_->getData(static_cast<std::uint32_t>(index)) : nullptr;
  const std::uint32_t size = index >= 0 ? archive_->getSize(static_cast<std::uint32_t>(index)) : 0;
  CGraTexWin* texture = nullptr;
  if (Dovk::Gra::CGraTexMgr::s_singleton != nullptr) {
    const stcTextureData* record = dbFindTextureData(recordId_);
    if (record != nullptr && record->residentMode == 0 && !textureShownAtAnyFrame(record->textureNumber)) {
      // A resident texture serves the whole game, whatever stage samples it: its picture goes to
      // the device when a draw first samples it and leaves it while none does, made again from
      // the pack, which stays open (and is held by the texture) as long as it is needed. What a
      // menu or a prompt shows is made here instead, and stays: either can open at any frame,
      // and that frame draws at frame rate only with its pictures on the device already.
      std::shared_ptr<const void> keep = std::make_shared<Dovk::File::CArchiveRef>(archive_);
      Dovk::Gra::CGraTexMgr::s_singleton->createTextureFromImageOnUse(texture, data, size, member_.c_str(),
                                                                      std::move(keep));
    } else {
      Dovk::Gra::CGraTexMgr::s_singleton->createTextureFromImage(texture, data, size, member_.c_str());
    }
  }
  if (data == nullptr) {
    Dovk::Core::debugPrintf("texture \"%s\": no member \"%s\" in \"%s\"\n", name_.c_str(), member_.c_str(),
                            packPath_.c_str());
  } else if (texture == nullptr) {
    Dovk::Core::debugPrintf("texture \"%s\": the image gives no texture\n", name_.c_str());
  }
  clsTextureManager& manager = getTextureManager();
  if (manager.findEntry(recordId_) == nullptr) {
    CGraTexWin::release(texture);  // the table was emptied meanwhile
    return;
  }
  stcTextureEntry& e = manager.entry(recordId_);
  CGraTexWin::release(e.texture);
  e.texture = texture;  // the creation's reference goes to the entry
}

}  // namespace Tavrin
