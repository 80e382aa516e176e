#pragma once
// The game texture table: game code asks for textures by texture number (300 the characters and
// particles, 801 the sheet of button icons, ...). The texture records of the database say in
// which pack and under which member name each texture lies; packs are VELKA archives
// "data/texture/<pack>.dat" of IMY, TGA or DDS images.
//
// The table keeps one reference-counted entry per texture record and loads textures through the
// load manager (clsLoadQueueTexture on queue 1). Packs, once opened, stay open until exit (one
// archive read whole per pack). Main thread only.
//
// Handles: getTexture hands out a retained texture (the caller releases it with
// Dovk::Gra::CGraTexWin::release); the entries hold their own reference.
#include <cstdint>
#include <map>
#include <string>

#include "game/Database.h"
#include "game/framework/LoadQueue.h"
#include "source/File/Archive.h"

namespace Dovk::Gra {
class CGraTexWin;
}

namespace Tavrin {

struct stcTextureEntry {
  Dovk::Gra::CGraTexWin* texture = nullptr;  // retained; null until loaded
  std::int32_t useCount = 0;
};

class clsTextureManager {
 public:
  clsTextureManager() = default;
  ~clsTextureManager();
  clsTextureManager(const clsTextureManager&) = delete;
  clsTextureManager& operator=(const clsTextureManager&) = delete;

  // The first request of a record queues its load (a record the database lacks is reported by the
  // lookup and queues nothing); later requests only count, until the count falls back to 0.
  void requestTexture(std::int32_t recordId);
  // requestTexture of every resident record (its residentMode 0), in table order.
  void requestResidentTextures();
  // The loaded texture of the resident record with that texture number, retained, or null while
  // it is not loaded. A number without a resident record asks record 0.
  [[nodiscard]] Dovk::Gra::CGraTexWin* getTexture(std::int32_t textureNumber);
  // The users' release: one use fewer; the last one releases the texture and empties the entry.
  // An entry whose count is already 0 is left alone.
  void releaseTexture(std::int32_t recordId);
  // Releases every texture and forgets every entry (shutdown).
  void releaseAll();

  // The entry of a record, created empty when absent.
  stcTextureEntry& entry(std::int32_t recordId) { return entries_[recordId]; }
  // Null when the record has no entry.
  const stcTextureEntry* findEntry(std::int32_t recordId) const;
  std::size_t entryCount() const { return entries_.size(); }

 private:
  std::map<std::int32_t, stcTextureEntry> entries_;
};

// g_textureManager: built on first use.
clsTextureManager& getTextureManager();

// The texture number of the collection's mark of items never opened (the button icons' is
// kIconSheetTexture).
constexpr std::int32_t kUnseenMarkTexture = 800;
// Whether a menu or a prompt draws the resident texture of that number (the button icons, the
// unseen mark): such a texture is made on the device as it loads and kept there for as long as it
// is loaded, never given back while unsampled, so that the frame that opens a menu or shows a
// prompt makes nothing. Every other resident texture is made when a draw first samples it and
// given back while none does (Dovk::Gra::CGraTexMgr::createTextureFromImageOnUse).
bool textureShownAtAnyFrame(std::int32_t textureNumber);

// The id of the first resident record with that texture number; 0 when none.
std::int32_t textureResolveId(std::int32_t textureNumber);

// "<pack>-<second part><third part>" of a record. The name fields need not end in a terminator:
// each is read up to its own size.
std::string textureName(const stcTextureData& record);
// "data/texture/" + the name up to its first "-" + ".dat", and everything after that "-". False
// (both empty) for a name without "-", or whose pack name would lead out of data/texture/ (see
// isSafeDataName: "..", an absolute path, a drive prefix).
bool textureNameSplit(const std::string& name, std::string& packPath, std::string& member);

// The index of the open pack whose path is exactly path; else the archive is opened (read whole
// in the background) and appended. -1 when it cannot be opened.
std::int32_t texturePackFind(const std::string& path);
// The archive of a pack, retained (empty for an index outside the list).
Dovk::File::CArchiveRef texturePackGet(std::int32_t index);
std::int32_t texturePackCount();
// Closes every pack and empties the list (shutdown, after the texture loads are gone).
void texturePacksRelease();

// Loads one texture of a pack into the entry of a record.
class clsLoadQueueTexture : public clsLoadQueue {
 public:
  // Releases and empties the entry's texture; splits the name into pack path and member.
  clsLoadQueueTexture(std::int32_t recordId, std::string name);
  // Opens the pack (or finds it open) and holds its archive.
  void start() override;
  // The archive is read and parsed, or will never be (no pack, a damaged pack).
  bool isComplete() override;
  // Decodes the member into a texture and stores it in the entry. A missing member leaves the
  // entry empty; either fault is reported on the debug output.
  void finish() override;
  int getKind() const override { return kLoadKindTexture; }

  const std::string& packPath() const { return packPath_; }
  const std::string& memberName() const { return member_; }

 private:
  Dovk::File::CArchiveRef archive_;
  // The entry is found again by its record at finish: a shutdown may have emptied the table
  // while the item was queued.
  std::int32_t recordId_;
  std::string name_;
  std::int32_t packIndex_ = -1;
  std::string packPath_;
  std::string member_;
};

}  // namespace Tavrin
