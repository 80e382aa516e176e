// The bank reader: a written bank loads with its sets, textures, group tables and switch lists;
// every damaged image is refused with a reason and leaves nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "tests/source/Mirrow/MirrowFixture.h"
#include "tools/lib/MobruWriter.h"

namespace {

using namespace Dovk::Mirrow;
using mirrowtest::oneSequenceSet;
using mirrowtest::quadKey;
using tools::Bytes;

// A texture of 4 x 2 pixels with 4 bytes each, 32 bytes in all. The first byte of each pixel runs
// from 0 to 70, so misplaced pixels show up in a comparison. The data is always given plain; the
// writer packs it as `compression` asks: 0 not at all, 2 window LZ, 7 zlib.
tools::MrwTexture smallTexture(const std::string& name, std::uint32_t compression = 0) {
  tools::MrwTexture texture;
  texture.name = name;
  texture.width = 4;
  texture.height = 2;
  texture.bpp = 32;
  for (int i = 0; i < 8; ++i) {
    for (std::uint8_t byte : {std::uint8_t(10 * i), std::uint8_t(20), std::uint8_t(30), std::uint8_t(255)})
      texture.data.push_back(byte);
  }
  texture.compression = compression;
  return texture;
}

// A set "walker" over two parts with a mesh, a marker and a sub-texture, a group table, a switch
// list and one texture.
tools::MrwBank sampleBank() {
  // Resources are numbered in the order they are added: 0 the set, 1 the group, 2 the switch list,
  // 3 the texture. Every 3 below means the texture, so adding something in between changes what
  // these numbers name.
  tools::MrwBank bank;
  tools::MrwPart root;
  root.tag = "root";
  root.child = 1;
  root.keys.push_back(quadKey(0, 1, 2, 4, 2));
  root.keys.back().resource = 3;
  // Sub-texture, marker and mesh numbers index the set's own tables, which are filled further
  // down, while the resource number above indexes the whole bank.
  root.keys.back().subTex = 0;
  root.keys.back().marker = 0;
  tools::MrwPart arm;
  arm.tag = "arm";
  arm.keys.push_back(quadKey(0, 0, 0, 4, 2));
  arm.keys.back().mesh = 0;
  tools::MrwSet set = oneSequenceSet("walker", {root, arm}, {{0, 0}, {10, 8}});
  tools::MrwMesh mesh;
  mesh.columns = 1;
  mesh.rows = 1;
  mesh.vertices.resize(5);
  set.meshes.push_back(mesh);
  set.markers.push_back(1);
  set.subTextures.push_back(3);
  // A dependency of -1 is an empty slot that still counts, and 0 is the set itself.
  set.dependencies = {3, -1, 0};
  bank.add(set);
  tools::MrwGroup group;
  // The entries are not in the order of their keys, so a lookup has to work for any order. The
  // middle one exists but names no resource.
  group.name = "faces";
  group.entries = {{2, 0, 3}, {1, 0, -1}, {0, 1, 3}};
  bank.add(group);
  tools::MrwSwitch list;
  list.name = "pick";
  list.entries = {3, -1};
  bank.add(list);
  bank.addTexture(smallTexture("skin"));
  return bank;
}

// Overwrites one field of a written bank. The type has to be named at the call, since it sets how
// many bytes change: a bare 5000 is an int and would spill over into the field after a 16-bit one.
template <class T>
void poke(Bytes& file, std::size_t at, T value) {
  // A failed ASSERT returns from this function, so a wrong offset fails the test before memcpy can
  // write past the buffer.
  ASSERT_LE(at + sizeof value, file.size());
  std::memcpy(file.data() + at, &value, sizeof value);
}

struct BankReader : mirrowtest::MirrowFixture {};

TEST_F(BankReader, WrittenBankLoadsWithEveryResource) {
  const Bytes file = tools::writeMrw(sampleBank());
  CGraAnmDatBank bank(file.data(), static_cast<std::uint32_t>(file.size()), true);
  ASSERT_TRUE(bank.ok()) << bank.error();
  ASSERT_EQ(bank.resourceCount(), 4u);
  CGraAnmSet* set = bank.findSet("walker");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->index(), 0);
  EXPECT_EQ(set->typeFlags(), 0x41u);
  ASSERT_NE(set->findAnime(1), nullptr);
  // Sequences are found by their id and not by their place: the only one here is at place 0 with
  // id 1.
  EXPECT_EQ(set->findAnime(2), nullptr);
  EXPECT_EQ(set->findAnime(1)->segCount, 2);
  EXPECT_EQ(set->mesh(0)->columns, 1u);
  EXPECT_EQ(set->mesh(1), nullptr);
  EXPECT_EQ(set->marker(0)->value, 1u);
  EXPECT_EQ(set->dependencyCount(), 3u);
  EXPECT_EQ(set->dependency(1), -1);

