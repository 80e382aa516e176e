/*
 * Turns an animation bank image into linked resource objects: group tables, switch lists,
 * animation sets and textures. Loading has a fixed order: the image is found or read, its offsets
 * and indexes are checked, the objects are built over pointers into it, and the layers of the
 * animations are counted through the finished objects. A bank is wholly in memory or streamed; a
 * streamed one keeps just its head resident, and texture data are read when a texture is first
 * held. Holders pass holds down the dependency tree, so the last holder to go lets textures and
 * streamed data be freed. The image and the bank must outlive what points into them.
 */
#include "source/Mirrow/GraAnmDatBank.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "source/Core/Compress/Compress.h"
#include "source/Core/Core.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/File/FileMgr.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/win/GraTexWin.h"

namespace Dovk::Mirrow {

namespace {

// Resources whose holders are being built on this thread: a dependency cycle ends here.
thread_local std::vector<CGraAnmRes*> t_building;

// Counts the whole records that fit between the offset and the block's end: offset 100 in a block
// of 400 with 32-byte records gives 300 / 32 = 9. An offset at or past the end gives 0, which also
// keeps the unsigned subtraction from wrapping.
std::uint32_t capacity(std::uint32_t offset, std::uint32_t blockSize, std::uint32_t recordSize) {
  return offset < blockSize ? (blockSize - offset) / recordSize : 0;
}

// Copies the value out byte by byte because file offsets need not suit the type's alignment. The
// caller must have proved that the range lies in the image. The offset is 64 bits wide so that
// sums made by callers do not wrap.
template <class T>
T readAt(const std::uint8_t* base, std::uint64_t offset) {
  T value;
  std::memcpy(&value, base + offset, sizeof value);
  return value;
}

// A name fills up to eight bytes and has no terminator when it uses all of them, so it cannot be
// passed to string functions as it stands.
std::string nameOf(const char* name) {
  std::size_t length = 0;
  while (length < 8 && name[length] != 0) ++length;
  return std::string(name, length);
}

}  // namespace

// Reads all eight bytes whatever they hold, so the caller must supply eight, and bytes after a
// zero count too. The first four become the low half: on a little-endian machine "AB" padded with
// zeros gives 0x4241.
AnmTag makeTag(const char* eightBytes) {
  std::uint32_t words[2];
  std::memcpy(words, eightBytes, 8);
  return static_cast<AnmTag>(words[1]) << 32 | words[0];
}

// Pads a short name with zeros so that it equals the tag of a zero-padded name in the bank. Longer
// text is cut, so two names that agree in their first eight characters give the same tag.
AnmTag makeTag(const char* text, std::size_t length) {
  char bytes[8] = {};
  std::memcpy(bytes, text, std::min<std::size_t>(length, 8));
  return makeTag(bytes);
}

// ---- resources ----

CGraAnmRes::CGraAnmRes(CGraAnmDatBank* bank, const SAnmResDesc& desc, std::uint32_t offset, std::uint32_t typeFlags,
                       std::int32_t index)
    : bank_(bank), desc_(desc), offset_(offset), typeFlags_(typeFlags), index_(index) {}

// The base versions do nothing. Textures define all six, and sets define setKeep and dropNow to
// pass them on to their dependencies.
void CGraAnmRes::setKeep(int) {}
void CGraAnmRes::clearKeep() {}
void CGraAnmRes::dropNow() {}
void CGraAnmRes::step() {}
void CGraAnmRes::hold() {}
void CGraAnmRes::unhold() {}

CGraAnmResGroup::CGraAnmResGroup(CGraAnmDatBank* bank, const SAnmResDesc& desc, std::uint32_t offset,
                                 std::int32_t index, const SAnmGroupEntry* entries, std::uint32_t count)
    : CGraAnmRes(bank, desc, offset, FLAGS_GROUP, index), entries_(entries), count_(count) {}

// Binary search over the half-open range [low, high), so the entries must ascend by the combined
// 64-bit value, in which key1 is the high half. key1 = 1 with key0 = 5 is sought as 0x100000005
// and sorts after every entry whose key1 is 0.
const SAnmGroupEntry* CGraAnmResGroup::find(std::uint32_t key0, std::uint32_t key1) const {
  const std::uint64_t wanted = static_cast<std::uint64_t>(key1) << 32 | key0;
  std::uint32_t low = 0;
  std::uint32_t high = count_;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const std::uint64_t value = static_cast<std::uint64_t>(entries_[middle].key1) << 32 | entries_[middle].key0;
    if (value == wanted) return &entries_[middle];
    if (value < wanted) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

CGraAnmResSwitch::CGraAnmResSwitch(CGraAnmDatBank* bank, const SAnmResDesc& desc, std::uint32_t offset,
                                   std::int32_t index, const std::int16_t* entries, std::uint32_t count)
    : CGraAnmRes(bank, desc, offset, FLAGS_SWITCH, index), entries_(entries), count_(count) {}

// Gives -1 outside the list, the same as a stored "no resource", so callers need one test for
// both. The bytes are copied since the list may lie at an odd address.
std::int16_t CGraAnmResSwitch::entry(std::uint32_t i) const {
  if (i >= count_) return -1;
  std::int16_t value;
  std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(entries_) + 2 * i, 2);
  return value;
}

CGraAnmSet::CGraAnmSet(CGraAnmDatBank* bank, const SAnmResDesc& desc, std::uint32_t offset, std::int32_t index,
                       const std::uint8_t* block)
    : CGraAnmRes(bank, desc, offset, FLAGS_ANIME, index) {
  const std::uint32_t size = desc.size;
  // The header follows the resource description at the start of the block. The pointers taken here
  // go into the bank's image, which the set does not own.
  header_ = reinterpret_cast<const SAnmSetHeader*>(block + sizeof(SAnmResDesc));
  seqCount_ = header_->seqCount;
  // The header is packed and the block lies where the file puts it: its offsets are taken by value.
  const auto inBlock = [size](std::uint32_t at) { return at < size ? at : size; };
  // An offset past the block is moved to its end, so no pointer is formed outside the block. The
  // capacities below use the raw offset and come out as 0 in that case, so nothing is read through
  // such a pointer by the checked accessors.
  seqs_ = reinterpret_cast<const SAnmSeq*>(block + inBlock(header_->seqOffset));
  if (header_->seqOffset >= size) seqCount_ = 0;
  segs_ = reinterpret_cast<const SAnmSegment*>(block + inBlock(header_->segOffset));
  parts_ = reinterpret_cast<const SAnmPart*>(block + inBlock(header_->partOffset));
  keys_ = reinterpret_cast<const SAnmKey*>(block + inBlock(header_->keyOffset));
  subTexs_ = reinterpret_cast<const SAnmSubTex*>(block + inBlock(header_->subTexOffset));
  meshes_ = reinterpret_cast<const SAnmMesh*>(block + inBlock(header_->meshOffset));
  markers_ = reinterpret_cast<const SAnmMarker*>(block + inBlock(header_->markerOffset));
  deps_ = block + inBlock(header_->depOffset);
  // These tables carry no count of their own. The capacity is what fits up to the end of the
  // block, an upper limit that may also span tables stored behind this one.
  segCap_ = capacity(header_->segOffset, size, sizeof(SAnmSegment));
  partCap_ = capacity(header_->partOffset, size, sizeof(SAnmPart));
  keyCap_ = capacity(header_->keyOffset, size, sizeof(SAnmKey));
  subTexCap_ = capacity(header_->subTexOffset, size, sizeof(SAnmSubTex));
  meshCap_ = capacity(header_->meshOffset, size, sizeof(SAnmMesh));
  markerCap_ = capacity(header_->markerOffset, size, sizeof(SAnmMarker));
  depCount_ = header_->depCount;
}

// A set has no keep state itself; it hands the value to its dependencies, and a dependency that is
// a set hands it on in turn. A set that lists itself is skipped, or the call would never return.
void CGraAnmSet::setKeep(int value) {
  for (std::uint32_t i = 0; i < depCount_; ++i) {
    CGraAnmRes* res = bank_->resource(dependency(i));
    if (res != nullptr && res != this) res->setKeep(value);
  }
}

void CGraAnmSet::dropNow() {
  for (std::uint32_t i = 0; i < depCount_; ++i) {
    CGraAnmRes* res = bank_->resource(dependency(i));
    if (res != nullptr && res != this) res->dropNow();
  }
}

// Needs the sequences in ascending id order. lower_bound stops at the first id not below the
// wanted one, so the id is compared again: with ids 2, 5 and 9, asking for 4 lands on 5 and gives
// null. Of equal ids the first is returned.
const SAnmSeq* CGraAnmSet::findAnime(std::uint16_t id) const {
  const SAnmSeq* end = seqs_ + seqCount_;
  const SAnmSeq* found =
      std::lower_bound(seqs_, end, id, [](const SAnmSeq& seq, std::uint16_t wanted) { return seq.id < wanted; });
  return found != end && found->id == id ? found : nullptr;
}

// Keys may carry a negative index for "no record", so this and the three accessors below answer
// null for it as they do for an index beyond the capacity.
const SAnmMesh* CGraAnmSet::mesh(std::int32_t index) const {
  return index >= 0 && static_cast<std::uint32_t>(index) < meshCap_ ? &meshes_[index] : nullptr;
}
const SAnmMarker* CGraAnmSet::marker(std::int32_t index) const {
  return index >= 0 && static_cast<std::uint32_t>(index) < markerCap_ ? &markers_[index] : nullptr;
}
const SAnmSubTex* CGraAnmSet::subTex(std::int32_t index) const {
  return index >= 0 && static_cast<std::uint32_t>(index) < subTexCap_ ? &subTexs_[index] : nullptr;
}
const SAnmPart* CGraAnmSet::part(std::int32_t index) const {
  return index >= 0 && static_cast<std::uint32_t>(index) < partCap_ ? &parts_[index] : nullptr;
}
// The -1 given past the end turns into null in the bank's resource(), so callers need no separate
// range test.
std::int32_t CGraAnmSet::dependency(std::uint32_t i) const {
  return i < depCount_ ? readAt<std::int32_t>(deps_, 4ull * i) : -1;
}

// Before the bank has counted the layers, measured_ is empty and the answer is the largest count,
// so a list sized from it is too big rather than too small.
std::uint32_t CGraAnmSet::measuredLayers(std::uint32_t sequence) const {
  return sequence < measured_.size() ? measured_[sequence] : ANM_DRAW_RQ_SZ - 1;
}

// The size is one more than the layer count and never above ANM_DRAW_RQ_SZ: a declared count of 5
// gives 6. Without a sequence the full size is returned.
std::uint32_t CGraAnmSet::drawListSize(const SAnmSeq* seq) const {
  if (seq == nullptr) return ANM_DRAW_RQ_SZ;
  if (seq->rqLayers != 0) return seq->rqLayers < ANM_DRAW_RQ_SZ ? seq->rqLayers + 1 : ANM_DRAW_RQ_SZ;
  // Data that declares no count (older tools) is sized by what its tree can make, not by the
  // largest array, which would cost every player kilobytes of scratch a frame.
  const auto at = reinterpret_cast<std::uintptr_t>(seq);
  // Recovers the sequence's index from its address; with 16-byte records, 48 bytes past the start
  // is index 3. Addresses are compared as integers because the pointer may not belong to this
  // table. One before the table or between records gets the full size here, and one past its end
  // gets it through measuredLayers.
  const auto first = reinterpret_cast<std::uintptr_t>(seqs_);
  if (at < first || (at - first) % sizeof(SAnmSeq) != 0) return ANM_DRAW_RQ_SZ;
  return measuredLayers(static_cast<std::uint32_t>((at - first) / sizeof(SAnmSeq))) + 1;
}

namespace {

// The count that stands for "as many as the per-frame arrays hold".
constexpr std::uint32_t kMostLayers = ANM_DRAW_RQ_SZ - 1;
// Calls nested deeper than this are not followed: they measure as many as the arrays hold.
constexpr std::uint32_t kMeasureDepth = 16;

// Counts for measureLayers: how many layers a sequence's walk can make at most, following the
// animations its keys call. Each set's largest sequence is counted once and kept.
class CAnmLayerMeasure {
 public:
  // The arrays are indexed by resource number and sized once, so the bank's table must have its
  // final length before this is made.
  explicit CAnmLayerMeasure(const CGraAnmDatBank& bank)
      : bank_(bank),
        state_(bank.resourceCount(), kNew),
        setLayers_(bank.resourceCount(), 0),
        mark_(bank.resourceCount(), 0) {}

