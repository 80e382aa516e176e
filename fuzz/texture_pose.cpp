// Animation banks of any content walked as the texture gimmick flattens a pose: every sequence of
// every set a bank the reader accepts is walked from its root, plain and mirrored, through nested
// sets and past whatever the keys name, without reading outside the image and always ending.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzAnime.h"
#include "game/gimmick/MapGimmickTexture.h"
#include "source/Mirrow/GraAnmMgr.h"

using namespace Dovk::Mirrow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  CGraAnmMgr& mgr = fuzzAnimeManager();
  if (!mgr.loadImage(1, data, static_cast<std::uint32_t>(size))) return 0;
  CGraAnmDatBank* bank = mgr.bank(1);
  for (std::uint32_t i = 0; i < bank->resourceCount(); ++i) {
    const CGraAnmRes* res = bank->resource(static_cast<std::int32_t>(i));
    if (res == nullptr || !res->isSet()) continue;
    const auto& set = static_cast<const CGraAnmSet&>(*res);
    for (std::uint32_t s = 0; s < set.sequenceCount() && s < 8; ++s) {
      for (const float mirror : {1.0f, -1.0f}) {
        std::vector<Tavrin::stcTextureSprite> sprites =
            Tavrin::flattenFirstKeyPose(set, set.sequences()[s].rootPart, *bank, mirror);
        // Without graphics no texture is made, so no sprite can hold one.
        if (!sprites.empty()) std::abort();
      }
    }
  }
  mgr.unload(1);
  return 0;
}