  ASSERT_TRUE(bank.resource(1)->isGroup());
  const auto* group = static_cast<CGraAnmResGroup*>(bank.resource(1));
  EXPECT_EQ(group->typeFlags(), 0x31u);
  ASSERT_NE(group->find(0, 1), nullptr);
  EXPECT_EQ(group->find(0, 1)->resource, 3);
  EXPECT_EQ(group->find(2, 0)->resource, 3);
  // An entry that names nothing is still found and carries -1, while a key that is in no entry
  // gives null. Callers have to tell the two apart.
  EXPECT_EQ(group->find(1, 0)->resource, -1);
  EXPECT_EQ(group->find(3, 0), nullptr);
  ASSERT_TRUE(bank.resource(2)->isSwitch());
  EXPECT_EQ(static_cast<CGraAnmResSwitch*>(bank.resource(2))->entry(0), 3);

  CMirrowResTex* texture = bank.findTexture(makeTag("skin", 4));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture, bank.resource(3));
  EXPECT_EQ(texture->header_.width, 4);
  EXPECT_EQ(texture->header_.height, 2);
  EXPECT_EQ(bank.findResource(makeTag("pick", 4)), bank.resource(2));
  // 4 is the first index past the four resources. Both ends of the range give null and are not
  // read.
  EXPECT_EQ(bank.resource(4), nullptr);
  EXPECT_EQ(bank.resource(-1), nullptr);
}

TEST_F(BankReader, CountsSplitDifferentlyLoadTheSameAndTheLastSetOfANameWins) {
  tools::MrwBank bank = sampleBank();
  tools::MrwPart plain = bank.resources[0].set.parts[1];
  // The copied part still names mesh 0, but the new set has no meshes, and a mesh index outside
  // the set's table gets the bank refused.
  plain.keys[0].mesh = -1;
  tools::MrwSet second = oneSequenceSet("walker", {plain}, {{0, 0}, {4, 8}});
  // The id marks the second set, so that finding sequence 9 proves which of the two walkers was
  // returned.
  second.sequences[0].id = 9;
  // Textures are numbered after all other resources, so this set becomes 3 and moves the texture
  // from 3 to 4.
  bank.resources.push_back(tools::MrwResource{2, second, {}, {}});
  // 4 and 0 or 0 and 4 add up to the four resources that are not textures; 1 and 2 or 0 and 0 do
  // not. All five resources must load in each case.
  for (const auto& split : {std::pair<std::uint32_t, std::uint32_t>{4, 0}, {1, 2}, {0, 0}, {0, 4}}) {
    bank.countA = split.first;
    bank.countB = split.second;
    const Bytes file = tools::writeMrw(bank);
    CGraAnmDatBank loaded(file.data(), static_cast<std::uint32_t>(file.size()), true);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.resourceCount(), 5u);
    ASSERT_NE(loaded.findSet("walker"), nullptr);
    EXPECT_EQ(loaded.findSet("walker")->index(), 3) << "split " << split.first << "," << split.second;
    EXPECT_NE(loaded.findSet("walker")->findAnime(9), nullptr);
    EXPECT_NE(loaded.resource(4), nullptr);
    EXPECT_TRUE(loaded.resource(4)->isTexture());
  }
}

