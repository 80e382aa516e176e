/*
 * Serialises an animation bank: a 32-byte header, a directory of 32-byte entries, then one block
 * per resource, with textures last. Each block is built in its own buffer with offsets counted
 * from its own start, so it can be placed anywhere in the file. Sizes and offsets not yet known
 * are written as zero and patched once the data behind them is in place. When the file is
 * complete, the engine's own bank reader is run over it to fill in layer counts that were left
 * open.
 */
#include "tools/lib/MirrowWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/MirrowFormat.h"
#include "tools/lib/MobruWriter.h"

namespace tools {

namespace {

// Appends in host byte order. The order and width of the put calls are the file layout, so
// swapping two calls or changing a field's type moves everything after them.
void put(Bytes& out, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}
// Writes exactly sizeof(T) bytes, which is why callers cast counts to the stored width first.
template <class T>
void put(Bytes& out, T value) {
  put(out, &value, sizeof value);
}
// Overwrites bytes already in out; the field must have been reserved before, as nothing grows
// here.
template <class T>
void putAt(Bytes& out, std::size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
}
// Aligns to the start of this buffer. That holds in the file as well, because blocks are placed at
// multiples of 16.
void pad(Bytes& out, std::size_t alignment) {
  while (out.size() % alignment != 0) out.push_back(0);
}
// Names are cut at 8 bytes and shorter ones filled with zeros; a name of exactly 8 has no
// terminator.
void putName(Bytes& out, const std::string& name) {
  char bytes[8] = {};
  std::memcpy(bytes, name.data(), std::min<std::size_t>(name.size(), 8));
  put(out, bytes, 8);
}
// The 16 bytes that open every block. Callers pass size 0 and patch it at offset 8 when the block
// is finished.
void putLead(Bytes& out, const std::string& name, std::uint32_t size, std::uint32_t kind) {
  putName(out, name);
  put(out, size);
  put(out, kind);
}

// One key takes 112 bytes: 48 up to the rotation, 20 up to the filter, 12 up to the first zero
// word after the stencil bytes, then 32 to the end. Keys are stored back to back, so the zero
// fills must keep this total.
void putKey(Bytes& out, const MrwKey& key) {
  put(out, key.resource);
  put(out, key.frame);
  for (std::int16_t word : key.rect) put(out, word);
  put(out, key.switchSel);
  put(out, key.flags);
  put(out, std::uint8_t{0});
  for (float value : {key.pivotX, key.pivotY, key.x, key.y, key.scaleX, key.scaleY, key.rotation}) put(out, value);
  put(out, key.priority);
  // Stored plane by plane, four corners each, not corner by corner. A corner 0x80FF4020 adds 0x80
  // to the alpha plane, 0x20 to red, 0x40 to green and 0xFF to blue.
  for (int shift : {24, 0, 8, 16}) {  // alpha, red, green, blue planes
    for (std::uint32_t corner : key.colour) put(out, static_cast<std::uint8_t>(corner >> shift));
  }
  put(out, key.lerp);
  put(out, key.filter);
  put(out, key.lerpParam);
  for (std::uint8_t byte : {key.blend, key.hitType, key.hitBit, key.noInherit, key.keepRect, key.stencilFunc,
                            key.stencilWrite, key.stencilRef}) {
    put(out, byte);
  }
  put(out, std::uint16_t{0});
  put(out, key.mesh);
  put(out, key.marker);
  out.insert(out.end(), 5, 0);
  put(out, key.clamp);
  put(out, std::uint16_t{0});
  put(out, key.subTex);
  out.insert(out.end(), 12, 0);
}

// The tables are found through offsets at header + 28 onwards, each set to the block's size just
// before its table is appended. A patch must therefore stay directly ahead of its loop, after any
// padding.
Bytes setBlock(const MrwSet& set) {
  Bytes block;
  putLead(block, set.name, 0, 2);
  const std::size_t header = block.size();
  // Reserves the 64-byte set header after the 16-byte lead, so the first table starts at 80.
  block.resize(header + 64, 0);
  putAt(block, header + 8, static_cast<std::uint16_t>(set.sequences.size()));
  putAt(block, header + 24, static_cast<std::uint32_t>(set.dependencies.size()));

  // Parts' keys are laid out consecutively in part order.
  std::vector<std::uint32_t> firstKey;
  // Running total: parts with 3, 0 and 2 keys start at keys 0, 3 and 3.
  std::uint32_t keyCount = 0;
  for (const MrwPart& part : set.parts) {
    firstKey.push_back(keyCount);
    keyCount += static_cast<std::uint32_t>(part.keys.size());
  }
  // The same running total for segments. It relies on the segment loop below visiting the
  // sequences in the same order.
  std::uint32_t firstSegment = 0;

  pad(block, 16);
  putAt(block, header + 28, static_cast<std::uint32_t>(block.size()));
  for (const MrwSequence& seq : set.sequences) {
    put(block, seq.id);
    put(block, static_cast<std::uint16_t>(seq.segments.size()));
    put(block, static_cast<std::uint16_t>(firstSegment));
    put(block, seq.rootPart);
    put(block, std::uint32_t{0});
    put(block, seq.rqLayers);
    firstSegment += static_cast<std::uint32_t>(seq.segments.size());
  }
  putAt(block, header + 32, static_cast<std::uint32_t>(block.size()));
  for (const MrwSequence& seq : set.sequences) {
    for (const MrwSegment& segment : seq.segments) {
      put(block, segment.frame);
      put(block, segment.type);
      put(block, segment.loopCount);
      put(block, segment.loopId);
      put(block, std::uint32_t{0});
    }
  }
  putAt(block, header + 36, static_cast<std::uint32_t>(block.size()));
  for (std::size_t p = 0; p < set.parts.size(); ++p) {
    const MrwPart& part = set.parts[p];
    putName(block, part.tag);
    put(block, part.child);
    put(block, part.sibling);
    put(block, static_cast<std::uint16_t>(part.keys.size()));
    put(block, std::uint16_t{0});
    put(block, firstKey[p]);
    block.insert(block.end(), 12, 0);
  }
  pad(block, 16);
  putAt(block, header + 40, static_cast<std::uint32_t>(block.size()));
  // Must follow the part order used for firstKey, or parts would point at each other's keys.
  for (const MrwPart& part : set.parts) {
    for (const MrwKey& key : part.keys) putKey(block, key);
  }
  putAt(block, header + 44, std::uint32_t{0});
  putAt(block, header + 48, static_cast<std::uint32_t>(block.size()));
  for (std::int32_t resource : set.subTextures) {
    put(block, resource);
    block.insert(block.end(), 28, 0);
  }
  putAt(block, header + 52, static_cast<std::uint32_t>(block.size()));
  for (const MrwMesh& mesh : set.meshes) {
    const std::size_t start = block.size();
    put(block, mesh.columns);
    put(block, mesh.rows);
    for (const MrwMeshVertex& v : mesh.vertices) {
      for (std::int16_t word : {v.x, v.y, v.u, v.v}) put(block, word);
      for (std::uint8_t byte : {v.red, v.green, v.blue, v.alpha}) put(block, byte);
    }
    // Each mesh record is 512 bytes whatever its vertex count: 8 for the grid size and 12 per
    // vertex, which leaves room for 42.
    block.resize(start + 512, 0);
  }
  putAt(block, header + 56, static_cast<std::uint32_t>(block.size()));
  for (std::uint32_t marker : set.markers) {
    put(block, marker);
    block.insert(block.end(), 28, 0);
  }
  putAt(block, header + 60, static_cast<std::uint32_t>(block.size()));
  for (std::int32_t dependency : set.dependencies) put(block, dependency);
  pad(block, 16);
  // Patched after padding, so the size covers the lead and the fill bytes too.
  putAt(block, 8, static_cast<std::uint32_t>(block.size()));
  return block;
}

// Sorts a copy, leaving the caller's group as it was. Entries with equal keys keep their given
// order.
Bytes groupBlock(const MrwGroup& group) {
  std::vector<MrwGroupEntry> entries = group.entries;
  std::stable_sort(entries.begin(), entries.end(), [](const MrwGroupEntry& a, const MrwGroupEntry& b) {
    // key1 is the high half: key1 0 with key0 9 comes before key1 1 with key0 0.
    return (std::uint64_t{a.key1} << 32 | a.key0) < (std::uint64_t{b.key1} << 32 | b.key0);
  });
  Bytes block;
  putLead(block, group.name, 0, 1);
  put(block, static_cast<std::uint32_t>(entries.size()));
  put(block, std::uint32_t{0});
  for (const MrwGroupEntry& entry : entries) {
    put(block, entry.key0);
    put(block, entry.key1);
    put(block, entry.resource);
    put(block, std::uint32_t{0});
  }
  pad(block, 16);
  putAt(block, 8, static_cast<std::uint32_t>(block.size()));
  return block;
}

// The entries start at byte 20 and take 2 bytes each, so three of them end at 26 and the block is
// padded to 32.
Bytes switchBlock(const MrwSwitch& list) {
  Bytes block;
  putLead(block, list.name, 0, 3);
  put(block, static_cast<std::uint32_t>(list.entries.size()));
  for (std::int16_t entry : list.entries) put(block, entry);
  pad(block, 16);
  putAt(block, 8, static_cast<std::uint32_t>(block.size()));
  return block;
}

// Stored and decoded sizes are both written and are equal for a plain texture. The fields and fill
// bytes make 48 bytes, after which the data starts.
Bytes textureBlock(const MrwTexture& texture) {
  const Bytes stored = texture.compression != 0 ? encodeMobru(texture.compression, texture.data) : texture.data;
  Bytes block;
  putLead(block, texture.name, 0, 0);
  put(block, static_cast<std::uint32_t>(stored.size()));
  put(block, static_cast<std::uint32_t>(texture.data.size()));
  put(block, texture.width);
  put(block, texture.height);
  put(block, texture.paletteCount);
  put(block, texture.bpp);
  put(block, texture.mode);
  put(block, texture.format);
  block.insert(block.end(), 15, 0);
  block.insert(block.end(), stored.begin(), stored.end());
  pad(block, 16);
  putAt(block, 8, static_cast<std::uint32_t>(block.size()));
  return block;
}

}  // namespace

// The low half of the tag becomes key0 and the high half key1, so the order groupBlock sorts by is
// the order of the whole 64-bit tag.
MrwGroupEntry mrwGroupEntry(const std::string& groupName, std::int32_t resource) {
  const Dovk::Mirrow::AnmTag tag = Dovk::Mirrow::makeTag(groupName.data(), groupName.size());
  return MrwGroupEntry{static_cast<std::uint32_t>(tag & 0xFFFFFFFFu), static_cast<std::uint32_t>(tag >> 32), resource};
}

// Stores a copy, so later changes to set do not reach the bank. The returned index stays valid
// because resources are only appended here.
std::int32_t MrwBank::add(const MrwSet& set) {
  MrwResource resource;
  resource.kind = 2;
  resource.set = set;
  resources.push_back(resource);
  return static_cast<std::int32_t>(resources.size() - 1);
}
std::int32_t MrwBank::add(const MrwGroup& group) {
  MrwResource resource;
  resource.kind = 1;
  resource.group = group;
  resources.push_back(resource);
  return static_cast<std::int32_t>(resources.size() - 1);
}
std::int32_t MrwBank::add(const MrwSwitch& list) {
  MrwResource resource;
  resource.kind = 3;
  resource.list = list;
  resources.push_back(resource);
  return static_cast<std::int32_t>(resources.size() - 1);
}
// Returns no index, since every non-texture resource added later moves the textures up by one; ask
// textureIndex once all of those are in.
void MrwBank::addTexture(const MrwTexture& texture) { textures.push_back(texture); }

namespace {

// Fills the layer count of every sequence that declares one but leaves it to the writer, with
// what the engine measures of the written bank; a bank the engine refuses keeps its zeros.
void declareLayers(const MrwBank& bank, Bytes& file) {
  // Opening the bank is skipped when no sequence needs a count.
  bool measure = false;
  for (const MrwResource& resource : bank.resources) {
    if (resource.kind != 2) continue;
    for (const MrwSequence& seq : resource.set.sequences) measure |= seq.rqLayers == 0 && seq.declaresLayers;
  }
  if (!measure) return;
  // Reads the bytes of file in place. Until the loop ends, file must not grow or move, or the
  // pointers taken from the probe would dangle.
  const Dovk::Mirrow::CGraAnmDatBank probe(file.data(), static_cast<std::uint32_t>(file.size()), false);
  if (!probe.ok()) return;
  for (std::size_t i = 0; i < bank.resources.size(); ++i) {
    const MrwResource& resource = bank.resources[i];
    // Non-texture resources come first in the file in the same order, so i names the same resource
    // in both.
    const Dovk::Mirrow::CGraAnmRes* res = probe.resource(static_cast<std::int32_t>(i));
    if (resource.kind != 2 || res == nullptr || !res->isSet()) continue;
    const auto* set = static_cast<const Dovk::Mirrow::CGraAnmSet*>(res);
    for (std::uint32_t s = 0; s < set->sequenceCount() && s < resource.set.sequences.size(); ++s) {
      const MrwSequence& seq = resource.set.sequences[s];
      if (seq.rqLayers != 0 || !seq.declaresLayers) continue;
      const auto* field =
          reinterpret_cast<const std::uint8_t*>(&set->sequences()[s]) + offsetof(Dovk::Mirrow::SAnmSeq, rqLayers);
      // The probe gives read-only access, so the field's address is turned back into a file offset
      // and written through file.
      putAt(file, static_cast<std::size_t>(field - file.data()), set->measuredLayers(s));
    }
  }
}

}  // namespace

Bytes writeMrw(const MrwBank& bank) {
  const auto nonTexture = static_cast<std::uint32_t>(bank.resources.size());
  const auto total = nonTexture + static_cast<std::uint32_t>(bank.textures.size());
  // The counts are clamped so that A, B and C add up to the non-texture total. With 5 resources, A
  // 2 and B 9 become 2, 3 and 0; the default A takes all of them.
  const std::uint32_t countA = std::min(bank.countA, nonTexture);
  const std::uint32_t countB = std::min(bank.countB, nonTexture - countA);
  // One set and one texture need 32 + 2 * 32 = 96 bytes here, so the first block lands at 96.
  Bytes file(32 + 32ull * total, 0);
  std::vector<Bytes> blocks;
  for (const MrwResource& resource : bank.resources) {
    // Any kind other than 1 and 3 is written as a set.
    blocks.push_back(resource.kind == 1   ? groupBlock(resource.group)
                     : resource.kind == 3 ? switchBlock(resource.list)
                                          : setBlock(resource.set));
  }
  for (const MrwTexture& texture : bank.textures) blocks.push_back(textureBlock(texture));
  pad(file, 16);
  std::uint32_t resident = 0;
  for (std::uint32_t i = 0; i < total; ++i) {
    const auto offset = static_cast<std::uint32_t>(file.size());
    const Bytes& block = blocks[i];
    std::memcpy(file.data() + 32 + 32ull * i, block.data(), 16);  // the entry repeats the lead
    // The offset follows the 16 repeated bytes; the last 12 bytes of the entry stay zero.
    putAt(file, 32 + 32ull * i + 16, offset);
    file.insert(file.end(), block.begin(), block.end());
    pad(file, 16);
    // Ends up as the file size just after the last non-texture block, where the texture blocks
    // begin. Without such blocks it is the end of the directory, set below.
    if (i < nonTexture) resident = static_cast<std::uint32_t>(file.size());
  }
  if (nonTexture == 0) resident = 32 + 32 * total;
  putAt(file, 0, countA);
  putAt(file, 4, countB);
  // The texture count sits third, between B and C, although textures come last in the directory.
  putAt(file, 8, static_cast<std::uint32_t>(bank.textures.size()));
  putAt(file, 12, nonTexture - countA - countB);
  putAt(file, 24, resident);
  // Has to come last: the engine reads the finished header, directory and blocks.
  declareLayers(bank, file);
  return file;
}

// Reads offsets from the directory alone and does not look at the blocks. Entry 1, for example,
// keeps its offset at 32 + 32 + 16 = 80.
std::vector<std::uint32_t> mrwBlockOffsets(const Bytes& file) {
  std::vector<std::uint32_t> offsets;
  if (file.size() < 32) return offsets;
  std::uint32_t counts[4];
  std::memcpy(counts, file.data(), 16);
  // Summed in 64 bits so that large counts cannot wrap to a small total.
  const std::uint64_t total = std::uint64_t{counts[0]} + counts[1] + counts[2] + counts[3];
  // Stops at the first entry whose offset field would run past the end, so a cut-off file gives a
  // shorter list.
  for (std::uint64_t i = 0; i < total && 32 + 32 * i + 20 <= file.size(); ++i) {
    std::uint32_t offset;
    std::memcpy(&offset, file.data() + 32 + 32 * i + 16, 4);
    offsets.push_back(offset);
  }
  return offsets;
}

}  // namespace tools
