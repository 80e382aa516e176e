#pragma once
// The "GraTex Info" developer page: one texture of the manager's used list at a time, with its
// size, name, memory address, bits per pixel and the pool figures. Buttons 2 and 3 step by one,
// 0 and 1 by ten; hat left switches between all textures and only the created ones. The page
// takes the whole input while it runs. Main thread only.
#include <cstdint>

#include "source/Core/Debug/DeveMenu.h"

namespace Dovk::Gra {

class CGraTexWin;

class CGraTexInfoMenu : public Core::Debug::CDeveTextMenu {
 public:
  static constexpr std::size_t kTextPool = 1024;

  CGraTexInfoMenu();
  ~CGraTexInfoMenu() override;

  bool update(Core::Debug::SDeveInput* input) override;
  void draw() override;

  // Lets go of the texture on show; the graphics module calls it before the texture manager goes.
  static void releaseShownTexture();

  std::int32_t position() const { return m_position; }
  bool createdOnly() const { return m_createdOnly; }
  CGraTexWin* shownTexture() const { return m_shown; }

 private:
  static CGraTexInfoMenu* s_instance;
  std::int32_t m_position = 0;
  bool m_createdOnly = false;
  CGraTexWin* m_shown = nullptr;  // retained; the texture item points at this holder
};

}  // namespace Dovk::Gra