  // A part with keys adds one layer for itself and the largest count among the animations its keys
  // call. Two such parts, one calling sets of 3 and 5 layers and one calling nothing, give (1 + 5)
  // + 1 = 7. There is no visited mark and no range test on keys: the walk relies on checkSet
  // having proved that the parts form a tree and the keys lie in the block.
  std::uint32_t sequence(const CGraAnmSet& set, const SAnmSeq& seq, std::uint32_t depth) {
    std::uint32_t total = 0;
    std::vector<std::int32_t> parts{seq.rootPart};
    while (!parts.empty() && total < kMostLayers) {
      const SAnmPart* part = set.part(parts.back());
      parts.pop_back();
      if (part == nullptr) continue;
      if (part->child >= 0) parts.push_back(part->child);
      if (part->sibling >= 0) parts.push_back(part->sibling);
      // A part without keys adds no layer, but its links were pushed before this test, so the
      // parts below and beside it still count.
      if (part->keyCount == 0) continue;
      // One key of a part is active in a frame: its node, and the layers of what it calls.
      std::uint32_t called = 0;
      for (std::uint32_t k = 0; k < part->keyCount; ++k) {
        const std::int32_t resource = set.keys()[part->firstKey + k].resource;
        if (resource >= 0) called = std::max(called, calls(resource, depth));
      }
      // Capped at each addition, so large trees cannot overflow the sum and the walk stops once
      // the limit is reached.
      total = std::min(total + 1 + called, kMostLayers);
    }
    return total;
  }

