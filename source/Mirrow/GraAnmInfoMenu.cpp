/*
 * Prints the animation manager's page of the developer menu. update() turns the button states into
 * a first-line cursor and a view flag, and draw() reads both to print either up to ten active
 * players from the cursor on, or the memory of each bank with a total. Both return early while no
 * manager exists. Sizes pass through formatAnmSize, which keeps the columns aligned.
 */
#include "source/Mirrow/GraAnmInfoMenu.h"

#include <cstdio>
#include <cstring>

#include "source/Gra/base/GraMemMgr.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/Mirrow/GraAnmMgr.h"

namespace Dovk::Mirrow {

// Every unit fills ten characters (the byte form ends in a blank) so that columns line up. A unit
// starts at 10 of itself: 10240 gives "10.00KB" and 10485760 gives "10.00MB", padded on the left.
void formatAnmSize(char* out, std::size_t outSize, std::uint64_t bytes) {
  if (bytes <= 10239) {
    std::snprintf(out, outSize, "%8dB ", static_cast<int>(bytes));
  } else if (bytes <= 0x9FFFFF) {
    std::snprintf(out, outSize, "%8.2fKB", static_cast<double>(bytes) / 1024.0);
  } else {
    std::snprintf(out, outSize, "%8.2fMB", static_cast<double>(bytes) / 1048576.0);
  }
}

CGraAnmInfoMenu::CGraAnmInfoMenu() = default;

bool CGraAnmInfoMenu::update(Core::Debug::SDeveInput* input) {
  const CGraAnmMgr* manager = CGraAnmMgr::s_singleton;
  if (input == nullptr || manager == nullptr) return false;
  const std::uint8_t* b = input->buttons;
  const auto active = static_cast<std::int32_t>(manager->activeCount());
  // The cursor keys of the developer pages: one or ten lines, wrapping at both ends.
  if (b[16] != 0) cursor_ -= 1;
  if (b[17] != 0) cursor_ += 1;
  if (b[18] != 0) cursor_ -= 10;
  if (b[19] != 0) cursor_ += 10;
  // Below the start the cursor goes to the last full page: with 25 players, 3 - 10 = -7 becomes
  // 15, which shows players 16 to 25.
  if (cursor_ < 0) cursor_ = active - 10 > 0 ? active - 10 : 0;
  // Past the last full page it returns to the top, also when players went away since the last
  // call. With ten players or fewer it stays at 0.
  if (cursor_ > active - 10 && cursor_ > 0) cursor_ = 0;
  // The pages' switch button flips between the player list and the memory view.
  if (b[23] != 0) memoryView_ = !memoryView_;
  return false;
}

void CGraAnmInfoMenu::draw() {
  const CGraAnmMgr* manager = CGraAnmMgr::s_singleton;
  if (manager == nullptr) return;
  print(0, 0, 0xFFFFFFFFu, "GraAnmMgr Info(%3d/%3d) [help:%s]", static_cast<int>(manager->activeCount()),
        static_cast<int>(manager->peakCount()), memoryView_ ? "\"R3 + CircleBtn\" PlayerList" : "Memory Infomation");
  if (!memoryView_) {
    std::int32_t index = 0;
    std::int32_t shown = 0;
    // The list can only be walked from its head, so index counts the skipped players too, while
    // shown counts printed lines and sets their height.
    for (CGraAnmPlayer* p = manager->activeHead(); p != nullptr && shown < 10; p = manager->nextActive(p), ++index) {
      if (index < cursor_) continue;
      char name[9] = "NULL";
      if (p->set() != nullptr) {
        // Eight bytes are copied and the ninth ends the string, so a name that fills all eight
        // still prints correctly.
        std::memcpy(name, p->set()->desc().name, 8);
        name[8] = 0;
      }
      print(0, 28 + 14 * shown, 0xFFFFFFFFu, "cur:%4d res:%8s seq:%4d frame:%7.2f pos:%.2f, %.2f, %.2f", index + 1,
            name, static_cast<int>(p->animeId_), static_cast<double>(p->frame_), static_cast<double>(p->posX_),
            static_cast<double>(p->posY_), static_cast<double>(p->posZ_));
      ++shown;
    }
    return;
  }
  std::uint64_t totals[4] = {};
  int line = 0;
  const Gra::CGraMemMgr* memory = Gra::CGraMemMgr::s_singleton;
  for (const auto& [id, bank] : manager->banks()) {
    if (bank == nullptr) {
      print(0, 56 + 14 * line++, 0xFFFFFFFFu, "  Bank:%2d null", static_cast<int>(id));
      continue;
    }
    std::uint64_t sizes[4] = {bank->size(), 0, 0, 0};  // main, texture vram, iomap, texture main
    for (std::uint32_t i = 0; i < bank->resourceCount(); ++i) {
      const CGraAnmRes* res = bank->resource(static_cast<std::int32_t>(i));
      if (res == nullptr || !res->isTexture()) continue;
      const auto* texture = static_cast<const CMirrowResTex*>(res);
      const Gra::CGraTexWin* made = texture->texture();
      if (made == nullptr) continue;
      // Bits per pixel divided by 8, plus four bytes per palette entry: 256 x 256 at 8 bits with
      // 256 entries is 65536 + 1024 = 66560 bytes. The first factor is 64 bits wide so that the
      // product is too.
      const std::uint64_t bytes =
          std::uint64_t{texture->header_.width} * texture->header_.height * texture->header_.bpp / 8 +
          4ull * texture->header_.paletteCount;
      bool inGraphicsHeap = false;
      // The texture's address decides where it counts: inside either graphics heap it goes to slot
      // 1, otherwise, or without a memory manager, to slot 3.
      for (int heap = 0; heap < 2 && memory != nullptr; ++heap) {
        const auto* base = static_cast<const std::uint8_t*>(memory->heapBase(heap));
        const auto* at = static_cast<const std::uint8_t*>(made->pMem_);
        if (base != nullptr && at >= base && at < base + memory->heapSize(heap)) inGraphicsHeap = true;
      }
      sizes[inGraphicsHeap ? 1 : 3] += bytes;
    }
    char text[4][24];
    for (int k = 0; k < 4; ++k) {
      formatAnmSize(text[k], sizeof text[k], sizes[k]);
      totals[k] += sizes[k];
    }
    const File::CFileRef& file = manager->file(id);
    print(0, 56 + 14 * line++, 0xFFFFFFFFu, "  Bank:%2d MainMemory:%s TexVram:%s TexIomap:%s texMain:%s (file:%s)",
          static_cast<int>(id), text[0], text[1], text[2], text[3], file ? file->name() : "");
  }
  char text[4][24];
  for (int k = 0; k < 4; ++k) formatAnmSize(text[k], sizeof text[k], totals[k]);
  // Printed last although it stands above the bank lines, because the sums are complete only after
  // the loop.
  print(0, 28, 0xFFFFFFFFu, "[Total] MainMemory:%s TexVram:%s TexIomap:%s texMain:%s", text[0], text[1], text[2],
        text[3]);
}

}  // namespace Dovk::Mirrow