// Each case breaks one field of a good bank and names a piece of the reason expected for it. That
// ties the refusal to the check meant for that field and not to some other one.
TEST_F(BankReader, DamagedBanksAreRefusedWithAReason) {
  const Bytes good = tools::writeMrw(sampleBank());
  const std::vector<std::uint32_t> blocks = tools::mrwBlockOffsets(good);
  ASSERT_EQ(blocks.size(), 4u);
  const std::uint32_t set = blocks[0];
  std::uint32_t partTable;
  std::uint32_t keyTable;
  std::uint32_t meshTable;
  // A block starts with 16 bytes before the set's own header. The fields read here hold the places
  // of the part, key and mesh tables counted from the start of the block, which is why the cases
  // below add them to `set`.
  std::memcpy(&partTable, good.data() + set + 16 + 36, 4);
  std::memcpy(&keyTable, good.data() + set + 16 + 40, 4);
  std::memcpy(&meshTable, good.data() + set + 16 + 52, 4);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reason;
  };
  // Offsets follow the record sizes: the resource table starts at 32 with 32 bytes an entry, a
  // part takes 32 bytes with its child link at 8, and a key takes 112. So partTable + 32 + 8 is
  // the arm's child link, and writing 0 there leads from the arm back to the root. A key resource
  // of 4 is the first number past the four resources.
  const std::vector<Case> cases = {
      {"shorter than the header", [](Bytes& f) { f.resize(20); }, "header"},
      {"resource table past the end", [](Bytes& f) { poke<std::uint32_t>(f, 8, 0x10000000u); }, "resource table"},
      {"counts that overflow 32 bits", [](Bytes& f) { poke<std::uint32_t>(f, 0, 0xFFFFFFFFu); }, "resource table"},
      {"block offset outside", [](Bytes& f) { poke<std::uint32_t>(f, 32 + 16, 0x7FFFFFF0u); }, "outside"},
      {"block size past the end", [&](Bytes& f) { poke<std::uint32_t>(f, set + 8, 0x100000u); }, "outside the file"},
      {"sequence table outside", [&](Bytes& f) { poke<std::uint16_t>(f, set + 16 + 8, 5000); }, "sequence table"},
      {"root part outside", [&](Bytes& f) { poke<std::uint32_t>(f, set + 16 + 36, 0xFFFFFF00u); }, "root part"},
      {"child link outside", [&](Bytes& f) { poke<std::int16_t>(f, set + partTable + 8, 9000); }, "part link"},
      {"part tree cycle", [&](Bytes& f) { poke<std::int16_t>(f, set + partTable + 32 + 8, 0); }, "cycle"},
      {"part keys outside", [&](Bytes& f) { poke<std::uint32_t>(f, set + partTable + 16, 100000); }, "keys outside"},
      {"key resource outside", [&](Bytes& f) { poke<std::int32_t>(f, set + keyTable, 4); }, "key resource"},
      {"mesh index outside", [&](Bytes& f) { poke<std::int32_t>(f, set + keyTable + 112 + 80, 7); }, "record index"},
      {"mesh too large", [&](Bytes& f) { poke<std::uint32_t>(f, set + meshTable, 100); }, "mesh too large"},
      {"dependency outside", [&](Bytes& f) { poke<std::uint32_t>(f, set + 16 + 24, 1000); }, "dependency"},
      {"group entries outside", [&](Bytes& f) { poke<std::uint32_t>(f, blocks[1] + 16, 1000); }, "group entries"},
      {"group entry resource", [&](Bytes& f) { poke<std::int32_t>(f, blocks[1] + 16 + 8 + 8, 40); }, "group entry"},
      {"switch entry outside", [&](Bytes& f) { poke<std::int16_t>(f, blocks[2] + 16 + 4, 40); }, "switch entry"},
      {"switch count", [&](Bytes& f) { poke<std::uint32_t>(f, blocks[2] + 16, 1000); }, "switch entries"},
      {"texture data outside", [&](Bytes& f) { poke<std::uint32_t>(f, blocks[3] + 16, 0x1000u); }, "texture data"},
      {"texture block outside", [&](Bytes& f) { poke<std::uint32_t>(f, 32 + 3 * 32 + 8, 0x100000u); }, "texture block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh copy, as a bank with two kinds of damage could be refused for
    // the other one.
    Bytes file = good;
    c.damage(file);
    CGraAnmDatBank bank(file.data(), static_cast<std::uint32_t>(file.size()), true);
    EXPECT_FALSE(bank.ok());
    EXPECT_NE(bank.error().find(c.reason), std::string::npos) << bank.error();
    // A refused bank is empty and not half loaded: no resource is counted and lookups by name give
    // null.
    EXPECT_EQ(bank.resourceCount(), 0u);
    EXPECT_EQ(bank.findSet("walker"), nullptr);
  }
}