 private:
  // kBusy marks a set whose count is still on the call stack, and kDone one whose count in
  // setLayers_ may be used.
  enum : std::uint8_t { kNew, kBusy, kDone };

  // The most layers of any animation the resource may stand for: a set itself, or what a group
  // table's entries or a switch list's selections (resource 0 for a selector outside it) name.
  std::uint32_t calls(std::int32_t resource, std::uint32_t depth) {
    const CGraAnmRes* res = bank_.resource(resource);
    if (res == nullptr || res->isTexture()) return 0;
    // Bounds the recursion through calls() and setLayers(). Answering with the maximum keeps the
    // result an upper limit even though the deeper calls are not looked at.
    if (depth >= kMeasureDepth) return kMostLayers;
    std::vector<std::int32_t> sets;
    // A new epoch makes all earlier marks stale at once, so mark_ need not be cleared for each
    // walk. It is raised before use, so the initial zeros never read as visited.
    ++epoch_;
    pending_.assign(1, resource);
    while (!pending_.empty()) {
      const std::int32_t index = pending_.back();
      pending_.pop_back();
      const CGraAnmRes* at = bank_.resource(index);
      // The null test must come first: a negative index, which a group entry or a switch entry may
      // hold, yields null and so never reaches mark_. The mark ends loops between tables and lists
      // that name each other.
      if (at == nullptr || mark_[static_cast<std::size_t>(index)] == epoch_) continue;
      mark_[static_cast<std::size_t>(index)] = epoch_;
      if (at->isSet()) {
        sets.push_back(index);
      } else if (at->isGroup()) {
        const auto* group = static_cast<const CGraAnmResGroup*>(at);
        for (std::uint32_t e = 0; e < group->count(); ++e) pending_.push_back(group->entries()[e].resource);
      } else if (at->isSwitch()) {
        const auto* list = static_cast<const CGraAnmResSwitch*>(at);
        for (std::uint32_t e = 0; e < list->count(); ++e) pending_.push_back(list->entry(e));
        pending_.push_back(0);
      }
    }
    std::uint32_t most = 0;
    // The sets are counted only after the walk has ended, because setLayers can come back into
    // calls(), which reuses pending_ and raises epoch_. The list of sets is local for the same
    // reason.
    for (const std::int32_t index : sets) most = std::max(most, setLayers(index, depth + 1));
    return most;
  }

  // A set's largest sequence; a set met again while it is being counted calls itself in a loop.
  std::uint32_t setLayers(std::int32_t index, std::uint32_t depth) {
    const auto at = static_cast<std::size_t>(index);
    // A kept count may have been raised to the maximum by the depth limit or a loop. That is
    // acceptable because the counts are upper limits.
    if (state_[at] == kDone) return setLayers_[at];
    if (state_[at] == kBusy) return kMostLayers;
    state_[at] = kBusy;
    // The cast holds because calls() collects only indexes whose resource answered isSet().
    const auto* set = static_cast<const CGraAnmSet*>(bank_.resource(index));
    std::uint32_t most = 0;
    for (std::uint32_t s = 0; s < set->sequenceCount() && most < kMostLayers; ++s)
      most = std::max(most, sequence(*set, set->sequences()[s], depth));
    state_[at] = kDone;
    setLayers_[at] = most;
    return most;
  }

