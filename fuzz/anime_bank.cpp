// Animation banks ("data/anime/%d.mrw") of any content: the reader refuses what does not fit,
// and every sequence of a bank it accepts is played for a few frames (walk, nested calls,
// evaluation, hit areas) and every texture is decoded, all without reading outside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzAnime.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "source/Mirrow/GraAnmScratch.h"

namespace {

using namespace Dovk::Mirrow;

void play(CGraAnmMgr& mgr, const CGraAnmSet& set, const SAnmSeq& seq) {
  char name[9] = {};
  for (int i = 0; i < 8; ++i) name[i] = set.desc().name[i];
  CGraAnmPlayerRef player;
  mgr.getPlayer(player, 1, name);
  if (!player || player->set() != &set) return;  // a later set of the same name is bound instead
  player->setAnime(seq.id);
  player->layerGroups_[makeTag(name)] = {0, 0};
  player->idRemap_[0xFFFF] = 1;
  for (int frame = 0; frame < 4; ++frame) {
    Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
    resetScratch();
    player->speed_ = frame == 2 ? 2.5f : 1.0f;
    player->calc();
    player->calcEnd();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  CGraAnmMgr& mgr = fuzzAnimeManager();
  if (!mgr.loadImage(1, data, static_cast<std::uint32_t>(size))) {
    if (mgr.isLoaded(1)) std::abort();
    return 0;
  }
  CGraAnmDatBank* bank = mgr.bank(1);
  for (std::uint32_t i = 0; i < bank->resourceCount(); ++i) {
    CGraAnmRes* res = bank->resource(static_cast<std::int32_t>(i));
    if (res == nullptr) continue;
    if (res->isSet()) {
      const auto* set = static_cast<const CGraAnmSet*>(res);
      for (std::uint32_t s = 0; s < set->sequenceCount() && s < 8; ++s) play(mgr, *set, set->sequences()[s]);
    } else if (res->isTexture()) {
      const auto* texture = static_cast<const CMirrowResTex*>(res);
      STexturePlan plan;
      std::string error;
      const std::uint8_t* block = bank->image() + texture->offset();
      if (planTexture(texture->header_, block + kTexDataOffset, texture->desc().size - kTexDataOffset, plan, error)) {
        volatile std::uint8_t sink = plan.pixelBytes > 0 ? plan.pixels[plan.pixelBytes - 1] : 0;
        (void)sink;
        cv::memory::free(plan.decoded);
      }
    }
  }
  mgr.unload(1);
  return 0;
}