TEST_F(BankReader, ManagerRefusesADamagedBankAndKeepsTheLoadedOne) {
  const Bytes good = tools::writeMrw(sampleBank());
  ASSERT_TRUE(load(3, good)) << capture.text();
  Bytes damaged = good;
  // The same damage as in the resource table case above, now loaded into a slot that is in use.
  // The new bank has to be checked before the old one is let go, or the slot would end up empty.
  poke<std::uint32_t>(damaged, 8, 0x10000000u);
  capture.clear();
  EXPECT_FALSE(load(3, damaged));
  EXPECT_NE(capture.text().find("refused"), std::string::npos);
  EXPECT_TRUE(mgr().isLoaded(3));
  EXPECT_NE(mgr().bank(3)->findSet("walker"), nullptr);
  mgr().unload(3);
  EXPECT_FALSE(mgr().isLoaded(3));
}

TEST_F(BankReader, TexturePlansFromPlainCompressedPaletteAndUnsupportedData) {
  struct Case {
    const char* name;
    tools::MrwTexture texture;
    bool ok;
    std::int32_t format;
    const char* message;
  };
  tools::MrwTexture palette;
  palette.name = "pal";
  palette.width = 4;
  palette.height = 2;
  palette.bpp = 8;
  palette.paletteCount = 2;
  // Two palette colours of 4 bytes come first, then one index byte for each of the 4 x 2 pixels: 8
  // + 8 bytes.
  palette.data = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 0, 1, 1, 0, 1, 0};
  tools::MrwTexture deep = smallTexture("deep");
  deep.bpp = 24;
  // 8 pixels of 3 bytes make 24, so the size is right and the depth alone is the cause of the
  // refusal.
  deep.data.resize(24);
  tools::MrwTexture shortData = smallTexture("short");
  // Half of the 32 bytes that 4 x 2 pixels at 32 bits need.
  shortData.data.resize(16);
  tools::MrwTexture block = smallTexture("block");
  block.format = 4;
  block.bpp = 8;
  tools::MrwTexture badFormat = smallTexture("bad");
  badFormat.format = 9;
  const std::vector<Case> cases = {
      {"plain", smallTexture("plain"), true, 0x2000001, nullptr},
      {"zlib block", smallTexture("zlib", 7), true, 0x2000001, nullptr},
      {"window LZ block", smallTexture("lz", 2), true, 0x2000001, nullptr},
      {"palette", palette, true, 0x800001, nullptr},
      {"24 bits", deep, false, 0, "LinearFormat TexInfo->bpp no support value(not 4 or 8 or 32)"},
      {"data shorter than the pixels", shortData, false, 0, nullptr},
      {"block-compressed format 4", block, true, 0x800002, nullptr},
      {"format beyond 5", badFormat, false, 0, "bad route"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::MrwBank bank;
    bank.addTexture(c.texture);
    const Bytes file = tools::writeMrw(bank);
    CGraAnmDatBank loaded(file.data(), static_cast<std::uint32_t>(file.size()), true);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto* texture = static_cast<CMirrowResTex*>(loaded.resource(0));
    ASSERT_NE(texture, nullptr);
    capture.clear();
    STexturePlan plan;
    std::string error;
    const std::uint8_t* data = file.data() + tools::mrwBlockOffsets(file)[0] + kTexDataOffset;
    // The texture's data ends with its block, so the bytes in front of the data are taken off the
    // block size to get what the plan may read.
    const std::uint32_t available = texture->desc().size - kTexDataOffset;
    EXPECT_EQ(planTexture(texture->header_, data, available, plan, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(plan.format, c.format);
      ASSERT_NE(plan.pixels, nullptr);
      if (c.texture.paletteCount > 0) {
        // The palette is the first 8 bytes of the data, and the pixels must start right behind it.
        EXPECT_EQ(std::memcmp(plan.palette, c.texture.data.data(), 8), 0);
        EXPECT_EQ(std::memcmp(plan.pixels, c.texture.data.data() + 8, 8), 0);
      } else {
        EXPECT_EQ(std::memcmp(plan.pixels, c.texture.data.data(), plan.pixelBytes), 0);
      }
      EXPECT_EQ(plan.decoded != nullptr, c.texture.compression != 0);
      // The plan has a buffer of its own only for packed data, and the caller has to free it. That
      // must come after the comparisons, because the unpacked pixels come from it; for plain data
      // it is null.
      cv::memory::free(plan.decoded);
    }
    if (c.message != nullptr) {
      EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
    }
  }
}

TEST_F(BankReader, TextureIsMadeOnUseReleasedAfter61IdleStepsAndMadeAgain) {
  tools::MrwBank bank;
  bank.addTexture(smallTexture("skin"));
  const Bytes file = tools::writeMrw(bank);
  CGraAnmDatBank loaded(file.data(), static_cast<std::uint32_t>(file.size()), true);
  auto* texture = static_cast<CMirrowResTex*>(loaded.resource(0));
  Dovk::Gra::CGraTexWin* handle = nullptr;
  // The first use makes the texture and fills in the handle, which the caller must release. The
  // resource keeps the texture on its own account, as it is still there long after that release.
  ASSERT_NE(texture->tex(handle), nullptr);
  EXPECT_EQ(handle->width_, 4);
  Dovk::Gra::CGraTexWin::release(handle);
  for (int step = 0; step < 60; ++step) loaded.step();
  EXPECT_NE(texture->texture(), nullptr) << "60 idle steps keep it";
  loaded.step();
  EXPECT_EQ(texture->texture(), nullptr) << "the 61st releases it";
  ASSERT_NE(texture->tex(handle), nullptr) << "made again from the resident data";
  Dovk::Gra::CGraTexWin::release(handle);
  // The 100 steps that follow go well past the 61 that release an idle texture. The flag holds off
  // only that idle release: dropNow() below takes the texture away although the flag is still set.
  texture->setKeep(1);
  for (int step = 0; step < 100; ++step) loaded.step();
  EXPECT_NE(texture->texture(), nullptr) << "a kept texture stays";
  texture->dropNow();
  EXPECT_EQ(texture->texture(), nullptr);
}

TEST_F(BankReader, HoldersKeepDependenciesAndSurviveCycles) {
  tools::MrwBank bank = sampleBank();
  // The set depends on itself (index 0), the texture, and the group, which names the texture.
  bank.resources[0].set.dependencies = {0, 3, 1};
  const Bytes file = tools::writeMrw(bank);
  CGraAnmDatBank loaded(file.data(), static_cast<std::uint32_t>(file.size()), true);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  CGraAnmRes* texture = loaded.resource(3);
  {
    // The holder keeps the set's dependencies held for as long as it lives, and the braces end its
    // life before the last check.
    auto holder = loaded.holder(loaded.resource(0));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->children().size(), 2u) << "itself is skipped";
    // The texture is reached twice, from the set and through the group, but both share one holder,
    // so the count is 1 and not 2.
    EXPECT_EQ(texture->holdCount(), 1u) << "one holder of the texture, shared by set and group";
    EXPECT_EQ(loaded.holder(loaded.resource(0)), holder) << "cached while alive";
  }
  // Had the set's link to itself become a holder that owns itself, it would never be freed and
  // this count would stay at 1.
  EXPECT_EQ(texture->holdCount(), 0u) << "the last owner's release unholds everything";
}

