#pragma once
// The effect shader manager. No effect shaders exist in this program: the manager only keeps its
// place in the module's start-up and shutdown.
namespace Dovk::Gra {

class CGraEffectShaderMgr {
 public:
  static CGraEffectShaderMgr* s_singleton;
  static void create();
  static void release();
};

}  // namespace Dovk::Gra
