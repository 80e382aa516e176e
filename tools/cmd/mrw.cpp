// dovk-mrw: writes and checks animation banks.
//   dovk-mrw sample <output>   a small bank: a set with layers, keys of every curve, a hit box and
//                              circle, a mesh, a nested call into a second set, a 4 x 4 texture
//   dovk-mrw check <bank>      reads a bank as the game does and lists its resources
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "source/Mirrow/GraAnmDatBank.h"
#include "tools/lib/MirrowWriter.h"

namespace {

// Keys name resources by index, so the order of the add calls at the end matters: the outer set is
// 0, the inner set 1 and the texture 2. Moving one means changing the keys and the dependencies as
// well.
tools::MrwBank sampleBank() {
  tools::MrwBank bank;
  std::vector<tools::MrwPart> parts;
  // Five layers in a sibling chain, one per interpolation curve 2 to 6.
  for (std::uint8_t curve = 2; curve <= 6; ++curve) {
    tools::MrwPart part;
    part.tag = "curve" + std::to_string(curve);
    // Curve 2 is part 0 and points to part 1, and so on; curve 6 is part 4 and points to part 5,
    // the nested call, which leads on to the mesh at 6.
    part.sibling = static_cast<std::int16_t>(curve < 6 ? curve - 1 : 5);
    tools::MrwKey a;
    a.resource = 2;  // the texture
    a.rect[2] = a.rect[3] = 4;
    a.pivotX = a.pivotY = 2;
    a.y = 20.0f * (curve - 2);
    a.lerp = curve;
    a.lerpParam = 10;
    // Only the first two layers carry a hit shape, of type 1 and type 2; the others have none.
    a.hitType = curve == 2 ? 1 : (curve == 3 ? 2 : 0);
    a.hitBit = curve;
    // Copied once the shared fields are set, so the second key differs only in frame, x, rotation
    // and colour.
    tools::MrwKey b = a;
    b.frame = 30;
    b.x = 100;
    b.rotation = 180;
    b.colourAll(0x80FF8040u);
    part.keys = {a, b};
    parts.push_back(part);
  }
  tools::MrwPart call;
  call.tag = "call";
  call.sibling = 6;
  tools::MrwKey key;
  // Calls resource 1, the inner set, whose one sequence has the id 1.
  key.nested(1, 1, 5, false, false);
  key.x = 50;
  call.keys = {key};
  parts.push_back(call);
  tools::MrwPart mesh;
  mesh.tag = "mesh";
  tools::MrwKey m;
  m.resource = 2;
  m.rect[2] = m.rect[3] = 4;
  // Index into the outer set's meshes, where the grid is added below.
  m.mesh = 0;
  mesh.keys = {m};
  parts.push_back(mesh);
  tools::MrwSet outer;
  outer.name = "sample";
  outer.sequences.push_back({1, 0, 0, {{0, 0}, {10, 1, 2, 0}, {20, 2, 2, 0}, {30, 4}, {40, 8}}});
  outer.parts = parts;
  tools::MrwMesh grid;
  grid.columns = 2;
  grid.rows = 2;
  grid.vertices.resize(13);
  grid.vertices[9].x = 1;
  outer.meshes.push_back(grid);
  outer.dependencies = {2};
  bank.add(outer);
  tools::MrwSet inner;
  inner.name = "inner";
  inner.sequences.push_back({1, 0, 0, {{0, 0}, {8, 2, 0, 0}}});
  tools::MrwPart leaf;
  leaf.tag = "leaf";
  tools::MrwKey l;
  // Draws an untextured quad, so the inner set needs no texture.
  l.resource = -2;
  l.rect[2] = l.rect[3] = 8;
  leaf.keys = {l};
  inner.parts = {leaf};
  bank.add(inner);
  tools::MrwTexture texture;
  texture.name = "sample";
  texture.width = texture.height = 4;
  // Sixteen pixels of four bytes: the first byte climbs from 0 to 240 while the second falls from
  // 255 to 15, which makes every pixel distinct.
  for (int i = 0; i < 16; ++i) {
    for (std::uint8_t byte : {std::uint8_t(16 * i), std::uint8_t(255 - 16 * i), std::uint8_t(128), std::uint8_t(255)})
      texture.data.push_back(byte);
  }
  texture.compression = 7;
  bank.addTexture(texture);
  return bank;
}

const char* kindName(const Dovk::Mirrow::CGraAnmRes& res) {
  if (res.isSet()) return "set";
  if (res.isGroup()) return "group";
  if (res.isSwitch()) return "switch";
  return "texture";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "sample") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fprintf(stderr, "usage: %s sample <output> | check <bank>\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "sample") == 0) {
    const tools::Bytes file = tools::writeMrw(sampleBank());
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // Also catches a failed open, since a stream that did not open keeps its fail bit through the
    // write.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const tools::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Dovk::Mirrow::CGraAnmDatBank bank(file.data(), static_cast<std::uint32_t>(file.size()), true);
  if (!bank.ok()) {
    std::printf("refused: %s\n", bank.error().c_str());
    return 1;
  }
  for (std::uint32_t i = 0; i < bank.resourceCount(); ++i) {
    const Dovk::Mirrow::CGraAnmRes* res = bank.resource(static_cast<std::int32_t>(i));
    // An empty slot is still listed, so that the printed numbers remain the indices keys refer to.
    if (res == nullptr) {
      std::printf("%3u  (none)\n", i);
      continue;
    }
    // A name may fill all 8 bytes without a terminator; the ninth byte stays zero and ends the
    // string.
    char name[9] = {};
    std::memcpy(name, res->desc().name, 8);
    std::printf("%3u  %-8s %-7s %u bytes", i, name, kindName(*res), res->desc().size);
    if (res->isSet()) {
      // The cast is valid only because isSet() was tested first.
      const auto* set = static_cast<const Dovk::Mirrow::CGraAnmSet*>(res);
      std::printf("  sequences:");
      for (std::uint32_t s = 0; s < set->sequenceCount(); ++s) std::printf(" %u", set->sequences()[s].id);
    }
    std::printf("\n");
  }
  return 0;
}
