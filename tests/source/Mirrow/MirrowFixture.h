#pragma once
// Start-up of the animation component for tests: Core, File and graphics (recording device or
// OpenGL) with room in the once heap for many players, then the component; banks come from the
// bank writer through memory files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "source/File/FileMgr.h"
#include "source/File/FileModule.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "tests/source/Gra/GraFixture.h"
#include "tools/lib/MirrowWriter.h"

namespace mirrowtest {

using Dovk::Mirrow::CGraAnmMgr;
using Dovk::Mirrow::CGraAnmPlayer;
using Dovk::Mirrow::CGraAnmPlayerRef;

inline Dovk::Gra::CGraInitParam mirrowParam() {
  Dovk::Gra::CGraInitParam param = gratest::smallParam();
  param.onceHeapIomapMiB = 8;
  param.onceHeapSysMiB = 8;
  return param;
}

struct MirrowFixture : gratest::GraFixture {
  explicit MirrowFixture(bool recording = true, std::uint32_t players = 64) : GraFixture(recording) {
    Dovk::File::initialize(nullptr);
    start(mirrowParam());
    Dovk::Mirrow::CGraAnmInitParam param;
    param.playerCount = players;
    Dovk::Mirrow::initialize(&param);
    Dovk::Mirrow::g_anmTimeScale = 1.0f;
  }
  ~MirrowFixture() override {
    Dovk::Mirrow::terminate();
    Dovk::Gra::terminate();
    started = false;
    Dovk::File::terminate();
  }
  CGraAnmMgr& mgr() { return *CGraAnmMgr::s_singleton; }

  // Writes the bank to a file and loads it under the id as the game does (or streamed); false
  // when the bank is refused. The file is removed at once: an open file stays readable.
  bool load(std::int32_t id, const tools::Bytes& file, bool readWhole = true) {
    static int counter = 0;
    const std::string path = "mrw" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".mrw";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const bool loaded = mgr().load(id, path.c_str(), readWhole);
    std::remove(path.c_str());
    return loaded;
  }
  // A player of the set with the sequence set.
  CGraAnmPlayerRef player(std::int32_t bank, const char* set, std::uint16_t anime) {
    CGraAnmPlayerRef ref;
    mgr().getPlayer(ref, bank, set);
    if (ref) ref->setAnime(anime);
    return ref;
  }
  // One frame of the two worker phases; the once heap moves to its next frame set first.
  void frame() {
    Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
    mgr().calc();
    mgr().calcEnd();
  }
};

// A quad key: rectangle, pivot and position, untextured unless a resource is given.
inline tools::MrwKey quadKey(std::uint32_t frame, float x, float y, std::int16_t w, std::int16_t h) {
  tools::MrwKey key;
  key.frame = frame;
  key.resource = -2;
  key.x = x;
  key.y = y;
  key.rect[2] = w;
  key.rect[3] = h;
  return key;
}

// A set of one sequence (id 1, segments as given) over the parts.
inline tools::MrwSet oneSequenceSet(const std::string& name, std::vector<tools::MrwPart> parts,
                                    std::vector<tools::MrwSegment> segments) {
  tools::MrwSet set;
  set.name = name;
  tools::MrwSequence seq;
  seq.id = 1;
  seq.rootPart = 0;
  seq.segments = std::move(segments);
  set.sequences.push_back(seq);
  set.parts = std::move(parts);
  return set;
}

}  // namespace mirrowtest
