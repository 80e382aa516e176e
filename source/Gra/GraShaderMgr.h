#pragma once
// The shader manager: makes shaders and remembers what is bound on the device. Main thread only.
#include <cstdint>

namespace Dovk::Gra {

class CGraShaderMgr {
 public:
  static CGraShaderMgr* s_singleton;
  static void create();
  static void release();
};

}  // namespace Dovk::Gra
