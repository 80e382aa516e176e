#pragma once
// The animation component as the fuzz targets of animation banks use it: started once, without
// graphics, with a few players; banks are loaded into it from memory.
#include "fuzz/FuzzQuiet.h"
#include "source/Core/Core.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Mirrow/GraAnmMgr.h"

inline Dovk::Mirrow::CGraAnmMgr& fuzzAnimeManager() {
  static Dovk::Mirrow::CGraAnmMgr* instance = [] {
    silenceDebugOutputOnce();
    Dovk::Core::initialize();
    Dovk::Gra::CGraOnceHeap::create(8, 8);
    Dovk::Mirrow::CGraAnmInitParam param;
    param.playerCount = 4;
    Dovk::Mirrow::initialize(&param);
    return Dovk::Mirrow::CGraAnmMgr::s_singleton;
  }();
  return *instance;
}