// A keyed part calling resource `call` (-1: a plain quad), with its next sibling and first child.
tools::MrwPart measurePart(std::int32_t call, std::int16_t sibling = -1, std::int16_t child = -1) {
  tools::MrwPart part;
  part.sibling = sibling;
  part.child = child;
  // It is the key that makes the part count as a layer; a part without keys only passes its
  // children on.
  part.keys.push_back(quadKey(0, 0, 0, 4, 4));
  if (call >= 0) part.keys.back().nested(call, 1, 0, false, false);
  return part;
}

// Resources: 0 an empty group table (where a switch's stray selector lands), 1 "small" (two
// layers under a keyless part), 2 "big" (sequences of three layers and of one), 3 a group table
// naming both, 4 a switch list naming "small", 5 "loop" (calls itself), 6 "main" over `parts`.
tools::MrwBank measureBank(std::vector<tools::MrwPart> parts) {
  // The tests call these resources by number, and "loop" has to land on 5 to call itself, so the
  // order of the adds must not change.
  tools::MrwBank bank;
  tools::MrwGroup none;
  none.name = "none";
  bank.add(none);
  tools::MrwPart holder;
  holder.child = 1;
  bank.add(oneSequenceSet("small", {holder, measurePart(-1, 2), measurePart(-1)}, {{0, 0}, {9, 8}}));
  // Part 0 has part 1 as its sibling and part 1 has part 2 as its child, which makes three layers.
  // Part 3, added next, is linked from none of them and is reached only as the root of the second
  // sequence.
  tools::MrwSet big = oneSequenceSet("big", {measurePart(-1, 1), measurePart(-1, -1, 2), measurePart(-1)}, {{0, 0}});
  big.parts.push_back(measurePart(-1));
  // The second sequence starts as a copy and needs an id and a root of its own. Its root has no
  // links, so it has one layer.
  big.sequences.push_back(big.sequences[0]);
  big.sequences[1].id = 2;
  big.sequences[1].rootPart = 3;
  bank.add(big);
  tools::MrwGroup faces;
  faces.name = "faces";
  // The entries lead to 2 layers, 3 layers and nothing, so the largest is 3.
  faces.entries = {{1, 0, 1}, {2, 0, 2}, {3, 0, -1}};
  bank.add(faces);
  tools::MrwSwitch pick;
  pick.name = "pick";
  pick.entries = {1, -1};
  bank.add(pick);
  bank.add(oneSequenceSet("loop", {measurePart(5)}, {{0, 0}}));
  bank.add(oneSequenceSet("main", std::move(parts), {{0, 0}, {9, 8}}));
  return bank;
}

