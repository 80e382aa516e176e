// The layer walk of a player's frame: one matrix node and one draw request per picture-bearing
// layer, resources resolved through group tables and switch lists, nested animations played
// inside their layers.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/GraAnmPlayer.h"
#include "source/Mirrow/GraAnmScratch.h"
#include "source/Mirrow/MirrowMath.h"

namespace Dovk::Mirrow {

namespace {

// Group tables and switch lists can name each other; a chain longer than this is a loop.
constexpr int kMaxResolveSteps = 16;

// Stable by priority, ascending; the lists are short.
void sortByPriority(SAnmDrawRq** items, std::uint32_t count) {
  for (std::uint32_t i = 1; i < count; ++i) {
    SAnmDrawRq* moving = items[i];
    std::uint32_t j = i;
    // The strict comparison keeps equal priorities in their order; with >= they would swap places.
    while (j > 0 && items[j - 1]->priority > moving->priority) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = moving;
  }
}

// Converts a key's stored units for the matrix node: degrees to radians, and percentages to
// factors times the layer's scale (150 with a layer scale of 2 gives 3.0). The colours stay zero
// here; beginLayer fills them.
SAnmKeyValues keyValues(const SAnmKey& key, float scaleX, float scaleY) {
  SAnmKeyValues v{};
  v.frm = static_cast<float>(key.frame);
  v.x = key.posX;
  v.y = key.posY;
  v.rot = keyRotationDegrees(key) * 0.017453292f;
  v.sx = key.scaleX / 100.0f * scaleX;
  v.sy = key.scaleY / 100.0f * scaleY;
  return v;
}

// Vertices lie in rows of columns + 1, so a mesh of 2 columns and 3 rows has its corners at 0, 2,
// 9 and 11. A corner beyond the vertex table gets all bits set instead of being read.
void meshCorners(const SAnmMesh& mesh, std::uint32_t* out) {
  const std::uint32_t columns = mesh.columns;
  const std::uint32_t rows = mesh.rows;
  const std::uint32_t at[4] = {0, columns, rows * (columns + 1), rows * (columns + 1) + columns};
  for (int c = 0; c < 4; ++c) out[c] = at[c] < kMeshMaxVertices ? meshColour(mesh.vertices[at[c]]) : 0xFFFFFFFFu;
}

std::uint32_t meshCells(const SAnmMesh* mesh) { return mesh != nullptr ? mesh->columns * mesh->rows : 0; }

}  // namespace

// Marks the walk as failed and prints only the first reason; drawLayerMT clears the mark for the
// next walk. It does not unwind anything: callers have to return or break themselves.
void CGraAnmPlayer::stop(const char* why) {
  if (walkFailed_ == 0) Core::debugPrintf("Mirrow: layer walk of animation %u stopped: %s\n", animeId_, why);
  walkFailed_ = 1;
}

// A full list drops the request and marks the walk failed, so nothing is written past the
// capacity.
bool CGraAnmPlayer::appendRequest(SAnmRqList& list, SAnmDrawRq* rq) {
  if (list.count >= list.capacity) {
    stop("more layers than the sequence allows");
    return false;
  }
  list.items[list.count++] = rq;
  return true;
}

// One part of a sibling chain between beginLayer and finishLayer. Entries live in per-frame
// scratch memory and link backwards, since the chain is finished from its end. While key is null,
// rq and node are null too.
struct CGraAnmPlayer::SChainEntry {
  const SAnmPart* part;
  const SAnmKey* key;  // null for a part without an active key
  SAnmDrawRq* rq;
  SAnmMtxPlus* node;
  bool hidden;
  std::int32_t priorityOffset;
  float depthOffset;
  AnmTag tag;
  SChainEntry* prev;
};

// Starts a walk with fresh depth, context and visit counts, then hands the collected nodes to
// calcCore. The node count and the current request list are not set here, so the caller must have
// prepared them. The first node has to be a root, so inherit.parent must be null.
void CGraAnmPlayer::drawLayerMT(std::int32_t rootPart, const SAnmInherit& inherit) {
  walkDepth_ = 0;
  nestDepth_ = 0;
  nestContext_ = 0;
  walkFailed_ = 0;
  partVisits_ = 0;
  walkChain(set_, rootPart, inherit, false, 0, 0.0f);
  DOVK_ASSERT_TEXT(mtxPlusCnt_ != 0, "mtxPlusCnt_!=0");
  DOVK_ASSERT_TEXT(anmDrawMtx_[0]->parent == nullptr, "anmDrawMtx_[0]->parent==NULL");
  calcCore();
}

// Walks a sibling chain and, through recursion, everything below it. For siblings A and B, where A
// has a child C, the nodes are stored as A, B, C and the requests appended as B, C, A. A node thus
// stands before its children, while a request follows those of its children.
void CGraAnmPlayer::walkChain(const CGraAnmSet* set, std::int32_t index, const SAnmInherit& inherit, bool hidden,
                              std::int32_t priorityOffset, float depthOffset) {
  if (set == nullptr || set->part(index) == nullptr) return;
  if (walkDepth_ >= kMaxWalkDepth) {
    stop("part tree too deep");
    return;
  }
  ++walkDepth_;
  // Every part of the chain is begun in order (each sibling gets the caller's values), then the
  // chain is finished from its last part back: the order a walk that recursed into each next
  // sibling before the part's own children would give.
  SChainEntry* last = nullptr;
  for (const SAnmPart* part = set->part(index); part != nullptr; part = set->part(part->sibling)) {
    // Counts over the whole frame, nested animations included, which also ends a sibling chain
    // that leads back to itself.
    if (++partVisits_ > kMaxPartVisits) {
      stop("too many parts in one frame");
      break;
    }
    auto* entry = static_cast<SChainEntry*>(scratchS(sizeof(SChainEntry), 16));
    if (entry == nullptr) {
      stop("no per-frame memory");
      break;
    }
    *entry = SChainEntry{part, nullptr, nullptr, nullptr, hidden, priorityOffset, depthOffset, 0, last};
    // An entry that failed is not linked, but the siblings begun before it are still finished.
    if (!beginLayer(set, inherit, *entry)) break;
    last = entry;
  }
  for (const SChainEntry* entry = last; entry != nullptr; entry = entry->prev) {
    // Without an active key there is no node to hang from: the children take the caller's values,
    // yet keep this layer's hiding and offsets.
    if (entry->key == nullptr) {
      walkChain(set, entry->part->child, inherit, entry->hidden, entry->priorityOffset, entry->depthOffset);
      continue;
    }
    // Children hang from this layer's node and take its resolved drawing modes; the frame stays
    // the caller's.
    SAnmInherit below = inherit;
    below.parent = entry->node;
    below.lerp = entry->rq->lerp;
    below.filter = entry->rq->filter;
    below.blend = entry->rq->blend;
    below.bright = entry->rq->bright;
    walkChain(set, entry->part->child, below, entry->hidden, entry->priorityOffset, entry->depthOffset);
    finishLayer(set, inherit, *entry);
  }
  --walkDepth_;
}

// Follows group tables and switch lists to the resource they select. The result may be null, or a
// group that has no usable selection; finishLayer treats such a group as neither animation nor
// texture.
CGraAnmRes* CGraAnmPlayer::resolveResource(const SAnmKey* key) {
  CGraAnmRes* res = bank_ != nullptr ? bank_->resource(key->resource) : nullptr;
  for (int step = 0; res != nullptr; ++step) {
    if (step >= kMaxResolveSteps) {
      stop("group tables and switch lists name each other in a loop");
      return nullptr;
    }
    if (res->isGroup()) {
      const auto* group = static_cast<const CGraAnmResGroup*>(res);
      // The selection is keyed by the group's own name, so every layer that uses the group changes
      // with it.
      const auto selected = layerGroups_.find(makeTag(res->desc().name));
      if (selected == layerGroups_.end()) break;
      const SAnmGroupEntry* entry = group->find(selected->second.key0, selected->second.key1);
      if (entry == nullptr || entry->resource < 0) break;
      res = bank_->resource(entry->resource);
    } else if (res->isSwitch()) {
      const auto* list = static_cast<const CGraAnmResSwitch*>(res);
      const std::int32_t selector = key->switchSel;
      // A selector outside the list falls back to resource 0 of the bank, not to the list's entry
      // 0: with three entries, both -1 and 3 do so.
      const bool inRange = selector >= 0 && static_cast<std::uint32_t>(selector) < list->count();
      res = bank_->resource(inRange ? list->entry(static_cast<std::uint32_t>(selector)) : 0);
    } else {
      break;
    }
  }
  return res;
}

// Finds the part's active key and builds its node and request. True with entry.key still null
// means that no key is active yet; false means that memory or node slots ran out and the chain
// must stop.
bool CGraAnmPlayer::beginLayer(const CGraAnmSet* set, const SAnmInherit& inherit, SChainEntry& entry) {
  const SAnmPart* part = entry.part;
  const AnmTag tag = makeTag(part->tag);
  entry.tag = tag;
  // Settings are looked up by tag, and tag 0 has none. Hiding adds to what the parent hid and
  // cannot show it again, whereas priority and depth offsets replace the inherited ones.
  if (tag != 0) {
    const auto h = layerHidden_.find(tag);
    if (h != layerHidden_.end() && h->second != 0) entry.hidden = true;
    const auto p = layerPriority_.find(tag);
    if (p != layerPriority_.end()) entry.priorityOffset = p->second;
    const auto d = layerDepth_.find(tag);
    if (d != layerDepth_.end()) entry.depthOffset = static_cast<float>(d->second);
  }

  const std::uint32_t frame = toFrame(inherit.frame);
  const SAnmKey* keys = set->keys() + part->firstKey;
  const std::uint32_t keyCount = part->keyCount;
  // Before its first key a part has no layer. After that the last key at or before the frame is
  // active: with keys at 0, 10 and 20, frame 12 picks the one at 10. This needs keys in ascending
  // order.
  if (keyCount == 0 || keys[0].frame > frame) return true;
  std::uint32_t active = 0;
  while (active + 1 < keyCount && keys[active + 1].frame <= frame) ++active;
  const SAnmKey* key = &keys[active];
  DOVK_ASSERT_TEXT(reinterpret_cast<std::uintptr_t>(key) % 16 == 0, "((uintptr_t)pCurKey)%16==0");

  auto* rq = static_cast<SAnmDrawRq*>(scratchS(sizeof(SAnmDrawRq), 16));
  auto* node = static_cast<SAnmMtxPlus*>(scratchS(sizeof(SAnmMtxPlus), 16));
  if (rq == nullptr || node == nullptr) {
    stop("no per-frame memory");
    return false;
  }
  // Scratch memory is cleared first, so that fields not set below, such as an absent texture, read
  // as zero or null.
  std::memset(rq, 0, sizeof *rq);
  std::memset(node, 0, sizeof *node);
  rq->disabled = entry.hidden ? 1 : 0;
  rq->pKey = key;
  rq->pKeyNxt = active + 1 < keyCount ? &keys[active + 1] : nullptr;
  rq->mesh = set->mesh(key->mesh);
  rq->meshNxt = rq->pKeyNxt != nullptr ? set->mesh(rq->pKeyNxt->mesh) : nullptr;
  rq->marker = set->marker(key->marker);
  rq->subTex = set->subTex(key->subTex);
  // Each mode has a key value that means "inherit": 0 for filter and lerp, 4 for blend. Filter
  // values are stored one higher, so a key value of 1 selects filter 0.
  rq->filter = key->filter != 0 ? static_cast<std::uint8_t>(key->filter - 1) : inherit.filter;
  rq->lerp = key->lerp != 0 ? key->lerp : inherit.lerp;
  rq->blend = key->blend != 4 ? key->blend : inherit.blend;
  rq->bright = key->noInherit != 0 ? 0 : inherit.bright;
  if (rq->subTex != nullptr && rq->subTex->resource >= 0 && bank_ != nullptr) {
    CGraAnmRes* second = bank_->resource(rq->subTex->resource);
    if (second != nullptr && second->isTexture()) rq->texture2 = static_cast<CMirrowResTex*>(second);
  }

  // The node: colours from the mesh corners when both keys have meshes, else the key planes.
  const SAnmKey* next = rq->pKeyNxt;
  SAnmScale factor{1.0f, 1.0f};
  if (tag != 0) {
    const auto s = layerScale_.find(tag);
    if (s != layerScale_.end()) factor = s->second;
  }
  node->key1 = keyValues(*key, factor.x, factor.y);
  // After the last key both ends are equal, so interpolation holds the values still.
  node->key2 = next != nullptr ? keyValues(*next, factor.x, factor.y) : node->key1;
  if (rq->mesh != nullptr && rq->meshNxt != nullptr) {
    meshCorners(*rq->mesh, node->key1.colour);
    meshCorners(*rq->meshNxt, node->key2.colour);
  } else {
    for (int c = 0; c < 4; ++c) {
      node->key1.colour[c] = keyColour(*key, c);
      node->key2.colour[c] = keyColour(next != nullptr ? *next : *key, c);
    }
  }
  node->bright = (inherit.bright != 0 && (key->flags & KEY_FLAG_BRIGHT) != 0) ? 1 : 0;
  node->noInherit = key->noInherit;
  // -1 stands for no colour override. Mode 1 replaces both keys' colours, mode 0 multiplies them,
  // and other modes leave the node alone and only reach the request.
  rq->colourMode = -1;
  if (tag != 0) {
    const auto c = layerColour_.find(tag);
    if (c != layerColour_.end()) {
      rq->colourMode = static_cast<std::int32_t>(c->second.mode);
      rq->colourOverride = c->second.colour;
      for (int i = 0; i < 4; ++i) {
        if (c->second.mode == 1) {
          node->key1.colour[i] = node->key2.colour[i] = c->second.colour;
        } else if (c->second.mode == 0) {
          node->key1.colour[i] = multiplyColour(node->key1.colour[i], c->second.colour, false);
          node->key2.colour[i] = multiplyColour(node->key2.colour[i], c->second.colour, false);
        }
      }
      if (c->second.mode == 1) node->noInherit = 1;
    }
  }
  node->parent = inherit.parent;
  // Only the player's own layers record their tag in the node; layers of nested animations record
  // 0.
  node->tag = nestDepth_ == 0 ? tag : 0;
  // Limited to the second key's frame: between keys at 10 and 20 frame 12 stays 12, but after a
  // last key at 20 frame 35 becomes 20.
  node->curFrame = inherit.frame < node->key2.frm ? inherit.frame : node->key2.frm;
  node->lerp = rq->lerp;
  node->lerpParam = key->lerpParam;
  DOVK_ASSERT_TEXT(node->key1.frm <= node->key2.frm, "pMtxPlus->key1.frm<=pMtxPlus->key2.frm");
  rq->node = node;
  if (static_cast<std::uint32_t>(mtxPlusCnt_) >= mtxCapacity_) {
    stop("more layers than the sequence allows");
    return false;
  }
  anmDrawMtx_[mtxPlusCnt_++] = node;
  rq->priority = key->priority + entry.priorityOffset;
  // Set only after the node has its slot, because a non-null key tells walkChain that rq and node
  // can be used.
  entry.key = key;
  entry.rq = rq;
  entry.node = node;
  return true;
}

// Runs after the part's children: resolves the resource, plays a nested animation if it is one,
// then appends the layer's own request behind the nested ones.
void CGraAnmPlayer::finishLayer(const CGraAnmSet* set, const SAnmInherit& inherit, const SChainEntry& entry) {
  const SAnmKey* key = entry.key;
  SAnmDrawRq* rq = entry.rq;
  const AnmTag tag = entry.tag;
  CGraAnmRes* res = nullptr;
  if (key->hitType != 0 || key->resource >= 0) res = resolveResource(key);
  if (res != nullptr && res->isSet()) {
    nested(set, entry.part, key, static_cast<CGraAnmSet*>(res), res->index(), entry.node, rq, inherit, entry.hidden,
           entry.priorityOffset, entry.depthOffset);
  }
  const bool texture = res != nullptr && res->isTexture();
  // Forgets the nested animation this part played before, so that a later key that calls it starts
  // it anew.
  if (texture || key->hitType != 0) pAnmINfo_.erase({entry.part, nestContext_});

  // A layer without tag, hit type, texture or non-zero marker appends no request; its node still
  // moves its children.
  if (tag != 0 || key->hitType != 0 || texture || (rq->marker != nullptr && rq->marker->value != 0)) {
    rq->texture = texture ? static_cast<CMirrowResTex*>(res) : nullptr;
    rq->tag = tag;
    // Room for the larger of the two keys' meshes, twelve vertices per cell: 2 x 3 cells need 72.
    // Without a mesh four vertices do.
    const std::uint32_t cells = std::max(meshCells(rq->mesh), meshCells(rq->meshNxt));
    rq->vertices = scratchV(cells > 0 ? cells * 12 * sizeof(SMirrowVertex) : 4 * sizeof(SMirrowVertex), 128);
    if (rq->vertices == nullptr) {
      stop("no per-frame vertex memory");
      return;
    }
    rq->depth = posZ_ + entry.depthOffset;
    rq->texWidth = rq->texture != nullptr ? static_cast<std::int16_t>(rq->texture->header_.width) : 256;
    rq->texHeight = rq->texture != nullptr ? static_cast<std::int16_t>(rq->texture->header_.height) : 256;
    (void)appendRequest(*curList_, rq);
  }
}

// Plays another animation inside a layer: finds or creates its running state, walks its parts into
// a list of their own, merges that list into the outer one and advances the state. For such a key,
// rect holds the animation id, a start offset and two flags instead of a rectangle.
void CGraAnmPlayer::nested(const CGraAnmSet*, const SAnmPart* part, const SAnmKey* key, CGraAnmSet* nestedSet,
                           std::int32_t resourceIndex, SAnmMtxPlus* node, SAnmDrawRq* rq, const SAnmInherit& inherit,
                           bool hidden, std::int32_t priorityOffset, float depthOffset) {
  const std::int16_t rawId = key->rect[0];
  const std::int16_t startOffset = key->rect[1];
  const bool continuous = key->rect[2] != 0;
  const bool keepOrder = key->rect[3] != 0;
  std::uint16_t id = static_cast<std::uint16_t>(rawId);
  // Negative ids are names the player can redirect. The table is keyed by their unsigned 16-bit
  // form, so -1 is looked up as 65535.
  if (rawId < 0) {
    const auto remap = idRemap_.find(id);
    if (remap != idRemap_.end()) id = remap->second;
  }
  const AnmTag tag = makeTag(part->tag);
  // The context tells apart two running copies of the same nested set, whose parts have the same
  // addresses.
  const std::pair<const SAnmPart*, std::uint32_t> stateKey{part, nestContext_};
  auto found = pAnmINfo_.find(stateKey);
  // A new key restarts the animation unless it is continuous. The checks below restart it for
  // another resource, and a continuous one also for another id.
  if (found != pAnmINfo_.end() && found->second.startFrame != key->frame && !continuous) {
    pAnmINfo_.erase(found);
    found = pAnmINfo_.end();
  }
  if (found != pAnmINfo_.end() && found->second.resource != resourceIndex) {
    pAnmINfo_.erase(found);
    found = pAnmINfo_.end();
  }
  if (found != pAnmINfo_.end() && continuous && (found->second.seq == nullptr || found->second.seq->id != id)) {
    pAnmINfo_.erase(found);
    found = pAnmINfo_.end();
  }
  if (found == pAnmINfo_.end()) {
    // Catches an animation that calls itself directly; longer cycles end at the depth limit below.
    if (id == animeId_ && nestedSet == set_) {
      Core::debugPrintf("アニメ呼び出しが再起しています\n");
      return;
    }
    const SAnmSeq* seq = nestedSet->findAnime(id);
    if (seq == nullptr) {
      // A negative id that was not redirected is passed over silently; only a missing ordinary id
      // is reported.
      if (static_cast<std::int16_t>(id) >= 0) Core::debugPrintf("アニメ呼び出しシーケンスがなかった\n");
      return;
    }
    SAnmNestState state;
    state.resource = resourceIndex;
    state.startFrame = key->frame;
    state.seq = seq;
    state.set = nestedSet;
    state.context = nextNestContext_++;
    // Context 0 belongs to the player's own layers, so the counter skips it when it wraps.
    if (nextNestContext_ == 0) nextNestContext_ = 1;
    // Replay the nested timeline from its start to where it would be had it run since the key,
    // whole frame by whole frame, through its ends and holds.
    const float start = static_cast<float>(startOffset) + frame_ - static_cast<float>(key->frame);
    // With a start offset of 5, a key at 30 and the player at frame 42, 17 frames are replayed.
    // The cap bounds the work done in one call.
    std::uint32_t count = toFrame(start);
    if (count > kMaxReplayFrames) count = kMaxReplayFrames;
    if (seq->segCount > 0) {
      // The plain owner is used, so the replay takes nothing off the player's nested releases.
      CAnmTimelineOwner replay;
      replay.stopsAtSegments = false;
      advanceTimeline(nestedSet, seq, state.frame, state.loopCnt_, static_cast<float>(count), replay);
    } else {
      state.frame = static_cast<float>(count);
    }
    found = pAnmINfo_.emplace(stateKey, state).first;
  }
  SAnmNestState& state = found->second;
  if (tag != 0) {
    // A forced frame applies once and is then removed. It comes before the segment lookup, so that
    // the segment type matches the new frame.
    const auto forced = nestedFrame_.find(tag);
    if (forced != nestedFrame_.end()) {
      state.frame = forced->second;
      nestedFrame_.erase(forced);
    }
  }
  state.segType = findSegment(state.set, state.seq, state.frame).type;

  if (nestDepth_ >= kMaxNestDepth) {
    stop("nested animations too deep (a bank names its animations in a cycle)");
    return;
  }
  const std::uint32_t capacity = state.set->drawListSize(state.seq);
  SAnmRqList inner;
  inner.items = static_cast<SAnmDrawRq**>(scratchS(capacity * sizeof(void*), 128));
  inner.capacity = inner.items != nullptr ? capacity : 0;
  if (inner.items == nullptr) {
    stop("no per-frame memory");
    return;
  }
  // The list, context and depth are swapped for the inner walk and restored after it. The early
  // returns all come before this point; a return added between the two would leave the outer walk
  // on the inner list.
  SAnmRqList* outer = curList_;
  const std::uint32_t savedContext = nestContext_;
  curList_ = &inner;
  nestContext_ = state.context;
  ++nestDepth_;
  SAnmInherit below = inherit;
  // The state keeps its fraction, but the layers are evaluated at whole frames.
  below.frame = static_cast<float>(toFrame(state.frame));
  below.parent = node;
  below.lerp = rq->lerp;
  below.filter = rq->filter;
  below.blend = rq->blend;
  below.bright = rq->bright;
  walkChain(state.set, state.seq->rootPart, below, hidden, priorityOffset, depthOffset);
  --nestDepth_;
  nestContext_ = savedContext;
  curList_ = outer;

  // Sorted among themselves, the inner requests then all take the key's priority, so a later
  // stable sort of the outer list keeps them in this order: 5, 2, 9 under a key of 4 become 2, 5,
  // 9, each with priority 4. With keepOrder they keep their own priorities and may mix with outer
  // layers.
  if (!keepOrder) {
    sortByPriority(inner.items, inner.count);
    for (std::uint32_t i = 0; i < inner.count; ++i) inner.items[i]->priority = key->priority;
  }
  for (std::uint32_t i = 0; i < inner.count; ++i) {
    if (!appendRequest(*curList_, inner.items[i])) break;
  }
  // Advanced after the walk, so this frame shows the position before the step.
  advanceNested(state, tag);
}

namespace {

// A nested animation's timeline: the player's nested-release count under the layer's tag passes
// loop ends (taking one off while above 0, and going at 0) and, while above 0, holds and exhausted
// loop exits, which otherwise hold it.
class CNestedTimeline : public CAnmTimelineOwner {
 public:
  CNestedTimeline(SAnmNestState& state, std::map<AnmTag, std::uint32_t>& releases, AnmTag tag)
      : state_(state), releases_(releases), tag_(tag) {
    // Makes a loop whose count is used up hold the timeline until passHold lets it go.
    exhaustedExitHolds = true;
  }
  // A count of 3 passes three loop ends and is then removed. An entry of 0 still passes one,
  // unlike in passHold.
  bool passLoopEnd() override {
    const auto release = tag_ != 0 ? releases_.find(tag_) : releases_.end();
    if (release == releases_.end()) return false;
    if (release->second > 0) --release->second;
    if (release->second == 0) releases_.erase(release);
    return true;
  }
  // Takes one off per hold passed. An entry at 0 does not pass a hold and stays for the next loop
  // end.
  bool passHold() override {
    const auto release = tag_ != 0 ? releases_.find(tag_) : releases_.end();
    if (release == releases_.end() || release->second == 0) return false;
    if (--release->second == 0) releases_.erase(release);
    return true;
  }
  void atSegment(std::uint32_t type) override { state_.segType = type; }

 private:
  SAnmNestState& state_;
  std::map<AnmTag, std::uint32_t>& releases_;
  AnmTag tag_;
};

}  // namespace

// Nested animations run at the player's effective speed, and their releases are shared by every
// nested animation under the same tag.
void CGraAnmPlayer::advanceNested(SAnmNestState& state, AnmTag tag) {
  CNestedTimeline owner(state, nestedReleases_, tag);
  advanceTimeline(state.set, state.seq, state.frame, state.loopCnt_, effectiveSpeed_, owner);
}

}  // namespace Dovk::Mirrow
