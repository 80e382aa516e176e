#pragma once
// The registry of vertex formats. Main thread only.
#include <cstdint>

namespace Dovk::Gra {

class CGraVertexFormatMgr {
 public:
  static CGraVertexFormatMgr* s_singleton;
  static void create();
  static void release();
};

}  // namespace Dovk::Gra