// A part with keys counts 1 plus the largest number of layers that its keys call, and these sums
// add up over the parts the tree reaches. The total stops at 255.
TEST_F(BankReader, LayersOfASequenceAreMeasuredFromItsTreeAndTheAnimationsItCalls) {
  // Its first key calls "small" with 2 layers and its second "big" with 3. Only the larger counts,
  // since a part shows one key at a time: 1 + 3, and 1 for the sibling, gives 5.
  tools::MrwPart twoKeys = measurePart(1, 1);
  twoKeys.keys.push_back(quadKey(5, 0, 0, 4, 4));
  twoKeys.keys.back().nested(2, 1, 0, false, false);
  tools::MrwPart keyless;
  keyless.child = 1;
  std::vector<tools::MrwPart> many;
  // A chain of 300 siblings, the last one ending it with -1. The count must stop at 255 and not go
  // on to 300.
  for (int i = 0; i < 300; ++i) many.push_back(measurePart(-1, static_cast<std::int16_t>(i + 1 < 300 ? i + 1 : -1)));
  struct Case {
    const char* name;
    std::vector<tools::MrwPart> parts;
    std::uint32_t layers;
  };
  // In the first case the root has no keys and the fourth part has no link to it, so two parts
  // count. A call of "big" gives 1 + 3 = 4. The switch list gives 1 + 2 for "small" and 0 for the
  // empty resource 0, which makes 3.
  const Case cases[] = {
      {"keyed parts the tree reaches", {keyless, measurePart(-1, 2), measurePart(-1), measurePart(-1)}, 2},
      {"a call adds the called set's largest sequence", {measurePart(2)}, 4},
      {"a group table counts its largest entry", {measurePart(3)}, 4},
      {"a switch list counts its entries and resource 0", {measurePart(4)}, 3},
      {"a part counts the largest call of its keys", {twoKeys, measurePart(-1)}, 5},
      {"calls in a loop fill the arrays", {measurePart(5)}, 255},
      {"more parts than the arrays hold", many, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::MrwBank bank = measureBank(c.parts);
    // The writer would otherwise store the layer count itself. With 0 in the file the loaded set
    // has to measure, which is what is tested here.
    bank.resources[6].set.sequences[0].declaresLayers = false;
    const Bytes file = tools::writeMrw(bank);
    CGraAnmDatBank loaded(file.data(), static_cast<std::uint32_t>(file.size()), true);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const CGraAnmSet* set = loaded.findSet("main");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->sequences()[0].rqLayers, 0u);
    EXPECT_EQ(set->measuredLayers(0), c.layers);
    // The draw list has one entry more than there are layers, so 255 layers need 256 entries.
    EXPECT_EQ(set->drawListSize(&set->sequences()[0]), c.layers + 1);
  }
}

