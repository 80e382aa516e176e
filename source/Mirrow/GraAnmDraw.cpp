// The last two stages of a player's frame: calcEnd (sort, hit areas, per-layer results) on a
// worker, and the draw recording on the main thread.
#include <cstdint>
#include <cstring>

#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "source/Mirrow/GraAnmPlayer.h"
#include "source/Mirrow/GraAnmShader.h"

namespace Dovk::Mirrow {

namespace {

// Key stencil function index to the renderer's comparison.
constexpr std::uint32_t kStencilFunction[8] = {7, 2, 5, 1, 3, 6, 4, 0};

struct SPlayerStencil {
  std::uint32_t function, passOp;
};
// Indexed by stencilMode_. These function numbers go to setStencil as they are, unlike a key's,
// which pass through kStencilFunction first. Entry 0 also serves every mode outside 1 to 5.
constexpr SPlayerStencil kPlayerStencil[6] = {{7, 0}, {7, 2}, {2, 0}, {3, 0}, {5, 0}, {5, 2}};

}  // namespace

// Finishes a frame once: the early return leaves the earlier results and hit areas standing when
// calculated_ and the low four bits of stateBits_ are both zero. The high four bits survive the
// reset.
void CGraAnmPlayer::calcEnd() {
  if (calculated_ == 0 && (stateBits_ & 0x0F) == 0) return;
  stateBits_ = static_cast<std::uint8_t>(stateBits_ & 0xF0);
  calculated_ = 0;
  clearResults();
  // Last frame's nodes are filled again before any is taken from the pool: a player whose hit
  // areas stay as many as they were takes the pool's lock not at all, so the workers do not
  // queue on it player after player.
  CGraAnmHitArea* spare = hitAnchor_.next;
  // From here the old chain is reachable only through spare, so whatever the loop does not reuse
  // has to go back to the pool at the end.
  hitAnchor_.next = nullptr;
  hitAnchor_.mask = 0;
  if (rqArray_ != nullptr) {
    // Stable, ascending by priority; equal priorities keep walk order.
    for (std::int32_t i = 1; i < rqCount_; ++i) {
      SAnmDrawRq* moving = rqArray_[i];
      std::int32_t j = i;
      // Insertion sort on the pointers; the requests themselves stay put. The strict comparison is
      // what keeps ties in order: with priorities 5, 3a, 3b, first 3a passes 5, then 3b passes 5
      // and stops at 3a because 0 > 0 is false.
      while (j > 0 && rqArray_[j - 1]->priority - moving->priority > 0) {
        rqArray_[j] = rqArray_[j - 1];
        --j;
      }
      rqArray_[j] = moving;
    }
    for (std::int32_t i = 0; i < rqCount_; ++i) {
      const SAnmDrawRq& rq = *rqArray_[i];
      if (rq.pKey == nullptr) continue;
      if (noHitAreas_ == 0 && rq.pKey->hitType != 0) {
        CGraAnmHitArea* area = spare;
        if (area != nullptr) {
          // The link has to be read before the memset, which clears it.
          spare = area->next;
          std::memset(area, 0, sizeof *area);
        } else {
          area = CGraAnmHitArea::popHitArea();
        }
        if (area != nullptr) {
          const float x = rq.box[0];
          const float y = rq.box[1];
          const float w = rq.box[2];
          const float h = rq.box[3];
          // Corners run row by row, not around the outline: a box of 10, 20, 30, 40 gives (10,20),
          // (40,20), (10,60), (40,60).
          const float corners[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
          for (int c = 0; c < 4; ++c) {
            area->corners[c][0] = corners[c][0];
            area->corners[c][1] = corners[c][1];
          }
          area->bit = rq.pKey->hitBit;
          area->type = rq.pKey->hitType;
          // Inserting at the head reverses the sorted order, so a walk from the anchor meets the
          // highest priority first.
          area->prev = &hitAnchor_;
          area->next = hitAnchor_.next;
          if (hitAnchor_.next != nullptr) hitAnchor_.next->prev = area;
          hitAnchor_.next = area;
          // The mask has 16 bits. An area with a larger bit number stays in the list but leaves no
          // trace in the mask; bit 3 sets 0x0008.
          if (area->bit < 16) hitAnchor_.mask = static_cast<std::uint16_t>(hitAnchor_.mask | (1u << area->bit));
        }
      }
      // Tag 0 publishes nothing. Where layers share a tag, the one later in sorted order
      // overwrites the earlier.
      if (rq.tag != 0) {
        layerPositions_[rq.tag] = SAnmVec3{rq.layerPos[0], rq.layerPos[1], rq.layerPos[2]};
        layerColoursOut_[rq.tag] = rq.vertexColour[0];
        layerRotations_[rq.tag] = rq.rotation;
      }
    }
  }
  // Returns the nodes this frame did not need, which is the whole old chain when rqArray_ is null.
  CGraAnmHitArea::pushHitAreas(spare);
}

// A zero top byte in colour_ skips every layer. Otherwise requests go out in the array's order,
// which calcEnd sorted by priority.
void CGraAnmPlayer::draw(int) {
  if ((colour_ >> 24) != 0 && rqArray_ != nullptr) {
    for (std::int32_t i = 0; i < rqCount_; ++i) drawRequest(rqArray_[i]);
  }
  updatedOnce_ = 0;
}

// All early returns come before the stencil is changed or a texture retained, so they have nothing
// to undo.
void CGraAnmPlayer::drawRequest(SAnmDrawRq* rq) {
  Gra::Renderer::CGraRenderer* renderer = renderer_;
  CGraAnmMgr* manager = CGraAnmMgr::s_singleton;
  if (rq == nullptr || renderer == nullptr || manager == nullptr || manager->shaders() == nullptr) return;
  if (rq->disabled != 0 || rq->pKey == nullptr) return;
  const SAnmKey& key = *rq->pKey;
  if (key.resource != kResUntextured && rq->texture == nullptr && (key.flags & KEY_FLAG_SCREEN_HIT) == 0) return;
  // Screen-hit layers build no vertices: there is nothing to draw for them.
  if (rq->vertexCount == 0 || rq->vertices == nullptr) return;
  if (renderer->commandList().renderStatus_ != Gra::Renderer::RENDER_STATUS_IN_SCENE) return;

  const SAnmTexOverride* override = nullptr;
  if (rq->tag != 0 && !texOverride_.empty()) {
    const auto found = texOverride_.find(rq->tag);
    if (found != texOverride_.end()) override = &found->second;
  }
  const bool bright = rq->bright != 0 || (key.flags & KEY_FLAG_BRIGHT) != 0;
  // Blend 0 to 3 becomes preset 1 to 4, and anything above 3 falls back to 1.
  std::int32_t preset = rq->blend <= 3 ? rq->blend + 1 : 1;
  bool masked = false;
  // A key with its own stencil settings takes precedence over the player's stencilMode_. The & 7
  // keeps the index inside the eight-entry table: 9 reads entry 1, renderer function 2.
  if (key.stencilFunc != 0 || key.stencilWrite != 0) {
    renderer->setStencil(kStencilFunction[key.stencilFunc & 7], 0, 0, key.stencilWrite != 0 ? 2 : 0, 255, 255);
    renderer->renderState_.setStencilRef(key.stencilRef);
    if (key.stencilWrite == 2) preset = 5;
    masked = true;
  } else {
    const SPlayerStencil mode =
        stencilMode_ >= 1 && stencilMode_ <= 5 ? kPlayerStencil[stencilMode_] : kPlayerStencil[0];
    renderer->setStencil(mode.function, 0, 0, mode.passOp, 255, 255);
    renderer->renderState_.setStencilRef(stencilRef_);
    masked = stencilMode_ >= 1 && stencilMode_ <= 5;
  }

  Gra::CGraTexWin* main = nullptr;
  Gra::CGraTexWin* second = nullptr;
  // tex() hands back a retained texture or null, so both handles are released at the end, whether
  // or not a shader was found.
  if (key.resource != kResUntextured && rq->texture != nullptr) rq->texture->tex(main);
  if (rq->texture2 != nullptr) rq->texture2->tex(second);
  if (override != nullptr && override->main != nullptr) Gra::CGraTexWin::assignRetainedHandle(main, override->main);
  if (override != nullptr && override->second != nullptr)
    Gra::CGraTexWin::assignRetainedHandle(second, override->second);

  // Runs from 0 to 3: masked adds 2 and bright adds 1, so a layer that is both gets 3.
  const std::int32_t mode = (masked ? 2 : 0) + (bright ? 1 : 0);
  // Sampling no texture gives black: a colour-only quad takes the shader that leaves it out.
  const bool colourOnly = key.resource == kResUntextured && main == nullptr;
  std::shared_ptr<Gra::CGraShaderWin> shader =
      manager->shaders()->shader(mode + (colourOnly ? MIRROW_SHADER_UNTEXTURED : 0), preset);
  if (!shaderOverride_.empty()) {
    // The lookup uses mode without the untextured offset, so one override entry replaces the
    // textured and the colour-only shader alike.
    const auto found = shaderOverride_.find({rq->tag, mode, preset});
    if (found != shaderOverride_.end()) shader = found->second;
  }
  if (shader) {
    renderer->textureFilter_ = rq->filter;
    renderer->textureClamp_ = key.clamp;
    renderer->shaderForRenderVertex_ = shader;
    renderer->vertexFormat_ = manager->shaders()->formatId();
    Gra::CGraTexWin::assignRetainedHandle(renderer->textureUnits_[0], main);
    if (second != nullptr) Gra::CGraTexWin::assignRetainedHandle(renderer->textureUnits_[1], second);
    const float sortY = ySort_ != 0 ? sortOffset_ + posY_ : 0.0f;
    // Four vertices are a quad drawn as a strip. A triangle list has a multiple of three, so a
    // mesh cannot be mistaken for one.
    const bool isMesh = rq->vertexCount != 4;
    renderer->renderVertex(sortY, rq->depth, rq->vertices, sizeof(SMirrowVertex),
                           static_cast<std::int32_t>(rq->vertexCount),
                           isMesh ? Gra::Renderer::PRIMITIVE_TRIANGLE_LIST : Gra::Renderer::PRIMITIVE_TRIANGLE_STRIP);
  }
  Gra::CGraTexWin::release(main);
  Gra::CGraTexWin::release(second);
  // An unmasked layer already set exactly these values through entry 0 of kPlayerStencil, so only
  // masked ones need the reset.
  if (masked) renderer->setStencil(7, 0, 0, 0, 255, 255);
}

}  // namespace Dovk::Mirrow