  const CGraAnmDatBank& bank_;
  std::vector<std::uint8_t> state_;
  // Meaningful only where state_ is kDone.
  std::vector<std::uint32_t> setLayers_;
  std::vector<std::uint32_t> mark_;  // the walk of calls that last reached each resource
  std::uint32_t epoch_ = 0;
  // Scratch stack of calls(), kept as a member to reuse its storage; its contents do not survive a
  // nested call.
  std::vector<std::int32_t> pending_;
};

}  // namespace

// ---- textures ----

bool planTexture(const SAnmTexHeader& header, const std::uint8_t* data, std::uint32_t available, STexturePlan& plan,
                 std::string& error) {
  // Works out where palette and pixels lie and which format to ask for. On success the plan points
  // either into data or into plan.decoded; the caller frees plan.decoded, and only after the last
  // use of the plan's pointers. On failure nothing stays allocated and error says why.
  plan = STexturePlan{};
  if (header.storedSize > available) {
    error = "texture data runs past its block";
    return false;
  }
  const std::uint8_t* decodedData = data;
  std::uint32_t decodedSize = header.storedSize;
  // Equal sizes mean the data are stored as they are and can be used in place; different sizes
  // mean they must be decoded first.
  if (header.storedSize != header.decodedSize) {
    // A texture is at most 64 MiB decoded; a larger claim is damage, not a picture.
    if (header.decodedSize > (64u << 20)) {
      error = "texture decoded size too large";
      return false;
    }
    // Rounds up to a multiple of 32: 100 becomes 131 & ~31 = 128. The limit tested above also
    // keeps the addition from wrapping, and the minimum of 32 covers a claimed size of zero.
    const std::uint32_t rounded = (header.decodedSize + 31u) & ~31u;
    void* buffer = cv::memory::alloc(std::max<std::uint32_t>(rounded, 32), 128);
    if (buffer == nullptr) {
      error = "no memory for texture decoding";
      return false;
    }
    std::uint32_t produced = 0;
    // Producing fewer bytes than claimed is a failure too, since the size tests below trust
    // decodedSize.
    if (!Core::CCompress::decodeAuto(data, header.storedSize, &buffer, &produced, header.decodedSize) ||
        produced < header.decodedSize) {
      cv::memory::free(buffer);
      error = "texture data does not decode";
      return false;
    }
    plan.decoded = buffer;
    decodedData = static_cast<const std::uint8_t*>(buffer);
    decodedSize = header.decodedSize;
  }
  // Computed in 64 bits, so large dimensions cannot wrap into a small size that passes the tests
  // below. A 64 by 32 picture at 4 bits takes 4 * 64 * 32 / 8 = 1024 bytes.
  const std::uint64_t pixelBytes = std::uint64_t{header.bpp} * header.width * header.height / 8;
  // For failures once plan.decoded is set: it frees the buffer and resets the plan, so no pointer
  // into freed memory is left behind.
  auto fail = [&](const char* why) {
    cv::memory::free(plan.decoded);
    plan = STexturePlan{};
    error = why;
    return false;
  };
  // The palette comes first, four bytes a colour, and the pixels follow. With 16 colours and 1024
  // bytes of pixels, the pixels start at byte 64 and 1088 bytes must be there.
  if (header.paletteCount > 0 && header.bpp <= 8 && header.format == 0) {
    if (header.bpp != 4 && header.bpp != 8) return fail("palette texture of unsupported depth");
    const std::uint64_t paletteBytes = 4ull * header.paletteCount;
    if (paletteBytes + pixelBytes > decodedSize) return fail("texture data shorter than its pixels");
    plan.palette = decodedData;
    plan.paletteCount = header.paletteCount;
    plan.pixels = decodedData + paletteBytes;
    plan.pixelBytes = static_cast<std::uint32_t>(pixelBytes);
    plan.format = header.bpp == 4 ? 0x400001 : 0x800001;
    plan.dataSize = plan.pixelBytes;
    return true;
  }
  // Formats 0 and 1 take the result from the bit depth; the others fix it by themselves.
  switch (header.format) {
    case 0:
    case 1:
      if (header.bpp == 4) {
        plan.format = 0x400001;
      } else if (header.bpp == 8) {
        plan.format = 0x800001;
      } else if (header.bpp == 32) {
        plan.format = 0x2000001;
      } else {
        Core::debugPrintf("LinearFormat TexInfo->bpp no support value(not 4 or 8 or 32)");
        return fail("unsupported texture depth");
      }
      break;
    case 2:
    case 3: plan.format = 0x400002; break;
    case 4: plan.format = 0x800002; break;
    case 5: plan.format = 0x800003; break;
    default: DOVK_BAD_ROUTE(); return fail("unknown texture format");
  }
  if (pixelBytes > decodedSize) return fail("texture data shorter than its pixels");
  plan.pixels = decodedData;
  plan.pixelBytes = static_cast<std::uint32_t>(pixelBytes);
  // From format 2 on all of the data is handed over; for the first two formats bytes after the
  // pixels are left out.
  plan.dataSize = header.format >= 2 ? decodedSize : plan.pixelBytes;
  return true;
}

CMirrowResTex::CMirrowResTex(CGraAnmDatBank* bank, const SAnmResDesc& desc, std::uint32_t offset, std::int32_t index,
                             const std::uint8_t* block)
    : CGraAnmRes(bank, desc, offset, FLAGS_TEXTURE, index) {
  // check() has proved that the block reaches kTexDataOffset, so this cannot wrap. A null block
  // marks a streamed texture, whose header and data arrive after hold().
  available_ = desc.size - kTexDataOffset;
  if (block == nullptr) {
    streamed_ = true;
    return;
  }
  pTexData_ = reinterpret_cast<const SAnmTexHeader*>(block + kTexHeaderOffset);
  // A non-null pTexData_ is the sign that the data are present; takeData keeps to the same rule
  // for streamed textures.
  std::memcpy(&header_, pTexData_, sizeof header_);
  data_ = block + kTexDataOffset;
}

CMirrowResTex::~CMirrowResTex() {
  releaseTexture();
  // A pending read writes into the buffer: it finishes (and its completion runs) first.
  if (readPending_ && bank_->file()) bank_->file()->wait();
  if (readPending_) {
    // Only a quitting engine leaves it pending: the completion must not find this object, and
    // the buffer may still be written, so it is left to the process's end.
    if (File::CFileMgr::s_singleton != nullptr && bank_->file())
      File::CFileMgr::s_singleton->cancelCallbacks(bank_->file(), &CMirrowResTex::onRead);
    buffer_ = nullptr;
    readPending_ = false;
  }
  dropData();
}

// Only a streamed texture owns its data. A resident one points into the bank's image, which must
// not be freed here.
void CMirrowResTex::dropData() {
  if (!streamed_) return;
  cv::memory::free(buffer_);
  buffer_ = nullptr;
  pTexData_ = nullptr;
  data_ = nullptr;
  readDone_ = false;
}

// The order matters. takeData needs readDone_, and unhold comes last because it gives back the
// read's own hold: if all holders left during the read, it is the final one and frees the buffer
// just filled.
void CMirrowResTex::onRead(void* self) {
  auto* texture = static_cast<CMirrowResTex*>(self);
  texture->readDone_ = true;
  texture->readPending_ = false;
  texture->takeData();
  texture->unhold();
}

// Does nothing if the data were already taken, the read has not completed or the file reports an
// error. pTexData_ then stays null and tex() gives no texture.
void CMirrowResTex::takeData() {
  if (pTexData_ != nullptr || buffer_ == nullptr || !readDone_ || !bank_->file() || bank_->file()->status() < 0) return;
  const auto* header = static_cast<const SAnmTexHeader*>(buffer_);
  // For a streamed texture this test can be made only now; check() makes the same one in advance
  // for resident textures.
  if (header->storedSize > available_) {
    Core::debugPrintf("Mirrow: texture %s not made: texture data outside its block\n", nameOf(desc_.name).c_str());
    failed_ = true;
    return;
  }
  // The layer walk reads the size from the header for the texture coordinates of every request:
  // it is taken as the data arrive, before any request of the texture is drawn.
  pTexData_ = header;
  std::memcpy(&header_, header, sizeof header_);
  data_ = static_cast<const std::uint8_t*>(buffer_) + sizeof(SAnmTexHeader);
}

void CMirrowResTex::releaseTexture() {
  // Gives up this object's own reference. References handed out by tex() were retained separately
  // and belong to their callers.
  if (texture_ != nullptr) Gra::CGraTexWin::release(texture_);
  texture_ = nullptr;
}

// Creates the texture on first demand and returns it both ways, with a reference added for the
// caller to release. The result is null when there are no data, when the read failed or when
// creation failed.
Gra::CGraTexWin* CMirrowResTex::tex(Gra::CGraTexWin*& out) {
  out = nullptr;
  if (pTexData_ == nullptr) {
    if (buffer_ == nullptr) {
      DOVK_ASSERT(pTexData_);
      return nullptr;
    }
    // The read was queued when the texture was first held; its completion (which takes the
    // data) runs on this thread.
    if (readPending_ && bank_->file()) bank_->file()->wait();
    if (pTexData_ == nullptr) return nullptr;
  }
  if (texture_ == nullptr && !failed_ && Gra::CGraTexMgr::s_singleton != nullptr) {
    STexturePlan plan;
    std::string error;
    if (!planTexture(header_, data_, available_, plan, error)) {
      Core::debugPrintf("Mirrow: texture %s not made: %s\n", nameOf(desc_.name).c_str(), error.c_str());
      failed_ = true;
    } else {
      const std::string name = nameOf(desc_.name) + "_anmtex";
      Gra::CGraTexMgr::s_singleton->createTexture(
          texture_, const_cast<std::uint8_t*>(plan.pixels),
          reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(plan.palette)), plan.paletteCount, header_.width,
          header_.height, plan.dataSize, plan.format, header_.mode, name.c_str(), 0, false, 0,
          Gra::CGraTexWin::kUsageDefault);
      // Freed only after createTexture, because the plan's pixels and palette may point into this
      // buffer.
      cv::memory::free(plan.decoded);
      // Remembers the failure so that later calls do not decode the same data again.
      failed_ = texture_ == nullptr;
    }
  }
  // Every request that gets this far restarts the countdown that step() runs.
  idle_ = kIdleSteps;
  if (texture_ != nullptr) Gra::CGraTexWin::retain(texture_);
  out = texture_;
  return out;
}