TEST_F(BankReader, DeclaredLayersSizeTheArraysUpToTheLargest) {
  struct Case {
    std::uint32_t declared;
    std::uint32_t entries;
  };
  // 0 means not declared, so the two parts are measured: 2 + 1 = 3. A declared count is used as it
  // stands, even 1 for a tree of two. Above 255 it is cut before the extra entry is added;
  // 0xFFFFFFFF plus 1 would wrap round to 0.
  const Case cases[] = {{0, 3}, {1, 2}, {40, 41}, {255, 256}, {256, 256}, {0xFFFFFFFFu, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    tools::MrwBank bank = measureBank({measurePart(-1, 1), measurePart(-1)});
    bank.resources[6].set.sequences[0].rqLayers = c.declared;
    // Only the 0 is left out of the writer's declaration, so that it reaches the file as 0 and the
    // reader has to measure.
    bank.resources[6].set.sequences[0].declaresLayers = c.declared != 0;
    const Bytes file = tools::writeMrw(bank);
    CGraAnmDatBank loaded(file.data(), static_cast<std::uint32_t>(file.size()), true);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const CGraAnmSet* set = loaded.findSet("main");
    EXPECT_EQ(set->sequences()[0].rqLayers, c.declared);
    EXPECT_EQ(set->drawListSize(&set->sequences()[0]), c.entries);
  }
}

TEST_F(BankReader, WriterDeclaresTheMeasuredLayersOfEverySequence) {
  const Bytes file = tools::writeMrw(measureBank({measurePart(3, 1), measurePart(-1)}));
  CGraAnmDatBank loaded(file.data(), static_cast<std::uint32_t>(file.size()), true);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  struct Case {
    const char* set;
    std::uint32_t sequence;
    std::uint32_t declared;
  };
  // The `sequence` is a place in the table and not an id. In "main" the first part calls the group
  // table, 1 + 3 = 4, and its sibling adds 1, which gives 5; "loop" calls itself and stops at 255.
  const Case cases[] = {{"small", 0, 2}, {"big", 0, 3}, {"big", 1, 1}, {"loop", 0, 255}, {"main", 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.sequence));
    const CGraAnmSet* set = loaded.findSet(c.set);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->sequences()[c.sequence].rqLayers, c.declared);
  }
}

}  // namespace

namespace {

struct BankFiles : mirrowtest::MirrowFixture {};

TEST_F(BankFiles, MissingFileLoadsNothingAndPaletteTexturesKeepTheirPalette) {
  // A file that can't be found leaves the slot unloaded, and asking an unloaded slot for a
  // resource gives null.
  EXPECT_FALSE(mgr().load(5, "no_such_bank.mrw", true));
  EXPECT_FALSE(mgr().isLoaded(5));
  EXPECT_EQ(mgr().getResource(5, 0), nullptr);

  tools::MrwBank bank;
  tools::MrwTexture palette;
  palette.name = "pal";
  palette.width = 4;
  palette.height = 2;
  palette.bpp = 8;
  palette.paletteCount = 2;
  palette.data = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 0, 1, 1, 0, 1, 0};
  // Packed this time, so the palette and the pixel indices have to be unpacked together and split
  // before the texture is made.
  palette.compression = 7;
  bank.addTexture(palette);
  ASSERT_TRUE(load(6, tools::writeMrw(bank)));
  auto* texture = static_cast<Dovk::Mirrow::CMirrowResTex*>(mgr().getResource(6, 0));
  ASSERT_NE(texture, nullptr);
  Dovk::Gra::CGraTexWin* made = nullptr;
  ASSERT_NE(texture->tex(made), nullptr);
  EXPECT_TRUE(made->hasPalette());
  EXPECT_EQ(made->paletteCount_, 2u);
  EXPECT_EQ(made->fmt_, 0x800001);
  // The made texture takes its name from the one in the bank with "_anmtex" added.
  EXPECT_STREQ(made->name_, "pal_anmtex");
  Dovk::Gra::CGraTexWin::release(made);
}

}  // namespace