// Counts holds, and the first one on a streamed texture queues the read. The count goes to 1, to 2
// while the read is pending, and back to 1 when it completes. Resident textures are only counted.
void CMirrowResTex::hold() {
  ++holdCount_;
  if (!streamed_ || holdCount_ != 1 || buffer_ != nullptr) return;
  const File::CFileRef& file = bank_->file();
  // The description is skipped both in the size and in the file offset, so the buffer begins with
  // the texture header, where takeData looks for it.
  const std::uint32_t bytes = desc_.size - sizeof(SAnmResDesc);
  buffer_ = file ? cv::memory::alloc(bytes, 16) : nullptr;
  if (buffer_ == nullptr) return;
  readDone_ = false;
  // The pending read keeps the texture held; its completion gives that hold back.
  ++holdCount_;
  // This and the extra hold must be in place before the read is issued: onRead undoes both, and
  // setting them afterwards could overwrite a completion that had already run.
  readPending_ = true;
  if (!file->read(buffer_, offset_ + sizeof(SAnmResDesc), bytes, File::FILE_RING_ASYNC, &CMirrowResTex::onRead, this)) {
    // The request was not accepted, so no completion will give the hold back. The buffer stays
    // until the last unhold, and with readDone_ false it is never taken as data.
    readPending_ = false;
    --holdCount_;
  }
}

// The last hold releases the texture and the streamed data. No read can be writing into the buffer
// then, as a pending read has a hold of its own and onRead clears readPending_ before it calls
// here. An extra call at zero changes nothing.
void CMirrowResTex::unhold() {
  if (holdCount_ == 1) {
    releaseTexture();
    dropData();
  }
  if (holdCount_ > 0) --holdCount_;
}

// With idle_ at 2 the texture survives two steps and goes at the third. Just the texture is
// released, the data stay, so tex() can make it again. A nonzero keep_ stops the countdown.
void CMirrowResTex::step() {
  if (texture_ == nullptr || keep_ != 0) return;
  if (--idle_ < 0) releaseTexture();
}

// The first nonzero value stays until clearKeep or dropNow; later calls do not replace it.
void CMirrowResTex::setKeep(int value) {
  if (keep_ == 0) keep_ = static_cast<std::uint8_t>(value);
}
void CMirrowResTex::clearKeep() { keep_ = 0; }
// Releases the texture at once even if it was kept. The data remain while it is held, so a later
// tex() can create it anew.
void CMirrowResTex::dropNow() {
  releaseTexture();
  keep_ = 0;
}

// ---- holders ----

CGraAnmResHolder::CGraAnmResHolder(CGraAnmRes* resource) : resource_(resource) { resource_->hold(); }

// A holder stands for one hold on its resource, given back here, so the resource must still exist.
// The children are cleared by hand because members are destroyed only after this body, which would
// release them after the parent.
CGraAnmResHolder::~CGraAnmResHolder() {
  children_.clear();
  resource_->unhold();
}

// ---- bank ----

CGraAnmDatBank::CGraAnmDatBank(const File::CFileRef& file) : file_(file) {
  if (!file_) {
    refuse("no file");
    return;
  }
  // The file may still be loading; its buffer and size are looked at only once it has finished.
  file_->wait();
  // A file loaded into memory is used in place. The bank does not own that buffer, and file_ holds
  // on to the file.
  if (file_->buffer() != nullptr && file_->size() > 0) {
    image_ = static_cast<const std::uint8_t*>(file_->buffer());
    size_ = file_->size();
  } else {
    // Streamed: the header, then the resident head it names, on the synchronous ring.
    fileSize_ = file_->size();
    SAnmBankHeader header{};
    if (fileSize_ < sizeof header || !file_->read(&header, 0, sizeof header, File::FILE_RING_SYNC, nullptr, nullptr) ||
        file_->status() < 0) {
      refuse("bank file cannot be read");
      return;
    }
    // The head must at least contain the header and cannot exceed the file. This is tested before
    // the size is used for an allocation and a read.
    if (header.residentSize < sizeof header || header.residentSize > fileSize_) {
      refuse("resident size outside the file");
      return;
    }
    void* buffer = cv::memory::alloc(header.residentSize, 16);
    if (buffer == nullptr || !file_->read(buffer, 0, header.residentSize, File::FILE_RING_SYNC, nullptr, nullptr) ||
        file_->status() < 0) {
      cv::memory::free(buffer);
      refuse("bank file cannot be read");
      return;
    }
    image_ = static_cast<const std::uint8_t*>(buffer);
    // From here size_ is the size of the resident head and fileSize_ that of the whole file;
    // check() measures textures against the latter.
    size_ = header.residentSize;
    owns_ = true;
    streamed_ = true;
  }
  build();
}

// Without copy the bank points at the caller's image, which must then outlive it. With copy at
// least 16 bytes are allocated, so an empty image still gets a buffer and is then refused by
// check() as too short.
CGraAnmDatBank::CGraAnmDatBank(const void* image, std::uint32_t size, bool copy) {
  if (copy) {
    void* buffer = cv::memory::alloc(std::max<std::uint32_t>(size, 16), 16);
    if (buffer == nullptr) {
      refuse("no memory for the bank");
      return;
    }
    if (size > 0) std::memcpy(buffer, image, size);
    image_ = static_cast<const std::uint8_t*>(buffer);
    owns_ = true;
  } else {
    image_ = static_cast<const std::uint8_t*>(image);
  }
  size_ = size;
  build();
}

CGraAnmDatBank::~CGraAnmDatBank() {
  // The resources must go before the image, since sets, tables and resident textures point into
  // it. Clearing them here also means that file_ still exists when a texture's destructor waits
  // for a pending read.
  holders_.clear();
  resources_.clear();
  if (owns_) cv::memory::free(const_cast<std::uint8_t*>(image_));
}

// Empties the tables so that lookups on a refused bank find nothing. An owned image is left for
// the destructor. It returns false so that checks can end with "return refuse(...)".
bool CGraAnmDatBank::refuse(const std::string& why) {
  error_ = why;
  ok_ = false;
  resources_.clear();
  sets_.clear();
  textures_.clear();
  Core::debugPrintf("Mirrow: animation bank refused: %s\n", why.c_str());
  return false;
}

// Proves the indexes that later code follows without tests of its own. check() must have shown
// that the block lies in the image and must have sized resources_. Parts and keys are examined as
// far as the sequences reach them.
bool CGraAnmDatBank::checkSet(std::uint32_t index, const SAnmResEntry& entry) {
  const std::uint32_t blockSize = readAt<std::uint32_t>(image_, entry.offset + 8ull);
  const std::uint8_t* block = image_ + entry.offset;
  char what[64];
  std::snprintf(what, sizeof what, "animation set %u", index);
  if (blockSize < sizeof(SAnmResDesc) + sizeof(SAnmSetHeader)) return refuse(std::string(what) + " is too short");
  const auto header = readAt<SAnmSetHeader>(block, sizeof(SAnmResDesc));
  const std::uint64_t total = resources_.size();
  // The byte count is 64 bits wide, so an offset near the top of the 32-bit range cannot wrap
  // round and appear to fit.
  auto inBlock = [&](std::uint32_t offset, std::uint64_t bytes) { return offset + bytes <= blockSize; };
  if (header.seqCount > 0 && !inBlock(header.seqOffset, 16ull * header.seqCount))
    return refuse(std::string(what) + ": sequence table outside the block");
  if (header.depCount > 0 && !inBlock(header.depOffset, 4ull * header.depCount))
    return refuse(std::string(what) + ": dependency list outside the block");
  for (std::uint32_t i = 0; i < header.depCount; ++i) {
    const auto dependency = readAt<std::int32_t>(block, header.depOffset + 4ull * i);
    // Negative means no resource here and in the tests below, and the code that uses these indexes
    // skips it.
    if (dependency >= 0 && static_cast<std::uint64_t>(dependency) >= total)
      return refuse(std::string(what) + ": dependency index out of range");
  }
  const std::uint32_t segCap = capacity(header.segOffset, blockSize, sizeof(SAnmSegment));
  const std::uint32_t partCap = capacity(header.partOffset, blockSize, sizeof(SAnmPart));
  const std::uint32_t keyCap = capacity(header.keyOffset, blockSize, sizeof(SAnmKey));
  const std::uint32_t subTexCap = capacity(header.subTexOffset, blockSize, sizeof(SAnmSubTex));
  const std::uint32_t meshCap = capacity(header.meshOffset, blockSize, sizeof(SAnmMesh));
  const std::uint32_t markerCap = capacity(header.markerOffset, blockSize, sizeof(SAnmMarker));
  auto indexOk = [&](std::int32_t i, std::uint32_t cap) { return i < 0 || static_cast<std::uint32_t>(i) < cap; };
  auto resourceOk = [&](std::int32_t i) { return i < 0 || static_cast<std::uint64_t>(i) < total; };

  std::vector<std::uint8_t> visited(partCap);
  std::vector<std::uint32_t> stack;
  for (std::uint32_t s = 0; s < header.seqCount; ++s) {
    const auto seq = readAt<SAnmSeq>(block, header.seqOffset + 16ull * s);
    // Added in 64 bits: first segment 5 with 3 segments needs a capacity of 8, so 7 is refused.
    if (std::uint64_t{seq.firstSeg} + seq.segCount > segCap)
      return refuse(std::string(what) + ": sequence segments outside the block");
    if (seq.rootPart >= partCap) return refuse(std::string(what) + ": root part outside the block");
    // The parts reachable from the root must form a tree: each reached once.
    std::fill(visited.begin(), visited.end(), 0);
    // Everything put on the stack has been tested against partCap first, so visited[p] and the
    // part record are in range. The marks are cleared for each sequence, so two sequences may
    // share parts while one may not use a part twice.
    stack.assign(1, seq.rootPart);
    while (!stack.empty()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      // This also ends the loop: a part is expanded once at most, so a cycle cannot keep the stack
      // filled.
      if (visited[p] != 0) return refuse(std::string(what) + ": part tree has a cycle or a shared part");
      visited[p] = 1;
      const auto part = readAt<SAnmPart>(block, header.partOffset + 32ull * p);
      for (const std::int16_t link : {part.child, part.sibling}) {
        if (link < 0) continue;
        if (static_cast<std::uint32_t>(link) >= partCap) return refuse(std::string(what) + ": part link out of range");
        stack.push_back(static_cast<std::uint32_t>(link));
      }
      if (std::uint64_t{part.firstKey} + part.keyCount > keyCap)
        return refuse(std::string(what) + ": part keys outside the block");
      for (std::uint32_t k = 0; k < part.keyCount; ++k) {
        const auto key = readAt<SAnmKey>(block, header.keyOffset + 112ull * (part.firstKey + k));
        if (!resourceOk(key.resource)) return refuse(std::string(what) + ": key resource out of range");
        if (!indexOk(key.mesh, meshCap) || !indexOk(key.marker, markerCap) || !indexOk(key.subTex, subTexCap))
          return refuse(std::string(what) + ": key record index out of range");
        if (key.mesh >= 0) {
          // A mesh record is 512 bytes and begins with its columns and rows; a vertex count of 0
          // from meshVertexCount stands for dimensions that are not accepted.
          const auto columns = readAt<std::uint32_t>(block, header.meshOffset + 512ull * key.mesh);
          const auto rows = readAt<std::uint32_t>(block, header.meshOffset + 512ull * key.mesh + 4);
          if (meshVertexCount(columns, rows) == 0) return refuse(std::string(what) + ": mesh too large");
        }
        if (key.subTex >= 0) {
          const auto sub = readAt<std::int32_t>(block, header.subTexOffset + 32ull * key.subTex);
          if (!resourceOk(sub)) return refuse(std::string(what) + ": sub-texture resource out of range");
        }
      }
    }
  }
  return true;
}

// Runs before any resource object exists and tests the raw image, so build() can form its pointers
// without further tests.
bool CGraAnmDatBank::check() {
  if (size_ < sizeof(SAnmBankHeader)) return refuse("file shorter than the bank header");
  const auto header = readAt<SAnmBankHeader>(image_, 0);
  // The table lists the three non-texture groups first and the textures last. Counts of 1, 4 and 2
  // with 10 textures make nonTexCount_ 7 and put the textures at 7 to 16. The sums are 64 bits
  // wide so they cannot wrap.
  const std::uint64_t nonTex = std::uint64_t{header.countA} + header.countB + header.countC;
  const std::uint64_t total = nonTex + header.texCount;
  if (sizeof(SAnmBankHeader) + total * sizeof(SAnmResEntry) > size_) return refuse("resource table runs past the file");
  nonTexCount_ = static_cast<std::uint32_t>(nonTex);
  // Must come before the loop, because checkSet takes the valid index range from this size. The
  // slots stay null until build() fills them.
  resources_.resize(static_cast<std::size_t>(total));
  for (std::uint64_t i = 0; i < total; ++i) {
    const auto entry = readAt<SAnmResEntry>(image_, sizeof(SAnmBankHeader) + i * sizeof(SAnmResEntry));
    char what[64];
    std::snprintf(what, sizeof what, "resource %llu", static_cast<unsigned long long>(i));
    // Only the textures of a streamed bank may lie beyond the resident part; everything else is
    // read straight from the image.
    const std::uint64_t bound = (i >= nonTex && streamed_) ? fileSize_ : size_;
    if (entry.offset + std::uint64_t{sizeof(SAnmResDesc)} > bound)
      return refuse(std::string(what) + " outside the file");
    if (i < nonTex) {
      // For non-textures the description at the start of the block counts, not the copy in the
      // table. Textures use the table's copy, as their block may not be in memory.
      const auto lead = readAt<SAnmResDesc>(image_, entry.offset);
      if (lead.size < sizeof(SAnmResDesc) || entry.offset + std::uint64_t{lead.size} > size_)
        return refuse(std::string(what) + " block outside the file");
      const std::uint32_t body = lead.size - sizeof(SAnmResDesc);
      const std::uint64_t bodyAt = entry.offset + std::uint64_t{sizeof(SAnmResDesc)};
      if (lead.kind == RES_TYPE_GROUP) {
        if (body < 8) return refuse(std::string(what) + ": group table too short");
        const auto count = readAt<std::uint32_t>(image_, bodyAt);
        // Entries of 16 bytes start at byte 8 of the body, so three of them need 8 + 48 = 56
        // bytes.
        if (8 + 16ull * count > body) return refuse(std::string(what) + ": group entries outside the block");
        for (std::uint32_t e = 0; e < count; ++e) {
          const auto groupEntry = readAt<SAnmGroupEntry>(image_, bodyAt + 8 + 16ull * e);
          if (groupEntry.resource >= 0 && static_cast<std::uint64_t>(groupEntry.resource) >= total)
            return refuse(std::string(what) + ": group entry resource out of range");
        }
      } else if (lead.kind == RES_TYPE_SWITCH) {
        if (body < 4) return refuse(std::string(what) + ": switch list too short");
        const auto count = readAt<std::uint32_t>(image_, bodyAt);
        // Entries of two bytes follow the four-byte count, so five of them need 4 + 10 = 14 bytes.
        if (4 + 2ull * count > body) return refuse(std::string(what) + ": switch entries outside the block");
        for (std::uint32_t e = 0; e < count; ++e) {
          const auto target = readAt<std::int16_t>(image_, bodyAt + 4 + 2ull * e);
          if (target >= 0 && static_cast<std::uint64_t>(target) >= total)
            return refuse(std::string(what) + ": switch entry out of range");
        }
      } else if (lead.kind == RES_TYPE_ANIME) {
        SAnmResEntry withLead = entry;
        withLead.desc = lead;
        if (!checkSet(static_cast<std::uint32_t>(i), withLead)) return false;
      }
    } else if (entry.desc.kind == RES_TYPE_TEX) {
      // A streamed bank's textures lie in the file beyond the head; their data is checked when read.
      const std::uint64_t limit = streamed_ ? fileSize_ : size_;
      if (entry.desc.size < kTexDataOffset || entry.offset + std::uint64_t{entry.desc.size} > limit)
        return refuse(std::string(what) + ": texture block outside the file");
      if (!streamed_) {
        const auto texHeader = readAt<SAnmTexHeader>(image_, entry.offset + std::uint64_t{kTexHeaderOffset});
        if (texHeader.storedSize > entry.desc.size - kTexDataOffset)
          return refuse(std::string(what) + ": texture data outside its block");
      }
    }
  }
  return true;
}

void CGraAnmDatBank::build() {
  if (!check()) return;
  const std::uint32_t total = static_cast<std::uint32_t>(resources_.size());
  for (std::uint32_t i = 0; i < total; ++i) {
    // Quitting leaves the remaining slots null. An unexpected kind does the same, which is why
    // users of the table test for null.
    if (g_engineQuitFlag) break;
    const auto entry = readAt<SAnmResEntry>(image_, sizeof(SAnmBankHeader) + 32ull * i);
    // A streamed texture gets no block pointer, since its offset may lie outside the resident
    // image.
    const std::uint8_t* block = i < nonTexCount_ || !streamed_ ? image_ + entry.offset : nullptr;
    const auto index = static_cast<std::int32_t>(i);
    if (i < nonTexCount_) {
      const auto lead = readAt<SAnmResDesc>(image_, entry.offset);
      const std::uint8_t* body = block + sizeof(SAnmResDesc);
      switch (lead.kind) {
        case RES_TYPE_GROUP:
          resources_[i] = std::make_unique<CGraAnmResGroup>(this, lead, entry.offset, index,
                                                            reinterpret_cast<const SAnmGroupEntry*>(body + 8),
                                                            readAt<std::uint32_t>(body, 0));
          break;
        case RES_TYPE_ANIME: {
          auto set = std::make_unique<CGraAnmSet>(this, lead, entry.offset, index, block);
          // When sets share a name the later one takes the place in the map, while findResource
          // scans by index and returns the first.
          if ((set->typeFlags() & CGraAnmRes::FLAGS_ANIME) == CGraAnmRes::FLAGS_ANIME)
            sets_[makeTag(lead.name)] = set.get();
          // The map keeps a plain pointer; ownership moves to resources_, and the object itself
          // stays where it is.
          resources_[i] = std::move(set);
          break;
        }
        case RES_TYPE_SWITCH:
          resources_[i] = std::make_unique<CGraAnmResSwitch>(this, lead, entry.offset, index,
                                                             reinterpret_cast<const std::int16_t*>(body + 4),
                                                             readAt<std::uint32_t>(body, 0));
          break;
        case RES_TYPE_TEX: DOVK_ASSERT_TEXT(false, "0"); break;
        default: DOVK_ASSERT_TEXT(false, "ppResource_[i]!=NULL"); break;
      }
    } else {
      if (entry.desc.kind != RES_TYPE_TEX) {
        DOVK_ASSERT_TEXT(false, "0");
        continue;
      }
      auto texture =
          std::make_unique<CMirrowResTex>(this, entry.desc, entry.offset, index, streamed_ ? nullptr : block);
      if ((texture->typeFlags() & CGraAnmRes::FLAGS_TEXTURE) == CGraAnmRes::FLAGS_TEXTURE)
        textures_[makeTag(entry.desc.name)] = texture.get();
      resources_[i] = std::move(texture);
    }
  }
  ok_ = true;
  // Comes after the loop because a key may call a resource with a higher index than its own set.
  measureLayers();
}

void CGraAnmDatBank::measureLayers() {
  // One counter serves the whole bank, so a set called from many places is counted once.
  CAnmLayerMeasure measure(*this);
  for (const auto& res : resources_) {
    if (res == nullptr || !res->isSet()) continue;
    auto* set = static_cast<CGraAnmSet*>(res.get());
    set->measured_.resize(set->sequenceCount());
    for (std::uint32_t s = 0; s < set->sequenceCount(); ++s)
      set->measured_[s] = static_cast<std::uint8_t>(measure.sequence(*set, set->sequences()[s], 0));
  }
}

// The name must end in a zero; only its first eight characters take part in the match.
CGraAnmSet* CGraAnmDatBank::findSet(const char* name) const { return findSet(makeTag(name, std::strlen(name))); }

CGraAnmSet* CGraAnmDatBank::findSet(AnmTag name) const {
  const auto found = sets_.find(name);
  return found != sets_.end() ? found->second : nullptr;
}

CMirrowResTex* CGraAnmDatBank::findTexture(AnmTag name) const {
  const auto found = textures_.find(name);
  return found != textures_.end() ? found->second : nullptr;
}

// Null covers an index out of range and a slot that was never filled.
CGraAnmRes* CGraAnmDatBank::resource(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= resources_.size()) return nullptr;
  return resources_[static_cast<std::size_t>(index)].get();
}

// Searches all kinds in index order, so unlike the two maps it takes time in proportion to the
// table and returns the first of equal names.
CGraAnmRes* CGraAnmDatBank::findResource(AnmTag name) const {
  for (const auto& res : resources_) {
    if (res != nullptr && makeTag(res->desc().name) == name) return res.get();
  }
  return nullptr;
}

// While a holder lives, later requests share it. holders_ has only weak references, so the cache
// never keeps a resource held; an expired entry is replaced at the end. Null comes back for a null
// resource or one whose holder is being built further up the call chain.
std::shared_ptr<CGraAnmResHolder> CGraAnmDatBank::holder(CGraAnmRes* resource) {
  if (resource == nullptr) return {};
  if (std::find(t_building.begin(), t_building.end(), resource) != t_building.end()) return {};
  const auto cached = holders_.find(resource);
  if (cached != holders_.end()) {
    if (auto alive = cached->second.lock()) return alive;
  }
  auto made = std::make_shared<CGraAnmResHolder>(resource);
  // Must precede the adoption of children. If A depends on B and B on A, the inner request for A
  // finds it here and gets null, so B's holder has no child for A and the two cannot keep each
  // other alive.
  t_building.push_back(resource);
  auto adopt = [&](std::int32_t index) {
    if (index < 0) return;
    CGraAnmRes* dependency = this->resource(index);
    if (dependency == nullptr) {
      Core::debugPrintf("テクスチャ非同期読込ERROR！! テクスチャのIDは正しく設定がされているか確認してください． \n");
      return;
    }
    if (auto child = holder(dependency)) made->children_.push_back(std::move(child));
  };
  // Only sets and groups have children; the holder of a texture or switch list holds just that
  // resource.
  if (resource->isSet()) {
    const auto* set = static_cast<CGraAnmSet*>(resource);
    for (std::uint32_t i = 0; i < set->dependencyCount(); ++i) adopt(set->dependency(i));
  } else if (resource->isGroup()) {
    const auto* group = static_cast<CGraAnmResGroup*>(resource);
    for (std::uint32_t i = 0; i < group->count(); ++i) adopt(group->entries()[i].resource);
  }
  t_building.pop_back();
  // Stored once the children are in place, so the cache gives out complete holders.
  holders_[resource] = made;
  return made;
}

// Each call is one idle step for the textures; for the other kinds step() does nothing.
void CGraAnmDatBank::step() {
  for (const auto& res : resources_) {
    if (res != nullptr) res->step();
  }
}

void CGraAnmDatBank::finishTextureReads() {
  if (!streamed_ || !file_) return;
  for (const auto& [name, texture] : textures_) {
    // One wait on the file covers all its reads, so the first pending texture found is enough and
    // the loop ends there.
    if (texture->readPending()) {
      file_->wait();
      return;
    }
  }
}

}  // namespace Dovk::Mirrow
